#pragma once
// Sprites for the compiler's tests and for any test that runs compiled sprites,
// written as pixel grids (one text row per sprite line, "." for a background
// pixel and a hexadecimal digit for a colour number, blanks ignored, so that
// "12 3. .." reads as three screen bytes) or given as colour numbers, and their
// sprite files, whose colours CODE maps back to those numbers.

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace tavik_test {

/// A sprite after the CODE colour mapping: a colour number 0 to 15, or 255 for the background.
struct sprite_pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

/// The background colour of every grid sprite, as typed on a CODE command line.
inline constexpr int32_t GRID_BACKGROUND = 0x123456;

/// The colour that a grid sprite uses for colour number n (0 to 15); all distinct.
inline constexpr int32_t grid_color(int n) { return packed_color(n * 16 + 8, 250 - n * 9, n); }

/// The 16 grid colours in colour-number order, as CODE takes them.
inline std::array<int32_t, 16> grid_colors() {
  std::array<int32_t, 16> colors{};
  for (int n = 0; n < 16; ++n) colors[n] = grid_color(n);
  return colors;
}

/// A colour as a CODE command-line parameter ("RRGGBB").
inline std::string color_parameter(int32_t color) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(color));
  return text;
}

/// The colour parameters of CODE for grid sprites: the background, then `nb_color` colours.
inline std::vector<std::string> grid_color_parameters(int nb_color = 16) {
  std::vector<std::string> parameters{color_parameter(GRID_BACKGROUND)};
  for (int n = 0; n < nb_color; ++n) parameters.push_back(color_parameter(grid_color(n)));
  return parameters;
}

/// The pixel values of a grid, row after row: 0 to 15, or 255 for the background.
inline std::vector<std::vector<uint8_t>> grid_pixels(const std::vector<std::string>& rows) {
  std::vector<std::vector<uint8_t>> pixels;
  for (const std::string& row : rows) {
    std::vector<uint8_t>& line = pixels.emplace_back();
    for (char c : row) {
      if (c == ' ') continue;
      if (c == '.')
        line.push_back(255);
      else if (c >= '0' && c <= '9')
        line.push_back(static_cast<uint8_t>(c - '0'));
      else if (c >= 'A' && c <= 'F')
        line.push_back(static_cast<uint8_t>(c - 'A' + 10));
      else
        throw std::invalid_argument("not a grid character");
    }
    if (line.size() != pixels.front().size()) throw std::invalid_argument("ragged grid");
  }
  return pixels;
}

/// The sprite as CODE hands it to the analysis: pixels are colour numbers or 255, palette
/// entry n holds grid colour n and entry 255 the background.
inline picture grid_sprite(const std::vector<std::string>& rows) {
  std::vector<std::vector<uint8_t>> pixels = grid_pixels(rows);
  picture sprite;
  sprite.height = static_cast<int32_t>(pixels.size());
  sprite.width = pixels.empty() ? 0 : static_cast<int32_t>(pixels.front().size());
  sprite.nb_color = 16;
  for (int n = 0; n < 16; ++n) {
    sprite.red[n] = grid_color(n) >> 16 & 0xFF;
    sprite.green[n] = grid_color(n) >> 8 & 0xFF;
    sprite.blue[n] = grid_color(n) & 0xFF;
  }
  sprite.red[255] = GRID_BACKGROUND >> 16 & 0xFF;
  sprite.green[255] = GRID_BACKGROUND >> 8 & 0xFF;
  sprite.blue[255] = GRID_BACKGROUND & 0xFF;
  for (const auto& line : pixels) sprite.data.insert(sprite.data.end(), line.begin(), line.end());
  return sprite;
}

/// The sprite as a sprite file holds it: palette entries 0 to 15 the grid colours, entry 16
/// the background.
inline picture sprite_file_picture(const sprite_pixels& sprite) {
  picture image;
  image.width = sprite.width;
  image.height = sprite.height;
  image.nb_color = 17;
  for (int entry = 0; entry < 17; ++entry) {
    const int32_t color = entry == 16 ? GRID_BACKGROUND : grid_color(entry);
    image.red[entry] = color >> 16 & 0xFF;
    image.green[entry] = color >> 8 & 0xFF;
    image.blue[entry] = color & 0xFF;
  }
  for (uint8_t pixel : sprite.pixels) image.data.push_back(pixel == 255 ? 16 : pixel);
  return image;
}

/// The grid as a sprite file holds it.
inline picture grid_file_picture(const std::vector<std::string>& rows) {
  const picture mapped = grid_sprite(rows);
  return sprite_file_picture({mapped.width, mapped.height, mapped.data});
}

/// Writes the sprite as a sprite GIF file; false when it cannot be written.
inline bool write_pixels_gif(const std::string& path, const sprite_pixels& sprite) {
  return save_gif(path, sprite_file_picture(sprite)).has_value();
}

/// Writes the grid as a sprite GIF file; false when it cannot be written.
inline bool write_grid_gif(const std::string& path, const std::vector<std::string>& rows) {
  return save_gif(path, grid_file_picture(rows)).has_value();
}

}  // namespace tavik_test
