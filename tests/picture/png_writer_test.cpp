// The PNG writer, read back by the project's own PNG reader (libspng's decoder): every pixel
// as written, and the sizes it refuses.

#include "picture/png_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "picture/png_reader.h"
#include "support/test_support.h"

namespace {

TEST(PngWriter, WhatItWritesReadsBackPixelForPixel) {
  std::mt19937 random(24);
  // The sizes run from a single pixel, through an odd width, to a row of 320 * 3 = 960 bytes.
  for (const auto& [width, height] : {std::pair{1, 1}, {7, 3}, {320, 2}}) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (uint8_t& sample : rgb) sample = uint8_t(random());
    const outcome<std::string> png = encode_png_rgb(width, height, rgb);
    ASSERT_TRUE(png) << png.error();
    const outcome<png_picture> read =
        read_png(reinterpret_cast<const uint8_t*>(png->data()), png->size());
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->image.width, width);
    ASSERT_EQ(read->image.height, height);
    // The picture must come back as true colour, with no colour table.
    EXPECT_FALSE(read->palette);
    for (size_t n = 0; n < size_t(width) * size_t(height); ++n) {
      // The reader gives four bytes a pixel and the writer takes three, hence the two strides.
      ASSERT_EQ(read->image.rgba[4 * n], rgb[3 * n]) << n;
      ASSERT_EQ(read->image.rgba[4 * n + 1], rgb[3 * n + 1]) << n;
      ASSERT_EQ(read->image.rgba[4 * n + 2], rgb[3 * n + 2]) << n;
      ASSERT_EQ(read->image.rgba[4 * n + 3], 255) << n;
    }
  }
}

TEST(PngWriter, SavesTheFileWholeThroughTheAtomicWriter) {
  tavik_test::temp_dir dir;
  const std::string path = dir.file("cut.png");
  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(save_png_rgb(path, 2, 1, rgb));
  // The file is compared with a separate encoding of the same pixels, so the encoder must give the
  // same bytes each time.
  const outcome<std::string> png = encode_png_rgb(2, 1, rgb);
  ASSERT_TRUE(png);
  const std::vector<uint8_t> saved = tavik_test::read_bytes(path);
  EXPECT_EQ(std::string(saved.begin(), saved.end()), *png);
  // A refused picture leaves the file that was there as it was.
  EXPECT_FALSE(save_png_rgb(path, 0, 1, {}));
  // `saved` was read before the refused call, so a truncated or replaced file would show.
  EXPECT_EQ(tavik_test::read_bytes(path), saved);
}

TEST(PngWriter, RefusesAnEmptyPictureAndPixelsThatDoNotFillIt) {
  EXPECT_FALSE(encode_png_rgb(0, 1, {}));
  EXPECT_FALSE(encode_png_rgb(1, 0, {}));
  // 70000 * 3 = 210000, so the pixels do fill the picture and the width alone is refused.
  EXPECT_FALSE(encode_png_rgb(70000, 1, std::vector<uint8_t>(210000)));
  // Four pixels need 12 bytes; this is one short.
  EXPECT_FALSE(encode_png_rgb(2, 2, std::vector<uint8_t>(11)));
}

}  // namespace
