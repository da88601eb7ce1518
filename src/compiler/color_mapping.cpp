// The colour mapping of CODE, which the preview also uses to read the pictures it
// compares: a sprite's colours become the colour numbers the game's palette gives them.

#include "compiler/color_mapping.h"

#include <algorithm>
#include <array>

namespace {

/// Marks a palette slot whose colour is neither the background nor a listed colour; the
/// colour numbers 0 to 15 never meet it.
constexpr uint8_t UNKNOWN_COLOR = 0xAA;

}  // namespace

outcome<void, unknown_color> map_sprite_colors(picture& sprite, int32_t background,
                                               std::span<const int32_t> colors) {
  std::array<uint8_t, 256> index_map;
  index_map.fill(UNKNOWN_COLOR);
  const size_t nb_listed = std::min(colors.size(), size_t{16});
  for (int slot = 0; slot < sprite.nb_color && slot < 256; ++slot) {
    const int32_t color = palette_color(sprite, slot);
    // The background comes first, and a colour listed twice takes its first place.
    if (color == background) {
      index_map[slot] = BACKGROUND_PIXEL;
      continue;
    }
    const auto listed = std::find(colors.begin(), colors.begin() + nb_listed, color);
    if (listed != colors.begin() + nb_listed) index_map[slot] = uint8_t(listed - colors.begin());
  }
  // Every pixel is looked at before any is changed, so that a failed mapping leaves the sprite
  // as it was.
  const auto unknown = std::find_if(sprite.data.begin(), sprite.data.end(), [&](uint8_t pixel) {
    return index_map[pixel] == UNKNOWN_COLOR;
  });
  if (unknown != sprite.data.end()) {
    const uint8_t slot = *unknown;
    return fail(unknown_color{palette_color(sprite, slot)});
  }
  for (uint8_t& pixel : sprite.data) pixel = index_map[pixel];
  sprite.red[BACKGROUND_PIXEL] = background >> 16 & 0xFF;
  sprite.green[BACKGROUND_PIXEL] = background >> 8 & 0xFF;
  sprite.blue[BACKGROUND_PIXEL] = background & 0xFF;
  return {};
}
