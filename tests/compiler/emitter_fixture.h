#pragma once
// Small fixtures for the code line emitter and its encoders: sprites and byte
// pictures written as text, a pattern table filled by hand, and the emitted
// lines read back from the store.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/store.h"
#include "compiler/compiler.h"
#include "picture/picture.h"

namespace emitter_test {

/// Emitted lines as the tests compare them, one instruction a string.
using strings = std::vector<std::string>;

/// A background pixel in the rows given to sprite_of.
inline constexpr int B = 255;

/// A mapped sprite picture from rows of pixel values (255 is background).
picture sprite_of(const std::vector<std::vector<int>>& rows);

/// A byte picture from rows of class letters: '.' Background, R Red, O Orange, P Purple,
/// Y Yellow, B Blue.
picture bytes_of(const std::vector<std::string>& rows);

/// The rows of a byte picture as class letters again.
std::vector<std::string> letters_of(const picture& bytes);

/// Empties the pattern table and fills it with each word added `count` times, then sorts it.
void set_patterns(const std::vector<std::pair<uint16_t, int>>& words);

/// Copies of the store's code lines, first to last.
std::vector<code_line> code_lines();

/// Each code line as "OPCODE OPERAND" (or "OPCODE" when it has no operand).
std::vector<std::string> instructions();

/// The sums of nb_byte and nb_cycle over the store's code lines.
std::pair<int, int> totals();

/// Empties the store's lists and the pending comment.
void reset_store();

/// A test that starts and ends with an empty store and no pending comment.
class fresh_store : public ::testing::Test {
 protected:
  void SetUp() override { reset_store(); }
  void TearDown() override { reset_store(); }
};

}  // namespace emitter_test
