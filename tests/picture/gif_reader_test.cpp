// The GIF reader on files giflib writes: interlacing, tables, several images, offsets,
// every minimum code size, and the extensions it reads past.

#include <gtest/gtest.h>

#include <random>

#include "gif_fixtures.h"
#include "picture/picture.h"
#include "support/test_support.h"

namespace {

using gif_fixtures::giflib_file;
using gif_fixtures::giflib_image;
using gif_fixtures::rgb;
using tavik_test::temp_dir;

std::vector<rgb> random_table(std::mt19937& random, int size) {
  std::vector<rgb> table;
  for (int i = 0; i < size; ++i) {
    table.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                     static_cast<uint8_t>(random())});
  }
  return table;
}

std::vector<uint8_t> random_indices(std::mt19937& random, size_t count, int values) {
  std::vector<uint8_t> indices(count);
  for (auto& index : indices) index = static_cast<uint8_t>(random() % values);
  return indices;
}

giflib_image image_of(int width, int height, std::vector<uint8_t> indices) {
  giflib_image image;
  image.width = width;
  image.height = height;
  image.indices = std::move(indices);
  return image;
}

class GiflibFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gif_fixtures::have_giflib()) {
      GTEST_SKIP() << "giflib not found at build time: the files it writes are not tested";
    }
  }

  /// Writes `file` with giflib and reads it with load_gif, expecting every pixel.
  std::unique_ptr<rgb_image> write_and_load(const giflib_file& file) {
    std::string path = dir_.file("giflib.gif");
    EXPECT_TRUE(gif_fixtures::giflib_write(path, file));
    outcome<gif_picture> image = load_gif(path);
    EXPECT_TRUE(image);
    if (!image) return nullptr;
    EXPECT_TRUE(image->complete);
    return std::make_unique<rgb_image>(std::move(*image));
  }

  /// A one-image file of `indices` through `table`, written by giflib, which must read it back
  /// as meant (or the fixture is wrong), then read by load_gif: every pixel as the table says.
  void expect_read_as_written(int width, int height, const std::vector<rgb>& table,
                              const std::vector<uint8_t>& indices, bool interlaced) {
    giflib_file file;
    file.screen_width = width;
    file.screen_height = height;
    file.global_table = table;
    file.images.push_back(image_of(width, height, indices));
    file.images.back().interlaced = interlaced;
    ASSERT_TRUE(gif_fixtures::giflib_write(dir_.file("check.gif"), file));
    auto oracle = gif_fixtures::giflib_read(dir_.file("check.gif"));
    ASSERT_TRUE(oracle);
    ASSERT_EQ(oracle->indices, indices);
    auto image = write_and_load(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    EXPECT_EQ(image->rgb, gif_fixtures::expected_rgb(indices, table))
        << (interlaced ? "interlaced" : "plain");
  }

  temp_dir dir_;
  std::mt19937 random_{99};
};

TEST_F(GiflibFiles, InterlacedAndPlainGiveTheSamePixelsForEveryHeight) {
  auto table = random_table(random_, 16);
  for (int height = 1; height <= 20; ++height) {
    SCOPED_TRACE("height " + std::to_string(height));
    int width = 1 + (height * 7) % 13;
    auto indices = random_indices(random_, static_cast<size_t>(width) * height, 16);
    for (bool interlaced : {false, true}) {
      expect_read_as_written(width, height, table, indices, interlaced);
    }
  }
}

TEST_F(GiflibFiles, LongStringsOfEveryLengthInPlainAndInterlacedFiles) {
  // Slow bands above and one flat colour below: the strings grow one pixel at a time to
  // hundreds of pixels, so that every length meets every place of an eight-byte tail.
  const int width = 301, height = 97;
  auto table = random_table(random_, 16);
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height, 9);
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width; ++x)
      indices[static_cast<size_t>(y) * width + x] = (x / 37 + y / 23) % 16;
  }
  for (bool interlaced : {false, true}) {
    expect_read_as_written(width, height, table, indices, interlaced);
  }
}

TEST_F(GiflibFiles, EveryMinimumCodeSizeFromTwoToEight) {
  for (int bits = 1; bits <= 8; ++bits) {
    SCOPED_TRACE("table of " + std::to_string(1 << bits));
    auto table = random_table(random_, 1 << bits);
    auto indices = random_indices(random_, 97 * 61, 1 << bits);
    giflib_file file;
    file.screen_width = 97;
    file.screen_height = 61;
    file.global_table = table;
    file.images.push_back(image_of(97, 61, indices));
    auto image = write_and_load(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgb, gif_fixtures::expected_rgb(indices, table));
  }
}

TEST_F(GiflibFiles, NoiseAndBandsTakeTurnsAcrossManyResets) {
  // Stretches of noise, where nearly every code is a single pixel, between stretches of
  // bands, where codes are long strings: each kind follows the other across the table's
  // resets, in files of 2 to 256 colours.
  const int width = 256, height = 96;
  for (int colors : {2, 4, 16, 256}) {
    SCOPED_TRACE(std::to_string(colors) + " colours");
    auto table = random_table(random_, colors);
    auto indices = random_indices(random_, static_cast<size_t>(width) * height, colors);
    for (int y = 0; y < height; ++y) {
      if ((y / 16) % 2 == 0) continue;
      for (int x = 0; x < width; ++x)
        indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x / 9 + y) % colors);
    }
    expect_read_as_written(width, height, table, indices, false);
  }
}

TEST_F(GiflibFiles, ALocalTableWinsOverTheGlobalOne) {
  auto global = random_table(random_, 8);
  auto local = random_table(random_, 4);
  auto indices = random_indices(random_, 30 * 10, 4);
  giflib_file file;
  file.screen_width = 30;
  file.screen_height = 10;
  file.global_table = global;
  file.images.push_back(image_of(30, 10, indices));
  file.images.back().local_table = local;
  auto image = write_and_load(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgb, gif_fixtures::expected_rgb(indices, local));

  // A local table alone, without any global one.
  file.global_table.clear();
  image = write_and_load(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgb, gif_fixtures::expected_rgb(indices, local));
}

TEST_F(GiflibFiles, OnlyTheFirstOfTwoImagesAtItsOwnSizeOnALargerScreen) {
  auto table = random_table(random_, 32);
  auto first = random_indices(random_, 17 * 9, 32);
  giflib_file file;
  file.gif89 = true;
  file.screen_width = 100;
  file.screen_height = 80;
  file.global_table = table;
  file.images.push_back(image_of(17, 9, first));
  file.images.back().left = 10;
  file.images.back().top = 20;
  file.images.push_back(image_of(40, 30, random_indices(random_, 40 * 30, 32)));
  file.images.back().local_table = random_table(random_, 32);
  auto image = write_and_load(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 17);
  EXPECT_EQ(image->height, 9);
  EXPECT_EQ(image->rgb, gif_fixtures::expected_rgb(first, table));
}

TEST_F(GiflibFiles, ExtensionsAndTransparencyChangeNothing) {
  auto table = random_table(random_, 4);
  auto indices = random_indices(random_, 12 * 12, 4);
  giflib_file plain;
  plain.screen_width = 12;
  plain.screen_height = 12;
  plain.global_table = table;
  plain.images.push_back(image_of(12, 12, indices));
  auto expected = gif_fixtures::expected_rgb(indices, table);

  giflib_file extended = plain;
  extended.gif89 = true;
  // A graphic control extension marking colour 2 transparent, a comment, an application block.
  extended.extensions.push_back({0xF9, {0x01, 0x00, 0x00, 0x02}});
  extended.extensions.push_back({0xFE, {'h', 'e', 'l', 'l', 'o'}});
  extended.extensions.push_back({0xFF, {'A', 'P', 'P', 'L', 'I', 'C', 'A', 'T', '1', '.', '0'}});
  for (const giflib_file& file : {plain, extended}) {
    auto image = write_and_load(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgb, expected);
  }
  std::string path = dir_.file("check89.gif");
  ASSERT_TRUE(gif_fixtures::giflib_write(path, extended));
  EXPECT_EQ(tavik_test::read_bytes(path)[4], '9');
}

}  // namespace
