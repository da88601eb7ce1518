// The indexed picture record: conversion from true colour, the two constructors
// that reuse another picture's palette, and the palette lookup.

#include "picture/picture.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>

namespace {

int32_t packed_color(const uint8_t* pixel) {
  return static_cast<int32_t>(pixel[0]) << 16 | static_cast<int32_t>(pixel[1]) << 8 | pixel[2];
}

/// The distinct colours of an image, kept sorted so that a lookup is a binary search.
struct color_table {
  std::array<int32_t, 256> colors{};
  int count = 0;

  /// The position of `color` in the table, or where it would have to be inserted.
  int lower_bound(int32_t color) const {
    return static_cast<int>(std::lower_bound(colors.begin(), colors.begin() + count, color) -
                            colors.begin());
  }

  /// Adds `color` at its sorted place unless present; false when a 257th colour would be needed.
  bool add(int32_t color) {
    int place = lower_bound(color);
    if (place < count && colors[place] == color) return true;
    if (count == 256) return false;
    std::copy_backward(colors.begin() + place, colors.begin() + count, colors.begin() + count + 1);
    colors[place] = color;
    ++count;
    return true;
  }
};

size_t pixel_count(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

std::unique_ptr<picture> rgb_to_picture(const rgb_image& image) {
  try {
    size_t count = pixel_count(image.width, image.height);
    if (image.rgb.size() < count * 3) return nullptr;
    const uint8_t* pixels = image.rgb.data();

    color_table table;
    // Sprite pictures are mostly runs of one colour: remembering the last colour
    // spares the search for most pixels without changing the result.
    int32_t last_color = -1;
    for (size_t i = 0; i < count; ++i) {
      int32_t color = packed_color(pixels + i * 3);
      if (color == last_color) continue;
      if (!table.add(color)) return nullptr;
      last_color = color;
    }

    auto result = std::make_unique<picture>();
    result->width = image.width;
    result->height = image.height;
    result->nb_color = table.count;
    for (int i = 0; i < table.count; ++i) {
      result->red[i] = (table.colors[i] >> 16) & 0xFF;
      result->green[i] = (table.colors[i] >> 8) & 0xFF;
      result->blue[i] = table.colors[i] & 0xFF;
    }
    result->data.assign(count, 0);
    last_color = -1;
    uint8_t last_index = 0;
    for (size_t i = 0; i < count; ++i) {
      int32_t color = packed_color(pixels + i * 3);
      if (color != last_color) {
        last_index = static_cast<uint8_t>(table.lower_bound(color));
        last_color = color;
      }
      result->data[i] = last_index;
    }
    return result;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<picture> cut_picture(int x, int y, int w, int h, int out_width, int fill,
                                     const picture& source) {
  try {
    auto result = std::make_unique<picture>();
    result->width = out_width;
    result->height = h;
    result->nb_color = source.nb_color;
    result->red = source.red;
    result->green = source.green;
    result->blue = source.blue;
    result->data.assign(pixel_count(out_width, h), static_cast<uint8_t>(fill & 0xFF));
    if (w <= 0 || h <= 0 || out_width <= 0) return result;
    for (int row = 0; row < h; ++row) {
      const uint8_t* from = source.data.data() +
                            (static_cast<size_t>(y) + row) * static_cast<size_t>(source.width) + x;
      std::copy(from, from + w, result->data.data() + static_cast<size_t>(row) * out_width);
    }
    return result;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<picture> new_picture(int width, int height, int nb_color,
                                     const std::array<int32_t, 256>& red,
                                     const std::array<int32_t, 256>& green,
                                     const std::array<int32_t, 256>& blue, int fill) {
  try {
    auto result = std::make_unique<picture>();
    result->width = width;
    result->height = height;
    result->nb_color = nb_color;
    result->red = red;
    result->green = green;
    result->blue = blue;
    result->data.assign(pixel_count(width, height), static_cast<uint8_t>(fill & 0xFF));
    return result;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int find_color(const picture& image, int32_t color) {
  int count = std::clamp(image.nb_color, 0, 256);
  for (int i = 0; i < count; ++i) {
    if (image.red[i] * 65536 + image.green[i] * 256 + image.blue[i] == color) return i;
  }
  return -1;
}
