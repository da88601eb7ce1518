#pragma once
// The optimising generator's lower bounds: the fewest cycles a routine through
// S, one of long indexed stores and one of CODE's generator could take.

#include "compiler/optimizer_forms.h"
#include "compiler/optimizer_plan.h"

namespace optimizer {

/// The routine of a sprite with nothing to draw: the first line's CLC and an RTL.
inline constexpr int EMPTY_ROUTINE_CYCLES = wide_cycles(op::entry) + wide_cycles(op::rtl);

/// The least a routine of CODE's generator takes besides its drawing and its moves: its entry (the
/// first line's CLC, SEI, PHD, TSC and STA to the cell, the state register set, TYA and TCS) and
/// its exit (the state register cleared, LDA from the cell, TCS, PLD, CLI and RTL), no word
/// preloaded and S never moved.
inline constexpr int CODE_FRAME_CYCLES =
    wide_cycles(op::entry) + wide_cycles(op::sei) + wide_cycles(op::phd) + wide_cycles(op::tsc) +
    wide_cycles(op::sta_cell) + wide_cycles(op::lda_state) + wide_cycles(op::ora_immediate) +
    wide_cycles(op::sta_state) + wide_cycles(op::tya) + wide_cycles(op::tcs) +
    wide_cycles(op::lda_state) + wide_cycles(op::and_immediate) + wide_cycles(op::sta_state) +
    wide_cycles(op::lda_cell) + wide_cycles(op::tcs) + wide_cycles(op::pld) + wide_cycles(op::cli) +
    wide_cycles(op::rtl);

/// The bounds of routine_cycle_bound and routine_tight_cycle_bound, from the sprite's screen
/// bytes: a routine through S at its floor, or one of long indexed stores at its own.
struct cycle_bounds {
  long loose = EMPTY_ROUTINE_CYCLES;
  long tight = EMPTY_ROUTINE_CYCLES;
  long long_floor = EMPTY_ROUTINE_CYCLES;     // the long indexed kind's own
  long through_stack = EMPTY_ROUTINE_CYCLES;  // a routine through S's own
  long code_routine = CODE_FRAME_CYCLES;      // a routine of CODE's generator's own
};

/// The bounds of a sprite's screen bytes.
cycle_bounds bounds_of(const sprite_bytes& bytes);

}  // namespace optimizer
