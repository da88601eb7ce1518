#pragma once
// The colour mapping of CODE, which the preview also uses to read the pictures it compares: a
// sprite's colours become the colour numbers that the game's palette gives them.

#include <cstdint>
#include <span>

#include "base/outcome.h"
#include "picture/picture.h"

/// Pixel value of a background pixel in a colour-mapped sprite picture.
constexpr uint8_t BACKGROUND_PIXEL = 0xFF;

/// Why a sprite cannot be mapped: the first colour of its pixels (in reading order) that is
/// neither the background nor a listed colour, as 0xRRGGBB.
struct unknown_color {
  int32_t color = 0;
};

/// Replaces every pixel of the sprite by its colour number: 255 for the background, else the
/// position of its colour among `colors` (the first 16, a colour listed twice taking its first
/// place). A sprite with a pixel of any other colour is left as it was, and that colour given.
outcome<void, unknown_color> map_sprite_colors(picture& sprite, int32_t background,
                                               std::span<const int32_t> colors);
