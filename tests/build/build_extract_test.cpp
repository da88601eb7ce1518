// The free layout against its oracle, tavik EXTRACT itself: on sheets of random pixels and
// frames, tavik-build cuts the same sprites, in the same order, with the same pixels (with
// --keep-duplicates, so that every sprite keeps a Draw number of its own).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "build/build_fixtures.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using build_test::text_sheet;
using tavik_test::temp_dir;

const std::map<char, int32_t> LEGEND = {
    {'.', 0x000000}, {'a', 0xFF0000}, {'b', 0x00FF00}, {'c', 0x0000FF}, {'f', 0xFF00FF}};

// Sparse random pixels, and a few frame rectangles over them, some of them touching.
text_sheet random_sheet(uint32_t seed) {
  std::mt19937 random(seed);
  const int width = 48, height = 32;
  text_sheet sheet{std::vector<std::string>(height, std::string(width, '.')), LEGEND};
  for (std::string& row : sheet.rows) {
    for (char& pixel : row) {
      if (random() % 100 < 4) pixel = "abc"[random() % 3];
    }
  }
  for (int frame = 0; frame < 4; ++frame) {
    const int left = int(random() % 40), top = int(random() % 24);
    const int right = std::min(width - 1, left + 2 + int(random() % 10));
    const int bottom = std::min(height - 1, top + 2 + int(random() % 8));
    for (int x = left; x <= right; ++x) sheet.rows[top][x] = sheet.rows[bottom][x] = 'f';
    for (int y = top; y <= bottom; ++y) sheet.rows[y][left] = sheet.rows[y][right] = 'f';
  }
  return sheet;
}

std::vector<uint8_t> pixels_of(const fs::path& path) {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba = build_test::read_rgba(path, width, height);
  rgba.insert(rgba.begin(), {uint8_t(width), uint8_t(height)});
  return rgba;
}

TEST(BuildExtract, CutsWhatExtractCutsOnRandomSheets) {
  int compared = 0;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    temp_dir dir;
    build_test::write_gif_sheet(dir.path() / "sheet.gif", random_sheet(seed), ".abcf");
    tavik_test::write_text(dir.path() / "colors.txt", "000000\nFF0000\n00FF00\n0000FF\nFF00FF\n");
    ASSERT_EQ(
        tavik_test::run_tavik({"EXTRACT", "sheet.gif", "000000", "FF00FF"}, dir.path()).status, 0);
    tavik_test::run_result run = tavik_test::run_build(
        {"--frame", "FF00FF", "--order", "extract", "--variants", "none", "--keep-duplicates", "-b",
         "000000", "-p", "colors.txt", "-o", "out", "sheet.gif"},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // EXTRACT writes an empty frame's sprite, which tavik-build skips with a warning.
    size_t built = 0, extracted = 0;
    for (;; ++extracted) {
      char name[32];
      std::snprintf(name, sizeof name, "sheet_spr_%03zu.gif", extracted);
      if (!fs::exists(dir.path() / name)) break;
      std::vector<uint8_t> pixels = pixels_of(dir.path() / name);
      bool empty = true;  // every pixel the background 000000
      for (size_t at = 2; at + 3 < pixels.size(); at += 4) {
        empty = empty && pixels[at] == 0 && pixels[at + 1] == 0 && pixels[at + 2] == 0;
      }
      if (empty) continue;
      char mine[32];
      std::snprintf(mine, sizeof mine, "sprite_%03zu.gif", built++);
      EXPECT_EQ(pixels, pixels_of(dir.path() / "out" / mine)) << name;
    }
    EXPECT_GT(built, 5u);
    EXPECT_EQ(build_test::read_manifest(dir.path() / "out", "sheet")["totals"]["sprites"], built);
    compared += int(extracted);
  }
  EXPECT_GT(compared, 50);
}

}  // namespace
