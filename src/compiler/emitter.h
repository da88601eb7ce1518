#pragma once
// Helpers shared by the routine generator and its two line encoders: the instructions they
// add, the text of generated operands and comments, and the pixel words they draw.

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/code_line.h"
#include "machine/instruction_forms.h"
#include "picture/picture.h"

namespace emitter {

/// The label of a sprite's routine, "Spr_" and its number in at least three digits.
std::string routine_label(int sprite_number);

/// The comment of a routine's first line: the sprite's size and the routine's size and time.
std::string routine_summary(int width, int height, long nb_byte, long nb_cycle);

/// `value` in upper-case hexadecimal, at least `digits` digits as printf's "%0*X" gives
/// them, between `prefix` and `suffix`: the operand forms the bank assembler reads.
std::string hex_operand(std::string_view prefix, unsigned value, int digits,
                        std::string_view suffix = "");

/// "#$hhhh": a 16-bit immediate.
inline std::string word_immediate(unsigned value) { return hex_operand("#$", value, 4); }

/// "#$hh": an 8-bit immediate, for the accumulator between SEP and REP.
inline std::string byte_immediate(unsigned value) { return hex_operand("#$", value, 2); }

/// "$hhhh": the word that PEA pushes.
inline std::string word_address(unsigned value) { return hex_operand("$", value, 4); }

/// "$hhhhhh": a long address.
inline std::string long_address(unsigned value) { return hex_operand("$", value, 6); }

/// "$hh,S": the byte at S + offset.
inline std::string stack_relative(unsigned offset) { return hex_operand("$", offset, 2, ",S"); }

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

/// Adds an instruction line without label, its size and time taken from its form.
inline void add_instruction(const instruction_form& form, std::string_view operand = "",
                            std::string_view comment = "") {
  add_code_line("", form.mnemonic, operand, comment, form.nb_byte, form.nb_cycle);
}

/// Adds TSC, ADC #delta, TCS: S moves `delta` bytes forward. The carry must be clear: the
/// routine clears it on entry and no move carries out of 16 bits, since S only climbs
/// within the screen.
void add_stack_move(int delta);

/// The number of lines in the store's code line list.
size_t code_line_count();

}  // namespace emitter
