#pragma once
// Helpers shared by the routine generator and its two line encoders: the text
// of generated operands and comments, and the pixel words they draw.

#include <cstdint>
#include <string>

#include "picture/picture.h"

namespace emitter {

/// Formats a generated label or comment with a constant printf format.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Operand texts in the forms the bank assembler reads, with upper-case digits; like printf's
// "%04X", a value that needs more digits than its form gets them.

/// "#$hhhh": a 16-bit immediate.
std::string word_immediate(unsigned value);

/// "#$hh": an 8-bit immediate, for the accumulator between SEP and REP.
std::string byte_immediate(unsigned value);

/// "$hhhh": the word that PEA pushes.
std::string word_address(unsigned value);

/// "$hh,S": the byte at S + offset.
std::string stack_relative(unsigned offset);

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

/// The number of lines in the store's code line list.
int32_t code_line_count();

}  // namespace emitter
