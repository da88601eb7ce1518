#pragma once
// The PNG reader: PNG bytes held in memory decoded through libspng to 8-bit RGBA, and
// the transparency rules that turn the result into a picture the screen can draw.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/outcome.h"
#include "picture/gif_reader.h"
#include "picture/picture.h"

/// The longest side a PNG may have: every picture made from it is written as a GIF,
/// whose sides are 16-bit numbers.
inline constexpr uint32_t PNG_MAX_SIDE = 65535;

/// The length of the signature that opens every PNG file.
inline constexpr size_t PNG_SIGNATURE_SIZE = 8;

/// Whether the bytes open with the PNG signature, so that a caller picks the reader by
/// what a file holds rather than by its name.
bool is_png(const uint8_t* data, size_t size);

/// An indexed PNG's colour table as the file holds it: nb_color entries in file order,
/// each with the alpha its tRNS chunk gives it (255 for the entries that chunk leaves out).
struct png_palette {
  int32_t nb_color = 0;
  std::array<int32_t, 256> red{};
  std::array<int32_t, 256> green{};
  std::array<int32_t, 256> blue{};
  std::array<int32_t, 256> alpha{};
};

/// What reading a PNG gives: its pixels and, for an indexed PNG, its colour table.
struct png_picture {
  rgba_image image;
  std::optional<png_palette> palette;
};

/// Decodes the PNG held in `data` to 8-bit RGBA, every colour type and bit depth, with the
/// tRNS colour or entries turned into alpha and every chunk's CRC checked, or says in a few
/// words that a message can quote why not; `max_pixels` lowers the size limit (the fuzz target
/// keeps its allocations small). Prints nothing.
outcome<png_picture> read_png(const uint8_t* data, size_t size, size_t max_pixels = GIF_MAX_PIXELS);

/// A pixel whose alpha is neither 0 nor 255, which no screen colour can draw.
struct partly_transparent_pixel {
  int32_t x = 0;
  int32_t y = 0;
};

/// What flattening an RGBA picture gives: the true-colour picture and whether any pixel took
/// the background.
struct flat_image {
  rgb_image image;
  bool has_transparent = false;
};

/// Why flattening gave no picture: the first partly transparent pixel in row order, or none
/// when memory ran out instead.
struct flatten_failure {
  std::optional<partly_transparent_pixel> partly_transparent;
};

/// Resolves the alpha of every pixel: a fully transparent pixel takes `background`
/// (0xRRGGBB), an opaque one keeps its colour, and a partly transparent one refuses the picture.
outcome<flat_image, flatten_failure> flatten_rgba(const rgba_image& image, int32_t background);
