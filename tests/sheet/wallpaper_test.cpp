// WALLPAPER: the overview sheet's layout, frames, labels and name.
#include <gtest/gtest.h>

#include <filesystem>

#include "sheet/sheet.h"
#include "sheet_fixtures.h"
#include "support/test_support.h"

using namespace sheet_test;

namespace {

std::string wallpaper(const std::vector<std::string>& list, int* result = nullptr) {
  return capture_stdout([&] {
    const int got = make_wallpaper(list, BACKGROUND_COLOUR, FRAME_COLOUR);
    if (result) *result = got;
  });
}

sketch filled(int width, int height, char symbol = 'a') {
  return sketch(height, std::string(width, symbol));
}

sketch region(const sketch& sheet, int x, int y, int width, int height) {
  sketch part;
  for (int row = y; row < y + height; ++row) part.push_back(sheet.at(row).substr(x, width));
  return part;
}

}  // namespace

TEST(Wallpaper, TwentyFiveSpritesMakeTwoRowsOfTwentyColumns) {
  tavik_test::temp_dir dir;
  std::vector<std::string> list;
  for (int i = 0; i < 25; ++i) {
    list.push_back(dir.file(numbered_gif("s_", i)));
    ASSERT_TRUE(write_sketch(list.back(), filled(16, 16)));
  }
  int result = -1;
  EXPECT_EQ(wallpaper(list, &result), "");
  EXPECT_EQ(result, 0);
  const sketch sheet = read_sketch(dir.file("s_Wall.gif"));
  ASSERT_EQ(sheet.size(), 58u);
  ASSERT_EQ(sheet[0].size(), 400u);
  // Cells are 18 columns and 27 rows apart; the second row holds five of them.
  for (int column = 0; column < 20; ++column) {
    EXPECT_EQ(sheet[1][1 + column * 18], '#') << column;
    EXPECT_EQ(sheet[28][1 + column * 18], column < 5 ? '#' : '.') << column;
  }
  EXPECT_EQ(region(sheet, 0, 0, 3, 3), (sketch{"...", ".##", ".#a"}));
}

TEST(Wallpaper, TheWidestPictureDecidesTheColumns) {
  for (const auto& [width, columns] : {std::pair{51, 20}, std::pair{52, 10}}) {
    tavik_test::temp_dir dir;
    ASSERT_TRUE(write_sketch(dir.file("w.gif"), filled(width, 1)));
    wallpaper({dir.file("w.gif")});
    const sketch sheet = read_sketch(dir.file("w_Wall.gif"));
    ASSERT_FALSE(sheet.empty());
    EXPECT_EQ(sheet[0].size(), static_cast<std::size_t>((width + 4) * columns)) << width;
    EXPECT_EQ(sheet.size(), 14u);
  }
}

TEST(Wallpaper, CentresEachPictureOnTheBottomOfItsCellAndFramesIt) {
  tavik_test::temp_dir dir;
  const std::vector<std::string> list{dir.file("big.gif"), dir.file("small.gif")};
  ASSERT_TRUE(write_sketch(list[0], filled(16, 16)));
  ASSERT_TRUE(write_sketch(list[1], filled(10, 8, 'b')));
  wallpaper(list);
  const sketch sheet = read_sketch(dir.file("big_Wall.gif"));
  ASSERT_EQ(sheet.size(), 29u);
  // The second cell's origin is (20, 2): the picture at (23, 10), its frame from
  // column 22 to 33 and from row 9 to 18.
  sketch expected(10, "." + std::string(12, '#') + ".");
  for (int row = 1; row < 9; ++row) expected[row] = ".#" + std::string(10, 'b') + "#.";
  EXPECT_EQ(region(sheet, 21, 9, 14, 10), expected);
  EXPECT_EQ(region(sheet, 21, 2, 14, 7), sketch(7, std::string(14, '.')));
}

TEST(Wallpaper, LabelsFollowListPositionsAndSkipFilesThatFailToLoad) {
  tavik_test::temp_dir dir;
  // 4 x 4 sprites: cells 6 columns apart, labels on row 9, half a cell is 3 columns.
  std::vector<std::string> list;
  for (int i = 0; i < 13; ++i) {
    list.push_back(dir.file(numbered_gif("x", i, 2)));
  }
  list[3] = dir.file("x03_012.gif");  // one glyph of value 12: nothing drawn
  list[5] = dir.file("x05_missing.gif");
  list[7] = dir.file("x07_007.gif");   // the glyph 7
  list[10] = dir.file("x10_-55.gif");  // two glyphs of -5: nothing drawn
  list[11] = dir.file("x11_-55.gif");
  list[12] = dir.file("x12_012.gif");  // the glyphs 1 and 2
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i == 5) continue;
    ASSERT_TRUE(write_sketch(list[i], filled(4, 4)));
  }
  EXPECT_EQ(wallpaper(list), "  Error : Can't load file '" + list[5] + "'.\n");
  const sketch sheet = read_sketch(dir.file("x00_Wall.gif"));
  ASSERT_EQ(sheet.size(), 17u);
  const sketch blank(5, ".....");
  const sketch zero{".###.", "#...#", "#...#", "#...#", ".###."};
  EXPECT_EQ(region(sheet, 3, 9, 5, 5), zero);    // position 0, name without "_": 0
  EXPECT_EQ(region(sheet, 21, 9, 5, 5), blank);  // position 3 in cell 3
  EXPECT_EQ(region(sheet, 33, 9, 5, 5), zero);   // position 6 moves up to cell 5
  EXPECT_EQ(region(sheet, 39, 9, 5, 5),          // position 7 in cell 6
            (sketch{"#####", "....#", "...#.", "..#..", "..#.."}));
  EXPECT_EQ(region(sheet, 56, 9, 10, 5), sketch(5, std::string(10, '.')));  // positions 10, 11
  EXPECT_EQ(region(sheet, 66, 9, 7, 5),  // position 12 in cell 11
            (sketch{"#.####.", "#.....#", "#..###.", "#.#....", "#.#####"}));
  EXPECT_EQ(sheet[1][67], '#');  // cell 11 holds a picture, cell 12 none
  EXPECT_EQ(sheet[1][73], '.');
}

TEST(Wallpaper, LabelGlyphsOutsideTheSheetAreDroppedNotWrapped) {
  tavik_test::temp_dir dir;
  // 101 sprites of one pixel: position 100 lands in the first column with a label of
  // three glyphs that starts five columns left of the sheet.
  std::vector<std::string> list;
  for (int i = 0; i < 100; ++i) {
    list.push_back(dir.file(numbered_gif("p", i)));
    ASSERT_TRUE(write_sketch(list.back(), {"a"}));
  }
  list.push_back(dir.file("q_888.gif"));
  ASSERT_TRUE(write_sketch(list.back(), {"a"}));
  wallpaper(list);
  const sketch sheet = read_sketch(dir.file("p000_Wall.gif"));
  ASSERT_EQ(sheet.size(), 84u);
  ASSERT_EQ(sheet[0].size(), 100u);
  const sketch eight{".###.", "#...#", ".###.", "#...#", ".###."};
  EXPECT_EQ(region(sheet, 1, 66, 5, 5), eight);
  EXPECT_EQ(region(sheet, 7, 66, 5, 5), eight);
  // Nothing spills onto the right end of the rows above.
  for (std::size_t row = 0; row < sheet.size(); ++row) {
    EXPECT_EQ(sheet[row].substr(90), std::string(10, '.')) << row;
  }
}

TEST(Wallpaper, NamesTheSheetAfterTheFirstFile) {
  tavik_test::temp_dir dir;
  std::filesystem::create_directory(dir.path() / "gfx");
  struct name_case {
    std::string first;
    std::string sheet;
  };
  const std::vector<name_case> cases{
      {"gfx/ship_spr_000.gif", "gfx/ship_Wall.gif"},
      {"gfx/ship.gif", "gfx/ship_Wall.gif"},
      {"gfx/ab", "gfx/ab_Wall.gif"},
  };
  for (const name_case& test : cases) {
    ASSERT_TRUE(write_sketch(dir.file(test.first), {"a"}));
    wallpaper({dir.file(test.first)});
    EXPECT_TRUE(std::filesystem::exists(dir.file(test.sheet))) << test.first;
    std::filesystem::remove(dir.file(test.sheet));
  }
  // The name comes from the first path even when that file can't be loaded.
  ASSERT_TRUE(write_sketch(dir.file("gfx/zed_001.gif"), {"a"}));
  wallpaper({dir.file("gfx/lost_000.gif"), dir.file("gfx/zed_001.gif")});
  EXPECT_TRUE(std::filesystem::exists(dir.file("gfx/lost_Wall.gif")));
}

TEST(Wallpaper, ReportsWhatKeepsItFromWritingASheet) {
  tavik_test::temp_dir dir;
  // Two pictures of 200 colours each: together more than a GIF palette holds.
  std::vector<std::string> crowded;
  for (int file = 0; file < 2; ++file) {
    picture image;
    image.width = 200;
    image.height = 1;
    image.nb_color = 200;
    for (int i = 0; i < 200; ++i) {
      image.red[i] = i;
      image.green[i] = file;
      image.blue[i] = 7;
      image.data.push_back(static_cast<uint8_t>(i));
    }
    crowded.push_back(dir.file("c" + std::to_string(file) + ".gif"));
    ASSERT_TRUE(save_gif(crowded.back(), image));
  }
  int result = -1;
  EXPECT_EQ(wallpaper(crowded, &result), "  - Error : Can't convert Wall picture to 256 colors.\n");
  EXPECT_EQ(result, 1);

  const std::vector<std::string> none{dir.file("none_1.gif"), dir.file("none_2.gif")};
  EXPECT_EQ(wallpaper(none, &result), "  Error : Can't load file '" + none[0] + "'.\n" +
                                          "  Error : Can't load file '" + none[1] + "'.\n" +
                                          "  - Error : Can't create Wall picture: no file could "
                                          "be loaded.\n");
  EXPECT_EQ(result, 1);

  ASSERT_TRUE(write_sketch(dir.file("d_000.gif"), {"a"}));
  std::filesystem::create_directory(dir.file("d_000_Wall.gif"));
  const std::string bare = "d_000.gif";
  EXPECT_EQ(file_names(dir.path().string()),
            (std::vector<std::string>{"c0.gif", "c1.gif", "d_000.gif", "d_000_Wall.gif"}));
  tavik_test::run_result run =
      tavik_test::run_tavik({"WALLPAPER", bare, "102030", "FF00FF"}, dir.path());
  EXPECT_EQ(run.out, "Tavik v1.0\n  - Error : Can't create Wall picture 'd_000_Wall.gif'.\n");
  EXPECT_EQ(run.status, 0);
}

// A sheet past the sides of a GIF file or the pixel budget is refused before it is drawn; one
// pixel less a side is written. A strip of 6549 pixels makes cells of 6553, ten a row.
TEST(Wallpaper, RefusesASheetPastTheBoundsOfAGifFileOrThePixelBudget) {
  struct bound_case {
    int width, height;
    std::size_t copies;  // the same file listed again and again, a cell each
    const char* sheet;   // the sheet's sides, or nullptr when it is written
  };
  const bound_case cases[] = {
      {6549, 1, 1, nullptr},           // 65530 x 14
      {6550, 1, 1, "65540 x 14"},      // one cell past 65535 across
      {1, 65522, 1, nullptr},          // 100 x 65535
      {1, 65523, 1, "100 x 65536"},    // one row past 65535 down
      {6549, 1, 740, "65530 x 1036"},  // within both sides, past 67108864 pixels
  };
  for (const bound_case& c : cases) {
    tavik_test::temp_dir dir;
    const std::string strip = dir.file("gfx/strip_000.gif");
    std::filesystem::create_directory(dir.file("gfx"));
    ASSERT_TRUE(write_sketch(strip, sketch(c.height, std::string(c.width, 'a'))));
    int result = -1;
    const std::string printed = wallpaper(std::vector<std::string>(c.copies, strip), &result);
    const std::string wall = dir.file("gfx/strip_Wall.gif");
    if (c.sheet == nullptr) {
      EXPECT_EQ(printed, "") << c.width << "x" << c.height;
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(std::filesystem::exists(wall));
      continue;
    }
    EXPECT_EQ(printed, std::string("  Error : Can't create Wall picture: a sheet of ") + c.sheet +
                           " pixels passes the bounds of a GIF file (65535 a side) or 67108864 "
                           "pixels.\n");
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(std::filesystem::exists(wall)) << c.sheet;
  }
}

// Through the program: a first path without a folder keeps its whole name.
TEST(Wallpaper, ThroughTheProgram) {
  tavik_test::temp_dir dir;
  ASSERT_TRUE(write_sketch(dir.file("ship_spr_000.gif"), filled(3, 2)));
  ASSERT_TRUE(write_sketch(dir.file("ship_spr_001.gif"), filled(2, 3, 'b')));
  tavik_test::run_result run =
      tavik_test::run_tavik({"WALLPAPER", "ship_*.gif", "102030", "FF00FF"}, dir.path());
  EXPECT_EQ(run.out, "Tavik v1.0\n");
  EXPECT_EQ(run.status, 0);
  const sketch sheet = read_sketch(dir.file("ship_spr_000_Wall.gif"));
  ASSERT_EQ(sheet.size(), 16u);
  EXPECT_EQ(sheet[0].size(), 140u);
}
