// tavik-build's colours: the sheet's own colours without -p, the machine's 4-bit words and
// the palette files, --nearest and --colors, and their refusals. The lower functions are held
// to tables worked out by hand; the built program to its files' bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "build/build_fixtures.h"
#include "build/colors.h"
#include "build/palette.h"
#include "support/png_fixtures.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using build_test::text_sheet;
using tavik_test::run_build;
using tavik_test::temp_dir;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(MachineColors, ChannelsRoundToTheNearestOfSixteenLevels) {
  // Level k stands for 17 k; the channel takes the nearest level, as round(c / 17) gives it.
  for (int channel = 0; channel < 256; ++channel) {
    EXPECT_EQ(machine_channel(channel), int(std::lround(channel / 17.0))) << channel;
  }
  const std::vector<std::pair<int, int>> edges = {{0, 0},    {8, 0},    {9, 1},   {17, 1},
                                                  {25, 1},   {26, 2},   {127, 7}, {128, 8},
                                                  {246, 14}, {247, 15}, {255, 15}};
  for (const auto& [channel, level] : edges) EXPECT_EQ(machine_channel(channel), level) << channel;
  EXPECT_EQ(machine_word(0x1C2038), 0x0223);
  EXPECT_EQ(machine_word(0xFF00FF), 0x0F0F);
  EXPECT_EQ(machine_word(0x08F709), 0x00F1);
}

TEST(MachineColors, TheBinaryIsSixteenWordsLowByteFirst) {
  const std::string bytes = palette_binary({0x000000, 0xFF8800, 0x123456});
  ASSERT_EQ(bytes.size(), 32u);
  const std::vector<uint8_t> expected = {0x00, 0x00, 0x80, 0x0F, 0x35, 0x01};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6), expected);
  EXPECT_EQ(bytes.substr(6), std::string(26, '\0'));
}

TEST(MachineColors, CollisionsAreDistinctShownColoursOfOneWord) {
  // 102030 and 112131 are both $0123; 102030 twice is one colour; FFFFFF is not shown.
  const std::vector<int32_t> palette = {0x102030, 0x112131, 0x102030, 0xFFFFFF, 0xF8F8F8};
  std::vector<machine_collision> found =
      machine_collisions(palette, {true, true, true, false, true});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].first, 0u);
  EXPECT_EQ(found[0].second, 1u);
  EXPECT_EQ(found[0].word, 0x0123);
  EXPECT_EQ(found[1].first, 1u);
  EXPECT_EQ(found[1].second, 2u);
}

TEST(MachineColors, TheGimpFileReadsBackAsThePalette) {
  const std::vector<int32_t> palette = {0x000000, 0xFF0000, 0x0A0B0C, 0xFFFFFF};
  const std::string text = palette_gimp_text("hero", palette, 0);
  EXPECT_TRUE(has(text, "  0   0   0\tcolour 0 $0000 background\n")) << text;
  EXPECT_TRUE(has(text, " 10  11  12\tcolour 2 $0111\n")) << text;
  outcome<std::vector<int32_t>> read = read_palette_text(text, palette_format_of(text));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, palette);
}

TEST(NearestColors, TheDistanceWeighsGreenAboveRedAndBlue) {
  // Plainly red 300000 is farther from black than green 002800 (48 against 40); the eye,
  // and the weighting, see the green as farther.
  EXPECT_LT(color_distance(0x000000, 0x300000), color_distance(0x000000, 0x002800));
  EXPECT_EQ(color_distance(0x123456, 0x123456), 0u);
  EXPECT_EQ(color_distance(0x123456, 0x654321), color_distance(0x654321, 0x123456));
  // The largest distance fits its 32 bits.
  EXPECT_EQ(color_distance(0x000000, 0xFFFFFF),
            uint32_t(1279 * 65025 + 2048 * 65025 + 1279 * 65025));
}

TEST(NearestColors, TheNearestSkipsTheBackgroundAndTakesTheFirstOfEquals) {
  const std::vector<int32_t> palette = {0x000000, 0x202020, 0x404040, 0x202020};
  EXPECT_EQ(nearest_entry(0x080808, palette, {}), 0u);
  EXPECT_EQ(nearest_entry(0x080808, palette, {0x000000}), 1u);
  EXPECT_EQ(nearest_entry(0x3F3F3F, palette, {}), 2u);
  EXPECT_EQ(nearest_entry(0x080808, {0x000000}, {0x000000}), std::nullopt);
  std::optional<std::vector<color_move>> moves =
      nearest_moves({{0x202020, 5}, {0x0A0A0A, 3}}, palette, {0x000000});
  ASSERT_TRUE(moves);
  ASSERT_EQ(moves->size(), 1u);
  EXPECT_EQ((*moves)[0].from, 0x0A0A0A);
  EXPECT_EQ((*moves)[0].to, 0x202020);
  EXPECT_EQ((*moves)[0].number, 1u);
  EXPECT_EQ((*moves)[0].pixels, 3u);
}

TEST(MedianCut, KeepsColoursOfTheSheetInTheirOrderAndWeighsByPixels) {
  // Two clusters, dark and light reds, and one green of many pixels: the green is a box of
  // its own at the first cut, the reds are halved at the second, each box its most frequent
  // colour, the smaller of equals.
  const std::vector<sheet_color> colors = {{0x200000, 1},  {0x300000, 1}, {0x400000, 1},
                                           {0x00C000, 50}, {0xD00000, 1}, {0xF00000, 1}};
  const std::vector<int32_t> three = median_cut(colors, 3);
  EXPECT_EQ(three, (std::vector<int32_t>{0x200000, 0x00C000, 0xD00000}));
  EXPECT_EQ(median_cut(colors, 6).size(), 6u);
  EXPECT_EQ(median_cut(colors, 16).size(), 6u);
  EXPECT_EQ(median_cut(colors, 1), std::vector<int32_t>{0x00C000});
  EXPECT_TRUE(median_cut({}, 4).empty());
  // 0C0C0C and 181818 are both $0111: one colour to the cut, standing as the more frequent.
  EXPECT_EQ(median_cut({{0x0C0C0C, 1}, {0x181818, 2}, {0xFFFFFF, 1}}, 3),
            (std::vector<int32_t>{0x181818, 0xFFFFFF}));
}

TEST(SpriteColors, TableOrderFirstThenFirstAppearanceRowByRow) {
  const cut_sprite left = build_test::cut_at(0, {0, 0, 1, 2}, {1, 2, {0x00FF00, 0x0000FF}});
  const cut_sprite right = build_test::cut_at(0, {3, 0, 1, 2}, {1, 2, {0xFF0000, 0x00FF00}});
  const cut_sprite later = build_test::cut_at(1, {0, 0, 1, 1}, {1, 1, {0x777777}});
  const std::vector<cut_sprite> sprites = {right, left, later};
  std::vector<sheet_color> order = sprite_color_order(sprites, {});
  ASSERT_EQ(order.size(), 4u);
  // Row 0 shows green at x 0, then red at x 3; row 1 blue; the second sheet's grey last.
  EXPECT_EQ(order[0].color, 0x00FF00);
  EXPECT_EQ(order[0].pixels, 2u);
  EXPECT_EQ(order[1].color, 0xFF0000);
  EXPECT_EQ(order[2].color, 0x0000FF);
  EXPECT_EQ(order[3].color, 0x777777);
  order = sprite_color_order(sprites, {0x0000FF, 0x123456, 0xFF0000});
  EXPECT_EQ(order[0].color, 0x0000FF);
  EXPECT_EQ(order[1].color, 0xFF0000);
  EXPECT_EQ(order[2].color, 0x00FF00);
}

// Sheets for the end-to-end cases.
const std::map<char, int32_t> LEGEND = {{'.', 0x102030}, {'a', 0xFF0000}, {'b', 0x00FF00},
                                        {'c', 0x0000FF}, {'d', 0x112131}, {'e', 0x0000F0}};

TEST(BuildColors, AnRgbaSheetOfThreeColoursBuildsWithoutAPalette) {
  temp_dir dir;
  text_sheet sheet{{"        ", " cc  a  ", " c  aa  ", "      b ", "        "}, LEGEND, ' '};
  build_test::write_png_sheet(dir.path() / "tiles.png", sheet);
  tavik_test::run_result run = run_build({"--variants", "none", "tiles.png"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.err,
                  "palette: 4 colours, the background 000000 then the sprites' in order of first "
                  "appearance, row by row\n"))
      << run.err;
  const fs::path out = dir.path() / "tiles";
  // Blue first (row 1, x 1), then red (row 1, x 5), then green.
  EXPECT_EQ(build_test::read_manifest(out, "tiles")["palette"],
            nlohmann::json({"000000", "0000FF", "FF0000", "00FF00"}));
  std::vector<uint8_t> words(32, 0);
  const std::vector<uint8_t> used = {0x00, 0x00, 0x0F, 0x00, 0x00, 0x0F, 0xF0, 0x00};
  std::copy(used.begin(), used.end(), words.begin());
  EXPECT_EQ(tavik_test::read_bytes(out / "tilesPalette.bin"), words);
  EXPECT_EQ(tavik_test::read_text(out / "tilesPalette.gpl"),
            "GIMP Palette\nName: tiles\nColumns: 16\n"
            "# written by tavik-build: colour n is the n-th line, with its Super Hi-Res word\n"
            "  0   0   0\tcolour 0 $0000 background\n"
            "  0   0 255\tcolour 1 $000F\n"
            "255   0   0\tcolour 2 $0F00\n"
            "  0 255   0\tcolour 3 $00F0\n");
  const std::string include = tavik_test::read_text(out / "tiles.inc");
  EXPECT_TRUE(has(include,
                  "; The palette: colour n as its word $0RGB, for a palette at $E19E00\n"
                  "tilesPalette0\t=\t$0000\ntilesPalette1\t=\t$000F\ntilesPalette2\t=\t$0F00\n"
                  "tilesPalette3\t=\t$00F0\ntilesPalette4\t=\t$0000\n"))
      << include;
  EXPECT_TRUE(has(include, "tilesPalette14\t=\t$0000\ntilesPalette15\t=\t$0000\n")) << include;
  EXPECT_TRUE(has(tavik_test::read_text(out / "tiles.h"),
                  "static const unsigned short tiles_palette[16] = {\n"
                  "  0x0000, 0x000F, 0x0F00, 0x00F0, 0x0000, 0x0000, 0x0000, 0x0000,\n"
                  "  0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,\n};\n"));
  // A C compiler reads the header's words, which are the binary's.
  if (std::system("command -v cc >/dev/null 2>&1") == 0) {
    tavik_test::write_text(
        dir.path() / "words.c",
        "#include <stdio.h>\n#include \"tiles/tiles.h\"\n"
        "int main(void) {\n  for (int n = 0; n < 16; ++n)\n"
        "    printf(\"%02X%02X\", tiles_palette[n] & 0xFF, tiles_palette[n] >> 8);\n"
        "  return 0;\n}\n");
    tavik_test::run_result words = tavik_test::run_program(
        {"/bin/sh", "-c", "cc -std=c99 -Wall -Wextra -Werror -o words words.c && ./words"},
        dir.path());
    ASSERT_EQ(words.status, 0) << words.err;
    EXPECT_EQ(words.out, "00000F00000FF000" + std::string(48, '0'));
  }
  // The palette file it wrote gives the same build.
  ASSERT_EQ(
      run_build({"--variants", "none", "-p", "tiles/tilesPalette.gpl", "-o", "again", "tiles.png"},
                dir.path())
          .status,
      0);
  EXPECT_EQ(tavik_test::read_bytes(dir.path() / "again" / "tiles00.bin"),
            tavik_test::read_bytes(out / "tiles00.bin"));
}

// The same sprites as a 16-bit RGB PNG without alpha and as a GIF of 256 entries, the
// sprites' colours far down its table.
TEST(BuildColors, SixteenBitAndLongTablesBuildWithTheBackgroundFirst) {
  temp_dir dir;
  const text_sheet sheet{{"......", ".ab.c.", "......"}, LEGEND};
  png_fixtures::png_parts parts;
  parts.width = 6;
  parts.height = 3;
  parts.bit_depth = 16;
  for (const std::string& row : sheet.rows) {
    for (char c : row) {
      const int32_t color = LEGEND.at(c);
      for (int shift : {16, 8, 0}) parts.samples.push_back(uint16_t((color >> shift & 0xFF) * 257));
    }
  }
  tavik_test::write_bytes(dir.path() / "deep.png", png_fixtures::encode_png(parts));
  tavik_test::run_result run = run_build({"--variants", "none", "deep.png"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(build_test::read_manifest(dir.path() / "deep", "deep")["palette"],
            nlohmann::json({"102030", "FF0000", "00FF00", "0000FF"}));

  // A table of 256 entries: the background, 252 greys no pixel shows, then blue, red, green.
  std::map<char, int32_t> legend = LEGEND;
  std::string order = ".";
  for (int n = 0; order.size() < 253; ++n) {
    const char c = char(n);
    if (std::string(".abc").find(c) != std::string::npos) continue;
    legend[c] = 0x010101 * (n + 1);
    order += c;
  }
  order += "cab";
  build_test::write_gif_sheet(dir.path() / "long.gif", {sheet.rows, legend}, order);
  run = run_build({"--variants", "none", "long.gif"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.err,
                  "the background 102030 then the sprites' in the order of long.gif's "
                  "own table"))
      << run.err;
  EXPECT_EQ(build_test::read_manifest(dir.path() / "long", "long")["palette"],
            nlohmann::json({"102030", "0000FF", "FF0000", "00FF00"}));
}

// A sheet of 20 colours that the machine tells apart: 15 greys and 5 bright colours, each a
// sprite of its own, of 2 pixels at an even place and 1 at an odd one.
text_sheet twenty_colors() {
  text_sheet sheet{{"", "", ""}, {{'.', 0x000000}}};
  const int32_t bright[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
  for (int n = 0; n < 20; ++n) {
    const char c = char('A' + n);
    sheet.legend[c] = n < 15 ? 0x111111 * (n + 1) : bright[n - 15];
    sheet.rows[0] += ". ";
    sheet.rows[1] += std::string(1, '.') + c;
    sheet.rows[2] += n % 2 == 0 ? std::string(".") + c : "..";
  }
  for (std::string& row : sheet.rows) std::replace(row.begin(), row.end(), ' ', '.');
  return sheet;
}

TEST(BuildColors, ColorsSixteenMakesAPaletteAndSaysWhatMoved) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "many.gif", twenty_colors());
  // Without --colors the refusal names both ways.
  tavik_test::run_result run = run_build({"many.gif"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.err, "its sprites show 20 colours and the background")) << run.err;
  EXPECT_TRUE(has(run.err, "-p FILE (with --nearest") && has(run.err, "--colors N")) << run.err;

  run = run_build({"--variants", "none", "--colors", "16", "many.gif"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.err,
                  "palette: 16 colours, the background 000000 then 15 chosen by median "
                  "cut from the 20 of the sprites, in the order of many.gif's own table"))
      << run.err;
  EXPECT_TRUE(has(run.err,
                  "moved 5 colours of 20 to the nearest in the palette: 5 of 30 pixels "
                  "(16.7 %)\n"))
      << run.err;
  EXPECT_TRUE(has(run.err, "proved 20 of 20")) << run.err;
  const nlohmann::json manifest = build_test::read_manifest(dir.path() / "many", "many");
  ASSERT_EQ(manifest["palette"].size(), 16u);
  EXPECT_EQ(manifest["palette"][0], "000000");
  // Each bright colour stands alone and is kept; the greys give up five of their fifteen.
  const std::vector<std::string> brights = {"FF0000", "00FF00", "0000FF", "FFFF00", "00FFFF"};
  for (size_t n = 0; n < brights.size(); ++n) EXPECT_EQ(manifest["palette"][11 + n], brights[n]);
  // Every move is said, with its pixels, and goes to a colour of the palette.
  size_t moves = 0;
  for (size_t at = run.err.find(" -> "); at != std::string::npos;
       at = run.err.find(" -> ", at + 1)) {
    ++moves;
  }
  EXPECT_EQ(moves, 5u) << run.err;
  // The same sheet gives the same palette, held to its fingerprint.
  EXPECT_EQ(build_test::fingerprint(dir.path() / "many" / "manyPalette.bin"),
            2195476363659353105ull)
      << tavik_test::read_text(dir.path() / "many" / "manyPalette.gpl");

  // --colors 2 leaves one colour for the sprites: red, the most distinct, is drawn grey or
  // the grey red, never the background.
  run = run_build({"--variants", "none", "--colors", "2", "-o", "two", "many.gif"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(build_test::read_manifest(dir.path() / "two", "many")["palette"].size(), 2u);
  EXPECT_TRUE(has(run.err, "moved 19 colours of 20")) << run.err;
}

TEST(BuildColors, ColorsLeavesOutAColourThatIsAnotherSheetsBackground) {
  temp_dir dir;
  // The second sheet draws the first one's background, 102030, more than its red.
  build_test::write_png_sheet(dir.path() / "a.png", {{"....", ".a..", "...."}, LEGEND});
  build_test::write_png_sheet(
      dir.path() / "b.png",
      {{"......", ".dd.a.", "......"}, {{'.', 0x000000}, {'d', 0x102030}, {'a', 0xFF0000}}});
  tavik_test::run_result run =
      run_build({"--colors", "2", "--variants", "none", "-n", "two", "a.png", "b.png"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(build_test::read_manifest(dir.path() / "two", "two")["palette"],
            nlohmann::json({"102030", "FF0000"}));
  EXPECT_TRUE(has(run.err, "no colour moved\n")) << run.err;
}

TEST(BuildColors, NearestMovesAColourAndSaysSo) {
  temp_dir dir;
  // Blue 0000F0 is not in the palette; its nearest is blue, never the background 102030,
  // even for the dark 112131 whose nearest of all is the background.
  build_test::write_gif_sheet(dir.path() / "sheet.gif",
                              {{"......", ".ae.d.", ".e....", "......"}, LEGEND});
  tavik_test::write_text(dir.path() / "game.txt", "102030\nFF0000\n00FF00\n0000FF\n");
  tavik_test::run_result run = run_build({"-p", "game.txt", "sheet.gif"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.err, "error: the palette has no colour 0000F0")) << run.err;
  EXPECT_TRUE(has(run.err,
                  "error: give --nearest to draw each in the nearest colour of the "
                  "palette, or --colors N without -p"))
      << run.err;
  run = run_build({"-p", "game.txt", "--nearest", "--variants", "none", "sheet.gif"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.err,
                  "moved 2 colours of 3 to the nearest in the palette: 3 of 4 pixels "
                  "(75.0 %)\n"
                  "  0000F0 -> 0000FF (colour 3): 2 pixels\n"
                  "  112131 -> 0000FF (colour 3): 1 pixel\n"))
      << run.err;
  // The proof against the sheet accepts the moved pixels and says why they differ.
  EXPECT_TRUE(has(run.err, "0000F0 drawn as 0000FF (--nearest)")) << run.err;
  // The moved pixels are drawn in blue: the sprite's picture holds colour 3 where the sheet
  // has 0000F0.
  int width = 0, height = 0;
  std::vector<uint8_t> rgba =
      build_test::read_rgba(dir.path() / "sheet" / "sprite_000.gif", width, height);
  ASSERT_GE(rgba.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 4, rgba.begin() + 7),
            (std::vector<uint8_t>{0, 0, 255}));
  // A palette of nothing but the background leaves --nearest nowhere to go.
  tavik_test::write_text(dir.path() / "bare.txt", "102030\n");
  run = run_build({"-p", "bare.txt", "--nearest", "sheet.gif"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.err, "holds no colour but the background")) << run.err;
}

TEST(BuildColors, TwoColoursOfOneMachineWordAreNamed) {
  temp_dir dir;
  // 112131 and the background 102030 are both $0123 on the machine.
  build_test::write_gif_sheet(dir.path() / "dim.gif", {{"......", ".a.d..", "......"}, LEGEND});
  tavik_test::run_result run = run_build({"--variants", "none", "dim.gif"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.err,
                  "warning: the machine shows 102030 (colour 0, the background) and "
                  "112131 (colour 4) as one colour, $0123: its palette holds 4 bits a "
                  "channel\n"))
      << run.err;
}

TEST(BuildColors, TheColourOptionsRefuseWhatTheyCannotDo) {
  temp_dir dir;
  const std::vector<std::vector<std::string>> cases = {
      {"--nearest", "s.gif"},      {"--colors", "8", "-p", "p.txt", "s.gif"},
      {"--colors", "1", "s.gif"},  {"--colors", "17", "s.gif"},
      {"--colors", "+4", "s.gif"}, {"--colors", "", "s.gif"},
  };
  for (const std::vector<std::string>& args : cases) {
    tavik_test::run_result run = run_build(args, dir.path());
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args) << run.err;
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
