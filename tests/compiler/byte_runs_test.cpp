#include "compiler/byte_runs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "compiler/compiler.h"

namespace {

// The columns a plain byte-by-byte loop finds: the oracle for the eight-at-a-time scan.
std::vector<int> other_columns_one_by_one(const std::vector<uint8_t>& line, uint8_t a, uint8_t b) {
  std::vector<int> columns;
  for (size_t c = 0; c < line.size(); ++c) {
    if (line[c] != a && line[c] != b) columns.push_back(static_cast<int>(c));
  }
  return columns;
}

std::vector<int> other_columns(const std::vector<uint8_t>& line, uint8_t a, uint8_t b) {
  std::vector<int> columns;
  // The vector holds exactly the line: a read past its end is a fault the sanitizer reports.
  for_each_byte_other_than(line.data(), static_cast<int>(line.size()), a, b,
                           [&](int c) { columns.push_back(c); });
  return columns;
}

TEST(ByteRuns, OtherBytesAreVisitedInColumnOrder) {
  struct item {
    std::vector<uint8_t> line;
    std::vector<int> columns;
  };
  const uint8_t R = BYTE_PUSHED;
  const uint8_t B = BYTE_BACKGROUND;
  const uint8_t O = BYTE_STORED_WORD;
  const item items[] = {
      {{}, {}},
      {{R, B, R, B, R, B, R, B, R}, {}},
      {{O}, {0}},
      {{O, R, R, R, R, R, R, R, O}, {0, 8}},  // the first byte of a chunk and a short last one
      {{R, R, R, R, R, R, R, O, O, B, B, B, B, B, B, O}, {7, 8, 15}},  // both sides of a chunk
      // Bytes one bit away from Red or Background, and the extreme values.
      {{0x4C, 0xCD, 0x7F, 0xFE, 0x00, 0x80, 0xDC, 0xEF, 0xCC, 0xFF}, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const item& it : items) {
    EXPECT_EQ(other_columns(it.line, BYTE_PUSHED, BYTE_BACKGROUND), it.columns)
        << it.line.size() << " bytes";
  }
}

TEST(ByteRuns, OtherBytesMatchAByteByByteScan) {
  // Lines of every length up to a few chunks, of bytes drawn mostly from the two skipped
  // values, with the rest anywhere in 0..255.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<int> percent(0, 99);
  const uint8_t pairs[][2] = {{BYTE_PUSHED, BYTE_BACKGROUND}, {0x00, 0x80}, {0x7F, 0x7F}};
  for (const auto& pair : pairs) {
    for (int length = 0; length <= 40; ++length) {
      for (int repeat = 0; repeat < 20; ++repeat) {
        std::vector<uint8_t> line(static_cast<size_t>(length));
        for (uint8_t& value : line) {
          const int p = percent(random);
          value = p < 40 ? pair[0] : p < 80 ? pair[1] : static_cast<uint8_t>(any_byte(random));
        }
        ASSERT_EQ(other_columns(line, pair[0], pair[1]),
                  other_columns_one_by_one(line, pair[0], pair[1]))
            << length << " bytes";
      }
    }
  }
}

}  // namespace
