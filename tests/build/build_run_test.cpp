// tavik-build end to end: the built program on small GIF and PNG sheets drawn in the
// tests, in a temporary folder, its output folder read back.

#include <gtest/gtest.h>

#include <filesystem>

#include "build/build_fixtures.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using build_test::text_sheet;
using tavik_test::run_build;
using tavik_test::temp_dir;

// The letters the sheets are drawn with, as 0xRRGGBB. The dot is the ground colour, which the runs
// below name as 102030 or leave the build to find. A blank has no entry here: the sheets with
// transparent pixels pass it as their third member.
const std::map<char, int32_t> LEGEND = {{'.', 0x102030}, {'a', 0xFF0000}, {'b', 0x00FF00},
                                        {'c', 0x0000FF}, {'w', 0xFFFFFF}, {'f', 0xFF00FF}};

// Three free sprites, the middle one a shape whose mirror differs.
const text_sheet FREE_SHEET{{
                                "............",
                                ".aa...bb....",
                                ".ab...b.....",
                                "......bb..c.",
                                "..........c.",
                                "............",
                            },
                            LEGEND};

// The rectangles are compared as a list, so their order in a case matters as much as their
// numbers.
struct rect_case {
  const char* title;
  text_sheet sheet;
  std::vector<std::string> args;
  std::vector<std::array<int, 4>> rects;  // x, y, width, height of each sprite on the sheet
};

// Takes the rectangles in the order of the manifest's forms, which lets the caller check the
// cutting order along with the places.
std::vector<std::array<int, 4>> sprite_rects(const nlohmann::json& manifest) {
  std::vector<std::array<int, 4>> rects;
  for (const auto& form : manifest["forms"]) {
    // A sprite's variants are forms of their own in the manifest; skipping them leaves one
    // rectangle for each sprite cut.
    if (form["variant"] != "sprite") continue;
    const auto& rect = form["rect"];
    rects.push_back({rect["x"], rect["y"], rect["width"], rect["height"]});
  }
  return rects;
}

TEST(BuildRun, EachLayoutCutsTheRectanglesItShould) {
  // The grid cases pass -b because their upper-left pixel is a letter, not the ground. With offset
  // 1 and gap 1, cells of 2 start at 1, 4 and 7, and the one at 7 is empty. In the region from
  // column 2 to 7, offset 1 starts the cells at columns 3 and 5; column 7 and the row of cc are
  // too little for another whole cell and are not cut.
  const std::vector<rect_case> cases = {
      {"free", FREE_SHEET, {}, {{1, 1, 2, 2}, {6, 1, 2, 3}, {10, 3, 1, 2}}},
      {"frames first, then free",
       {{
            "..........",
            ".ffff.....",
            ".f.af..b..",
            ".fa.f.....",
            ".ffff.....",
        },
        LEGEND},
       {"--frame", "FF00FF"},
       {{2, 2, 2, 2}, {7, 2, 1, 1}}},
      {"grid of touching cells, an empty one skipped",
       {{
            "aabb....ccc.",
            "aabb....cccc",
            "abbb....ccc.",
        },
        LEGEND},
       {"--grid", "4x3", "-b", "102030"},
       {{0, 0, 4, 3}, {8, 0, 4, 3}}},
      {"grid trimmed",
       {{
            "aa......cc..",
            "a.......c...",
            "..........b.",
        },
        LEGEND},
       {"--grid", "4x3", "--trim", "-b", "102030"},
       {{0, 0, 2, 2}, {8, 0, 3, 3}}},
      {"grid with offset and gap lines",
       {{
            "wwwwwwwwww",
            "w..w..w..w",
            "wa.wbbw..w",
            "wwwwwwwwww",
        },
        LEGEND},
       {"--grid", "2x2", "--grid-offset", "1,1", "--grid-gap", "1,1", "-b", "102030"},
       {{1, 1, 2, 2}, {4, 1, 2, 2}}},
      {"grid in a region, its offset counted from the region's corner",
       {{
            "w.w.w.w.w.",
            "w..aabb..w",
            "w..aab...w",
            "w..cc....w",
        },
        LEGEND},
       {"--grid", "2x2", "--grid-region", "2,1,6,3", "--grid-offset", "1,0", "-b", "102030"},
       {{3, 1, 2, 2}, {5, 1, 2, 2}}},
  };
  for (const rect_case& test : cases) {
    SCOPED_TRACE(test.title);
    temp_dir dir;
    build_test::write_gif_sheet(dir.path() / "sheet.gif", test.sheet);
    std::vector<std::string> args = test.args;
    // The options of the case come first and the sheet last. The folder is named by -o, yet the
    // manifest in it keeps the sheet's name, which is why it is read as "sheet" from "out".
    args.insert(args.end(), {"-o", "out", "--variants", "none", "sheet.gif"});
    tavik_test::run_result run = run_build(args, dir.path());
    // An assertion, not an expectation: after a failed run there may be no manifest to read.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(sprite_rects(build_test::read_manifest(dir.path() / "out", "sheet")), test.rects);
  }
}

// Three sprites in four forms each (itself, mirrored, odd, both) make 12. The third sprite is one
// pixel wide, so its mirror is itself and its mirrored odd form equals its odd form: 2 duplicates,
// which leaves 10 routines to prove.
TEST(BuildRun, WritesTheFolderAndTheSimulatorAgreesWithTavikPreview) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "hero.gif", FREE_SHEET);
  tavik_test::run_result run = run_build({"--variants", "mirror,odd", "hero.gif"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The messages go to the error stream; standard output stays empty.
  EXPECT_TRUE(run.out.empty());
  for (const char* line : {"background 102030: the upper-left pixel of hero.gif",
                           "cut 3 sprites from hero.gif (free sprites, reading order)",
                           "12 forms, 2 duplicates", "1 bank", "proved 10 of 10", "wrote hero"}) {
    EXPECT_NE(run.err.find(line), std::string::npos) << line << " in\n" << run.err;
  }
  const fs::path out = dir.path() / "hero";
  // Sprite files are numbered by routine from 0, so sprite_009 belongs to the last of the ten.
  for (const char* file : {"hero00.bin", "heroSrc.txt", "hero.inc", "hero.h", "hero.json",
                           "heroWall.gif", "heroPreview.gif", "sprite_000.gif", "sprite_009.txt"}) {
    EXPECT_TRUE(fs::exists(out / file)) << file;
  }
  // The independent check: tavik-preview runs the banks and compares the pictures written.
  std::vector<std::string> args{"--sprites",   "sprite_*.gif", "--background", "102030",
                                "heroSrc.txt", "-o",           "check.gif"};
  nlohmann::json manifest = build_test::read_manifest(out, "hero");
  // The colours follow the options in palette order, taken from the manifest so that the preview
  // draws with the very palette the build chose.
  for (const auto& color : manifest["palette"]) args.push_back(color);
  tavik_test::run_result preview = tavik_test::run_preview(args, out);
  EXPECT_EQ(preview.status, 0) << preview.err;
  // Ten and not twelve: duplicates have no picture of their own to compare.
  EXPECT_NE(preview.out.find("All 10 sprites match their pictures."), std::string::npos);
}

TEST(BuildRun, SharedNumbersOfDuplicatesAndKeepDuplicates) {
  temp_dir dir;
  // A symmetric sprite: its mirror is itself, and its shifted mirror its shifted self.
  build_test::write_gif_sheet(dir.path() / "bat.gif",
                              {{"......", ".aaa..", "..a...", "......"}, LEGEND});
  // The -v is what brings out the line about each duplicate that is looked for below.
  tavik_test::run_result run =
      run_build({"-v", "--variants", "mirror,odd", "-o", "one", "bat.gif"}, dir.path());
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("  bat_000_M = 0: draws as bat_000\n"), std::string::npos) << run.err;
  // The file is compared whole, tabs and order included. A palette word keeps the upper four bits
  // of each channel, so 102030 becomes $0123 and FF0000 becomes $0F00; unused entries up to 15 are
  // $0000. The odd forms have an X of -1 because their picture begins with an extra blank column,
  // one pixel left of the frame.
  EXPECT_EQ(tavik_test::read_text(dir.path() / "one" / "bat.inc"),
            "; Draw numbers of Drawbat, written by tavik-build\n"
            "bat_000\t=\t0\nbat_000_M\t=\t0\nbat_000_MO\t=\t1\nbat_000_O\t=\t1\n"
            "; The palette: colour n as its word $0RGB, for a palette at $E19E00\n"
            "batPalette0\t=\t$0123\nbatPalette1\t=\t$0F00\nbatPalette2\t=\t$0000\n"
            "batPalette3\t=\t$0000\nbatPalette4\t=\t$0000\nbatPalette5\t=\t$0000\n"
            "batPalette6\t=\t$0000\nbatPalette7\t=\t$0000\nbatPalette8\t=\t$0000\n"
            "batPalette9\t=\t$0000\nbatPalette10\t=\t$0000\nbatPalette11\t=\t$0000\n"
            "batPalette12\t=\t$0000\nbatPalette13\t=\t$0000\nbatPalette14\t=\t$0000\n"
            "batPalette15\t=\t$0000\n"
            "; Offsets of each form's picture from its frame, in pixels\n"
            "bat_000_X\t=\t0\nbat_000_Y\t=\t0\nbat_000_M_X\t=\t0\nbat_000_M_Y\t=\t0\n"
            "bat_000_MO_X\t=\t-1\nbat_000_MO_Y\t=\t0\nbat_000_O_X\t=\t-1\nbat_000_O_Y\t=\t0\n");
  ASSERT_EQ(run_build({"--variants", "mirror,odd", "--keep-duplicates", "-o", "all", "bat.gif"},
                      dir.path())
                .status,
            0);
  nlohmann::json manifest = build_test::read_manifest(dir.path() / "all", "bat");
  EXPECT_EQ(manifest["totals"]["routines"], 4);
  // Form 3 is bat_000_O, last in the order of the suffixes. With duplicates shared it was number
  // 1; kept apart, each of the four forms has its own number.
  EXPECT_EQ(manifest["forms"][3]["draw_number"], 3);
}

TEST(BuildRun, PngWithAlphaTakesTransparencyAsBackground) {
  temp_dir dir;
  // The blanks become transparent pixels, and no option names a background, so the build has to
  // take it from the alpha.
  text_sheet sheet{{"      ", " aa b ", " a  b ", "      "}, LEGEND, ' '};
  build_test::write_png_sheet(dir.path() / "alpha.png", sheet);
  tavik_test::run_result run = run_build({"-o", "own", "alpha.png"}, dir.path());
  // Without a palette the true-colour PNG's own colours serve, the background first.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(build_test::read_manifest(dir.path() / "own", "alpha")["palette"],
            nlohmann::json({"000000", "FF0000", "00FF00"}));
  // The file mixes a comment line, a bare colour and one with a leading #, which the palette
  // reader must tell apart. It lists the same three colours, now given from outside.
  tavik_test::write_text(dir.path() / "colors.txt",
                         "# the game's palette\n000000\n#FF0000\n00FF00\n");
  run = run_build({"-p", "colors.txt", "alpha.png"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The search text stops before the colour, so this check does not depend on which one stands in
  // for the transparent pixels.
  EXPECT_NE(run.err.find("background: the transparent pixels of alpha.png (shown as"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("cut 2 sprites"), std::string::npos) << run.err;
}

TEST(BuildRun, AGifsTransparentEntryIsTheBackground) {
  temp_dir dir;
  // The upper-left pixel is red; the transparent entry, the dark blue of the rest.
  text_sheet sheet{{"a.....", "...bb.", "......"}, LEGEND};
  // The string sets the order of the colour table. The dot comes first and so is entry 0, the
  // index the extension below names.
  build_test::write_gif_sheet(dir.path() / "plain.gif", sheet, ".abcwf");
  std::vector<uint8_t> bytes = tavik_test::read_bytes(dir.path() / "plain.gif");
  // A GIF opens with a 6-byte signature and a 7-byte screen descriptor, 13 bytes in all. The low
  // three bits n of byte 10 give a table of 2 << n entries of 3 bytes: for n = 2 that is 8
  // entries, and the table ends at 13 + 24 = 37.
  const size_t table_end = 13 + 3 * (size_t{2} << (bytes[10] & 7));
  // 0x2C opens an image descriptor. The extension has to stand directly before the image it
  // applies to, so the insertion is right only if the image follows the table at once.
  ASSERT_EQ(bytes[table_end], 0x2C);
  // A graphic control extension that makes entry 0 transparent.
  bytes.insert(bytes.begin() + long(table_end), {0x21, 0xF9, 4, 1, 0, 0, 0, 0});
  tavik_test::write_bytes(dir.path() / "clear.gif", bytes);
  tavik_test::run_result run = run_build({"clear.gif"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The transparent entry wins over the upper-left pixel: by the corner rule the background would
  // be red.
  EXPECT_NE(run.err.find("background 102030: the transparent colour of clear.gif"),
            std::string::npos)
      << run.err;
  // The red corner pixel is thus a sprite, next to the pair of b.
  EXPECT_NE(run.err.find("cut 2 sprites"), std::string::npos) << run.err;
}

TEST(BuildRun, AnIndexedPngGivesItsTableInItsOrderAndItsTransparentEntry) {
  temp_dir dir;
  text_sheet sheet{{"      ", " cc a ", "    a ", "      "}, LEGEND, ' '};
  // " ca" is the order of the table: the transparent entry, then blue, then red. The palette must
  // come out in this order.
  build_test::write_indexed_png_sheet(dir.path() / "tiles.png", sheet, " ca");
  tavik_test::run_result run = run_build({"--variants", "none", "tiles.png"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // 123456 is no colour of LEGEND; it is what the table holds under the transparent entry, and the
  // manifest lists it as colour 0.
  EXPECT_NE(run.err.find("background: the transparent pixels of tiles.png (shown as 123456)"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("palette: the 3 colours of tiles.png's own table"), std::string::npos);
  EXPECT_EQ(build_test::read_manifest(dir.path() / "tiles", "tiles")["palette"],
            nlohmann::json({"123456", "0000FF", "FF0000"}));
}

// The two runs write to folders of different names, so the comparison also fails if the name of
// the output folder finds its way into a file.
TEST(BuildRun, SameInputsGiveTheSameBytes) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "hero.gif", FREE_SHEET);
  ASSERT_EQ(run_build({"-o", "first", "hero.gif"}, dir.path()).status, 0);
  ASSERT_EQ(run_build({"-o", "second", "hero.gif"}, dir.path()).status, 0);
  // Read before the third run, which writes over this folder.
  auto first = build_test::folder_files(dir.path() / "first");
  EXPECT_EQ(first, build_test::folder_files(dir.path() / "second"));
  // A second run over the first one's output replaces it.
  ASSERT_EQ(run_build({"-o", "first", "--variants", "none", "hero.gif"}, dir.path()).status, 0);
  // Three sprites without variants make three forms, so a manifest left from the first run would
  // show.
  EXPECT_EQ(build_test::read_manifest(dir.path() / "first", "hero")["totals"]["forms"], 3);
}

}  // namespace

namespace {

TEST(BuildRun, NamesMultipleSheetsAndTheCHeaderACompilerReads) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "hero.gif", FREE_SHEET);
  build_test::write_gif_sheet(dir.path() / "coin.gif", {{"....", ".cc.", "...."}, LEGEND});
  // The four names go to the sprites in the order of the sheets on the command line: three for
  // hero.gif, then one for coin.gif. Line ends of both kinds and an empty line are mixed in, and
  // the empty line must not use up a name.
  tavik_test::write_text(dir.path() / "names.txt", "HERO_A\r\nHERO_B\n\nHERO_C\nCOIN\n");
  tavik_test::run_result run = run_build(
      {"--names", "names.txt", "--variants", "flip", "-n", "Game", "hero.gif", "coin.gif"},
      dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("cut 1 sprite from coin.gif (free sprites, reading order)"),
            std::string::npos);
  // With two sheets, -n gives the name of the folder and of the files in it.
  const fs::path out = dir.path() / "Game";
  nlohmann::json manifest = build_test::read_manifest(out, "Game");
  // Four sprites with one flip each: sprite k has forms 2k and 2k + 1, so the coin, sprite 3, is
  // at 6 and 7.
  ASSERT_EQ(manifest["forms"].size(), 8u);
  EXPECT_EQ(manifest["forms"][6]["name"], "COIN");
  EXPECT_EQ(manifest["forms"][6]["sheet"], "coin.gif");
  // The coin is its own flip, and so are the second and third hero sprites.
  EXPECT_EQ(manifest["forms"][7]["name"], "COIN_F");
  // HERO_A takes 0 and its flip 1; HERO_B and HERO_C share 2 and 3 with their flips, which leaves
  // 4 for the coin and its flip.
  EXPECT_EQ(manifest["forms"][7]["draw_number"], 4);
  EXPECT_EQ(manifest["forms"][7]["duplicate"], true);
  // A C compiler reads the header and agrees with the include file's numbers.
  if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler";
  // The numbers are checked by static assertions, so a syntax check is enough and no program has
  // to be linked or run.
  tavik_test::write_text(dir.path() / "check.c",
                         "#include \"Game/Game.h\"\n"
                         "_Static_assert(HERO_A == 0 && HERO_A_F == 1 && HERO_B_F == 2, \"\");\n"
                         "_Static_assert(HERO_C_F == 3 && COIN == 4 && COIN_F == 4, \"\");\n");
  // The compiler runs in the temporary folder, where the path Game/Game.h of the include leads to
  // the header just built.
  tavik_test::run_result compiled = tavik_test::run_program(
      {"/bin/sh", "-c", "cc -std=c99 -Wall -Werror -fsyntax-only check.c"}, dir.path());
  EXPECT_EQ(compiled.status, 0);
  EXPECT_NE(
      tavik_test::read_text(out / "Game.inc").find("HERO_C_F\t=\t3\nCOIN\t=\t4\nCOIN_F\t=\t4\n"),
      std::string::npos);
}

TEST(BuildRun, QuietAndVerbose) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "hero.gif", FREE_SHEET);
  tavik_test::run_result quiet = run_build({"-q", "-o", "a", "hero.gif"}, dir.path());
  EXPECT_EQ(quiet.status, 0);
  // The sheet holds the two-pixel sprite that draws a warning in the verbose run below, so -q is
  // seen to silence warnings as well.
  EXPECT_EQ(quiet.err, "");
  tavik_test::run_result verbose = run_build({"-v", "-O", "-o", "b", "hero.gif"}, dir.path());
  EXPECT_EQ(verbose.status, 0);
  // Number 3 follows from two forms for each sprite when --variants is not given: hero_000 and its
  // odd form are 0 and 1, hero_001 and its odd form 2 and 3. The sprite is 2 wide in a picture of
  // 4, so the shift fits and the width stays 4.
  EXPECT_NE(verbose.err.find("  hero_001_O = 3: 4x3, "), std::string::npos) << verbose.err;
  // The one warning is the sheet's sprite of two pixels.
  const size_t speck =
      verbose.err.find("warning: sprite 2 of hero.gif is 2 pixels at (10, 3) and (10, 4)");
  EXPECT_NE(speck, std::string::npos) << verbose.err;
  // The search starts one character past the warning found, so that it does not find the same one
  // again.
  EXPECT_EQ(verbose.err.find("warning", speck + 1), std::string::npos) << verbose.err;
}

// Sprites of the kinds the optimiser works on: a ragged character with an outline, a solid
// tile, a hollow box, a lone pixel, a wide bar and a noisy one.
const text_sheet GAME_SHEET{{
                                "................................",
                                "..ww......aaaaaaaa...cccccc.....",
                                ".wabw.....aaaaaaaa...c....c..b..",
                                ".wbbaw....aaaaaaaa...c....c.....",
                                "..wabw....aaaaaaaa...cccccc.....",
                                "..w..w..........................",
                                "................................",
                                ".abcabcabcabcabcabcabcabcabcab..",
                                "................................",
                                ".a.b.c.aa.bb.cabacb.c.c.a.ab....",
                                "................................",
                            },
                            LEGEND};

// Takes first by value, so the caller's list is left as it was. The options that differ between
// two builds go in front of those they share.
std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// For each form the numbers must rise in this order: bound, tight bound, cycles with -O, cycles
// without. The same sheet is built both ways to compare them.
TEST(BuildRun, TheOptimiserIsProvedNeverSlowerAndNeverBelowItsBound) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "game.gif", GAME_SHEET);
  const std::vector<std::string> common = {"--variants", "mirror,odd", "-n", "Game", "game.gif"};
  ASSERT_EQ(run_build(joined({"-o", "plain"}, common), dir.path()).status, 0);
  const tavik_test::run_result fast = run_build(joined({"-O", "-o", "fast"}, common), dir.path());
  ASSERT_EQ(fast.status, 0) << fast.err;
  const nlohmann::json plain_manifest = build_test::read_manifest(dir.path() / "plain", "Game");
  const nlohmann::json fast_manifest = build_test::read_manifest(dir.path() / "fast", "Game");
  // Every routine was packed, run in the simulator against its picture and timed.
  const std::string routines = std::to_string(fast_manifest["totals"]["routines"].get<int>());
  EXPECT_NE(fast.err.find("proved " + routines + " of " + routines), std::string::npos);
  EXPECT_NE(fast.err.find(" entry code (bound "), std::string::npos) << fast.err;
  EXPECT_NE(fast.err.find(", tight bound "), std::string::npos) << fast.err;
  // The bounds are written by the -O build alone; a plain manifest has no such field.
  EXPECT_FALSE(plain_manifest["forms"][0].contains("bound_cycles"));
  ASSERT_EQ(plain_manifest["forms"].size(), fast_manifest["forms"].size());
  // Counts the forms where the optimiser's code was used. Had it won nowhere, the comparisons in
  // the loop could all pass on equal numbers and show nothing about it.
  int taken = 0;
  for (size_t n = 0; n < fast_manifest["forms"].size(); ++n) {
    const nlohmann::json& plain_form = plain_manifest["forms"][n];
    const nlohmann::json& fast_form = fast_manifest["forms"][n];
    SCOPED_TRACE(fast_form["name"].get<std::string>());
    // The file name below is made from one draw number and used in both folders, so the two builds
    // must number their routines alike.
    ASSERT_EQ(plain_form["draw_number"], fast_form["draw_number"]);
    const uint64_t cycles = fast_form["cycles"];
    const uint64_t plain_cycles = plain_form["cycles"];
    EXPECT_LE(cycles, plain_cycles);
    EXPECT_LE(fast_form["bound_cycles"].get<uint64_t>(),
              fast_form["tight_bound_cycles"].get<uint64_t>());
    EXPECT_LE(fast_form["tight_bound_cycles"].get<uint64_t>(), cycles);
    char code_file[32];
    // Three digits with leading zeros: draw number 7 gives sprite_007.txt.
    std::snprintf(code_file, sizeof code_file, "sprite_%03d.txt",
                  fast_form["draw_number"].get<int>());
    const bool same_code = tavik_test::read_text(dir.path() / "plain" / code_file) ==
                           tavik_test::read_text(dir.path() / "fast" / code_file);
    // What was taken is what was packed and proved: the optimiser's own code, or CODE's.
    const bool optimized = fast_form["optimized"];
    EXPECT_EQ(same_code, !optimized);
    if (optimized) {
      // Strictly less: on equal cycles the plain code is expected to stay, so a changed routine
      // has to pay for itself.
      EXPECT_LT(cycles, plain_cycles);
      ++taken;
    }
  }
  EXPECT_GT(taken, 0);
  EXPECT_LE(fast_manifest["totals"]["cycles"].get<uint64_t>(),
            plain_manifest["totals"]["cycles"].get<uint64_t>());
  EXPECT_LE(fast_manifest["totals"]["bound_cycles"].get<uint64_t>(),
            fast_manifest["totals"]["cycles"].get<uint64_t>());
}

TEST(BuildRun, PalettesFromAGimpFileAndFromAPicture) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "hero.gif", FREE_SHEET);
  tavik_test::write_text(dir.path() / "game.gpl",
                         "GIMP Palette\nName: game\n16 32 48 bg\n0 0 255\n0 255 0\n255 0 0\n");
  // One row of three pixels, read from left to right, gives blue, green and red as colours 0 to 2.
  // The ground colour 102030 of hero.gif is not among them, and the build must succeed all the
  // same.
  text_sheet swatch{{"cba"}, LEGEND};
  build_test::write_png_sheet(dir.path() / "swatch.png", swatch);
  ASSERT_EQ(run_build({"-p", "game.gpl", "-o", "gimp", "hero.gif"}, dir.path()).status, 0);
  ASSERT_EQ(run_build({"-p", "swatch.png", "-o", "pic", "hero.gif"}, dir.path()).status, 0);
  // The GIMP file gives its colours in decimal: 16 32 48 is 102030. The file's order is kept, with
  // no sorting by use in the sheet.
  EXPECT_EQ(build_test::read_manifest(dir.path() / "gimp", "hero")["palette"],
            nlohmann::json({"102030", "0000FF", "00FF00", "FF0000"}));
  EXPECT_EQ(build_test::read_manifest(dir.path() / "pic", "hero")["palette"],
            nlohmann::json({"0000FF", "00FF00", "FF0000"}));
  // Blue is colour 0 of the picture's palette, colour 1 of the GIMP one: other routines.
  EXPECT_NE(tavik_test::read_text(dir.path() / "gimp" / "heroSrc.txt"), "");
  EXPECT_NE(tavik_test::read_bytes(dir.path() / "gimp" / "hero00.bin"),
            tavik_test::read_bytes(dir.path() / "pic" / "hero00.bin"));
}

// A staging folder carries the name of the output folder and a process number. The leftover made
// here is for "out", the same folder the run then builds.
TEST(BuildRun, AnAbandonedStagingFolderIsCleared) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "hero.gif", FREE_SHEET);
  // A process number above any the system gives: its build has ended.
  fs::create_directory(dir.path() / ".out.tavik-build-2147483647");
  ASSERT_EQ(run_build({"-o", "out", "hero.gif"}, dir.path()).status, 0);
  // 2147483647 is the largest 32-bit signed number, so the name still reads as a valid process
  // number while no running process has it.
  EXPECT_FALSE(fs::exists(dir.path() / ".out.tavik-build-2147483647"));
}

}  // namespace
