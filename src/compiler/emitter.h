#pragma once
// Helpers shared by the routine generator and its two line encoders: the text
// of generated operands and comments, and the pixel words they draw.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "compiler/code_line.h"
#include "front/store.h"
#include "picture/picture.h"

namespace emitter {

/// Formats a generated label or comment with a constant printf format.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// An operand in the code line's own form.
using operand_text = line_text<15>;

/// An operand text in a form the bank assembler reads: `value` in upper-case hexadecimal with
/// at least `digits` digits, between two literal texts of at most two characters. Like
/// printf's "%04X", a value that needs more digits than its form gets them. It is made in
/// place, so the thousands of operands of a routine allocate nothing on their way into the
/// code lines.
template <size_t PREFIX, size_t SUFFIX>
operand_text hex_operand(const char (&prefix)[PREFIX], unsigned value, int digits,
                         const char (&suffix)[SUFFIX]) {
  static_assert(PREFIX <= 3 && SUFFIX <= 3, "affixes of two characters at most");
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::array<char, 12> chars;  // two affixes and eight digits
  size_t size = 0;
  for (size_t i = 0; i + 1 < PREFIX; ++i) chars[size++] = prefix[i];
  const int needed = (static_cast<int>(std::bit_width(value | 1u)) + 3) / 4;
  int count = std::max(needed, std::min(digits, 8));
  if (count % 2 == 1) chars[size++] = DIGITS[(value >> (4 * --count)) & 0xF];
  for (int shift = 4 * count - 8; shift >= 0; shift -= 8) {  // two digits at a time
    const unsigned byte = (value >> shift) & 0xFF;
    chars[size++] = DIGITS[byte >> 4];
    chars[size++] = DIGITS[byte & 0xF];
  }
  for (size_t i = 0; i + 1 < SUFFIX; ++i) chars[size++] = suffix[i];
  return operand_text(std::string_view(chars.data(), size));
}

/// "#$hhhh": a 16-bit immediate.
inline operand_text word_immediate(unsigned value) { return hex_operand("#$", value, 4, ""); }

/// "#$hh": an 8-bit immediate, for the accumulator between SEP and REP.
inline operand_text byte_immediate(unsigned value) { return hex_operand("#$", value, 2, ""); }

/// "$hhhh": the word that PEA pushes.
inline operand_text word_address(unsigned value) { return hex_operand("$", value, 4, ""); }

/// "$hh,S": the byte at S + offset.
inline operand_text stack_relative(unsigned offset) { return hex_operand("$", offset, 2, ",S"); }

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

/// The label of every line but a routine's first and its separators.
inline const line_text<32> NO_LABEL;

/// Adds a line without label and comment: the form of every instruction of the line loop.
inline void add_instruction(const line_text<15>& opcode, const line_text<15>& operand, int nb_byte,
                            int nb_cycle) {
  add_code_line(NO_LABEL, opcode, operand, "", nb_byte, nb_cycle);
}

/// The number of lines in the store's code line list.
int32_t code_line_count();

}  // namespace emitter
