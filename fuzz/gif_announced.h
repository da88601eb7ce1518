#pragma once
// What a GIF file's first image announces, for the fuzz targets that pass over pictures too
// large to be worth their seconds under the sanitizers.

#include <cstddef>
#include <cstdint>

/// The pixels of the first image that the file's bytes announce, or 0 when they announce none:
/// the header, the colour table and the extensions walked as the reader walks them.
inline size_t announced_gif_pixels(const uint8_t* data, size_t size) {
  size_t at = 13;
  if (size < at) return 0;
  if ((data[10] & 0x80) != 0) at += 3 * (size_t{2} << (data[10] & 7));
  while (at < size && data[at] != 0x2C) {
    if (data[at++] != 0x21) continue;
    ++at;  // the extension's label
    while (at < size && data[at] != 0) at += data[at] + 1;
    ++at;
  }
  if (at + 9 > size) return 0;
  return size_t(data[at + 5] | data[at + 6] << 8) * size_t(data[at + 7] | data[at + 8] << 8);
}
