#pragma once
// Scans over the class bytes of a byte picture line, eight bytes at a time: the Red runs of a
// drawn sprite are tens of bytes long, and the classes of its bytes follow no pattern that a
// byte-by-byte loop's branches could foresee.

#include <bit>
#include <cstdint>
#include <cstring>

/// The end of the run of `value` bytes that starts at column c: the first column after it.
inline int run_end(const uint8_t* line, int width, int c, uint8_t value) {
  const uint64_t repeated = uint64_t{0x0101010101010101} * value;
  for (; c + 8 <= width; c += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, line + c, sizeof chunk);
    chunk ^= repeated;  // the bytes that differ from `value` are the non-zero ones
    if (chunk != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(chunk)
                                                                 : std::countl_zero(chunk);
      return c + bit / 8;
    }
  }
  while (c < width && line[c] == value) ++c;
  return c;
}

/// The first column from c on that holds `value`, or `width` when none does.
inline int find_byte(const uint8_t* line, int width, int c, uint8_t value) {
  if (c >= width) return width;
  const void* found = std::memchr(line + c, value, static_cast<size_t>(width - c));
  return found == nullptr ? width : static_cast<int>(static_cast<const uint8_t*>(found) - line);
}
