#pragma once
// Scans over the class bytes of a byte picture line, eight bytes at a time: the pushed runs of a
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

/// The top bit of every byte of `chunk` that is not zero, and no other bit.
inline uint64_t nonzero_bytes(uint64_t chunk) {
  // A byte's low seven bits carry into its top bit when any of them is set, and never on into
  // the next byte; the OR adds the bytes whose own top bit is set.
  constexpr uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7F;
  return (((chunk & LOW_BITS) + LOW_BITS) | chunk) & ~LOW_BITS;
}

/// Calls `visit(c)` for every column c below `width` whose byte is neither `a` nor `b`, in
/// column order.
template <typename visit_fn>
inline void for_each_byte_other_than(const uint8_t* line, int width, uint8_t a, uint8_t b,
                                     visit_fn visit) {
  constexpr bool little = std::endian::native == std::endian::little;
  const uint64_t repeated_a = uint64_t{0x0101010101010101} * a;
  const uint64_t repeated_b = uint64_t{0x0101010101010101} * b;
  auto visit_chunk = [&](uint64_t chunk, int c) {
    uint64_t found = nonzero_bytes(chunk ^ repeated_a) & nonzero_bytes(chunk ^ repeated_b);
    while (found != 0) {
      // Each found byte has only its top bit set: the bit number over 8 is its place.
      const int bit = little ? std::countr_zero(found) : std::countl_zero(found);
      visit(c + bit / 8);
      found &= little ? found - 1 : ~((uint64_t{1} << 63) >> bit);
    }
  };
  int c = 0;
  for (; c + 8 <= width; c += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, line + c, sizeof chunk);
    visit_chunk(chunk, c);
  }
  if (c < width) {
    uint64_t chunk = repeated_a;  // the bytes past the end are not visited
    std::memcpy(&chunk, line + c, static_cast<size_t>(width - c));
    visit_chunk(chunk, c);
  }
}
