#pragma once
// The optimising generator's choice of register words: what each word would
// save held in X, Y or D, read from a plan, and the words X, Y and D hold.

#include <cstdint>
#include <vector>

#include "compiler/optimizer_plan.h"

namespace optimizer {

/// What a word would save held in a register on one sprite line: a cycle for every PEA (PHX
/// instead) and every load for stores (TXA instead), three for a load before pushes from
/// the accumulator.
struct saving {
  int line;
  uint16_t word;
  int cycles;
};

/// The savings read from a plan, before any routine is written: a cycle a pushed word (a
/// PEA), three for a run's word that comes three times (its LDA), and a cycle for each word
/// stored on a line (its load).
std::vector<saving> plan_savings(const routine_plan& plan, const sprite_bytes& bytes);

/// The words X and Y should hold, line by line: the same two for the whole sprite, or two for
/// each band of 4, 8 or 16 lines, loaded where a band first uses them; whichever saves more. A
/// load is LDX or LDY #imm, 3 cycles. D can only hold one word for the whole routine: its LDA
/// and TCD cost 5, and in a lean frame the PHD and PLD (9) that only a D in use needs.
std::vector<register_words> choose_registers(const std::vector<saving>& savings, int height,
                                             bool lean_frame, bool reload);

}  // namespace optimizer
