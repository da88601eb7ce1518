#pragma once
// The instructions that the sprite compiler writes, each in the addressing forms it uses:
// one table that gives the code generator its sizes and times and the line assembler its
// opcodes. The simulator keeps its own table, written apart, as the independent check.

#include <array>
#include <cstdint>
#include <string_view>

/// How an instruction finds its operand, and the register width it runs with where that
/// changes its size or time.
enum class addressing {
  implied,               // no operand
  implied_byte,          // no operand, with an 8-bit accumulator (PHA pushes one byte)
  immediate_byte,        // #$hh, an 8-bit register (or SEP and REP)
  immediate_word,        // #$hhhh, a 16-bit register
  absolute,              // $hhhh, in the data bank (PEA: the word it pushes)
  absolute_byte,         // $hhhh with an 8-bit accumulator
  absolute_long,         // $hhhhhh, any bank
  absolute_long_byte,    // $hhhhhh with an 8-bit accumulator
  absolute_long_x,       // $hhhhhh,X: the long address plus X, any bank
  absolute_long_x_byte,  // $hhhhhh,X with an 8-bit accumulator
  stack_relative_byte,   // $hh,S with an 8-bit accumulator
  stack_relative_word,   // $hh,S with a 16-bit accumulator
};

/// The name a code file gives the cell of a bank where a routine keeps its caller's stack
/// pointer: the one named absolute operand, which the generators write and BANK assembles.
inline constexpr std::string_view STACK_CELL = "StackAddress";

/// One form of one instruction: its opcode, the bytes of its machine code and its cycles.
struct instruction_form {
  std::string_view mnemonic;
  addressing mode;
  uint8_t opcode;
  int nb_byte;
  int nb_cycle;
};

/// Every form the compiler writes. Times are for native mode with the direct page on a page
/// boundary, as the routines run.
inline constexpr std::array<instruction_form, 49> INSTRUCTION_FORMS{{
    {"CLC", addressing::implied, 0x18, 1, 2},
    {"SEI", addressing::implied, 0x78, 1, 2},
    {"CLI", addressing::implied, 0x58, 1, 2},
    {"RTL", addressing::implied, 0x6B, 1, 6},
    {"TSC", addressing::implied, 0x3B, 1, 2},
    {"TCS", addressing::implied, 0x1B, 1, 2},
    {"TSX", addressing::implied, 0xBA, 1, 2},
    {"TXS", addressing::implied, 0x9A, 1, 2},
    {"TXA", addressing::implied, 0x8A, 1, 2},
    {"TYA", addressing::implied, 0x98, 1, 2},
    {"TYX", addressing::implied, 0xBB, 1, 2},
    {"TCD", addressing::implied, 0x5B, 1, 2},
    {"TDC", addressing::implied, 0x7B, 1, 2},
    {"PHA", addressing::implied, 0x48, 1, 4},  // a 16-bit accumulator
    {"PHA", addressing::implied_byte, 0x48, 1, 3},
    {"PHX", addressing::implied, 0xDA, 1, 4},  // 16-bit index registers
    {"PHY", addressing::implied, 0x5A, 1, 4},
    {"PHD", addressing::implied, 0x0B, 1, 4},
    {"PLD", addressing::implied, 0x2B, 1, 5},
    {"PLA", addressing::implied, 0x68, 1, 5},  // a 16-bit accumulator
    {"PLA", addressing::implied_byte, 0x68, 1, 4},
    {"SEP", addressing::immediate_byte, 0xE2, 2, 3},
    {"REP", addressing::immediate_byte, 0xC2, 2, 3},
    {"PEA", addressing::absolute, 0xF4, 3, 5},
    {"ADC", addressing::immediate_word, 0x69, 3, 3},
    {"LDX", addressing::immediate_word, 0xA2, 3, 3},
    {"LDY", addressing::immediate_word, 0xA0, 3, 3},
    {"LDA", addressing::immediate_byte, 0xA9, 2, 2},
    {"LDA", addressing::immediate_word, 0xA9, 3, 3},
    {"LDA", addressing::stack_relative_byte, 0xA3, 2, 4},
    {"LDA", addressing::stack_relative_word, 0xA3, 2, 5},
    {"LDA", addressing::absolute, 0xAD, 3, 5},
    {"LDA", addressing::absolute_byte, 0xAD, 3, 4},
    {"LDAL", addressing::absolute_long, 0xAF, 4, 6},
    {"LDAL", addressing::absolute_long_byte, 0xAF, 4, 5},
    {"LDAL", addressing::absolute_long_x, 0xBF, 4, 6},
    {"LDAL", addressing::absolute_long_x_byte, 0xBF, 4, 5},
    {"STA", addressing::stack_relative_byte, 0x83, 2, 4},
    {"STA", addressing::stack_relative_word, 0x83, 2, 5},
    {"STA", addressing::absolute, 0x8D, 3, 5},
    {"STA", addressing::absolute_byte, 0x8D, 3, 4},
    {"STAL", addressing::absolute_long, 0x8F, 4, 6},
    {"STAL", addressing::absolute_long_byte, 0x8F, 4, 5},
    {"STAL", addressing::absolute_long_x, 0x9F, 4, 6},
    {"STAL", addressing::absolute_long_x_byte, 0x9F, 4, 5},
    {"AND", addressing::immediate_byte, 0x29, 2, 2},
    {"AND", addressing::immediate_word, 0x29, 3, 3},
    {"ORA", addressing::immediate_byte, 0x09, 2, 2},
    {"ORA", addressing::immediate_word, 0x09, 3, 3},
}};

/// The form of `mnemonic` in `mode`; a pair the table lacks does not compile.
consteval instruction_form form_of(std::string_view mnemonic, addressing mode) {
  for (const instruction_form& form : INSTRUCTION_FORMS)
    if (form.mnemonic == mnemonic && form.mode == mode) return form;
  throw "no such instruction form";
}
