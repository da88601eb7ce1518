// tavik-build refusing: every fault of the input fails with status 1, says why on standard
// error, writes nothing and leaves an earlier output as it was; a bad command line gives 2.

#include <gtest/gtest.h>

#include <filesystem>

#include "build/build_fixtures.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using build_test::text_sheet;
using tavik_test::run_build;
using tavik_test::temp_dir;

// Feeds the build command faulty sheets, palettes, names, layouts and options, and checks the
// status, the message and what is left on disk. The main test is driven by a table: for each entry
// it makes a good build, lets the entry's function add its faulty files, runs again into the same
// output folder and compares that folder with its earlier contents. The small functions before it
// write those files, and the messages they provoke quote positions and sizes from the sheets drawn
// here, so a sheet and its messages change together. Further tests cover output folders that must
// not be replaced, a warning that lets the build go on, bad command lines, the help text and a
// routine too large for a bank.
const std::map<char, int32_t> LEGEND = {
    {'.', 0x102030}, {'a', 0xFF0000}, {'b', 0x00FF00}, {'c', 0x0000FF}, {'f', 0xFF00FF}};

// 6x4 pixels with two sprites: one of 2x2 at (1, 1) and a single blue pixel at (4, 2). The cases
// rely on the count of two, on blue showing only at (4, 2) and on green showing only at (2, 1).
const text_sheet GOOD_SHEET{{"......", ".ab...", ".a..c.", "......"}, LEGEND};

// One faulty input: the files it writes beside the good sheet, its arguments, what it says.
struct fault_case {
  const char* title;
  // Called after the good build, so what it writes can't disturb the earlier output.
  void (*prepare)(const fs::path& folder);
  // Appended to "-o out", which the loop supplies for each case.
  std::vector<std::string> args;
  // Sought as a part of standard error, so it may be a fragment; two cases can share one input and
  // check different parts of its message.
  const char* message;
};

// For the cases whose fault lies in the arguments alone, such as a file that doesn't exist.
void no_files(const fs::path&) {}

// Seventeen different greys, 000000, 010101 and so on to 101010, one more than a palette holds.
// They have to differ so that the count is over the limit even if equal colours were merged.
void seventeen_colors(const fs::path& folder) {
  std::string text;
  for (int n = 0; n < 17; ++n) {
    char line[16];
    std::snprintf(line, sizeof line, "%06X\n", n * 0x10101);
    text += line;
  }
  tavik_test::write_text(folder / "many.txt", text);
}

// Holds the background, red and green of the good sheet but not the 0000FF of its second sprite.
void palette_without_blue(const fs::path& folder) {
  tavik_test::write_text(folder / "few.txt", "102030\nFF0000\n00FF00\n");
}

// Green is the colour of just one pixel of the good sheet, so the message can name (2, 1) exactly.
void partly_transparent(const fs::path& folder) {
  build_test::write_png_sheet(folder / "soft.png", GOOD_SHEET, {{'b', 128}});
}

// Only the width is over the limit: 324 against 320, while the height is 3. The background row put
// on top moves the sprite down to (0, 1), the position the message quotes.
void huge_sprite(const fs::path& folder) {
  text_sheet sheet{std::vector<std::string>(3, std::string(324, 'a')), LEGEND};
  sheet.rows.insert(sheet.rows.begin(), std::string(324, '.'));
  build_test::write_gif_sheet(folder / "wide.gif", sheet);
}

// With a grid of 1x1, 200 x 200 pixels give 40,000 cells. They all look alike, so the case passes
// --keep-duplicates to have each count as a routine, and since no pixel is background it names one
// with -b.
void forty_thousand_cells(const fs::path& folder) {
  text_sheet sheet{std::vector<std::string>(200, std::string(200, 'a')), LEGEND};
  build_test::write_gif_sheet(folder / "cells.gif", sheet);
}

// Two names for two sprites, so the count is right and the repetition is the only fault.
void names_twice(const fs::path& folder) {
  tavik_test::write_text(folder / "names.txt", "HERO\nHERO\n");
}

// The second name starts with a digit; the first is good, and the count fits the two sprites.
void bad_name(const fs::path& folder) {
  tavik_test::write_text(folder / "names.txt", "HERO\n2COOL\n");
}

// One name short of the two sprites; three_names is one over, so the pair tests both sides of the
// count.
void one_name(const fs::path& folder) { tavik_test::write_text(folder / "names.txt", "ONE\n"); }

void three_names(const fs::path& folder) {
  tavik_test::write_text(folder / "names.txt", "ONE\nTWO\nTHREE\n");
}

// The two names differ from each other, yet the second equals the name that the build derives from
// the first for its offset.
void name_of_an_offset(const fs::path& folder) {
  tavik_test::write_text(folder / "names.txt", "HERO\nHERO_X\n");
}

// Frame A fits the 6x4 sheet. Frame B starts inside it but ends at 4 + 4 = 8 across and 2 + 4 = 6
// down.
void layout_off_the_sheet(const fs::path& folder) {
  tavik_test::write_text(folder / "layout.txt", "A 1 1 2 2\nB 4 2 4 4\n");
}

// The JSON itself is well formed, so the refusal has to come from checking the width, not from
// parsing.
void broken_json_layout(const fs::path& folder) {
  tavik_test::write_text(folder / "bad.json",
                         "{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": -4, \"h\": 1}}]}");
}

void not_a_picture(const fs::path& folder) { tavik_test::write_text(folder / "text.gif", "hello"); }

// A true-colour sheet of sixteen colours besides its background: one too many.
void true_color_sheet(const fs::path& folder) {
  // The rows start empty and grow by two pixels for each colour, to 32x3 in the end.
  text_sheet sheet{{"", "", ""}, {{'.', 0x102030}}};
  for (int n = 0; n < 16; ++n) {
    sheet.legend[char('A' + n)] = 0x0F0F0F * (n + 1);
    sheet.rows[0] += "..";
    // The background pixel before each coloured one keeps neighbours apart, so no two colours
    // touch.
    sheet.rows[1] += std::string(".") + char('A' + n);
    // The first colour gets a second pixel below its first. That makes 0F0F0F the one with 2
    // pixels, which the expected message lists ahead of those with 1.
    sheet.rows[2] += n == 0 ? ".A" : "..";
  }
  build_test::write_png_sheet(folder / "deep.png", sheet);
}

// A true-colour sheet: a gradient of 300 colours 000001 to 00012C, and a red sprite.
void gradient(const fs::path& folder) {
  const int width = 320, height = 4;
  std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
  // Every fourth byte is alpha: the sheet starts as opaque black, not as transparent.
  for (size_t n = 3; n < rgba.size(); n += 4) rgba[n] = 255;
  for (int x = 10; x < 310; ++x) {
    uint8_t* pixel = &rgba[(size_t(width) + size_t(x)) * 4];
    // The value x - 9 runs from 1 to 300 and is split over two channels, as one holds only up to
    // 255: at x = 309, 300 is 0x12C, giving green 01 and blue 2C.
    pixel[1] = uint8_t((x - 9) >> 8);
    pixel[2] = uint8_t(x - 9);
  }
  // Four red pixels in row 3, with an empty row between them and the gradient. With red the
  // sprites show 301 colours, and its 4 pixels put it first in the expected list.
  for (int x = 0; x < 4; ++x) rgba[(size_t(3 * width) + size_t(x)) * 4] = 255;
  build_test::write_png_rgba(folder / "grad.png", width, height, rgba);
  // This palette has the red but none of the 300 gradient colours. The expected message speaks of
  // 280 more, so it names 20 before that.
  tavik_test::write_text(folder / "two.txt", "000000\nFF0000\n");
}

TEST(BuildFaults, EachFaultFailsWritesNothingAndKeepsTheEarlierOutput) {
  const std::vector<fault_case> cases = {
      {"more than 16 colours",
       seventeen_colors,
       {"-p", "many.txt", "sheet.gif"},
       "more than 16 colours"},
      {"a colour the palette lacks",
       palette_without_blue,
       {"-p", "few.txt", "sheet.gif"},
       "the palette has no colour 0000FF, which sprite 1 (sheet.gif (4, 2) 1x1) shows first at "
       "(4, 2)"},
      {"a partly transparent pixel",
       partly_transparent,
       {"soft.png"},
       "'soft.png' has a partly transparent pixel at (2, 1), alpha 128"},
      {"a sprite larger than the screen",
       huge_sprite,
       {"wide.gif"},
       "wide_000 (wide.gif (0, 1) 324x3) is 324x3, larger than the 320x200 of the screen"},
      {"a name given twice",
       names_twice,
       {"--names", "names.txt", "sheet.gif"},
       "the name HERO is given twice (sprites 0 and 1)"},
      {"a name that is no label",
       bad_name,
       {"--names", "names.txt", "sheet.gif"},
       "the name '2COOL' is no label"},
      {"too few names", one_name, {"--names", "names.txt", "sheet.gif"}, "names 1 sprites of 2"},
      {"too many names",
       three_names,
       {"--names", "names.txt", "sheet.gif"},
       "the names file 'names.txt' names 3 sprites; 2 were cut"},
      {"a name that is another form's offset",
       name_of_an_offset,
       {"--names", "names.txt", "sheet.gif"},
       "the name HERO_X is also the name of HERO's offset"},
      {"a layout rectangle off the sheet",
       layout_off_the_sheet,
       {"--layout", "layout.txt", "sheet.gif"},
       "the layout's frame 1 (B) at (4, 2) 4x4 leaves sheet.gif, which is 6x4"},
      {"a layout of a negative width",
       broken_json_layout,
       {"--layout", "bad.json", "sheet.gif"},
       "the layout file 'bad.json': frame 0 frame w is negative"},
      {"a missing layout",
       no_files,
       {"--layout", "absent.txt", "sheet.gif"},
       "cannot read the layout file 'absent.txt'"},
      {"a grid region off the sheet",
       no_files,
       {"--grid", "2x2", "--grid-region", "2,2,4,4", "sheet.gif"},
       "the grid region (2, 2) 4x4 leaves sheet.gif, which is 6x4"},
      {"a gradient of 300 colours, listed without a palette",
       gradient,
       {"grad.png"},
       "its sprites show 301 colours and the background, more than the 16 a palette holds: FF0000 "
       "(4 pixels), 000001 (1 pixel), 000002 (1 pixel)"},
      {"a gradient of 300 colours the palette lacks",
       gradient,
       {"-p", "two.txt", "grad.png"},
       "and 280 more colours the palette lacks"},
      {"a file that is no picture",
       not_a_picture,
       {"text.gif"},
       "'text.gif' is neither a GIF nor a PNG picture"},
      {"a frame colour that is the background",
       no_files,
       {"--frame", "102030", "sheet.gif"},
       "the frame colour 102030 is the background of sheet.gif"},
      {"more routines than Draw numbers",
       forty_thousand_cells,
       {"--grid", "1x1", "--keep-duplicates", "--variants", "none", "-b", "102030", "cells.gif"},
       "40,000 routines to compile, more than the 32,768 that Draw can number"},
      {"a missing sheet", no_files, {"absent.gif"}, "cannot read 'absent.gif'"},
      {"a true-colour sheet without a palette",
       true_color_sheet,
       {"deep.png"},
       "deep.png: its sprites show 16 colours and the background, more than the 16 a palette "
       "holds: 0F0F0F (2 pixels), 1E1E1E (1 pixel), 2D2D2D (1 pixel)"},
      {"a true-colour sheet without a palette, told its two ways",
       true_color_sheet,
       {"deep.png"},
       ". Give the game's palette with -p FILE (with --nearest for the colours it lacks), or let "
       "the build make one of N colours with --colors N"},
      {"a colour the palette lacks, told the two ways",
       palette_without_blue,
       {"-p", "few.txt", "sheet.gif"},
       "error: give --nearest to draw each in the nearest colour of the palette, or --colors N "
       "without -p for a palette of N colours made from the sheet\n"},
  };
  for (const fault_case& test : cases) {
    SCOPED_TRACE(test.title);
    temp_dir dir;
    // Each case has a folder of its own, so files of one fault can't reach the next.
    build_test::write_gif_sheet(dir.path() / "sheet.gif", GOOD_SHEET);
    ASSERT_EQ(run_build({"-o", "out", "sheet.gif"}, dir.path()).status, 0);
    // Names and contents are both kept, so a file rewritten under its old name would show as a
    // difference.
    const auto earlier = build_test::folder_files(dir.path() / "out");
    test.prepare(dir.path());
    // The faulty run aims at the folder that already holds a good output; with another folder the
    // test couldn't tell whether the earlier one is kept.
    std::vector<std::string> args{"-o", "out"};
    args.insert(args.end(), test.args.begin(), test.args.end());
    tavik_test::run_result run = run_build(args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
    EXPECT_EQ(build_test::folder_files(dir.path() / "out"), earlier);
    // Only the sheets, the palettes and the earlier output: no staging folder stays.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      // A name that starts with a dot is taken for a staging folder left behind.
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
  }
}

TEST(BuildFaults, AFolderNotWrittenByTavikBuildIsNeverReplaced) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "sheet.gif", GOOD_SHEET);
  fs::create_directory(dir.path() / "mine");
  // The folder holds a JSON file, but not one the build wrote: the mere presence of such a file
  // must not make it replaceable.
  tavik_test::write_text(dir.path() / "mine" / "notes.json", "{\"mine\": true}\n");
  tavik_test::run_result run = run_build({"-o", "mine", "sheet.gif"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("'mine' exists and was not written by tavik-build"), std::string::npos)
      << run.err;
  // Still one file: the notes stay and nothing has been added beside them.
  EXPECT_EQ(build_test::folder_files(dir.path() / "mine").size(), 1u);
  run = run_build({"-o", "no/such/place", "sheet.gif"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("does not exist"), std::string::npos) << run.err;
  // The first missing folder of the path wasn't created on the way to the refusal.
  EXPECT_FALSE(fs::exists(dir.path() / "no"));
  // A sheet inside an earlier output: replacing the folder would take the sheet with it.
  ASSERT_EQ(run_build({"-o", "out", "sheet.gif"}, dir.path()).status, 0);
  fs::copy_file(dir.path() / "sheet.gif", dir.path() / "out" / "inside.gif");
  run = run_build({"-o", "out", "out/inside.gif"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("'out/inside.gif' is inside the output folder 'out'"), std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "inside.gif"));
  // An output path that is a plain file is refused as well, and its contents stay as they were.
  tavik_test::write_text(dir.path() / "file", "x");
  EXPECT_EQ(run_build({"-o", "file", "sheet.gif"}, dir.path()).status, 1);
  EXPECT_EQ(tavik_test::read_text(dir.path() / "file"), "x");
}

TEST(BuildFaults, FramePixelsInsideASpriteAreAWarning) {
  temp_dir dir;
  // The frame runs from (1, 1) to (5, 3), so its inside is the row from x = 2 to 4: red,
  // background, and at (4, 2) a pixel of the frame colour, the one the warning has to name.
  build_test::write_gif_sheet(dir.path() / "sheet.gif",
                              {{".......", ".fffff.", ".fa.ff.", ".fffff.", "......."}, LEGEND});
  tavik_test::run_result run = run_build({"--frame", "FF00FF", "sheet.gif"}, dir.path());
  // The frame colour is the sheet's own table's last entry, so the build goes on.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("warning: sprite 0 (sheet.gif (2, 2) 3x1) holds a pixel of the frame "
                         "colour at (4, 2)"),
            std::string::npos)
      << run.err;
}

// None of the named sheets exists in the folder. A missing sheet gives status 1, so a 2 shows that
// the command line was refused before any sheet was read.
TEST(BuildFaults, ABadCommandLineGivesStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--grid", "0x4", "s.gif"},
      {"--grid", "4", "s.gif"},
      {"-b", "12345", "s.gif"},
      {"-b", "GG0000", "s.gif"},
      {"--frame", "auto", "s.gif"},
      {"--variants", "mirror,sideways", "s.gif"},
      {"--variants", "none,odd", "s.gif"},
      {"--variants", "odd,odd", "s.gif"},
      {"--frame", "FF00FF", "--grid", "8x8", "s.gif"},
      {"--grid-gap", "1,1", "s.gif"},
      {"--trim", "s.gif"},
      {"--grid-region", "0,0,4,4", "s.gif"},
      {"--grid", "8x8", "--grid-region", "0,0,0,4", "s.gif"},
      {"--grid", "8x8", "--grid-region", "0,0,4", "s.gif"},
      {"--grid", "8x8", "--grid-region", "0,0,4,4,4", "s.gif"},
      {"--layout", "l.txt", "--grid", "8x8", "s.gif"},
      {"--layout", "l.txt", "--frame", "FF00FF", "s.gif"},
      {"--layout", "l.txt", "s.gif", "t.gif"},
      {"--order", "sideways", "s.gif"},
      {"--min-pixels", "-1", "s.gif"},
      {"-n", "9lives", "s.gif"},
      {"--unknown", "s.gif"},
      {"-o"},
  };
  temp_dir dir;
  for (const std::vector<std::string>& args : cases) {
    tavik_test::run_result run = run_build(args, dir.path());
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(run.err.empty());
  }
  // All cases share this folder, so one look at the end covers every run.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(BuildFaults, HelpAndVersionGoToStandardOutput) {
  temp_dir dir;
  tavik_test::run_result help = run_build({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--output", "--grid-offset", "--grid-region", "--layout", "--order", "--min-pixels",
        "--variants", "--palette", "--nearest", "--colors", "--names", "--keep-duplicates",
        "--optimize", "--quiet", "--verbose"}) {
    // Only the presence of the option's name is checked; the wording of the help is free to
    // change.
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  tavik_test::run_result version = run_build({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tavik-build 1.0\n");
}

}  // namespace

namespace {

TEST(BuildFaults, ARoutineLargerThanABankIsNamedWithItsSize) {
  temp_dir dir;
  // A screen of noise in fifteen colours, every other pixel background: each byte needs a
  // masked store of its own.
  const std::string colors = "abcdefghijklmno";
  text_sheet sheet{{}, {{'.', 0x000000}}};
  // Fifteen greys from 101010 to F0F0F0; with the background that is exactly the 16 colours
  // allowed, so the palette isn't what fails.
  for (size_t n = 0; n < colors.size(); ++n) sheet.legend[colors[n]] = int32_t(0x101010 * (n + 1));
  // A fixed start and unsigned arithmetic, which wraps the same way everywhere, give the same
  // noise in each run.
  uint32_t seed = 17;
  for (int y = 0; y < 200; ++y) {
    std::string row;
    for (int x = 0; x < 320; ++x) {
      seed = seed * 1103515245u + 12345u;
      // The pick uses the upper bits, since the low bits of such a generator repeat after a few
      // steps. At two pixels a byte the screen has 32,000 bytes, so anything above 2.05 bytes of
      // code for each is too much for a bank.
      row += x % 2 == 1 ? '.' : colors[(seed >> 16) % colors.size()];
    }
    sheet.rows.push_back(row);
  }
  // Column 0 is even and would hold a colour; without -b the upper left pixel has to show the
  // background.
  sheet.rows.front().front() = '.';  // the background, at the upper left
  sheet.rows.back().back() = 'a';    // the cell is trimmed to nothing: it keeps its full size
  build_test::write_gif_sheet(dir.path() / "noise.gif", sheet);
  tavik_test::run_result run =
      run_build({"--grid", "320x200", "--variants", "none", "noise.gif"}, dir.path());
  EXPECT_EQ(run.status, 1);
  // The message is checked in two parts around the routine's size, so a change in the generated
  // code that alters the size doesn't break the test.
  EXPECT_NE(run.err.find("error: the routine of noise_000 is "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("bytes, more than the 65,524 a bank can hold"), std::string::npos);
  // No -o is given, so the folder to look for is the one with the sheet's name.
  EXPECT_FALSE(fs::exists(dir.path() / "noise"));
}

}  // namespace
