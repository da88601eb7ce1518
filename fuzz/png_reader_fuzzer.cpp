// Feeds arbitrary bytes to the PNG reader, and what it decodes to the transparency rules and
// the colour conversion: none may crash, leak or break the shape of what it gives back.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture.h"
#include "picture/png_reader.h"

namespace {

uint32_t crc_of(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

/// The input with the CRC of every whole chunk set right: nearly every mutation breaks a
/// CRC, and without this the decoder would refuse them all before reading what they changed.
std::vector<uint8_t> with_crcs_mended(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    size_t length = (size_t{bytes[at]} << 24) | (size_t{bytes[at + 1]} << 16) |
                    (size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (length > bytes.size() - at - 12) break;
    uint32_t crc = crc_of(&bytes[at + 4], 4 + length);
    uint8_t* out = &bytes[at + 8 + length];
    out[0] = static_cast<uint8_t>(crc >> 24);
    out[1] = static_cast<uint8_t>(crc >> 16);
    out[2] = static_cast<uint8_t>(crc >> 8);
    out[3] = static_cast<uint8_t>(crc);
    at += 12 + length;
  }
  return bytes;
}

void check_read(const uint8_t* data, size_t size) {
  // A lower size limit keeps each input's pixel buffer small; the limit's own check is the
  // same line of code whatever its value.
  outcome<png_picture> decoded = read_png(data, size, size_t{1} << 18);
  if (!decoded) {
    if (decoded.error().empty()) __builtin_trap();
    return;
  }
  const rgba_image& image = decoded->image;
  size_t nb_pixel = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (image.width < 1 || image.height < 1 || image.rgba.size() != nb_pixel * 4) __builtin_trap();
  if (decoded->palette && (decoded->palette->nb_color < 1 || decoded->palette->nb_color > 256)) {
    __builtin_trap();
  }
  constexpr int32_t background = 0x123456;
  outcome<flat_image, flatten_failure> flat = flatten_rgba(image, background);
  if (!flat) {
    if (!flat.error().partly_transparent) return;
    // The pixel named must be inside the picture and partly transparent.
    const auto [x, y] = *flat.error().partly_transparent;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) __builtin_trap();
    uint8_t alpha = image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3];
    if (alpha == 0 || alpha == 255) __builtin_trap();
    return;
  }
  if (flat->image.width != image.width || flat->image.height != image.height ||
      flat->image.rgb.size() != nb_pixel * 3) {
    __builtin_trap();
  }
  bool any_transparent = false;
  for (size_t i = 0; i < nb_pixel; ++i) {
    if (image.rgba[i * 4 + 3] == 0) any_transparent = true;
  }
  if (any_transparent != flat->has_transparent) __builtin_trap();
  auto indexed = rgb_to_picture(flat->image);
  if (indexed && (indexed->nb_color < 1 || indexed->nb_color > 256)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_read(data, size);
  std::vector<uint8_t> mended = with_crcs_mended(data, size);
  check_read(mended.data(), mended.size());
  return 0;
}
