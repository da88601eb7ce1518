#pragma once
// Fixtures of the PNG tests: files written by libspng's encoder, an independent path from
// the reader's, and the chunk surgery that damages them on purpose.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace png_fixtures {

using bytes = std::vector<uint8_t>;

/// The PNG colour types, numbered as the file's header numbers them.
enum color_type : uint8_t {
  grey = 0,
  truecolor = 2,
  indexed = 3,
  grey_alpha = 4,
  truecolor_alpha = 6
};

/// A PNG to encode: its header, one sample value per channel of every pixel in row order
/// (a palette index for an indexed PNG), and the optional PLTE and tRNS contents.
struct png_parts {
  uint32_t width = 1;
  uint32_t height = 1;
  uint8_t bit_depth = 8;
  color_type type = truecolor;
  bool interlaced = false;
  std::vector<uint16_t> samples;
  std::vector<std::array<uint8_t, 3>> palette;
  std::vector<uint8_t> palette_alpha;               // tRNS of an indexed PNG; empty: none
  std::optional<std::array<uint16_t, 3>> trns_key;  // tRNS of grey (first value) or RGB
};

/// The number of channels a pixel of the colour type has.
int channels_of(color_type type);

/// Packs the samples into rows as the PNG holds them: low depths most significant bit first,
/// 16-bit samples big-endian, each row starting on a byte.
bytes pack_rows(const png_parts& parts);

/// The file libspng's encoder writes for the parts; empty when the encoder refuses them.
bytes encode_png(const png_parts& parts);

/// The CRC-32 that closes a PNG chunk, computed over its type and data.
uint32_t chunk_crc(const uint8_t* type_and_data, size_t size);

/// Rewrites the header's width and height and mends its CRC, so that only the sizes are wrong.
void set_header_size(bytes& png, uint32_t width, uint32_t height);

/// Where the first chunk of the given four-letter type starts (its length field), or npos.
size_t find_chunk(const bytes& png, const std::string& type);

/// A chunk with its length, type, data and correct CRC, to splice into a file.
bytes make_chunk(const std::string& type, const bytes& data);

}  // namespace png_fixtures
