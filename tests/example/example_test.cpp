// The bundled example: its sheet regenerates byte for byte from the text it was drawn
// from, a malformed text is refused with its reason, the manual page renders cleanly,
// and the demo runs the whole chain from the sheet to the bank files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "support/test_support.h"

namespace fs = std::filesystem;
using tavik_test::read_bytes;
using tavik_test::read_text;
using tavik_test::run_program;
using tavik_test::temp_dir;

namespace {

// TAVIK_SOURCE_DIR is a macro fixed when the test is built, so the committed files are found
// whatever directory the test is started from.
fs::path source_dir() { return TAVIK_SOURCE_DIR; }
fs::path examples_dir() { return source_dir() / "examples"; }

}  // namespace

// Two runs are chained: the first turns the text into a GIF, a colour list and an enlarged PNG,
// and the second reads that fresh GIF back to make the PNG at scale 1. The order matters, and each
// status is asserted before going on because the later steps need the files of the earlier ones.
TEST(ExampleSheet, RegeneratesIdenticallyFromItsText) {
  temp_dir dir;
  tavik_test::run_result result = run_program(
      {DRAW_SHEET_BINARY, (examples_dir() / "sheet.txt").string(), dir.file("sheet.gif"),
       "--colors", dir.file("colors.txt"), "--png", dir.file("sheet_4x.png"), "--scale", "4"},
      dir.path());
  ASSERT_EQ(result.status, 0) << result.out;
  result = run_program({DRAW_SHEET_BINARY, "--png-from", dir.file("sheet.gif"),
                        dir.file("sheet.png"), "--scale", "1"},
                       dir.path());
  ASSERT_EQ(result.status, 0) << result.out;
  // When one of these fails, the text was changed without rebuilding the committed
  // files: run the build target example_sheet and commit what it writes.
  EXPECT_EQ(read_bytes(dir.file("sheet.gif")), read_bytes(examples_dir() / "sheet.gif"));
  EXPECT_EQ(read_text(dir.file("colors.txt")), read_text(examples_dir() / "colors.txt"));
  EXPECT_EQ(read_bytes(dir.file("sheet_4x.png")), read_bytes(examples_dir() / "sheet_4x.png"));
  EXPECT_EQ(read_bytes(dir.file("sheet.png")), read_bytes(examples_dir() / "sheet.png"));
}

// std::getline drops the line ends, so a final newline adds no entry, while an empty line in the
// middle would count as a colour. The size is asserted first because front() and back() are
// undefined on an empty vector.
TEST(ExampleSheet, KeepsToSixteenColoursWithTheFrameColourLast) {
  std::vector<std::string> colors;
  std::istringstream lines(read_text(examples_dir() / "colors.txt"));
  for (std::string line; std::getline(lines, line);) colors.push_back(line);
  ASSERT_EQ(colors.size(), 16u);
  // The demo takes colour 0 as the background and colour 15 as the frame colour.
  EXPECT_EQ(colors.front(), "1C2038");
  EXPECT_EQ(colors.back(), "FF00FF");
}

TEST(ExampleSheet, RefusesMalformedTextsWithTheirReason) {
  const std::string palette = "palette\n. 000000 background\nk FFFFFF ink\n";
  struct bad_text {
    std::string text;
    std::string reason;
  } cases[] = {
      {palette + "sheet\n.k.\n.x.\n", "line 6: the character 'x' has no colour"},
      {palette + "sheet\n.k.\n.k\n", "line 6: every row must be 3 characters long"},
      {palette + "sheet\n.k.\n\n.k.\n", "line 7: a blank line stands between the rows"},
      {palette + "k 00FF00 again\nsheet\n.k\n", "line 4: the character 'k' already has a colour"},
      {palette + "g 000000 twice\nsheet\n.k\n", "line 4: the colour 000000 is already in"},
      {palette + "g 00FF0 short\nsheet\n.k\n", "line 4: a colour is one character and six"},
      {palette + "sheet\n", "the text holds no pixel rows"},
      {"sheet\n..\n", "line 1: the palette must come before the sheet"},
      {"hello\n", "line 1: expected \"palette\""},
  };
  std::string seventeen = "palette\n";
  for (int i = 0; i < 17; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%c %06X c\n", 'a' + i, i);
    seventeen += line;
  }
  temp_dir dir;
  // The cases share one directory: bad.txt is overwritten each time, and bad.gif must still be
  // absent after every refusal. Reasons are matched as substrings, so a case may give only the
  // start of a message.
  for (const bad_text& bad : cases) {
    tavik_test::write_text(dir.file("bad.txt"), bad.text);
    tavik_test::run_result result =
        run_program({DRAW_SHEET_BINARY, dir.file("bad.txt"), dir.file("bad.gif")}, dir.path());
    EXPECT_EQ(result.status, 1) << bad.text;
    EXPECT_NE(result.out.find(bad.reason), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(dir.file("bad.gif"))) << bad.text;
  }
  tavik_test::write_text(dir.file("bad.txt"), seventeen + "sheet\nab\n");
  tavik_test::run_result result =
      run_program({DRAW_SHEET_BINARY, dir.file("bad.txt"), dir.file("bad.gif")}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("line 18: a sheet has at most 16 colours"), std::string::npos)
      << result.out;
}

TEST(ManualPage, RendersWithoutWarnings) {
  // The shell's exit status tells whether groff is found; without it the test is skipped, not
  // failed.
  if (std::system("command -v groff >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "groff is not installed";
  }
  temp_dir dir;
  for (const char* page : {"man/tavik.1", "man/tavik-preview.1", "man/tavik-build.1"}) {
    // -ww turns on all warnings and -z discards the formatted page, so only diagnostics remain.
    // The redirection truncates the file for each page, so every page is judged by its own
    // messages.
    std::string command = "groff -man -Tutf8 -ww -z '" + (source_dir() / page).string() + "' 2>'" +
                          dir.file("warnings") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << page;
    // Checked beside the exit status because groff can warn and still return 0.
    EXPECT_EQ(read_text(dir.file("warnings")), "") << page;
  }
}

// Installs from the existing build tree into a temporary prefix, since cmake --install does not
// build anything itself. The manual pages are compared byte for byte, so installing them
// compressed or altered would fail here.
TEST(Install, PutsTheProgramsAndTheirManualPagesUnderThePrefix) {
  temp_dir dir;
  tavik_test::run_result result = run_program(
      {TAVIK_CMAKE, "--install", TAVIK_BUILD_DIR, "--prefix", dir.path().string()}, dir.path());
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(fs::exists(dir.path() / "bin" / "tavik"));
  EXPECT_EQ(read_bytes(dir.path() / "share" / "man" / "man1" / "tavik.1"),
            read_bytes(source_dir() / "man" / "tavik.1"));
  EXPECT_TRUE(fs::exists(dir.path() / "bin" / "tavik-preview"));
  EXPECT_EQ(read_bytes(dir.path() / "share" / "man" / "man1" / "tavik-preview.1"),
            read_bytes(source_dir() / "man" / "tavik-preview.1"));
  EXPECT_TRUE(fs::exists(dir.path() / "bin" / "tavik-build"));
  EXPECT_EQ(read_bytes(dir.path() / "share" / "man" / "man1" / "tavik-build.1"),
            read_bytes(source_dir() / "man" / "tavik-build.1"));
}
