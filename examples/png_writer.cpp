/*
 * Encodes an indexed picture as a complete PNG in memory, with its own small deflate compressor
 * and checksums, and only then touches the disk. The pixels become rows with a filter byte in
 * front, the rows become a zlib stream, and the stream goes into a chunk between the header, the
 * palette and the end mark. The compressor writes through a bit-level buffer and relies on the row
 * length to find repeats, so it must be given the stride of the filtered rows. Enlarging is a
 * separate step that callers run first.
 */
#include "png_writer.h"

#include <array>
#include <cstdio>
#include <fstream>

namespace {

// Least significant bit first, as the deflate format packs its bit fields.
class bit_writer {
 public:
  // Appends the low `count` bits of value, opening a zero byte whenever the last one is full.
  // After put(1, 1) and put(1, 2) the first byte is 0x03 with three bits used. Unused high bits of
  // the final byte stay 0.
  void put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (bit_count_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1 << bit_count_);
      bit_count_ = (bit_count_ + 1) % 8;
    }
  }
  // Huffman codes are defined most significant bit first, so they go in reversed.
  void put_code(uint32_t code, int length) {
    // The 8-bit code 0x30, 00110000, becomes 00001100; put sends that from its low end, so the
    // stream receives 0, 0, 1, 1, 0, 0, 0, 0.
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
    put(reversed, length);
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  // Bits used in the last byte; 0 means the next bit opens a new one.
  int bit_count_ = 0;
};

// The fixed literal/length code of deflate.
void put_symbol(bit_writer& bits, int symbol) {
  if (symbol < 144) {
    bits.put_code(0x30 + symbol, 8);
  } else if (symbol < 256) {
    bits.put_code(0x190 + symbol - 144, 9);
  } else if (symbol < 280) {
    bits.put_code(symbol - 256, 7);
  } else {
    bits.put_code(0xC0 + symbol - 280, 8);
  }
}

constexpr std::array<int, 29> LENGTH_BASE{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                          15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                          67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> LENGTH_EXTRA{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> DISTANCE_BASE{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> DISTANCE_EXTRA{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs a length of 3 to 258 and a distance of 1 to 32768; each search walks down to the largest
// base that fits. Length 20 picks base 19 at index 12, so symbol 269 and the value 1 in 2 extra
// bits. Distance 101 picks base 97 at index 13, then the value 4 in 5 extra bits.
void put_match(bit_writer& bits, int length, int distance) {
  int code = 28;
  while (LENGTH_BASE[code] > length) --code;
  put_symbol(bits, 257 + code);
  bits.put(length - LENGTH_BASE[code], LENGTH_EXTRA[code]);
  int dcode = 29;
  while (DISTANCE_BASE[dcode] > distance) --dcode;
  bits.put_code(dcode, 5);
  bits.put(distance - DISTANCE_BASE[dcode], DISTANCE_EXTRA[dcode]);
}

// One fixed-code block that only looks for repeats of the previous byte and of the
// row above: that is where an enlarged pixel-art picture repeats itself.
std::vector<uint8_t> deflate(const std::vector<uint8_t>& data, int row_stride) {
  bit_writer bits;
  bits.put(1, 1);  // last block
  bits.put(1, 2);  // fixed Huffman codes
  // Deflate cannot refer further back than this, so for longer rows only the previous byte is
  // tried.
  const int window = 32768;
  size_t at = 0;
  while (at < data.size()) {
    int best_length = 0, best_distance = 0;
    for (int distance : {1, row_stride}) {
      if (distance <= 0 || distance > window || static_cast<size_t>(distance) > at) continue;
      int length = 0;
      // 258 is the longest match deflate can express. The source may overlap the bytes being
      // matched, as a decoder copies byte by byte: five equal bytes can become one literal and a
      // match of length 4 at distance 1.
      while (length < 258 && at + length < data.size() &&
             data[at + length] == data[at + length - distance]) {
        ++length;
      }
      if (length > best_length) {
        best_length = length;
        best_distance = distance;
      }
    }
    // The length codes start at 3, so a shorter repeat goes out as literals.
    if (best_length >= 3) {
      put_match(bits, best_length, best_distance);
      at += best_length;
    } else {
      put_symbol(bits, data[at]);
      ++at;
    }
  }
  // The end-of-block symbol, without which a decoder would read on past the data.
  put_symbol(bits, 256);
  return std::move(bits.bytes());
}

// The inversions at both ends cancel between calls, so passing an earlier result as crc continues
// the checksum over more data.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    // Reducing both sums at every byte keeps them under 16 bits, so they do not overlap when
    // packed together.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void put_be32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length field counts the body alone, while the CRC covers the type and the body; that is why
// the two are first joined in one buffer.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  put_be32(out, static_cast<uint32_t>(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_be32(out, crc32(typed.data(), typed.size()));
}

}  // namespace

png_picture enlarge(const png_picture& source, int scale) {
  png_picture large;
  large.width = source.width * scale;
  large.height = source.height * scale;
  large.palette = source.palette;
  large.pixels.reserve(static_cast<size_t>(large.width) * large.height);
  for (int32_t y = 0; y < large.height; ++y) {
    for (int32_t x = 0; x < large.width; ++x) {
      // Integer division repeats each source pixel: at scale 4, columns 0 to 3 read source column
      // 0 and column 4 reads column 1.
      large.pixels.push_back(source.pixels[(y / scale) * source.width + x / scale]);
    }
  }
  return large;
}

// The pixels must hold width × height indexes, each below the palette size.
bool save_png(const std::string& path, const png_picture& image) {
  if (image.width <= 0 || image.height <= 0 || image.palette.empty() ||
      image.palette.size() > 256) {
    return false;
  }
  std::vector<uint8_t> header;
  put_be32(header, image.width);
  put_be32(header, image.height);
  header.insert(header.end(),
                {8, 3, 0, 0, 0});  // 8 bits, indexed, deflate, no filter, no interlace
  std::vector<uint8_t> palette;
  for (int32_t rgb : image.palette) {
    palette.insert(palette.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                   static_cast<uint8_t>(rgb)});
  }
  std::vector<uint8_t> rows;
  for (int32_t y = 0; y < image.height; ++y) {
    rows.push_back(0);  // filter type None
    auto row = image.pixels.begin() + static_cast<ptrdiff_t>(y) * image.width;
    rows.insert(rows.end(), row, row + image.width);
  }
  std::vector<uint8_t> stream{0x78, 0x01};
  // The stride counts the filter byte in front of each row; with the bare width, the match would
  // look one pixel off the row above.
  std::vector<uint8_t> packed = deflate(rows, image.width + 1);
  stream.insert(stream.end(), packed.begin(), packed.end());
  // The zlib checksum covers the uncompressed rows, filter bytes included, not the packed data.
  put_be32(stream, adler32(rows));

  std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_chunk(file, "IHDR", header);
  put_chunk(file, "PLTE", palette);
  put_chunk(file, "IDAT", stream);
  put_chunk(file, "IEND", {});

  // Write beside the target and rename, so a failed write never leaves half a picture.
  std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (!out) {
      // Closed first because some systems refuse to delete an open file.
      out.close();
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
