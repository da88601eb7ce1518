// UNIQUE: later files whose decoded picture repeats an earlier one are deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "sheet/sheet.h"
#include "sheet_fixtures.h"
#include "support/test_support.h"

using namespace sheet_test;

namespace {

// Runs the deletion with stdout captured and returns everything it printed, so a test's string
// comparison also fails on an extra or missing line. The status check inside the lambda applies to
// each call: unreadable, damaged and undeletable files are reported in the text, yet the result
// must still be 0.
std::string unique(const std::vector<std::string>& list) {
  return capture_stdout([&] { EXPECT_EQ(remove_duplicates(list), 0); });
}

std::string deleted(const std::string& path) {
  return "  - Delete duplicated file '" + path + "'.\n";
}

// The first two sketches have the same size and the same number of pixels of each colour; only the
// two leading pixels are swapped. Only a comparison that respects pixel position tells them apart.
const sketch SPRITE_ONE{"ab..", ".cw."};
const sketch SPRITE_TWO{"ba..", ".cw."};
const sketch SPRITE_THREE{"....", "...."};

}  // namespace

TEST(Unique, KeepsTheFirstOfEveryGroupAndDeletesTheRestInPairwiseOrder) {
  tavik_test::temp_dir dir;
  // Groups interleave: files 0, 3, 5 show one picture, 1, 2, 4 another, 6 a third.
  const std::vector<const sketch*> pictures{&SPRITE_ONE, &SPRITE_TWO, &SPRITE_TWO,  &SPRITE_ONE,
                                            &SPRITE_TWO, &SPRITE_ONE, &SPRITE_THREE};
  std::vector<std::string> list;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    list.push_back(dir.file("s" + std::to_string(i) + ".gif"));
    ASSERT_TRUE(write_sketch(list.back(), *pictures[i]));
  }
  // Deletions follow the earliest file of each group, not the list order: file 0 is matched
  // against all later ones first (3, 5), then file 1 (2, 4). File 6 matches nothing.
  EXPECT_EQ(unique(list),
            deleted(list[3]) + deleted(list[5]) + deleted(list[2]) + deleted(list[4]));
  EXPECT_EQ(file_names(dir.path().string()),
            (std::vector<std::string>{"s0.gif", "s1.gif", "s6.gif"}));
}

TEST(Unique, ComparesDecodedColoursAcrossPalettesAndEncodings) {
#ifndef TAVIK_HAVE_GIFLIB
  GTEST_SKIP() << "giflib is not installed: no foreign encoding to compare with";
#else
  tavik_test::temp_dir dir;
  // Holds the same colour for each letter but in a different order, so equal pixels can get
  // different palette indices and only the decoded colours agree.
  const colour_key reordered{{'w', 0xFFFFFF}, {'c', 0x0000FF}, {'.', BACKGROUND_COLOUR},
                             {'b', 0x00FF00}, {'a', 0xFF0000}, {'#', FRAME_COLOUR}};
  const colour_key small{
      {'a', 0xFF0000}, {'b', 0x00FF00}, {'c', 0x0000FF}, {'w', 0xFFFFFF}, {'.', BACKGROUND_COLOUR}};
  const std::vector<std::string> list{dir.file("a.gif"), dir.file("b.gif"), dir.file("c.gif"),
                                      dir.file("d.gif"), dir.file("e.gif")};
  ASSERT_TRUE(write_sketch(list[0], SPRITE_ONE));
  ASSERT_TRUE(write_sketch(list[1], SPRITE_ONE, reordered));
  ASSERT_TRUE(write_sketch_with_giflib(list[2], SPRITE_ONE, small, 3));
  ASSERT_TRUE(write_sketch_with_giflib(list[3], SPRITE_ONE, reordered, 8));
  // The same colour bytes in another shape are another picture.
  ASSERT_TRUE(write_sketch(list[4], {"ab", "..", ".c", "w."}));
  EXPECT_EQ(unique(list), deleted(list[1]) + deleted(list[2]) + deleted(list[3]));
  EXPECT_EQ(file_names(dir.path().string()), (std::vector<std::string>{"a.gif", "e.gif"}));
#endif
}

TEST(Unique, SameBytesInAnotherShapeAreNotDuplicates) {
  tavik_test::temp_dir dir;
  const std::vector<std::string> list{dir.file("a.gif"), dir.file("b.gif")};
  // Read row by row, both sketches give "abcw.a", once as 3x2 and once as 2x3, so the dimensions
  // must take part in the comparison.
  ASSERT_TRUE(write_sketch(list[0], {"abc", "w.a"}));
  ASSERT_TRUE(write_sketch(list[1], {"ab", "cw", ".a"}));
  EXPECT_EQ(unique(list), "");
  EXPECT_EQ(file_names(dir.path().string()).size(), 2u);
}

TEST(Unique, ALoneFileOrAnEmptyListPrintsNothing) {
  tavik_test::temp_dir dir;
  ASSERT_TRUE(write_sketch(dir.file("a.gif"), SPRITE_ONE));
  EXPECT_EQ(unique({dir.file("a.gif")}), "");
  EXPECT_EQ(unique({}), "");
  EXPECT_TRUE(std::filesystem::exists(dir.file("a.gif")));
}

TEST(Unique, AnUnreadableFileIsReportedKeptAndSkipped) {
  tavik_test::temp_dir dir;
  const std::vector<std::string> list{dir.file("a.gif"), dir.file("b.gif"), dir.file("c.gif")};
  ASSERT_TRUE(write_sketch(list[0], SPRITE_ONE));
  tavik_test::write_text(list[1], "not a picture");
  ASSERT_TRUE(write_sketch(list[2], SPRITE_ONE));
  // The unreadable file in the middle must not end the run: the third file is still compared with
  // the first and deleted.
  EXPECT_EQ(unique(list), "  Error : Can't load file '" + list[1] + "'.\n" + deleted(list[2]));
  EXPECT_EQ(file_names(dir.path().string()), (std::vector<std::string>{"a.gif", "b.gif"}));
}

TEST(Unique, ADamagedPictureIsNeitherDeletedNorAReasonToDelete) {
  // Noise on top, black below: when the file is cut short the reader makes the missing
  // pixels black, and the damaged file decodes to the very picture of the whole one.
  const colour_key key{{'.', 0x000000}, {'a', 0xFF0000}, {'b', 0x00FF00}, {'c', 0x0000FF}};
  // The fixed seed makes the noise, and with it the place where the cut falls, repeatable from run
  // to run.
  std::mt19937 random(7);
  sketch rows(24, std::string(32, '.'));
  for (int y = 0; y < 8; ++y) {
    for (char& pixel : rows[y]) pixel = ".abc"[random() % 4];
  }
  tavik_test::temp_dir dir;
  const std::string whole = dir.file("whole.gif");
  ASSERT_TRUE(write_sketch(whole, rows, key));
  std::vector<uint8_t> bytes = tavik_test::read_bytes(whole);
  // The cut must lose pixels from the black rows only. If it reached the noise, the two pictures
  // would differ and the equality assertion below would stop the test.
  bytes.resize(bytes.size() - 12);
  const std::string cut = dir.file("cut.gif");
  tavik_test::write_bytes(cut, bytes);
  outcome<gif_picture> damaged = load_gif(cut);
  ASSERT_TRUE(damaged);
  ASSERT_FALSE(damaged->complete);
  ASSERT_EQ(damaged->rgb, load_gif(whole)->rgb);

  const std::string kept =
      "  Error : File '" + cut + "' is damaged: it is kept and not compared.\n";
  // Both orders matter: with the cut file first, the whole one would be the later duplicate, and
  // with it second, the cut one would be. The second call also needs both files to have survived
  // the first.
  EXPECT_EQ(unique({cut, whole}), kept);
  EXPECT_EQ(unique({whole, cut}), kept);
  EXPECT_TRUE(std::filesystem::exists(cut));
  EXPECT_TRUE(std::filesystem::exists(whole));
}

TEST(Unique, ADeletionThePlatformRefusesIsReported) {
  tavik_test::temp_dir dir;
  ASSERT_TRUE(write_sketch(dir.file("a.gif"), SPRITE_ONE));
  ASSERT_TRUE(write_sketch(dir.file("b.gif"), SPRITE_ONE));
  // The same path twice: its second deletion finds the file already gone.
  const std::vector<std::string> list{dir.file("a.gif"), dir.file("b.gif"), dir.file("b.gif")};
  // The delete line is printed even when the deletion then fails, with the error after it. The
  // repeated path still counts as a duplicate rather than a load error, so its picture must have
  // been read before the first deletion removed the file.
  EXPECT_EQ(unique(list), deleted(list[1]) + deleted(list[2]) + "  Error : Can't delete file '" +
                              list[2] + "'.\n");
  EXPECT_EQ(file_names(dir.path().string()), (std::vector<std::string>{"a.gif"}));
}

TEST(Unique, ThroughTheProgram) {
  tavik_test::temp_dir dir;
  ASSERT_TRUE(write_sketch(dir.file("B.gif"), SPRITE_ONE));
  ASSERT_TRUE(write_sketch(dir.file("a.gif"), SPRITE_TWO));
  ASSERT_TRUE(write_sketch(dir.file("c.gif"), SPRITE_ONE));
  ASSERT_TRUE(write_sketch(dir.file("D.gif"), SPRITE_TWO));
  // A bare signature matches the wildcard by name but holds no picture, so it is reported and
  // kept.
  tavik_test::write_text(dir.file("bb.gif"), "GIF89a");
  tavik_test::run_result run = tavik_test::run_tavik({"UNIQUE", "*.gif"}, dir.path());
  // The order shows that the expanded names are sorted without regard to case: a, B, bb, c, D. So
  // a.gif comes first and claims D.gif, then B.gif claims c.gif. In byte order B, D, a, bb, c, the
  // files c.gif and a.gif would go instead.
  EXPECT_EQ(run.out,
            "Tavik v1.0\n"
            "  Error : Can't load file 'bb.gif'.\n"
            "  - Delete duplicated file 'D.gif'.\n"
            "  - Delete duplicated file 'c.gif'.\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(file_names(dir.path().string()),
            (std::vector<std::string>{"B.gif", "a.gif", "bb.gif"}));
}
