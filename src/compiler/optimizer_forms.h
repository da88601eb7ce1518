#pragma once
// The optimising generator's instructions and its routines in its own form: the
// ops it writes with their sizes and times from the shared table of
// instruction forms, and the lines of a routine with their totals.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/instruction_forms.h"

namespace optimizer {

/// The instructions the generator writes, all of them forms the line assembler takes.
enum class op : uint8_t {
  entry,      // the labelled first line, whose CLC BANK leaves out
  separator,  // "*--"
  blank,      // the empty line before the closing separator
  closing,    // "*" and 31 "-"
  sei,
  cli,
  phd,
  pld,
  tsc,
  tcs,
  tsx,
  txs,
  tya,
  txa,
  tdc,
  tcd,
  rtl,
  sta_cell,
  lda_cell,
  lda_state,
  sta_state,
  ora_immediate,
  and_immediate,
  lda_immediate,
  ldx_immediate,
  ldy_immediate,
  adc_immediate,
  sep,
  rep,
  lda_stack,
  sta_stack,
  phx,
  phy,
  pha,
  pla,
  pea,
  tyx,
  lda_long_x,
  sta_long_x,
  nb_op,  // the number of ops above, itself none
};

/// How the code file spells an op's operand.
enum class operand_form : uint8_t {
  none,
  immediate,       // "#$hhhh" with a 16-bit accumulator, "#$hh" with an 8-bit one
  byte_immediate,  // "#$hh"
  word_immediate,  // "#$hhhh"
  stack,           // "$hh,S"
  word,            // "$hhhh"
  cell,            // "StackAddress"
  state,           // the state register's long address
  long_x,          // "$01oooo,X": bank $01, the offset from the sprite's corner, X added
};

/// An instruction the generator writes, with its size and time from the shared table of
// instruction forms with a 16-bit and with an 8-bit accumulator (the index registers stay
// 16 bits wide throughout).
struct op_form {
  op code;
  const char* mnemonic;
  operand_form operand;
  uint8_t wide_bytes;
  uint8_t wide_cycles;
  uint8_t byte_bytes;
  uint8_t byte_cycles;
};

/// The op in `wide` form with a 16-bit accumulator and in `narrow` form with an 8-bit one.
consteval op_form from_table(op code, const char* mnemonic, operand_form operand, addressing wide,
                             addressing narrow) {
  const instruction_form w = ::form_of(mnemonic, wide);
  const instruction_form n = ::form_of(mnemonic, narrow);
  return {code,
          mnemonic,
          operand,
          uint8_t(w.nb_byte),
          uint8_t(w.nb_cycle),
          uint8_t(n.nb_byte),
          uint8_t(n.nb_cycle)};
}

/// An op whose size and time do not depend on the accumulator's width.
consteval op_form from_table(op code, const char* mnemonic, operand_form operand, addressing mode) {
  return from_table(code, mnemonic, operand, mode, mode);
}

/// A line that is no instruction: no byte, no cycle.
consteval op_form no_code(op code) { return {code, "", operand_form::none, 0, 0, 0, 0}; }

/// Every op's form, in the order of enum class op.
consteval std::array<op_form, size_t(op::nb_op)> op_forms() {
  using enum addressing;
  return {{
      from_table(op::entry, "CLC", operand_form::none, implied),
      no_code(op::separator),
      no_code(op::blank),
      no_code(op::closing),
      from_table(op::sei, "SEI", operand_form::none, implied),
      from_table(op::cli, "CLI", operand_form::none, implied),
      from_table(op::phd, "PHD", operand_form::none, implied),
      from_table(op::pld, "PLD", operand_form::none, implied),
      from_table(op::tsc, "TSC", operand_form::none, implied),
      from_table(op::tcs, "TCS", operand_form::none, implied),
      from_table(op::tsx, "TSX", operand_form::none, implied),
      from_table(op::txs, "TXS", operand_form::none, implied),
      from_table(op::tya, "TYA", operand_form::none, implied),
      from_table(op::txa, "TXA", operand_form::none, implied),
      from_table(op::tdc, "TDC", operand_form::none, implied),
      from_table(op::tcd, "TCD", operand_form::none, implied),
      from_table(op::rtl, "RTL", operand_form::none, implied),
      from_table(op::sta_cell, "STA", operand_form::cell, absolute, absolute_byte),
      from_table(op::lda_cell, "LDA", operand_form::cell, absolute, absolute_byte),
      from_table(op::lda_state, "LDAL", operand_form::state, absolute_long, absolute_long_byte),
      from_table(op::sta_state, "STAL", operand_form::state, absolute_long, absolute_long_byte),
      from_table(op::ora_immediate, "ORA", operand_form::immediate, immediate_word, immediate_byte),
      from_table(op::and_immediate, "AND", operand_form::immediate, immediate_word, immediate_byte),
      from_table(op::lda_immediate, "LDA", operand_form::immediate, immediate_word, immediate_byte),
      from_table(op::ldx_immediate, "LDX", operand_form::word_immediate, immediate_word),
      from_table(op::ldy_immediate, "LDY", operand_form::word_immediate, immediate_word),
      from_table(op::adc_immediate, "ADC", operand_form::word_immediate, immediate_word),
      from_table(op::sep, "SEP", operand_form::byte_immediate, immediate_byte),
      from_table(op::rep, "REP", operand_form::byte_immediate, immediate_byte),
      from_table(op::lda_stack, "LDA", operand_form::stack, stack_relative_word,
                 stack_relative_byte),
      from_table(op::sta_stack, "STA", operand_form::stack, stack_relative_word,
                 stack_relative_byte),
      from_table(op::phx, "PHX", operand_form::none, implied),
      from_table(op::phy, "PHY", operand_form::none, implied),
      from_table(op::pha, "PHA", operand_form::none, implied, implied_byte),
      from_table(op::pla, "PLA", operand_form::none, implied, implied_byte),
      from_table(op::pea, "PEA", operand_form::word, absolute),
      from_table(op::tyx, "TYX", operand_form::none, implied),
      from_table(op::lda_long_x, "LDAL", operand_form::long_x, absolute_long_x,
                 absolute_long_x_byte),
      from_table(op::sta_long_x, "STAL", operand_form::long_x, absolute_long_x,
                 absolute_long_x_byte),
  }};
}

/// The forms of the ops, each at the place of its op.
inline constexpr std::array<op_form, size_t(op::nb_op)> FORMS = op_forms();

/// Every op has its form at its own place in FORMS.
consteval bool forms_follow_ops() {
  for (size_t k = 0; k < FORMS.size(); ++k)
    if (FORMS[k].code != op(k)) return false;
  return true;
}
static_assert(forms_follow_ops(), "FORMS must list the ops in the order of enum class op");

/// The form of an op.
inline const op_form& form_of(op code) { return FORMS[size_t(code)]; }

/// The cycles of an op with a 16-bit accumulator.
constexpr int wide_cycles(op code) { return FORMS[size_t(code)].wide_cycles; }

/// The cycles of an op with an 8-bit accumulator.
constexpr int byte_cycles(op code) { return FORMS[size_t(code)].byte_cycles; }

/// The cycles of a switch of the accumulator to 8 bits and back, SEP and REP.
/// SEP's operand that makes the accumulator 8 bits wide (the m flag).
inline constexpr uint16_t NARROW_ACCUMULATOR = 0x20;
/// REP's operand that makes the accumulator and the index registers 16 bits wide (m and x).
inline constexpr uint16_t WIDE_REGISTERS = 0x30;
/// REP's operand that widens them and enables interrupts too (m, x and i).
inline constexpr uint16_t WIDE_REGISTERS_ENABLING_INTERRUPTS = 0x34;

inline constexpr int MODE_SWITCH_CYCLES = byte_cycles(op::sep) + wide_cycles(op::rep);

/// One line of a routine in the generator's own form; its text is made only for the winner.
struct fast_line {
  op code;
  bool wide;            // the accumulator's width when the line runs
  uint16_t value;       // the operand's value
  int16_t note;         // "; Line %d" with this sprite line, or -1
  const char* comment;  // a fixed comment, or nothing
};

/// A routine as lines with their totals.
struct fast_routine {
  std::vector<fast_line> lines;
  long nb_byte = 0;
  long nb_cycle = 0;
  bool uses_d = false;
  bool long_indexed = false;  // of the kind that leaves S alone
};

/// Appends a line to `routine` with the accumulator `wide` or not and counts its bytes and
/// cycles; the pending line note goes to it and, once an instruction has taken it, is spent.
inline void append_line(fast_routine& routine, op code, bool wide, uint16_t value, int16_t& note,
                        const char* comment) {
  const op_form& form = form_of(code);
  routine.lines.push_back({code, wide, value, note, comment});
  if (form.wide_bytes != 0) note = -1;
  routine.nb_byte += wide ? form.wide_bytes : form.byte_bytes;
  routine.nb_cycle += wide ? form.wide_cycles : form.byte_cycles;
}

}  // namespace optimizer
