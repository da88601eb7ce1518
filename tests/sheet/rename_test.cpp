// RENAME: one base name and running numbers, never replacing a file.
#include <gtest/gtest.h>

#include <filesystem>

#include "sheet/sheet.h"
#include "sheet_fixtures.h"
#include "support/test_support.h"

using namespace sheet_test;

// Renames real files in a temporary folder, by calling rename_files directly and by running the
// program, then looks at what stands under the new names. Apart from the 1001 empty files of the
// numbering test, each source holds a text that identifies it, so reading a new name shows which
// source landed there. The output is compared exactly, since a rename that works prints nothing
// and a refused one prints a message with no line break at its end.
TEST(Rename, NumbersTheListInOrderInTheFirstFilesFolder) {
  tavik_test::temp_dir dir;
  std::filesystem::create_directory(dir.path() / "gfx");
  for (const char* name : {"A.gif", "b.gif", "c.gif"}) {
    tavik_test::write_text(dir.path() / "gfx" / name, name);
  }
  const std::vector<std::string> list{dir.file("gfx/A.gif"), dir.file("gfx/b.gif"),
                                      dir.file("gfx/c.gif")};
  const std::string printed =
      capture_stdout([&] { EXPECT_EQ(rename_files("gif", list, "hero"), 0); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(tavik_test::read_text(dir.file("gfx/hero_000.gif")), "A.gif");
  EXPECT_EQ(tavik_test::read_text(dir.file("gfx/hero_001.gif")), "b.gif");
  EXPECT_EQ(tavik_test::read_text(dir.file("gfx/hero_002.gif")), "c.gif");
  // Still three entries, so the old names are gone: the files were moved, not copied.
  EXPECT_EQ(file_names(dir.file("gfx")).size(), 3u);
}

TEST(Rename, NeverReplacesATakenNameAndReportsItWithoutALineBreak) {
  tavik_test::temp_dir dir;
  const std::vector<std::string> list{dir.file("a.png"), dir.file("b.png"), dir.file("c.png")};
  for (const std::string& path : list) tavik_test::write_text(path, path);
  // This is the name the second list entry would get, so only b.png meets a taken name.
  tavik_test::write_text(dir.file("hero_001.png"), "someone else's");
  const std::string printed =
      capture_stdout([&] { EXPECT_EQ(rename_files("png", list, "hero"), 0); });
  // A refused rename is only reported: the call above still returns 0 and goes on with the list.
  EXPECT_EQ(printed, "  Error : Impossible to rename file '" + list[1] + "' as '" +
                         dir.file("hero_001.png") + "'");
  EXPECT_EQ(tavik_test::read_text(dir.file("hero_001.png")), "someone else's");
  EXPECT_EQ(tavik_test::read_text(list[1]), list[1]);
  EXPECT_EQ(tavik_test::read_text(dir.file("hero_000.png")), list[0]);
  // The number follows the list position, so the refused 001 is not handed on and c.png still
  // becomes 002.
  EXPECT_EQ(tavik_test::read_text(dir.file("hero_002.png")), list[2]);
}

TEST(Rename, TheThousandAndFirstFileIsNumbered1000) {
  tavik_test::temp_dir dir;
  std::vector<std::string> list;
  for (int i = 0; i < 1001; ++i) {
    // Four digits for the sources, f0000.gif to f1000.gif; the new names use at least three, so
    // 999 is followed by 1000.
    list.push_back(dir.file(numbered_gif("f", i, 4)));
    tavik_test::write_text(list.back(), "");
  }
  capture_stdout([&] { rename_files("gif", list, "s"); });
  EXPECT_TRUE(std::filesystem::exists(dir.file("s_999.gif")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("s_1000.gif")));
  // The count shows that no file was lost or overwritten where the numbers grow a digit.
  EXPECT_EQ(file_names(dir.path().string()).size(), 1001u);
}

// Through the program: the case-blind order of the list, the extension of the first
// file's name (a "." in a folder name makes none) and the current folder for bare names.
TEST(Rename, ThroughTheProgram) {
  tavik_test::temp_dir dir;
  std::filesystem::create_directory(dir.path() / "old.v2");
  std::filesystem::create_directory(dir.path() / "pics");
  for (const char* name : {"old.v2/b", "old.v2/A", "old.v2/c", "pics/x.PNG", "pics/Y.png"}) {
    tavik_test::write_text(dir.path() / name, name);
  }
  // None of the three names has an extension, so .gif is used; the dot in old.v2 must not supply
  // one.
  tavik_test::run_result result = tavik_test::run_tavik({"RENAME", "old.v2/*", "hero"}, dir.path());
  EXPECT_EQ(result.out, "Tavik v1.0\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(file_names(dir.file("old.v2")),
            (std::vector<std::string>{"hero_000.gif", "hero_001.gif", "hero_002.gif"}));
  // A comes before b although a capital was written second, so number 000 goes to A.
  EXPECT_EQ(tavik_test::read_text(dir.path() / "old.v2/hero_000.gif"), "old.v2/A");

  // x.PNG sorts before Y.png without regard to case, and gives its extension to both.
  result = tavik_test::run_tavik({"rename", "pics/*", "s"}, dir.path());
  EXPECT_EQ(result.out, "Tavik v1.0\n");
  EXPECT_EQ(tavik_test::read_text(dir.path() / "pics/s_000.PNG"), "pics/x.PNG");
  EXPECT_EQ(tavik_test::read_text(dir.path() / "pics/s_001.PNG"), "pics/Y.png");

  // Again: the first name is taken by now, so the message runs into the end of output.
  tavik_test::write_text(dir.path() / "t.gif", "t");
  // The program runs in this folder with a bare name, so the new name is looked for here and the
  // message shows both names without a folder.
  tavik_test::write_text(dir.path() / "s_000.gif", "taken");
  result = tavik_test::run_tavik({"RENAME", "t.gif", "s"}, dir.path());
  EXPECT_EQ(result.out, "Tavik v1.0\n  Error : Impossible to rename file 't.gif' as 's_000.gif'");
  EXPECT_EQ(tavik_test::read_text(dir.path() / "s_000.gif"), "taken");
}
