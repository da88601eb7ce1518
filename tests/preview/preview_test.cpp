// tavik-preview run as a user runs it: on banks that CODE and BANK made from
// random sprites, on hand-made banks whose routines are known instruction by
// instruction, and on every kind of broken input.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include "picture/picture.h"
#include "support/draw_harness.h"
#include "support/png_fixtures.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;
using draw_proof::sprite_pixels;
using draw_proof::sprite_style;
using tavik_test::read_text;
using tavik_test::run_preview;
using tavik_test::run_result;
using tavik_test::temp_dir;
using tavik_test::write_bytes;
using tavik_test::write_text;

constexpr int32_t BACKGROUND_COLOUR = 0xFF00FF;
constexpr uint8_t TRANSPARENT = 255;

int32_t listed_colour(int number) { return 0x101010 * number + 0x050505; }

std::string colour_text(int32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", unsigned(colour));
  return text;
}

std::vector<std::string> listed_colours() {
  std::vector<std::string> colours;
  for (int number = 0; number < 16; ++number) colours.push_back(colour_text(listed_colour(number)));
  return colours;
}

// The sprite as a picture file: palette entry 0 is the background, entry n + 1 colour n.
int write_sprite_gif(const std::string& path, const sprite_pixels& sprite) {
  picture image;
  image.width = sprite.width;
  image.height = sprite.height;
  image.nb_color = 17;
  for (int entry = 0; entry < 17; ++entry) {
    int32_t colour = entry == 0 ? BACKGROUND_COLOUR : listed_colour(entry - 1);
    image.red[size_t(entry)] = colour >> 16 & 0xFF;
    image.green[size_t(entry)] = colour >> 8 & 0xFF;
    image.blue[size_t(entry)] = colour & 0xFF;
  }
  for (uint8_t pixel : sprite.pixels) {
    image.data.push_back(pixel == TRANSPARENT ? 0 : uint8_t(pixel + 1));
  }
  return save_gif(path, image) ? 0 : 1;
}

// The sprite as an RGBA PNG file: the background transparent, colour n opaque.
void write_sprite_png(const std::string& path, const sprite_pixels& sprite) {
  png_fixtures::png_parts parts;
  parts.width = uint32_t(sprite.width);
  parts.height = uint32_t(sprite.height);
  parts.type = png_fixtures::truecolor_alpha;
  for (uint8_t pixel : sprite.pixels) {
    const int32_t colour = pixel == TRANSPARENT ? 0 : listed_colour(pixel);
    parts.samples.insert(parts.samples.end(),
                         {uint16_t(colour >> 16 & 0xFF), uint16_t(colour >> 8 & 0xFF),
                          uint16_t(colour & 0xFF), uint16_t(pixel == TRANSPARENT ? 0 : 255)});
  }
  write_bytes(path, png_fixtures::encode_png(parts));
}

// The options that compare with pictures, then the dispatch source and the colours.
std::vector<std::string> preview_args(const std::vector<std::string>& options,
                                      const std::string& source, bool with_pictures) {
  std::vector<std::string> args = options;
  if (with_pictures) {
    args.insert(args.end(), {"--sprites", "*.gif", "--background", colour_text(BACKGROUND_COLOUR)});
  }
  args.push_back(source);
  for (const std::string& colour : listed_colours()) args.push_back(colour);
  return args;
}

// A table row of figures: sprite, bank, relative number, bytes, entry, routine, cycles.
struct table_row {
  int sprite, bank, relative;
  long bytes, entry, routine, cycles;
  double microseconds, frame;
};

std::vector<table_row> table_rows(const std::string& out) {
  std::vector<table_row> rows;
  std::regex row(R"( *(\d+) +(\d+) +(\d+) +(\d+) +(\d+) +(\d+) +(\d+) +([0-9.]+) +([0-9.]+)%)");
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    rows.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stol(m[4]),
                    std::stol(m[5]), std::stol(m[6]), std::stol(m[7]), std::stod(m[8]),
                    std::stod(m[9])});
  }
  return rows;
}

// ---- Banks made by CODE and BANK from random sprites ----

struct compiled_batch {
  temp_dir dir;
  std::vector<sprite_pixels> sprites;
};

// Small sprites of every kind, odd widths and a blank one among them, compiled and banked.
void compile_batch(compiled_batch& batch) {
  const struct {
    int width, height;
    sprite_style style;
  } cases[] = {{8, 8, sprite_style::tiles},  {7, 5, sprite_style::noise},
               {16, 12, sprite_style::blob}, {13, 9, sprite_style::runs},
               {12, 4, sprite_style::blank}, {21, 6, sprite_style::noise}};
  uint32_t seed = 500;
  for (const auto& c : cases) {
    batch.sprites.push_back(draw_proof::random_sprite(seed++, c.width, c.height, c.style));
  }
  for (size_t n = 0; n < batch.sprites.size(); ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "hero_%03zu.gif", n);
    ASSERT_EQ(write_sprite_gif(batch.dir.file(name), batch.sprites[n]), 0);
  }
  std::vector<std::string> code = {"CODE", "*.gif", colour_text(BACKGROUND_COLOUR)};
  for (const std::string& colour : listed_colours()) code.push_back(colour);
  run_result coded = tavik_test::run_tavik(code, batch.dir.path());
  ASSERT_EQ(coded.out.find("Error"), std::string::npos) << coded.out;
  run_result banked = tavik_test::run_tavik({"BANK", "*.txt", "Hero"}, batch.dir.path());
  ASSERT_EQ(banked.out.find("Error"), std::string::npos) << banked.out;
}

// Where on the sheet every solid pixel of the sprite shows in its colour, and every
// other pixel of its box in none of the listed colours; -1 when nowhere.
long find_on_sheet(const rgb_image& sheet, const sprite_pixels& sprite) {
  auto colour_at = [&](int x, int y) {
    size_t at = (size_t(y) * size_t(sheet.width) + size_t(x)) * 3;
    return packed_color(sheet.rgb[at], sheet.rgb[at + 1], sheet.rgb[at + 2]);
  };
  auto is_listed = [](int32_t colour) {
    for (int n = 0; n < 16; ++n) {
      if (listed_colour(n) == colour) return true;
    }
    return false;
  };
  const int drawn_width = sprite.width & ~1;
  for (int top = 0; top + sprite.height <= sheet.height; ++top) {
    for (int left = 0; left + drawn_width <= sheet.width; ++left) {
      bool found = true;
      for (int y = 0; y < sprite.height && found; ++y) {
        for (int x = 0; x < drawn_width && found; ++x) {
          int32_t shown = colour_at(left + x, top + y);
          uint8_t pixel = sprite.at(x, y);
          found = pixel == TRANSPARENT ? !is_listed(shown) : shown == listed_colour(pixel);
        }
      }
      if (found) return long(top) * sheet.width + left;
    }
  }
  return -1;
}

TEST(PreviewOfCompiledBanks, EverySpriteMatchesItsPictureAndItsCodeFile) {
  compiled_batch batch;
  ASSERT_NO_FATAL_FAILURE(compile_batch(batch));
  run_result result = run_preview(
      preview_args({"-o", "sheet.gif", "--scale", "1"}, "HeroSrc.txt", true), batch.dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("All 6 sprites match their pictures.\n"), std::string::npos);
  EXPECT_NE(result.out.find("Sheet: sheet.gif\n"), std::string::npos);

  // The code file's first line claims the routine's bytes and cycles; the bank holds
  // every byte but that of the CLC on the labelled line, which BANK does not assemble.
  std::vector<table_row> rows = table_rows(result.out);
  ASSERT_EQ(rows.size(), batch.sprites.size()) << result.out;
  long total_bytes = 0, total_cycles = 0;
  for (size_t n = 0; n < rows.size(); ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "hero_%03zu.txt", n);
    std::string first_line = read_text(batch.dir.path() / name);
    first_line = first_line.substr(0, first_line.find('\n'));
    int width = 0, height = 0;
    long claimed_bytes = 0, claimed_cycles = 0;
    ASSERT_EQ(
        std::sscanf(first_line.c_str() + first_line.find(';'), "; %dx%d, %ld bytes, %ld cycles",
                    &width, &height, &claimed_bytes, &claimed_cycles),
        4)
        << first_line;
    EXPECT_EQ(rows[n].sprite, int(n));
    EXPECT_EQ(rows[n].bytes, claimed_bytes - 1) << name;
    EXPECT_EQ(rows[n].routine, claimed_cycles - 2) << name;
    // PHK 3, PLB 4, ASL A 2, TAX 2, JMP (a,X) 6.
    EXPECT_EQ(rows[n].entry, 17);
    EXPECT_EQ(rows[n].cycles, rows[n].entry + rows[n].routine);
    EXPECT_NEAR(rows[n].microseconds, rows[n].cycles / 2.8, 0.06);
    EXPECT_NEAR(rows[n].frame, rows[n].cycles * 100.0 / (2'800'000.0 / 60), 0.006);
    total_bytes += rows[n].bytes;
    total_cycles += rows[n].cycles;
  }
  std::smatch total;
  ASSERT_TRUE(
      std::regex_search(result.out, total, std::regex(R"(\n +Total +(\d+) +\d+ +\d+ +(\d+) )")))
      << result.out;
  EXPECT_EQ(std::stol(total[1]), total_bytes);
  EXPECT_EQ(std::stol(total[2]), total_cycles);

  // Every sprite shows on the sheet in its colours, over no listed colour where it is clear.
  outcome<gif_picture> sheet = load_gif(batch.dir.file("sheet.gif"));
  ASSERT_TRUE(sheet);
  for (size_t n = 0; n < batch.sprites.size(); ++n) {
    EXPECT_GE(find_on_sheet(*sheet, batch.sprites[n]), 0) << "sprite " << n;
  }
}

TEST(PreviewOfCompiledBanks, PairsPicturesWithRoutinesByTheirCodeFilesAcrossAGap) {
  compiled_batch batch;
  ASSERT_NO_FATAL_FAILURE(compile_batch(batch));
  // Without hero_002.txt, BANK gives hero_003 the Draw number 2, and so on.
  std::filesystem::remove(batch.dir.path() / "hero_002.txt");
  std::filesystem::remove(batch.dir.path() / "HeroSrc.txt");
  ASSERT_EQ(tavik_test::run_tavik({"BANK", "*.txt", "Hero"}, batch.dir.path()).status, 0);
  run_result result = run_preview(preview_args({}, "HeroSrc.txt", true), batch.dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "tavik-preview: picture 'hero_002.gif': there is no code file 'hero_002.txt' beside "
            "it, so no sprite draws it\n");
  EXPECT_NE(result.out.find("1 of 6 sprites do not match their pictures.\n"), std::string::npos)
      << result.out;
}

TEST(PreviewOfCompiledBanks, ProvesSpritesCompiledFromPngPictures) {
  temp_dir dir;
  const sprite_pixels sprite = draw_proof::random_sprite(77, 13, 9, sprite_style::blob);
  write_sprite_png(dir.file("hero_000.png"), sprite);
  std::vector<std::string> code = {"CODE", "*.png", colour_text(BACKGROUND_COLOUR)};
  for (const std::string& colour : listed_colours()) code.push_back(colour);
  run_result coded = tavik_test::run_tavik(code, dir.path());
  ASSERT_EQ(coded.out.find("Error"), std::string::npos) << coded.out;
  ASSERT_EQ(tavik_test::run_tavik({"BANK", "*.txt", "Hero"}, dir.path()).status, 0);
  std::vector<std::string> args = {"--sprites", "*.png", "--background",
                                   colour_text(BACKGROUND_COLOUR), "HeroSrc.txt"};
  for (const std::string& colour : listed_colours()) args.push_back(colour);
  run_result result = run_preview(args, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("All 1 sprites match their pictures.\n"), std::string::npos)
      << result.out;
}

TEST(PreviewOfCompiledBanks, ReportsEveryPixelThatDiffersFromThePicture) {
  compiled_batch batch;
  ASSERT_NO_FATAL_FAILURE(compile_batch(batch));
  // Sprite 0 (8 x 8 tiles) is drawn by its routine; its picture now says otherwise in two
  // places: a solid pixel changed colour and a clear one became solid.
  sprite_pixels changed = batch.sprites[0];
  uint8_t& solid = changed.pixels[size_t(2 * changed.width + 3)];
  uint8_t& clear = changed.pixels[size_t(5 * changed.width + 6)];
  const uint8_t was_solid = solid;
  solid = solid == TRANSPARENT ? 4 : uint8_t((solid + 1) % 16);
  clear = clear == TRANSPARENT ? 9 : TRANSPARENT;
  ASSERT_EQ(write_sprite_gif(batch.dir.file("hero_000.gif"), changed), 0);

  run_result result = run_preview(preview_args({}, "HeroSrc.txt", true), batch.dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("1 of 6 sprites do not match their pictures.\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.err.find("sprite 0 (HeroBank00, routine "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("against 'hero_000.gif': pixel (3, 2)"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("against 'hero_000.gif': pixel (6, 5)"), std::string::npos)
      << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
  if (was_solid != TRANSPARENT) {
    EXPECT_NE(
        result.err.find("in the picture, but the routine drew colour " + std::to_string(was_solid)),
        std::string::npos)
        << result.err;
  }
  // The sheet is written all the same: it is what the routines drew.
  EXPECT_TRUE(fs::exists(batch.dir.path() / "HeroPreview.gif"));
}

// ---- Hand-made banks ----

// A bank file laid out as BANK lays it out: the entry code, the entry table, the routines.
bytes bank_file(const std::vector<bytes>& routines) {
  bytes file = {0x4B, 0xAB, 0x0A, 0xAA, 0x7C, 0x09, 0x00, 0x00, 0x00};
  size_t offset = file.size() + 2 * routines.size();
  for (const bytes& routine : routines) {
    file.push_back(uint8_t(offset));
    file.push_back(uint8_t(offset >> 8));
    offset += routine.size();
  }
  for (const bytes& routine : routines) file.insert(file.end(), routine.begin(), routine.end());
  return file;
}

// A dispatch source in BANK's form for items given as relative number and bank label.
std::string dispatch_source(const std::vector<std::pair<int, std::string>>& items, int nb_bank) {
  char range[64];
  std::snprintf(range, sizeof range, "%04X", unsigned(items.size() - 1));
  std::string text = "DrawHero\tASL\t\t; A=Sprite Number ($0000-$" + std::string(range) + ")\n";
  text += "\tTAX\t\t; Y=Target Screen Address ($2000-$9D00)\n";
  text += "\tLDA\tHeroNum,X\t; Relative Sprite Number Table\n";
  text += "\tJMP\t(HeroBank,X)\t; Bank Number Table\n\nHeroNum\tHEX\t";
  for (size_t n = 0; n < items.size(); ++n) {
    char item[16];
    unsigned number = unsigned(items[n].first);
    std::snprintf(item, sizeof item, "%s%02X%02X", n ? "," : "", number & 0xFF, number >> 8);
    text += item;
  }
  text += "\n\nHeroBank\tDA\t";
  for (size_t n = 0; n < items.size(); ++n) text += (n ? "," : "") + items[n].second;
  text += "\n\n";
  for (int bank = 0; bank < nb_bank; ++bank) {
    char label[32];
    std::snprintf(label, sizeof label, "HeroBank%02d", bank);
    text += std::string(label) + "\tJSL\t$AA0000\n\tPHK\n\tPLB\n\tRTS\n\n";
  }
  return text + "*------------------------------------------------\n";
}

// LDA #$1234, STAL $012000 (the screen's first word, through bank $01), RTL: the pixels
// 3, 4, 1, 2 on line 0, since the low byte is stored first and a byte's left pixel is its
// top nibble.
const bytes FOUR_PIXELS = {0xA9, 0x34, 0x12, 0x8F, 0x00, 0x20, 0x01, 0x6B};

TEST(PreviewOfHandMadeBanks, DrawsAndTimesAKnownRoutine) {
  temp_dir dir;
  write_bytes(dir.path() / "Hero00.bin", bank_file({FOUR_PIXELS}));
  write_text(dir.path() / "HeroSrc.txt", dispatch_source({{0, "HeroBank00"}}, 1));
  // Five pixels wide, the last (odd) column solid and never drawn; a clear second line.
  sprite_pixels picture{
      5, 2, {3, 4, 1, 2, 7, TRANSPARENT, TRANSPARENT, TRANSPARENT, TRANSPARENT, TRANSPARENT}};
  ASSERT_EQ(write_sprite_gif(dir.file("hero_000.gif"), picture), 0);

  run_result result = run_preview(preview_args({}, "HeroSrc.txt", true), dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  // LDA # 3, STA long 6, RTL 6: 15 cycles; 32 with the entry code; 32 / 2.8 = 11.4 us.
  EXPECT_NE(result.out.find("     0    00        0      8     17       15       32      11.4   "
                            "0.07%\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Sheet: HeroPreview.gif\n"), std::string::npos);
  run_result nowhere = run_preview({"-o", "no/sheet.gif", "HeroSrc.txt"}, dir.path());
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(nowhere.err, "tavik-preview: cannot write the sheet 'no/sheet.gif'\n");

  // The same routine against a picture that differs in its size shows the pixels beyond.
  sprite_pixels narrow{2, 1, {3, 4}};
  ASSERT_EQ(write_sprite_gif(dir.file("hero_000.gif"), narrow), 0);
  result = run_preview(preview_args({}, "HeroSrc.txt", true), dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("pixel (2, 0) lies outside the picture, but the routine drew colour 1"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("pixel (3, 0) lies outside the picture, but the routine drew colour 2"),
            std::string::npos)
      << result.err;
}

// One broken sprite beside a good one: the message names it, the good one is still drawn.
struct broken_case {
  const char* what;
  bytes routine;         // routine 0 of bank 00; routine 1 is FOUR_PIXELS
  const char* relative;  // the relative number item of sprite 0, as HEX writes it
  const char* label;     // sprite 0's bank label
  bool keep_bank_file;
  const char* message;
};

const broken_case BROKEN[] = {
    {"no bank took it", FOUR_PIXELS, "0000", "HeroBank-1", true,
     "sprite 0 (HeroBank-1, routine 0): no bank took it: the bank table names HeroBank-1, a "
     "bank that does not exist"},
    {"bank without a stub", FOUR_PIXELS, "0000", "HeroBank07", true,
     "sprite 0 (HeroBank07, routine 0): the bank table names HeroBank07, but the dispatch "
     "source has no such bank"},
    {"missing bank file", FOUR_PIXELS, "0000", "HeroBank00", false,
     "sprite 0 (HeroBank00, routine 0): the bank file 'Hero00.bin' cannot be read"},
    {"relative number beyond the table", FOUR_PIXELS, "0500", "HeroBank00", true,
     "sprite 0 (HeroBank00, routine 5): its bank holds 2 routines, so there is no routine 5"},
    // NOP, NOP and no RTL: it would run on into routine 1 and return from there.
    {"runs off its code",
     {0xEA, 0xEA},
     "0000",
     "HeroBank00",
     true,
     "sprite 0 (HeroBank00, routine 0): it ran off its code (offsets $000D to $000E of its "
     "bank), to offset $000F after 21 cycles"},
    // BRA to itself.
    {"never returns",
     {0x80, 0xFE},
     "0000",
     "HeroBank00",
     true,
     "sprite 0 (HeroBank00, routine 0): it did not return within 1000000 cycles"},
    // JML $030000.
    {"leaves its bank",
     {0x5C, 0x00, 0x00, 0x03},
     "0000",
     "HeroBank00",
     true,
     "sprite 0 (HeroBank00, routine 0): it left its bank, for $03:0000"},
    {"stops",
     {0x00, 0x00},
     "0000",
     "HeroBank00",
     true,
     "sprite 0 (HeroBank00, routine 0): stopped by BRK"},
    // LDAL $012000, ORA #$0011, STAL $012000, RTL: two pixels ORed into the screen.
    {"depends on the screen",
     {0xAF, 0x00, 0x20, 0x01, 0x09, 0x11, 0x00, 0x8F, 0x00, 0x20, 0x01, 0x6B},
     "0000",
     "HeroBank00",
     true,
     "sprite 0 (HeroBank00, routine 0): 2 pixels took a colour that depends on what the screen "
     "held, the first at (0, 0)"},
    // LDA #$1234, STAL $011000, RTL.
    {"writes off the screen",
     {0xA9, 0x34, 0x12, 0x8F, 0x00, 0x10, 0x01, 0x6B},
     "0000",
     "HeroBank00",
     true,
     "sprite 0 (HeroBank00, routine 0): it wrote $01:1000, outside the screen"},
    // LDAL $E1C068, ORA #$0030, STAL $E1C068, RTL: bank $00 left pointing at bank $01.
    {"leaves the state register set",
     {0xAF, 0x68, 0xC0, 0xE1, 0x09, 0x30, 0x00, 0x8F, 0x68, 0xC0, 0xE1, 0x6B},
     "0000",
     "HeroBank00",
     true,
     "sprite 0 (HeroBank00, routine 0): it left the state register at $30, not $00"},
    // PHA, RTL: returns to the wrong place with S moved.
    {"unbalanced stack",
     {0x48, 0x6B},
     "0000",
     "HeroBank00",
     true,
     "sprite 0 (HeroBank00, routine 0): it left its bank, for $"},
};

TEST(PreviewOfHandMadeBanks, NamesEverySpriteThatCannotBeDrawn) {
  for (const broken_case& c : BROKEN) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    if (c.keep_bank_file)
      write_bytes(dir.path() / "Hero00.bin", bank_file({c.routine, FOUR_PIXELS}));
    std::string source = dispatch_source({{0, c.label}, {1, "HeroBank00"}}, 1);
    source.replace(source.find("HEX\t0000"), 8, std::string("HEX\t") + c.relative);
    write_text(dir.path() / "HeroSrc.txt", source);
    run_result result = run_preview({"HeroSrc.txt"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind(std::string("tavik-preview: ") + c.message, 0), 0u) << result.err;
    EXPECT_TRUE(fs::exists(dir.path() / "HeroPreview.gif"));
    // Sprite 1 is drawn all the same, unless its bank file is gone too.
    if (!c.keep_bank_file) continue;
    EXPECT_EQ(result.err.find("sprite 1"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("     1    00        1      8     17       15       32      11.4   "
                              "0.07%\n"),
              std::string::npos)
        << result.out;
  }
}

TEST(PreviewOfHandMadeBanks, RefusesBankFilesThatAreNotBankFiles) {
  const struct {
    const char* what;
    bytes file;
    const char* message;
  } cases[] = {
      {"no entry code",
       {0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x6B},
       "does not begin with a bank's entry code"},
      {"cut inside the header", {0x4B, 0xAB, 0x0A}, "does not begin with a bank's entry code"},
      {"entry beyond the file",
       {0x4B, 0xAB, 0x0A, 0xAA, 0x7C, 0x09, 0x00, 0, 0, 0x40, 0x00, 0x6B},
       "has entry 0 pointing at $0040, outside its code"},
      {"entry inside the table",
       {0x4B, 0xAB, 0x0A, 0xAA, 0x7C, 0x09, 0x00, 0, 0, 0x0C, 0x00, 0x0D, 0x00, 0x6B},
       "has an entry table that overlaps its code"},
      {"longer than a bank", bytes(65536, 0x4B), "is longer than 65535 bytes"},
      {"a folder", {}, "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    if (c.file.empty()) {
      fs::create_directory(dir.path() / "Hero00.bin");
    } else {
      write_bytes(dir.path() / "Hero00.bin", c.file);
    }
    write_text(dir.path() / "HeroSrc.txt", dispatch_source({{0, "HeroBank00"}}, 1));
    run_result result = run_preview({"HeroSrc.txt"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("sprite 0 (HeroBank00, routine 0): the bank file 'Hero00.bin' " +
                              std::string(c.message)),
              std::string::npos)
        << result.err;
  }
}

TEST(PreviewOfHandMadeBanks, RefusesFilesThatAreNotDispatchSources) {
  const std::string good = dispatch_source({{0, "HeroBank00"}, {1, "HeroBank00"}}, 1);
  std::string cut = good.substr(0, good.find("\n\nHeroBank\tDA"));
  std::string disagreeing = good;
  disagreeing.replace(disagreeing.find("0000,0100"), 9, "0000");
  std::string announced = good;
  announced.replace(announced.find("$0001)"), 6, "$0002)");
  std::string bad_item = good;
  bad_item.replace(bad_item.find("0000,0100"), 9, "0000,01G0");
  std::string bad_label = good;
  bad_label.replace(bad_label.find("DA\tHeroBank00"), 13, "DA\tHeroBankXY");
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty", "",
       "is not a dispatch source: its first line is not a Draw routine (DrawNAME, ASL)"},
      {"a code file", "Spr_000\tCLC\t\t; 8x1, 51 bytes, 90 cycles\n\tSEI\t\n",
       "is not a dispatch source: its first line is not a Draw routine (DrawNAME, ASL)"},
      {"no bank table", cut, "is not a dispatch source: it has no bank table HeroBank"},
      {"tables disagree", disagreeing,
       "is not a dispatch source: its tables disagree: 1 relative numbers but 2 banks"},
      {"cut table", announced,
       "is damaged: its Draw routine takes 3 sprites but its tables list 2"},
      {"bad item", bad_item,
       "is not a dispatch source: item 1 of HeroNum, '01G0', is not four hexadecimal digits"},
      {"bad label", bad_label,
       "is not a dispatch source: item 0 of HeroBank, 'HeroBankXY', is not a bank label "
       "HeroBankNN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    write_text(dir.path() / "HeroSrc.txt", c.text);
    run_result result = run_preview({"HeroSrc.txt"}, dir.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("tavik-preview: 'HeroSrc.txt' ") + c.message + "\n");
  }
  temp_dir dir;
  run_result missing = run_preview({"NoSrc.txt"}, dir.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "tavik-preview: 'NoSrc.txt' cannot be read\n");
}

TEST(PreviewOfHandMadeBanks, KeepsWithinWhatDrawCanIndexAndAGifCanHold) {
  temp_dir dir;
  // LDA #$1234, STAL $01BFFE, RTL: the last two pixels 256 lines down, so that the
  // sprite is as large as the preview can see.
  write_bytes(dir.path() / "Hero00.bin",
              bank_file({{0xA9, 0x34, 0x12, 0x8F, 0xFE, 0xBF, 0x01, 0x6B}}));
  std::vector<std::pair<int, std::string>> items(32768, {0, "HeroBank00"});
  write_text(dir.path() / "HeroSrc.txt", dispatch_source(items, 1));
  // Every sprite names the same routine: one run serves them all, but their cells make a
  // sheet of some 53000 x 53000 pixels.
  run_result huge = run_preview({"HeroSrc.txt"}, dir.path());
  EXPECT_EQ(huge.status, 2);
  EXPECT_EQ(huge.err,
            "tavik-preview: the sheet of 32768 sprites would pass the bounds of a GIF file or "
            "67108864 pixels; no sheet written\n");
  EXPECT_NE(huge.out.find("\n 32767    00        0      8     17       15       32      11.4   "
                          "0.07%\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "HeroPreview.gif"));

  // Draw doubles the sprite number in a 16-bit register: sprite 32768 would be sprite 0.
  items.push_back({0, "HeroBank00"});
  write_text(dir.path() / "HeroSrc.txt", dispatch_source(items, 1));
  run_result too_many = run_preview({"HeroSrc.txt"}, dir.path());
  EXPECT_EQ(too_many.status, 2);
  EXPECT_EQ(too_many.err,
            "tavik-preview: 'HeroSrc.txt' lists 32769 sprites, more than the 32768 that Draw "
            "can index\n");
}

TEST(PreviewCommandLine, HelpVersionAndMistakes) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of standard output
    const char* err;  // the start of standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: tavik-preview [OPTION]... DISPATCH_SOURCE [COLOR]...\n", ""},
      {{"-h"}, 0, "Usage: tavik-preview", ""},
      {{"--version"}, 0, "tavik-preview 1.0\n", ""},
      {{}, 2, "", "tavik-preview: no dispatch source given\nTry 'tavik-preview --help'"},
      {{"--frobnicate", "HeroSrc.txt"}, 2, "", "tavik-preview: unknown option '--frobnicate'\n"},
      {{"HeroSrc.txt", "12345"}, 2, "", "tavik-preview: '12345' is not a colour RRGGBB\n"},
      {{"HeroSrc.txt", "000000", "111111", "222222", "333333", "444444", "555555", "666666",
        "777777", "888888", "999999", "AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD", "EEEEEE", "FFFFFF",
        "010101"},
       2,
       "",
       "tavik-preview: more than 16 colours given\n"},
      {{"--sprites", "*.gif", "HeroSrc.txt", "000000"},
       2,
       "",
       "tavik-preview: --sprites needs the pictures' --background colour\n"},
      {{"--sprites", "*.gif", "--background", "FF00FF", "HeroSrc.txt"},
       2,
       "",
       "tavik-preview: --sprites needs the colour list after the dispatch source, as for CODE\n"},
      {{"--background", "FF00FF", "HeroSrc.txt"},
       2,
       "",
       "tavik-preview: --background is only used with --sprites\n"},
      {{"--background=FF00F", "HeroSrc.txt"},
       2,
       "",
       "tavik-preview: the background 'FF00F' is not a colour RRGGBB\n"},
      {{"--scale", "9", "HeroSrc.txt"},
       2,
       "",
       "tavik-preview: the scale must be 1 to 8, not '9'\n"},
      {{"HeroSrc.txt", "-o"}, 2, "", "tavik-preview: option '-o' needs a value\n"},
  };
  temp_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    run_result result = run_preview(c.args, dir.path());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out.rfind(c.out, 0), 0u) << result.out;
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
    if (*c.err == '\0') {
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST(PreviewCommandLine, PicturesThatCannotBeCompared) {
  temp_dir dir;
  write_bytes(dir.path() / "Hero00.bin", bank_file({FOUR_PIXELS, FOUR_PIXELS}));
  write_text(dir.path() / "HeroSrc.txt",
             dispatch_source({{0, "HeroBank00"}, {1, "HeroBank00"}}, 1));
  run_result none = run_preview(preview_args({}, "HeroSrc.txt", true), dir.path());
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "tavik-preview: no sprite picture matches '*.gif'\n");

  // One picture for two sprites, in a colour that is not listed.
  sprite_pixels odd{4, 1, {3, 4, 1, 2}};
  ASSERT_EQ(write_sprite_gif(dir.file("hero_000.gif"), odd), 0);
  std::vector<std::string> args = {"--sprites",
                                   "*.gif",
                                   "--background",
                                   "FF00FF",
                                   "HeroSrc.txt",
                                   colour_text(listed_colour(3)),
                                   colour_text(listed_colour(4))};
  run_result result = run_preview(args, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("sprite 0 (HeroBank00, routine 0): the picture 'hero_000.gif' has the "
                            "colour 151515, which is neither the background nor a listed colour"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("sprite 1 (HeroBank00, routine 1): no picture for it among '*.gif'"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("2 of 2 sprites do not match their pictures.\n"), std::string::npos);
}

}  // namespace
