// The picture record: conversion from true colour, the constructors and the lookup.

#include "picture/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

// Splits each packed colour into its three bytes, red first: 0x123456 becomes 0x12, 0x34, 0x56.
// The number of colours is not checked against the size, so a caller must pass width * height of
// them.
rgb_image make_image(int width, int height, const std::vector<int32_t>& colors) {
  rgb_image image;
  image.width = width;
  image.height = height;
  for (int32_t color : colors) {
    image.rgb.push_back(static_cast<uint8_t>(color >> 16));
    image.rgb.push_back(static_cast<uint8_t>(color >> 8));
    image.rgb.push_back(static_cast<uint8_t>(color));
  }
  return image;
}

// The smallest palette. Entries past the one in use must be zero, which the GIF writer's layout
// test also relies on for its table.
TEST(RgbToPicture, OneColourGivesOneEntryAndZeroData) {
  auto result = rgb_to_picture(make_image(3, 2, std::vector<int32_t>(6, 0x123456)));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->width, 3);
  EXPECT_EQ(result->height, 2);
  EXPECT_EQ(result->nb_color, 1);
  EXPECT_EQ(palette_color(*result, 0), 0x123456);
  EXPECT_EQ(result->data, std::vector<uint8_t>(6, 0));
  for (int i = 1; i < 256; ++i) ASSERT_EQ(palette_color(*result, i), 0) << i;
}

// Both orders must give red index 0 and white index 1, since 0xFF0000 is the smaller number. An
// encoder of first-seen colours would pass for one order and fail for the other.
TEST(RgbToPicture, PaletteIsSortedWhateverTheOrderOfPixels) {
  for (auto colors : {std::vector<int32_t>{0xFFFFFF, 0xFF0000}, {0xFF0000, 0xFFFFFF}}) {
    auto result = rgb_to_picture(make_image(2, 1, colors));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->nb_color, 2);
    EXPECT_EQ(palette_color(*result, 0), 0xFF0000);
    EXPECT_EQ(palette_color(*result, 1), 0xFFFFFF);
    EXPECT_EQ(result->data[0], colors[0] == 0xFF0000 ? 0 : 1);
    EXPECT_EQ(result->data[1], colors[1] == 0xFF0000 ? 0 : 1);
  }
}

// The 200 colours are drawn without a check for duplicates, so the test does not claim a count. It
// asks instead for a strictly rising palette, which rules out repeated entries, and for each pixel
// to map back to its colour.
TEST(RgbToPicture, ManyColoursInRandomOrderMapBackToTheirPixels) {
  std::mt19937 random(7);
  std::vector<int32_t> palette;
  for (int i = 0; i < 200; ++i) palette.push_back(static_cast<int32_t>(random() & 0xFFFFFF));
  std::vector<int32_t> colors;
  for (int i = 0; i < 64 * 50; ++i) colors.push_back(palette[random() % palette.size()]);
  auto image = make_image(64, 50, colors);
  auto result = rgb_to_picture(image);
  ASSERT_TRUE(result);
  for (int i = 1; i < result->nb_color; ++i)
    ASSERT_LT(palette_color(*result, i - 1), palette_color(*result, i));
  for (size_t i = 0; i < colors.size(); ++i) {
    ASSERT_LT(result->data[i], result->nb_color);
    ASSERT_EQ(palette_color(*result, result->data[i]), colors[i]) << i;
  }
  // The same pixels convert to the same palette and data again.
  auto again = rgb_to_picture(image);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->red, result->red);
  EXPECT_EQ(again->green, result->green);
  EXPECT_EQ(again->blue, result->blue);
  EXPECT_EQ(again->data, result->data);
}

// Tests both sides of the limit set by one-byte indices. The greys run from white down to black,
// so the first pixel must get the last index, 255: the reverse of the order in which the colours
// are met.
TEST(RgbToPicture, ExactlyTwoHundredFiftySixColoursConvertOneMoreFails) {
  std::vector<int32_t> colors;
  for (int i = 255; i >= 0; --i) colors.push_back(i * 0x010101);
  auto result = rgb_to_picture(make_image(16, 16, colors));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->nb_color, 256);
  EXPECT_EQ(result->data[0], 255);
  EXPECT_EQ(palette_color(*result, 255), 0xFFFFFF);

  // The extra colour comes first, in the middle, or after the 256 others. In the last case the
  // palette is already full when it is met.
  for (size_t at : {size_t{0}, size_t{100}, size_t{256}}) {
    std::vector<int32_t> more = colors;
    more.insert(more.begin() + static_cast<long>(at), 0x123456);
    // Pads the 257 pixels to 272 with black, which is already among the greys, so the count of
    // colours stays at 257.
    more.resize(17 * 16, 0x000000);
    EXPECT_FALSE(rgb_to_picture(make_image(17, 16, more))) << "extra colour at " << at;
  }
}

/// The conversion done the plain way: every distinct colour in a sorted map, each pixel's
/// index its colour's rank there.
std::unique_ptr<picture> reference_picture(const rgb_image& image) {
  // Negative sizes must be caught before the casts, which would turn them into huge counts; such
  // an image has no pixels.
  size_t count = image.width > 0 && image.height > 0
                     ? static_cast<size_t>(image.width) * static_cast<size_t>(image.height)
                     : 0;
  // Data beyond what the pixels need is accepted, and a null result stands for each refusal.
  if (image.rgb.size() < count * 3) return nullptr;
  auto color_at = [&](size_t i) {
    return packed_color(image.rgb[i * 3], image.rgb[i * 3 + 1], image.rgb[i * 3 + 2]);
  };
  std::map<int32_t, int> ranks;
  // This pass just collects the keys. The ranks can be set once the set is complete, because a
  // smaller colour found later would shift those after it.
  for (size_t i = 0; i < count; ++i) ranks[color_at(i)] = 0;
  if (ranks.size() > 256) return nullptr;
  auto result = std::make_unique<picture>();
  result->width = image.width;
  result->height = image.height;
  // The map iterates in rising key order, so counting along it gives each colour its sorted rank,
  // and the palette entry is filled in the same step.
  for (auto& [color, rank] : ranks) {
    rank = result->nb_color++;
    result->red[rank] = color >> 16;
    result->green[rank] = color >> 8 & 0xFF;
    result->blue[rank] = color & 0xFF;
  }
  for (size_t i = 0; i < count; ++i)
    result->data.push_back(static_cast<uint8_t>(ranks[color_at(i)]));
  return result;
}

/// How the pixels of a test image pick their colours from its palette.
enum class pick { runs, noise, in_order };

// Compares the conversion with reference_picture, field by field, on images chosen to vary run
// length, palette size and the bits in which colours differ.
TEST(RgbToPicture, MatchesThePlainConversionOnVariedImages) {
  struct image_case {
    const char* name;
    // nb_color must not exceed width * height, since the first pixels show each palette colour
    // once, nor the number of colours that color_mask can produce, or the drawing loop would not
    // end. The mask 0x0000FF allows exactly 256, so that case uses the full range of one channel.
    int width, height, nb_color;
    pick how;
    uint32_t color_mask;  // narrows the palette's colours to a few bits, as drawn palettes are
  };
  const image_case cases[] = {
      {"drawn sprite", 320, 200, 17, pick::runs, 0xFFFFFF},
      {"noise", 320, 200, 17, pick::noise, 0xFFFFFF},
      {"one colour", 33, 7, 1, pick::runs, 0xFFFFFF},
      {"one pixel", 1, 1, 1, pick::noise, 0xFFFFFF},
      {"odd width, few pixels", 3, 3, 5, pick::noise, 0xFFFFFF},
      {"256 colours", 64, 64, 256, pick::noise, 0xFFFFFF},
      {"256 colours in runs", 97, 61, 256, pick::runs, 0xFFFFFF},
      {"256 colours of one channel", 50, 40, 256, pick::noise, 0x0000FF},
      {"256 twelve-bit colours", 50, 40, 256, pick::noise, 0xF0F0F0},
      {"colours first seen in sorted order", 31, 9, 40, pick::in_order, 0xFFFFFF},
      {"257 colours", 64, 64, 257, pick::noise, 0xFFFFFF},
      {"257 colours in runs", 320, 200, 257, pick::runs, 0xFFFFFF},
  };
  std::mt19937 random(2024);
  for (const image_case& test : cases) {
    SCOPED_TRACE(test.name);
    // Distinct colours, drawn at random within the mask.
    std::vector<int32_t> palette;
    while (static_cast<int>(palette.size()) < test.nb_color) {
      int32_t color = static_cast<int32_t>(random() & test.color_mask);
      // Duplicates are drawn again, so that the 256 and 257 colour cases have exactly that many.
      if (std::find(palette.begin(), palette.end(), color) == palette.end())
        palette.push_back(color);
    }
    if (test.how == pick::in_order) std::sort(palette.begin(), palette.end());
    // The first pixels show every colour once, so that each case has all of them.
    std::vector<int32_t> colors(palette.begin(), palette.end());
    if (test.how != pick::in_order) std::shuffle(colors.begin(), colors.end(), random);
    int32_t color = palette[0];
    while (colors.size() < static_cast<size_t>(test.width) * test.height) {
      // The test of the kind comes first, so that the one-in-four draw is made for runs alone;
      // otherwise the pixel keeps the colour before it.
      if (test.how != pick::runs || random() % 4 == 0) color = palette[random() % palette.size()];
      colors.push_back(color);
    }
    rgb_image image = make_image(test.width, test.height, colors);
    auto expected = reference_picture(image);
    auto result = rgb_to_picture(image);
    // Both conversions must agree on refusal too: the two cases of 257 colours end here, with
    // nothing further to compare.
    ASSERT_EQ(result.has_value(), expected != nullptr);
    if (!expected) continue;
    EXPECT_EQ(result->width, expected->width);
    EXPECT_EQ(result->height, expected->height);
    EXPECT_EQ(result->nb_color, expected->nb_color);
    EXPECT_EQ(result->red, expected->red);
    EXPECT_EQ(result->green, expected->green);
    EXPECT_EQ(result->blue, expected->blue);
    EXPECT_EQ(result->data, expected->data);
  }
}

// An image without pixels converts to an empty picture that keeps its sizes as given, negative
// ones included. A 2x2 image needs 4 * 3 = 12 bytes: 11 are refused, while a thirteenth is
// ignored.
TEST(RgbToPicture, SizesWithoutPixelsAndShortData) {
  struct size_case {
    int width, height;
    size_t nb_byte;
    bool converts;
  };
  const size_case cases[] = {
      {0, 5, 0, true},   {5, 0, 3, true},  {-2, 3, 0, true}, {3, -2, 0, true},
      {2, 2, 11, false}, {2, 2, 0, false}, {2, 2, 12, true}, {2, 2, 13, true},
  };
  for (const size_case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.width << "x" << test.height << ", " << test.nb_byte);
    rgb_image image;
    image.width = test.width;
    image.height = test.height;
    image.rgb.assign(test.nb_byte, 0x40);
    auto result = rgb_to_picture(image);
    ASSERT_EQ(result.has_value(), test.converts);
    if (!result) continue;
    EXPECT_EQ(result->width, test.width);
    EXPECT_EQ(result->height, test.height);
    bool has_pixels = test.width > 0 && test.height > 0;
    EXPECT_EQ(result->nb_color, has_pixels ? 1 : 0);
    // The cases that reach this line with pixels are 2x2, hence the 4.
    EXPECT_EQ(result->data.size(), has_pixels ? size_t{4} : size_t{0});
  }
}

TEST(CutPicture, CopiesTheRectangleAndFillsTheColumnsBeyond) {
  picture source;
  source.width = 5;
  source.height = 4;
  source.nb_color = 3;
  source.red[2] = 200;
  source.blue[255] = 9;  // entries beyond nb_color are copied too
  for (int i = 0; i < 20; ++i) source.data.push_back(static_cast<uint8_t>(i));
  // Takes 3 columns and 2 rows from column 1, row 1, into rows 5 wide. Source pixels hold their
  // own position, so the rows start at 1 * 5 + 1 = 6 and 2 * 5 + 1 = 11. The two columns left over
  // take the fill value, of which one byte is kept: 0x1FE becomes 0xFE.
  auto cut = cut_picture(1, 1, 3, 2, 5, 0x1FE, source);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->width, 5);
  EXPECT_EQ(cut->height, 2);
  EXPECT_EQ(cut->nb_color, 3);
  EXPECT_EQ(cut->red, source.red);
  EXPECT_EQ(cut->blue, source.blue);
  EXPECT_EQ(cut->data, (std::vector<uint8_t>{6, 7, 8, 0xFE, 0xFE, 11, 12, 13, 0xFE, 0xFE}));
}

// The fill value is cut to a byte, so 258 is stored as 2. Entry 255 lies beyond the 101 colours in
// use and must still be copied.
TEST(NewPicture, FillsAndCopiesThePalette) {
  std::array<int32_t, 256> red{}, green{}, blue{};
  red[0] = 1;
  green[100] = 2;
  blue[255] = 3;
  auto result = new_picture(4, 3, 101, red, green, blue, 258);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->width, 4);
  EXPECT_EQ(result->height, 3);
  EXPECT_EQ(result->nb_color, 101);
  EXPECT_EQ(result->red, red);
  EXPECT_EQ(result->green, green);
  EXPECT_EQ(result->blue, blue);
  EXPECT_EQ(result->data, std::vector<uint8_t>(12, 2));
}

TEST(FindColor, LooksOnlyAmongTheEntriesInUse) {
  auto image = rgb_to_picture(make_image(2, 1, {0x102030, 0xFFFFFF}));
  ASSERT_TRUE(image);
  EXPECT_EQ(find_color(*image, 0x102030), 0);
  EXPECT_EQ(find_color(*image, 0xFFFFFF), 1);
  // Entry 2 and above are zero, yet black is not among the colours in use.
  EXPECT_EQ(find_color(*image, 0x000000), -1);
  // A value outside the range of packed colours matches no entry and gives the same -1 as a colour
  // that is absent.
  EXPECT_EQ(find_color(*image, -1), -1);
}

}  // namespace
