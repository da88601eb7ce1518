/*
 * Compiles single sprites drawn as text grids and checks the return value, the printed text and
 * the code file left beside the picture. Two table tests come first and pin how a sprite's number
 * and its output names are taken from a path. The other tests share a fixture: write_sprite saves
 * a grid in a scratch folder, code compiles it while stdout is captured, and the test then reads
 * out_ and the folder. The store is initialised before each fixture test and freed after it, and
 * out_ keeps only the latest run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/platform.h"
#include "compiler/compiler.h"
#include "support/png_fixtures.h"
#include "support/sprite_grid.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::grid_color;
using tavik_test::write_grid_gif;

// The last underscore is looked for in the whole path, folders included: set_3/hero.gif gives 3,
// while my_sprites/hero.gif gives 0 because no digits follow its underscore. Leading spaces and a
// minus sign are accepted, reading stops at the first character that is not a digit (7b gives 7),
// and a number too large for an int stops at INT_MAX or INT_MIN instead of wrapping.
TEST(SpriteNumber, IsReadAfterTheLastUnderscore) {
  struct number_case {
    const char* path;
    int number;
  };
  for (const number_case& example : {
           number_case{"hero_012.gif", 12},
           number_case{"hero_000.gif", 0},
           number_case{"hero.gif", 0},
           number_case{"hero_7b.gif", 7},
           number_case{"hero_.gif", 0},
           number_case{"hero_", 0},
           number_case{"my_sprites/hero.gif", 0},
           number_case{"a_b_042.gif", 42},
           number_case{"set_3/hero.gif", 3},
           number_case{"hero_0012.gif", 12},
           number_case{"hero_-5.gif", -5},
           number_case{"hero_ 42.gif", 42},
           number_case{"hero_99999999999.gif", INT_MAX},
           number_case{"hero_-99999999999.gif", INT_MIN},
       }) {
    EXPECT_EQ(sprite_number_of(example.path), example.number) << example.path;
  }
}

// Four characters are cut whatever they are, without looking for a dot: hero.jpeg loses jpeg but
// keeps its dot, and so becomes hero..txt. The suffix may carry more than an extension, as
// _B_rb.gif does.
TEST(DerivedFileName, ReplacesTheLastFourCharactersOfTheFileName) {
  struct name_case {
    const char* path;
    const char* suffix;
    const char* name;
  };
  for (const name_case& example : {
           name_case{"hero_012.gif", ".txt", "hero_012.txt"},
           name_case{"sprites/hero_012.gif", "_B_rb.gif", "sprites/hero_012_B_rb.gif"},
           name_case{"hero_012.gif", "_B_ropyb.gif", "hero_012_B_ropyb.gif"},
           name_case{"hero.jpeg", ".txt", "hero..txt"},
           name_case{".gif", ".txt", ".txt"},
           // A file name shorter than four characters keeps its whole name and its folder.
           name_case{"abc", ".txt", "abc.txt"},
           name_case{"sprites/ab", ".txt", "sprites/ab.txt"},
           name_case{"", ".txt", ".txt"},
       }) {
    EXPECT_EQ(derived_file_name(example.path, example.suffix), example.name) << example.path;
  }
}

// Runs code_sprite_file on sprite files written from pixel grids in a scratch folder.
class CodeCommandTest : public ::testing::Test {
 protected:
  // The store is reached through a free function and not through an object, so its state is shared
  // by the whole process. Without this pair, lines left by one test could reach the next.
  void SetUp() override { store(STORE_INIT); }
  void TearDown() override { store(STORE_FREE); }

  std::string write_sprite(const std::string& name, const std::vector<std::string>& rows) {
    std::string path = folder_.file(name);
    // A failed write is only recorded here, since gtest's ASSERT macros cannot be used in a
    // function that returns a value. The test then goes on with a path that may have no picture.
    EXPECT_TRUE(write_grid_gif(path, rows)) << path;
    return path;
  }

  // Compiles `path` with the first `nb_color` grid colours (or `colors`), keeping what it
  // printed in `out_`.
  int code(const std::string& path, int nb_color = 16, int verbose = 0) {
    return code_with(path, tavik_test::grid_colors(), nb_color, tavik_test::GRID_BACKGROUND,
                     verbose);
  }
  // Takes the palette explicitly, for tests that need gaps, duplicates or another order. Each call
  // replaces out_, so a test that compares two runs must copy the first output.
  int code_with(const std::string& path, const std::array<int32_t, 16>& colors, int nb_color,
                int32_t background, int verbose = 0) {
    ::testing::internal::CaptureStdout();
    int result = code_sprite_file(path, background, nb_color, colors, verbose);
    // The flush comes before the capture is collected, so that text still in stdio's buffer is
    // counted with this run.
    std::fflush(stdout);
    out_ = ::testing::internal::GetCapturedStdout();
    return result;
  }

  tavik_test::temp_dir folder_;
  std::string out_;
};

TEST_F(CodeCommandTest, ReportsAFileThatIsNotAGif) {
  std::string missing = folder_.file("missing_001.gif");
  EXPECT_EQ(code(missing), 1);
  EXPECT_EQ(out_, "  Error : Can't load GIF file '" + missing + "'.\n");

  std::string text = folder_.file("text_002.gif");
  tavik_test::write_text(text, "not a picture\n");
  EXPECT_EQ(code(text), 1);
  EXPECT_EQ(out_, "  Error : Can't load GIF file '" + text + "'.\n");
  EXPECT_FALSE(fs::exists(folder_.file("missing_001.txt")));
  EXPECT_FALSE(fs::exists(folder_.file("text_002.txt")));
}

TEST_F(CodeCommandTest, NamesTheFirstUnknownColourInPixelOrder) {
  // Colours 3 and 4 are not listed; colour 4 comes first in the pixels, colour 3 first in the
  // sorted palette.
  std::string path = write_sprite("hero_001.gif", {"01 2. 4.", "3. .. .."});
  EXPECT_EQ(code(path, 3), 1);
  char expected[64];
  // The colour is expected as exactly six hex digits, padded with zeros. The cast is there because
  // %X takes an unsigned value and grid_color gives a signed one.
  std::snprintf(expected, sizeof expected, "  Error : Picture color %06X is unknown.\n",
                static_cast<unsigned>(grid_color(4)));
  EXPECT_EQ(out_, expected);
  EXPECT_FALSE(fs::exists(folder_.file("hero_001.txt")));
}

TEST_F(CodeCommandTest, RefusesAPictureWiderThanAScreenLine) {
  std::string row(321, '1');
  std::string wide = write_sprite("wide_001.gif", {row});
  EXPECT_EQ(code(wide), 1);
  EXPECT_EQ(out_, "  Error : Picture '" + wide +
                      "' is 321 pixels wide, more than the 320 of a screen line.\n");
  EXPECT_FALSE(fs::exists(folder_.file("wide_001.txt")));

  // One pixel less makes the row exactly 320 wide, which must still compile: the limit itself is
  // allowed.
  row.pop_back();
  std::string full = write_sprite("full_002.gif", {row});
  EXPECT_EQ(code(full), 0) << out_;
  EXPECT_TRUE(fs::exists(folder_.file("full_002.txt")));
}

TEST_F(CodeCommandTest, RefusesAPictureTallerThanTheScreen) {
  std::vector<std::string> rows(201, "11");
  std::string tall = write_sprite("tall_001.gif", rows);
  EXPECT_EQ(code(tall), 1);
  EXPECT_EQ(out_, "  Error : Picture '" + tall +
                      "' is 201 lines high, more than the 200 of the screen.\n");
  EXPECT_FALSE(fs::exists(folder_.file("tall_001.txt")));

  // Dropping one row leaves 200 lines, the greatest height that is accepted.
  rows.pop_back();
  std::string full = write_sprite("full_002.gif", rows);
  EXPECT_EQ(code(full), 0) << out_;
  EXPECT_TRUE(fs::exists(folder_.file("full_002.txt")));
}

TEST_F(CodeCommandTest, ReportsACodeFileItCannotCreate) {
  std::string path = write_sprite("hero_001.gif", {"11 11"});
  // A directory already holding the output's name makes creation fail on any platform, without
  // relying on file permissions.
  fs::create_directory(folder_.file("hero_001.txt"));
  EXPECT_EQ(code(path), 1);
  EXPECT_EQ(out_, "  Error : Can't create Code file '" + folder_.file("hero_001.txt") + "'.\n");
}

TEST_F(CodeCommandTest, NeverWritesTheCodeOverItsOwnPicture) {
  // With the picture renamed to .txt, derived_file_name gives back the input path itself. Opening
  // that for writing would destroy the sprite, so the run must fail and leave the bytes as they
  // were.
  std::string path = write_sprite("hero_001.gif", {"11 11"});
  std::string renamed = folder_.file("hero_001.txt");
  fs::rename(path, renamed);
  std::vector<uint8_t> picture_bytes = tavik_test::read_bytes(renamed);
  EXPECT_EQ(code(renamed), 1);
  EXPECT_EQ(out_, "  Error : Can't create Code file '" + renamed + "'.\n");
  EXPECT_EQ(tavik_test::read_bytes(renamed), picture_bytes);
}

TEST_F(CodeCommandTest, ReplacesAnOlderCodeFile) {
  std::string path = write_sprite("hero_001.gif", {"11 11"});
  // The old file is far longer than the new code, so any part of it that survived would show. The
  // search is for two hash signs because a single one is normal in the code, as in #$0003.
  tavik_test::write_text(folder_.file("hero_001.txt"), std::string(100000, '#'));
  EXPECT_EQ(code(path), 0) << out_;
  std::string code_text = tavik_test::read_text(folder_.file("hero_001.txt"));
  EXPECT_EQ(code_text.find("##"), std::string::npos);
  EXPECT_EQ(code_text.find("Spr_001\tCLC\t"), 0u);
}

// The colour mapping seen through the -V listing: the byte classes and the pixel words.
TEST_F(CodeCommandTest, MapsTheBackgroundFirstAndATwiceListedColourToItsFirstPlace) {
  // Digit 5 is listed at places 1 and 2 and must map to 1, and digit 7 is at place 0, so 55 77
  // reads as the word 1100. The background is also listed, at place 3, yet its four pixels must
  // count as two Background bytes and not as colour 3. Unused places hold -1.
  std::array<int32_t, 16> colors{};
  colors.fill(-1);
  colors[0] = grid_color(7);
  colors[1] = grid_color(5);
  colors[2] = grid_color(5);
  colors[3] = tavik_test::GRID_BACKGROUND;
  std::string path = write_sprite("hero_001.gif", {"55 77 .. .."});
  EXPECT_EQ(code_with(path, colors, 4, tavik_test::GRID_BACKGROUND, 1), 0);
  EXPECT_NE(out_.find("Red=2 (50%), Blue=0 (0%), Background=2 (50%).\n"
                      "  - Nb Pattern   : 1\n"
                      "    - Pattern[0] : 1100 (1)\n"),
            std::string::npos)
      << out_;
}

// The summary line adds up the code file's lines, and so does the routine's first comment:
// the two totals must agree for any sprite, and the summary counts whole screen bytes only.
TEST_F(CodeCommandTest, SummaryAgreesWithTheRoutineComment) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    int width = std::uniform_int_distribution<int>(1, 40)(random);
    // Two widths are forced: 15, which is odd, and 320, the widest allowed. The random width is
    // drawn first all the same, so these rounds use up the generator like the others.
    if (round == 0) width = 15;
    if (round == 1) width = 320;
    int height = std::uniform_int_distribution<int>(1, 6)(random);
    std::vector<std::string> rows(height);
    for (std::string& row : rows)
      for (int x = 0; x < width; ++x)
        row += "..0123456789ABCDEF"[std::uniform_int_distribution<int>(0, 17)(random)];
    std::string path = write_sprite("random_" + std::to_string(round) + ".gif", rows);
    ASSERT_EQ(code(path), 0) << out_;
    std::string code_text = tavik_test::read_text(derived_file_name(path, ".txt"));
    int comment_width = 0, comment_height = 0, comment_bytes = -1, comment_cycles = -1;
    // The sprite number is matched but not stored, so a full match counts four conversions. The
    // sizes and costs found here feed the expected summary below.
    ASSERT_EQ(std::sscanf(code_text.c_str(), "Spr_%*d\tCLC\t\t; %dx%d, %d bytes, %d cycles",
                          &comment_width, &comment_height, &comment_bytes, &comment_cycles),
              4)
        << code_text.substr(0, 80);
    EXPECT_EQ(comment_width, width);
    EXPECT_EQ(comment_height, height);
    // An odd last pixel is left out of the summary but not of the routine's comment: width 15
    // gives 7 bytes, so the comment says 15 and the summary 14 pixels.
    int bytes_wide = width / 2;
    char expected[128];
    // The figures in brackets depend on the size alone, not on the pixels. For 15x2 they are 2*7*2
    // = 28 bytes and 2*(31*3+43)+4 = 276 cycles, where 7/2 is rounded down to 3.
    std::snprintf(expected, sizeof expected,
                  "     => %d*%d pixels, %d bytes (%d), %d cycles (%d).\n", 2 * bytes_wide, height,
                  comment_bytes, 2 * bytes_wide * height, comment_cycles,
                  height * (31 * (bytes_wide / 2) + 43) + 4);
    EXPECT_EQ(out_, expected);
  }
}

TEST_F(CodeCommandTest, SaysThatAnOlderCodeFileStaysWhenItFails) {
  std::string path = write_sprite("hero_001.gif", {"01 2. 4."});
  tavik_test::write_text(folder_.file("hero_001.txt"), "\tRTL\t\n");
  EXPECT_EQ(code(path, 3), 1);
  char unknown[64];
  std::snprintf(unknown, sizeof unknown, "  Error : Picture color %06X is unknown.\n",
                static_cast<unsigned>(grid_color(4)));
  // The warning follows the error and does not replace it. The old file must also keep its text,
  // which shows that the colours are checked before the output is opened for writing.
  EXPECT_EQ(out_, unknown + ("  Warning : Code file '" + folder_.file("hero_001.txt") +
                             "' is left as an earlier run wrote it: it is older than its "
                             "picture.\n"));
  EXPECT_EQ(tavik_test::read_text(folder_.file("hero_001.txt")), "\tRTL\t\n");
}

TEST_F(CodeCommandTest, WarnsOfARoutineThatNoBankCanHoldAndWritesIt) {
  // Every pixel any colour or the background: far past what one bank holds.
  std::mt19937 random(7);
  std::vector<std::string> rows(200, std::string(320, '0'));
  for (std::string& row : rows)
    for (char& pixel : row) pixel = "0123456789ABCDEF.."[random() % 18];
  std::string path = write_sprite("noise_001.gif", rows);
  // Too large a routine is a warning and not an error: the result is still 0 and the code file is
  // written in full.
  EXPECT_EQ(code(path), 0);
  const std::string code_path = folder_.file("noise_001.txt");
  const std::string text = tavik_test::read_text(code_path);
  int bytes = 0;
  ASSERT_EQ(std::sscanf(text.c_str() + text.find(';'), "; %*dx%*d, %d bytes", &bytes), 1);
  // The size compared with the limit, and printed in the warning, is one byte less than the total
  // in the routine's comment.
  EXPECT_GT(bytes - 1, MAX_BANK_ROUTINE_BYTES);
  EXPECT_NE(out_.find("  Warning : Code file '" + code_path + "' holds a routine of " +
                      std::to_string(bytes - 1) +
                      " bytes, more than the 65524 that a bank can hold: BANK will leave it "
                      "out.\n"),
            std::string::npos)
      << out_;
}

TEST_F(CodeCommandTest, APngGivesTheCodeFileOfAGifOfTheSamePixels) {
  const std::vector<std::string> rows = {"01 2. .3", ".. 45 67", "89 AB CD"};
  std::string gif = write_sprite("hero_001.gif", rows);
  ASSERT_EQ(code(gif), 0) << out_;
  const std::string gif_out = out_;
  // The same pixels as an RGBA PNG, the background transparent.
  const picture image = tavik_test::grid_file_picture(rows);
  png_fixtures::png_parts parts;
  parts.width = uint32_t(image.width);
  parts.height = uint32_t(image.height);
  parts.type = png_fixtures::truecolor_alpha;
  for (uint8_t index : image.data) {
    // Index 16 is the grid's background. It gets alpha 0 and every other index gets 255, so
    // transparency alone marks the background in the PNG.
    const bool clear = index == 16;
    parts.samples.insert(parts.samples.end(),
                         {uint16_t(image.red[index]), uint16_t(image.green[index]),
                          uint16_t(image.blue[index]), uint16_t(clear ? 0 : 255)});
  }
  // Both pictures derive the name hero_001.txt, so the PNG needs a folder of its own or its code
  // would replace the file it is compared with.
  tavik_test::temp_dir png_folder;
  const std::string png = png_folder.file("hero_001.png");
  tavik_test::write_bytes(png, png_fixtures::encode_png(parts));
  ASSERT_EQ(code(png), 0) << out_;
  EXPECT_EQ(out_, gif_out);
  EXPECT_EQ(tavik_test::read_bytes(png_folder.file("hero_001.txt")),
            tavik_test::read_bytes(folder_.file("hero_001.txt")));
}

}  // namespace
