#pragma once
// Pictures of 256 colours for the tests and benchmarks of the GIF reader and
// writer. Header only and free of GoogleTest, so that benchmarks can use it.

#include <cstdint>
#include <utility>
#include <vector>

#include "picture/picture.h"

namespace tavik_test {

/// A `width` × `height` picture holding `data`, with a full palette of 256 distinct colours, so
/// that a coder that mixes up colour indexes or drops palette entries shows it.
inline picture ramp_picture(int width, int height, std::vector<uint8_t> data) {
  picture image;
  image.width = width;
  image.height = height;
  image.nb_color = 256;
  for (int i = 0; i < 256; ++i) {
    image.red[i] = i;
    image.green[i] = 255 - i;
    image.blue[i] = (i * 7) & 0xFF;
  }
  image.data = std::move(data);
  return image;
}

}  // namespace tavik_test
