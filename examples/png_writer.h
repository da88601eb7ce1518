#pragma once
// A small PNG writer for the documentation's pictures, so that the README can
// show a sheet enlarged without any image tool.

#include <cstdint>
#include <string>
#include <vector>

/// An indexed picture for the PNG writer: up to 256 colours 0xRRGGBB and one index per pixel.
struct png_picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> palette;
  std::vector<uint8_t> pixels;  // row after row from the top
};

/// The same picture with every pixel made a `scale` × `scale` square.
png_picture enlarge(const png_picture& source, int scale);

/// Writes the picture as an 8-bit indexed PNG file; false when the file could not be written.
bool save_png(const std::string& path, const png_picture& image);
