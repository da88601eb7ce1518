// CODE's colour mapping: the background to 255, each listed colour to its place, and a sprite
// with any other colour left as it was, with that colour given.

#include "compiler/color_mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t BACKGROUND = 0x00FF00;

// A picture of the given pixels (palette slots), its palette holding `palette`.
picture indexed_picture(const std::vector<int32_t>& palette, const std::vector<uint8_t>& pixels) {
  picture sprite;
  sprite.width = int32_t(pixels.size());
  sprite.height = 1;
  sprite.nb_color = int32_t(palette.size());
  for (size_t slot = 0; slot < palette.size(); ++slot) {
    sprite.red[slot] = palette[slot] >> 16 & 0xFF;
    sprite.green[slot] = palette[slot] >> 8 & 0xFF;
    sprite.blue[slot] = palette[slot] & 0xFF;
  }
  sprite.data = pixels;
  return sprite;
}

TEST(ColorMapping, GivesTheBackground255AndEachColourItsFirstPlace) {
  // Slot 0 the background, slot 1 listed twice (its first place counts), slot 2 listed
  // after the background's colour, which the list may hold too.
  picture sprite = indexed_picture({BACKGROUND, 0x112233, 0xABCDEF}, {0, 1, 2, 1, 0});
  const std::vector<int32_t> colors = {0x000000, BACKGROUND, 0x112233, 0xABCDEF, 0x112233};
  ASSERT_TRUE(map_sprite_colors(sprite, BACKGROUND, colors));
  EXPECT_EQ(sprite.data, (std::vector<uint8_t>{BACKGROUND_PIXEL, 2, 3, 2, BACKGROUND_PIXEL}));
  EXPECT_EQ(sprite.red[BACKGROUND_PIXEL], 0x00);
  EXPECT_EQ(sprite.green[BACKGROUND_PIXEL], 0xFF);
  EXPECT_EQ(sprite.blue[BACKGROUND_PIXEL], 0x00);
}

TEST(ColorMapping, ReadsOnlyTheFirstSixteenColours) {
  std::vector<int32_t> colors(16, 0x000001);
  colors.push_back(0x445566);  // the seventeenth: never a colour number
  picture sprite = indexed_picture({0x445566}, {0});
  const outcome<void, unknown_color> mapped = map_sprite_colors(sprite, BACKGROUND, colors);
  ASSERT_FALSE(mapped);
  EXPECT_EQ(mapped.error().color, 0x445566);
}

TEST(ColorMapping, NamesTheFirstUnknownColourAndLeavesTheSpriteAsItWas) {
  // Known pixels come before and between the two unknown colours: none of them is mapped.
  const picture original =
      indexed_picture({BACKGROUND, 0x112233, 0x777777, 0x888888}, {1, 0, 3, 1, 2});
  picture sprite = original;
  const outcome<void, unknown_color> mapped =
      map_sprite_colors(sprite, BACKGROUND, std::vector<int32_t>{0x112233});
  ASSERT_FALSE(mapped);
  EXPECT_EQ(mapped.error().color, 0x888888);
  EXPECT_EQ(sprite.data, original.data);
  EXPECT_EQ(sprite.red, original.red);
  EXPECT_EQ(sprite.green, original.green);
  EXPECT_EQ(sprite.blue, original.blue);
}

}  // namespace
