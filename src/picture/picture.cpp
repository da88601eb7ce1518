// The indexed picture record: conversion from true colour, the two constructors
// that reuse another picture's palette, and the palette lookup.

#include "picture/picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

/// A pixel's three bytes as one number, read in a single load together with the byte after
/// them, which must exist and is masked off.
int32_t pixel_key(const uint8_t* pixel) {
  uint32_t word;
  std::memcpy(&word, pixel, 4);
  return static_cast<int32_t>(std::endian::native == std::endian::little ? word & 0xFFFFFF
                                                                         : word >> 8);
}

/// Numbers the distinct colours of an image in order of first appearance, finding a colour
/// seen before through a small open-addressing hash keyed by `pixel_key`.
struct color_numbering {
  // Four slots per possible colour keep nearly every lookup on its first probe, and the
  // table stays within the first-level cache.
  static constexpr uint32_t NB_SLOT = 1024;
  static constexpr int32_t FREE = -1;  // no three bytes make this key

  std::array<int32_t, NB_SLOT> keys;
  std::array<uint8_t, NB_SLOT> numbers{};
  std::array<int32_t, 256> colors{};  // packed colour of each number
  int count = 0;

  color_numbering() { keys.fill(FREE); }

  /// The number of the colour of `pixel`, whose key is `key`, given it if new; -1 when a
  /// 257th colour would be needed.
  int number(int32_t key, const uint8_t* pixel) {
    // Multiplying by 2^32 / golden ratio mixes every bit of the key into the top bits, which
    // pick the slot: ramps and grids of colours spread over the table.
    uint32_t slot = (static_cast<uint32_t>(key) * 0x9E3779B1u) >> 22;
    if (keys[slot] == key) return numbers[slot];
    return probe(key, slot, pixel);
  }

  /// The rest of `number`, kept out of the pixel loop: the colour is new or was pushed on
  /// from its first slot.
  [[gnu::noinline]] int probe(int32_t key, uint32_t slot, const uint8_t* pixel) {
    while (keys[slot] != key) {
      if (keys[slot] == FREE) {
        if (count == 256) return -1;
        keys[slot] = key;
        numbers[slot] = static_cast<uint8_t>(count);
        colors[count] = packed_color(pixel[0], pixel[1], pixel[2]);
        return count++;
      }
      slot = (slot + 1) % NB_SLOT;
    }
    return numbers[slot];
  }
};

/// Writes each pixel's colour number into `data`; false at a 257th colour.
bool number_pixels(const uint8_t* pixels, size_t count, uint8_t* data, color_numbering& numbering) {
  // Every pixel goes through the table, even in runs of one colour: its first probe almost
  // always hits, where a test for "same as the last pixel" would be mispredicted at every
  // run's end.
  auto number_pixel = [&](size_t i, const uint8_t* pixel) {
    int number = numbering.number(pixel_key(pixel), pixel);
    data[i] = static_cast<uint8_t>(number);
    return number >= 0;
  };
  for (size_t i = 0; i + 1 < count; ++i)
    if (!number_pixel(i, pixels + i * 3)) return false;
  // The last pixel may end the data: it is read from a copy with room for a fourth byte.
  if (count == 0) return true;
  std::array<uint8_t, 4> last_pixel{};
  std::copy_n(pixels + (count - 1) * 3, 3, last_pixel.begin());
  return number_pixel(count - 1, last_pixel.data());
}

/// Puts the numbered colours into the palette of `result`, sorted by packed colour, and gives
/// each number the place of its colour; false when every number is its own place already.
bool sort_palette(const color_numbering& numbering, picture& result,
                  std::array<uint8_t, 256>& place) {
  // A 24-bit colour shifted left leaves a byte for its number: one sort of these keys, all
  // distinct, orders the colours and brings each number along.
  std::array<uint32_t, 256> keyed{};
  for (int n = 0; n < numbering.count; ++n)
    keyed[n] = static_cast<uint32_t>(numbering.colors[n]) << 8 | static_cast<uint32_t>(n);
  std::sort(keyed.begin(), keyed.begin() + numbering.count);
  result.nb_color = numbering.count;
  bool moved = false;
  for (int i = 0; i < numbering.count; ++i) {
    int32_t color = static_cast<int32_t>(keyed[i] >> 8);
    int n = static_cast<int>(keyed[i] & 0xFF);
    result.red[i] = (color >> 16) & 0xFF;
    result.green[i] = (color >> 8) & 0xFF;
    result.blue[i] = color & 0xFF;
    place[n] = static_cast<uint8_t>(i);
    moved = moved || n != i;
  }
  return moved;
}

/// Replaces each colour number in `data` by its colour's place in the sorted palette.
void renumber(uint8_t* data, size_t count, const std::array<uint8_t, 256>& place) {
  // Eight bytes per load and store: the compiler's own vectorising of the plain byte loop
  // builds its vectors through memory and runs slower.
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t numbers;
    std::memcpy(&numbers, data + i, 8);
    uint64_t places = 0;
    for (int shift = 0; shift < 64; shift += 8)
      places |= uint64_t{place[(numbers >> shift) & 0xFF]} << shift;
    std::memcpy(data + i, &places, 8);
  }
  for (; i < count; ++i) data[i] = place[data[i]];
}

size_t pixel_count(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

outcome<picture> rgb_to_picture(const rgb_image& image) {
  try {
    size_t count = pixel_count(image.width, image.height);
    if (image.rgb.size() < count * 3) return fail("the picture holds fewer pixels than its size");

    picture result;
    result.width = image.width;
    result.height = image.height;
    result.data.assign(count, 0);
    // Numbering colours as they come and sorting the few of them afterwards costs one table
    // lookup per pixel and one cheap pass over the bytes, instead of keeping the colours
    // sorted while reading the pixels.
    color_numbering numbering;
    if (!number_pixels(image.rgb.data(), count, result.data.data(), numbering)) {
      return fail("the picture holds more than 256 colours");
    }
    std::array<uint8_t, 256> place{};
    if (sort_palette(numbering, result, place)) renumber(result.data.data(), count, place);
    return result;
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

outcome<picture> cut_picture(int x, int y, int w, int h, int out_width, int fill,
                             const picture& source) {
  try {
    picture result;
    result.width = out_width;
    result.height = h;
    result.nb_color = source.nb_color;
    result.red = source.red;
    result.green = source.green;
    result.blue = source.blue;
    result.data.assign(pixel_count(out_width, h), static_cast<uint8_t>(fill & 0xFF));
    if (w <= 0 || h <= 0 || out_width <= 0) return result;
    for (int row = 0; row < h; ++row) {
      const uint8_t* from = source.data.data() +
                            (static_cast<size_t>(y) + row) * static_cast<size_t>(source.width) + x;
      std::copy(from, from + w, result.data.data() + static_cast<size_t>(row) * out_width);
    }
    return result;
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

outcome<picture> new_picture(int width, int height, int nb_color,
                             const std::array<int32_t, 256>& red,
                             const std::array<int32_t, 256>& green,
                             const std::array<int32_t, 256>& blue, int fill) {
  try {
    picture result;
    result.width = width;
    result.height = height;
    result.nb_color = nb_color;
    result.red = red;
    result.green = green;
    result.blue = blue;
    result.data.assign(pixel_count(width, height), static_cast<uint8_t>(fill & 0xFF));
    return result;
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

int find_color(const picture& image, int32_t color) {
  int count = std::clamp(image.nb_color, 0, 256);
  for (int i = 0; i < count; ++i) {
    if (palette_color(image, i) == color) return i;
  }
  return -1;
}
