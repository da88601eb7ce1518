// The picture record: conversion from true colour, the constructors and the lookup.

#include "picture/picture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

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

int32_t packed(const picture& image, int index) {
  return image.red[index] * 65536 + image.green[index] * 256 + image.blue[index];
}

TEST(RgbToPicture, OneColourGivesOneEntryAndZeroData) {
  auto result = rgb_to_picture(make_image(3, 2, std::vector<int32_t>(6, 0x123456)));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->width, 3);
  EXPECT_EQ(result->height, 2);
  EXPECT_EQ(result->nb_color, 1);
  EXPECT_EQ(packed(*result, 0), 0x123456);
  EXPECT_EQ(result->data, std::vector<uint8_t>(6, 0));
  for (int i = 1; i < 256; ++i) ASSERT_EQ(packed(*result, i), 0) << i;
}

TEST(RgbToPicture, PaletteIsSortedWhateverTheOrderOfPixels) {
  for (auto colors : {std::vector<int32_t>{0xFFFFFF, 0xFF0000}, {0xFF0000, 0xFFFFFF}}) {
    auto result = rgb_to_picture(make_image(2, 1, colors));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->nb_color, 2);
    EXPECT_EQ(packed(*result, 0), 0xFF0000);
    EXPECT_EQ(packed(*result, 1), 0xFFFFFF);
    EXPECT_EQ(result->data[0], colors[0] == 0xFF0000 ? 0 : 1);
    EXPECT_EQ(result->data[1], colors[1] == 0xFF0000 ? 0 : 1);
  }
}

TEST(RgbToPicture, ManyColoursInRandomOrderMapBackToTheirPixels) {
  std::mt19937 random(7);
  std::vector<int32_t> palette;
  for (int i = 0; i < 200; ++i) palette.push_back(static_cast<int32_t>(random() & 0xFFFFFF));
  std::vector<int32_t> colors;
  for (int i = 0; i < 64 * 50; ++i) colors.push_back(palette[random() % palette.size()]);
  auto image = make_image(64, 50, colors);
  auto result = rgb_to_picture(image);
  ASSERT_TRUE(result);
  for (int i = 1; i < result->nb_color; ++i) ASSERT_LT(packed(*result, i - 1), packed(*result, i));
  for (size_t i = 0; i < colors.size(); ++i) {
    ASSERT_LT(result->data[i], result->nb_color);
    ASSERT_EQ(packed(*result, result->data[i]), colors[i]) << i;
  }
  // The same pixels convert to the same palette and data again.
  auto again = rgb_to_picture(image);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->red, result->red);
  EXPECT_EQ(again->green, result->green);
  EXPECT_EQ(again->blue, result->blue);
  EXPECT_EQ(again->data, result->data);
}

TEST(RgbToPicture, ExactlyTwoHundredFiftySixColoursConvertOneMoreFails) {
  std::vector<int32_t> colors;
  for (int i = 255; i >= 0; --i) colors.push_back(i * 0x010101);
  auto result = rgb_to_picture(make_image(16, 16, colors));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->nb_color, 256);
  EXPECT_EQ(result->data[0], 255);
  EXPECT_EQ(packed(*result, 255), 0xFFFFFF);

  for (size_t at : {size_t{0}, size_t{100}, size_t{256}}) {
    std::vector<int32_t> more = colors;
    more.insert(more.begin() + static_cast<long>(at), 0x123456);
    more.resize(17 * 16, 0x000000);
    EXPECT_FALSE(rgb_to_picture(make_image(17, 16, more))) << "extra colour at " << at;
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
  auto cut = cut_picture(1, 1, 3, 2, 5, 0x1FE, source);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->width, 5);
  EXPECT_EQ(cut->height, 2);
  EXPECT_EQ(cut->nb_color, 3);
  EXPECT_EQ(cut->red, source.red);
  EXPECT_EQ(cut->blue, source.blue);
  EXPECT_EQ(cut->data, (std::vector<uint8_t>{6, 7, 8, 0xFE, 0xFE, 11, 12, 13, 0xFE, 0xFE}));
}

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
  EXPECT_EQ(find_color(*image, -1), -1);
}

}  // namespace
