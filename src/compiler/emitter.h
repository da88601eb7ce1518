#pragma once
// Helpers shared by the routine generator and its two line encoders: the text
// of generated operands and comments, and the pixel words they draw.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "compiler/code_line.h"
#include "picture/picture.h"

namespace emitter {

/// Formats a generated label or comment with a constant printf format.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// An operand text in a form the bank assembler reads: a prefix of at most two characters,
/// upper-case hexadecimal digits and a suffix of at most two characters. It is made in place
/// and written in whole 8-byte words, so the thousands of operands of a routine allocate
/// nothing, and the store's copy of each reads what was just written without waiting on it.
class operand_text {
 public:
  /// `value` with at least `digits` digits between two literal texts; like printf's "%04X",
  /// a value that needs more digits than its form gets them.
  template <size_t PREFIX, size_t SUFFIX>
  operand_text(const char (&prefix)[PREFIX], unsigned value, int digits,
               const char (&suffix)[SUFFIX]) {
    static_assert(PREFIX <= 3 && SUFFIX <= 3, "affixes of two characters at most");
    const int needed = (static_cast<int>(std::bit_width(value | 1u)) + 3) / 4;
    const int count = std::max(needed, std::min(digits, 8));
    // The forms the routines use, two or four digits, are made from constant shifts.
    if (count == 4) {
      set_short<4>(prefix, value, suffix);
      return;
    }
    if (count == 2) {
      set_short<2>(prefix, value, suffix);
      return;
    }
    // The text is gathered in two words, its first character in the lowest byte.
    uint64_t text[2] = {0, 0};
    int size = 0;
    auto put = [&](char c) {
      text[size / 8] |= uint64_t{static_cast<unsigned char>(c)} << (8 * (size % 8));
      ++size;
    };
    for (size_t i = 0; i + 1 < PREFIX; ++i) put(prefix[i]);
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) put(DIGITS[(value >> shift) & 0xF]);
    for (size_t i = 0; i + 1 < SUFFIX; ++i) put(suffix[i]);
    static_assert(std::endian::native == std::endian::little, "first character in the low byte");
    std::memcpy(chars_.data(), &text[0], 8);
    if (size > 8) std::memcpy(chars_.data() + 8, &text[1], 8);
    size_ = static_cast<uint8_t>(size);
  }

  std::string_view view() const { return {chars_.data(), size_}; }
  operator std::string_view() const { return view(); }

  friend bool operator==(const operand_text& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const operand_text& text) {
    return out << text.view();
  }

 private:
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  // The two digits of each byte value, the first one in the low byte.
  static constexpr std::array<uint16_t, 256> DIGIT_PAIRS = [] {
    std::array<uint16_t, 256> pairs{};
    for (unsigned v = 0; v < pairs.size(); ++v)
      pairs[v] = static_cast<uint16_t>(DIGITS[v >> 4] | DIGITS[v & 0xF] << 8);
    return pairs;
  }();

  // `value` in COUNT digits, two at a time, between the affixes: a text of eight characters
  // at most, gathered in one word whose every shift is a constant.
  template <int COUNT, size_t PREFIX, size_t SUFFIX>
  void set_short(const char (&prefix)[PREFIX], unsigned value, const char (&suffix)[SUFFIX]) {
    static_assert(COUNT % 2 == 0 && PREFIX - 1 + COUNT + SUFFIX - 1 <= 8, "one word");
    uint64_t text = 0;
    int size = 0;
    for (size_t i = 0; i + 1 < PREFIX; ++i, ++size)
      text |= uint64_t{static_cast<unsigned char>(prefix[i])} << (8 * size);
    for (int pair = COUNT / 2 - 1; pair >= 0; --pair, size += 2)
      text |= uint64_t{DIGIT_PAIRS[(value >> (8 * pair)) & 0xFF]} << (8 * size);
    for (size_t i = 0; i + 1 < SUFFIX; ++i, ++size)
      text |= uint64_t{static_cast<unsigned char>(suffix[i])} << (8 * size);
    std::memcpy(chars_.data(), &text, sizeof text);
    size_ = static_cast<uint8_t>(size);
  }
  std::array<char, 16> chars_;  // two affixes and eight digits at most
  uint8_t size_ = 0;
};

/// "#$hhhh": a 16-bit immediate.
inline operand_text word_immediate(unsigned value) { return {"#$", value, 4, ""}; }

/// "#$hh": an 8-bit immediate, for the accumulator between SEP and REP.
inline operand_text byte_immediate(unsigned value) { return {"#$", value, 2, ""}; }

/// "$hhhh": the word that PEA pushes.
inline operand_text word_address(unsigned value) { return {"$", value, 4, ""}; }

/// "$hh,S": the byte at S + offset.
inline operand_text stack_relative(unsigned offset) { return {"$", offset, 2, ",S"}; }

/// The word as the generated code writes it: a 16-bit store or push puts its low byte at the
/// lower address, and that byte must hold the two left pixels, so the bytes are swapped.
inline uint16_t screen_form(uint16_t word) {
  return static_cast<uint16_t>((word << 8) | (word >> 8));
}

/// The pixel word of the byte pair at `column`, `column` + 1 of `line` of the mapped sprite:
/// pixels 2c to 2c + 3, first pixel in the top nibble.
inline uint16_t pixel_word(const picture& sprite, int line, int column) {
  const uint8_t* pixel = sprite.data.data() + static_cast<size_t>(line) * sprite.width + 2 * column;
  return static_cast<uint16_t>(((pixel[0] & 0xF) << 12) | ((pixel[1] & 0xF) << 8) |
                               ((pixel[2] & 0xF) << 4) | (pixel[3] & 0xF));
}

/// Adds a line without label and comment: the form of every instruction of the line loop.
inline void add_instruction(std::string_view opcode, std::string_view operand, int nb_byte,
                            int nb_cycle) {
  add_code_line("", opcode, operand, "", nb_byte, nb_cycle);
}

/// The number of lines in the store's code line list.
int32_t code_line_count();

}  // namespace emitter
