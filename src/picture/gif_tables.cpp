// What a GIF says before its first image's pixels: the colour table that image uses and
// the transparent entry of its graphic control extension. Read apart from the decoder,
// which keeps only what it needs to turn codes into colours; every read is bounded.

#include "picture/gif_reader.h"

namespace {

int32_t packed(uint8_t red, uint8_t green, uint8_t blue) { return red << 16 | green << 8 | blue; }

// The table that a packed byte announces, from `at` on; `at` moves past it.
std::vector<int32_t> read_table(const uint8_t* data, size_t size, size_t& at, uint8_t flags) {
  std::vector<int32_t> table;
  if ((flags & 0x80) == 0) return table;
  const size_t entries = size_t{2} << (flags & 7);
  for (size_t n = 0; n < entries && at + 3 <= size; ++n, at += 3) {
    table.push_back(packed(data[at], data[at + 1], data[at + 2]));
  }
  return table;
}

}  // namespace

gif_tables read_gif_tables(const uint8_t* data, size_t size) {
  gif_tables tables;
  // Signature (6), screen width and height (4), packed byte, background index, aspect.
  if (size < 13) return tables;
  size_t at = 13;
  tables.table = read_table(data, size, at, data[10]);
  while (at < size) {
    if (data[at] == 0x2C) {
      // The image descriptor: a local table, when it has one, is the one its pixels use.
      if (at + 10 <= size && (data[at + 9] & 0x80) != 0) {
        size_t local = at + 10;
        tables.table = read_table(data, size, local, data[at + 9]);
      }
      break;
    }
    if (data[at] != 0x21 || at + 2 >= size) break;
    // A graphic control extension: block size 4, transparency flag in bit 0, index at +6.
    if (data[at + 1] == 0xF9 && at + 7 < size && data[at + 2] == 4 && (data[at + 3] & 1) != 0) {
      tables.transparent_index = data[at + 6];
    }
    at += 2;
    while (at < size && data[at] != 0) at += size_t{data[at]} + 1;
    ++at;
  }
  return tables;
}
