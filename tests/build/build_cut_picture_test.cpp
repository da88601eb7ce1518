// The cut picture: its enlargement within its budget, the outlines and numbers drawn where
// the sprites are, and the PNG the build writes read back by libspng and held to a fingerprint.

#include <gtest/gtest.h>

#include <filesystem>

#include "build/build_fixtures.h"
#include "build/cut_picture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::temp_dir;

TEST(CutPicture, TheEnlargementStaysWithinItsBudget) {
  struct scale_case {
    int width, height, scale;
  };
  const scale_case cases[] = {
      {1, 1, 4},       {320, 200, 4},    {512, 512, 4},   {513, 512, 3},
      {1024, 1024, 2}, {1025, 1024, 1}, {2048, 2048, 1}, {5000, 5000, 1},
  };
  for (const scale_case& test : cases) {
    EXPECT_EQ(cut_picture_scale(test.width, test.height), test.scale)
        << test.width << "x" << test.height;
  }
}

constexpr int32_t SKY = 0x102030;
constexpr int32_t RED = 0xFF0000;
constexpr int32_t MAGENTA = 0xFF00FF;
constexpr int32_t CYAN = 0x00FFFF;

TEST(CutPicture, OutlinesAndNumbersTheSpritesOfItsSheetOnly) {
  const int32_t N = BACKGROUND_COLOR;
  sheet_data sheet;
  sheet.background = SKY;
  // A sprite of 2x2 at (1, 1) and one of 1x1 at (4, 2); the sheet shows magenta, so the
  // outline takes the next colour.
  sheet.image = {6, 4, {N, N,   N,   N, N, N,  //
                        N, RED, RED, N, N, N, N, RED, MAGENTA, N, RED, N, N, N, N, N, N, N}};
  std::vector<cut_sprite> sprites = {
      build_test::cut_at(0, {1, 1, 2, 2}, {}), build_test::cut_at(1, {0, 0, 1, 1}, {}),
      build_test::cut_at(0, {4, 2, 1, 1}, {})};
  const int scale = 4, font = 2, margin = 7 * font + 1;
  const color_picture image = draw_cut_picture(sheet, sprites, 0, scale);
  ASSERT_EQ(image.width, 6 * scale + 2 * margin);
  ASSERT_EQ(image.height, 4 * scale + 2 * margin);
  const auto at = [&](int sheet_x, int sheet_y, int dx = 0, int dy = 0) {
    return image.at(margin + sheet_x * scale + dx, margin + sheet_y * scale + dy);
  };
  // Every pixel of the sheet is there, enlarged, the background in its colour.
  EXPECT_EQ(at(1, 1), RED);
  EXPECT_EQ(at(2, 2, 3, 3), MAGENTA);
  EXPECT_EQ(at(0, 3), SKY);
  // The outlines lie just outside the rectangles, hiding no pixel of a sprite.
  EXPECT_EQ(at(1, 3, 0, 0), CYAN);                   // below the first sprite
  EXPECT_EQ(at(3, 2, 0, 0), CYAN);                   // right of it
  EXPECT_EQ(at(4, 2, -1, 0), CYAN);                  // left of the third
  EXPECT_EQ(at(4, 2, 1, 1), RED);                    // inside it
  EXPECT_EQ(image.at(margin - 1, margin - 1), SKY);  // the other sheet's sprite: no outline
  // Each number's tab sits above its rectangle's corner: the digit 0's top row is black.
  const int tab_top = margin + 1 * scale - 7 * font;
  const int left = margin + 1 * scale - 1;
  EXPECT_EQ(image.at(left, tab_top), CYAN);
  EXPECT_EQ(image.at(left + font, tab_top + font), 0x000000);
  EXPECT_EQ(image.at(left + 2 * font, tab_top + 2 * font), CYAN);  // the 0's hole
}

TEST(BuildCutPicture, TheBuildWritesItAsAPngHeldToAFingerprint) {
  const build_test::text_sheet sheet{{
                                         "............",
                                         ".aa...bb....",
                                         ".ab...b.....",
                                         "......bb..a.",
                                         "..........a.",
                                         "............",
                                     },
                                     {{'.', SKY}, {'a', RED}, {'b', 0x00FF00}}};
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "hero.gif", sheet);
  tavik_test::run_result run =
      tavik_test::run_build({"--variants", "none", "hero.gif"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path cut = dir.path() / "hero" / "heroCut.png";
  int width = 0, height = 0;
  const std::vector<uint8_t> rgba = build_test::read_rgba(cut, width, height);
  const int scale = 4, margin = 7 * 2 + 1;
  ASSERT_EQ(width, 12 * scale + 2 * margin);
  ASSERT_EQ(height, 6 * scale + 2 * margin);
  const auto pixel = [&](int x, int y) {
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return int32_t(rgba[at] << 16 | rgba[at + 1] << 8 | rgba[at + 2]);
  };
  EXPECT_EQ(pixel(margin + 1 * scale, margin + 1 * scale), RED);
  EXPECT_EQ(pixel(margin + 1 * scale - 1, margin + 2 * scale), MAGENTA);  // sprite 0's left side
  EXPECT_EQ(pixel(margin + 6 * scale - 1, margin + 2 * scale), MAGENTA);  // sprite 1's
  EXPECT_EQ(build_test::fingerprint(cut), 10504208156701694905ull);

  // A second sheet has a cut picture of its own, numbered on from the first sheet's sprites.
  build_test::write_gif_sheet(dir.path() / "more.gif", sheet);
  run = tavik_test::run_build({"--variants", "none", "-o", "two", "hero.gif", "more.gif"},
                              dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tavik_test::read_bytes(dir.path() / "two" / "heroCut.png"),
            tavik_test::read_bytes(cut));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "two" / "heroCut_1.png"));
  EXPECT_NE(tavik_test::read_bytes(dir.path() / "two" / "heroCut_1.png"),
            tavik_test::read_bytes(cut));
}

}  // namespace
