// Fixtures of the PNG tests: libspng's encoder writes the files, the rest are byte edits.

#include "support/png_fixtures.h"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace png_fixtures {

int channels_of(color_type type) {
  switch (type) {
    case grey:
    case indexed:
      return 1;
    case grey_alpha:
      return 2;
    case truecolor:
      return 3;
    case truecolor_alpha:
      return 4;
  }
  // Reached only by a value that is none of the enumerators, since the switch has no default.
  return 1;
}

bytes pack_rows(const png_parts& parts) {
  const int channels = channels_of(parts.type);
  const size_t row_samples = size_t{parts.width} * channels;
  // Rounds each row up to whole bytes: 5 grey samples of 2 bits are 10 bits, and (10 + 7) / 8
  // gives 2 bytes.
  const size_t row_bytes = (row_samples * parts.bit_depth + 7) / 8;
  // The zero fill matters below 8 bits, where samples are ORed into their byte and the padding
  // bits at a row's end stay 0.
  bytes rows(row_bytes * parts.height, 0);
  for (uint32_t y = 0; y < parts.height; ++y) {
    uint8_t* row = rows.data() + y * row_bytes;
    for (size_t i = 0; i < row_samples; ++i) {
      // Too few samples make at() throw std::out_of_range; extra ones are ignored.
      uint16_t value = parts.samples.at(y * row_samples + i);
      if (parts.bit_depth == 16) {
        row[2 * i] = static_cast<uint8_t>(value >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(value);
      } else if (parts.bit_depth == 8) {
        row[i] = static_cast<uint8_t>(value);
      } else {
        size_t bit = i * parts.bit_depth;
        // The first sample lands in the highest bits: at depth 2, sample 1 starts at bit 2, so its
        // shift is 8 - 2 - 2 = 4 and a value of 3 sets 0x30.
        int shift = 8 - parts.bit_depth - static_cast<int>(bit % 8);
        row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (value << shift));
      }
    }
  }
  return rows;
}

bytes encode_png(const png_parts& parts) {
  // The deleter frees the context on every early return below.
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(SPNG_CTX_ENCODER),
                                                         spng_ctx_free);
  spng_ctx* ctx = context.get();
  // Without this option the encoder would keep no buffer for spng_get_png_buffer to hand over at
  // the end.
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{parts.width,
                   parts.height,
                   parts.bit_depth,
                   parts.type,
                   0,
                   0,
                   static_cast<uint8_t>(parts.interlaced ? 1 : 0)};
  if (spng_set_ihdr(ctx, &header) != SPNG_OK) return {};
  if (!parts.palette.empty()) {
    spng_plte table{};
    table.n_entries = static_cast<uint32_t>(parts.palette.size());
    for (size_t i = 0; i < parts.palette.size(); ++i) {
      table.entries[i] = {parts.palette[i][0], parts.palette[i][1], parts.palette[i][2], 255};
    }
    if (spng_set_plte(ctx, &table) != SPNG_OK) return {};
  }
  if (!parts.palette_alpha.empty() || parts.trns_key) {
    spng_trns transparency{};
    transparency.n_type3_entries = static_cast<uint32_t>(parts.palette_alpha.size());
    for (size_t i = 0; i < parts.palette_alpha.size(); ++i) {
      transparency.type3_alpha[i] = parts.palette_alpha[i];
    }
    if (parts.trns_key) {
      // The first key value fills both gray and red; the PNG's colour type decides which of them
      // is written.
      transparency.gray = (*parts.trns_key)[0];
      transparency.red = (*parts.trns_key)[0];
      transparency.green = (*parts.trns_key)[1];
      transparency.blue = (*parts.trns_key)[2];
    }
    if (spng_set_trns(ctx, &transparency) != SPNG_OK) return {};
  }
  bytes rows = pack_rows(parts);
  // The raw format is the file's own sample layout (16-bit big-endian), whatever the host.
  if (spng_encode_image(ctx, rows.data(), rows.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE) !=
      SPNG_OK) {
    return {};
  }
  size_t length = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx, &length, &error);
  if (buffer == nullptr || error != SPNG_OK) return {};
  // The bytes are copied out first, because the buffer now belongs to this function and is freed
  // next.
  bytes png(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
  std::free(buffer);
  return png;
}

uint32_t chunk_crc(const uint8_t* type_and_data, size_t size) {
  // A table of the byte steps keeps the CRC of the large chunks of the limit tests quick.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> steps{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t crc = n;
      // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
      // applied without a branch. For n = 128, seven plain shifts leave 1 and the eighth step
      // gives 0xEDB88320.
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
      steps[n] = crc;
    }
    return steps;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ type_and_data[i]) & 0xFF] ^ (crc >> 8);
  // The closing inversion undoes the starting value when there is no input, so zero bytes give 0.
  return crc ^ 0xFFFFFFFFu;
}

namespace {

void put_u32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

}  // namespace

void set_header_size(bytes& png, uint32_t width, uint32_t height) {
  // The header chunk follows the 8-byte signature: length, "IHDR", 13 bytes of data, CRC.
  put_u32(&png.at(16), width);
  put_u32(&png.at(20), height);
  // Comes after both sizes are written, since the CRC covers them: the type at byte 12 and the
  // data up to byte 28.
  put_u32(&png.at(29), chunk_crc(&png[12], 4 + 13));
}

size_t find_chunk(const bytes& png, const std::string& type) {
  size_t at = 8;
  while (at + 8 <= png.size()) {
    uint32_t length = (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
                      (uint32_t{png[at + 2]} << 8) | png[at + 3];
    if (std::string(png.begin() + at + 4, png.begin() + at + 8) == type) return at;
    // The 12 bytes are the length, type and CRC fields, which the stored length leaves out: a
    // header chunk at 8 with length 13 leads to 33.
    at += 12 + size_t{length};
  }
  return std::string::npos;
}

bytes make_chunk(const std::string& type, const bytes& data) {
  bytes chunk(12 + data.size());
  put_u32(chunk.data(), static_cast<uint32_t>(data.size()));
  std::copy(type.begin(), type.end(), chunk.begin() + 4);
  std::copy(data.begin(), data.end(), chunk.begin() + 8);
  // Computed from the chunk itself, so the type and data must already be in place; empty data
  // still gives a complete 12-byte chunk.
  put_u32(chunk.data() + 8 + data.size(), chunk_crc(chunk.data() + 4, 4 + data.size()));
  return chunk;
}

}  // namespace png_fixtures
