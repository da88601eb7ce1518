// The optimising generator's lower bounds: the floors of drawing
// (optimizer_plan.cpp) with the frames of the two kinds of routine, the
// placements of S and the lone words, and the least of CODE's routine.

#include "compiler/optimizer_bounds.h"

#include <algorithm>

namespace optimizer {

namespace {

// The cheapest frame a routine with something to draw can have: on entry CLC, SEI, TSX, TYA and
// TCS; the state register set and cleared (LDAL, ORA or AND, STAL each way), with a 16-bit
// accumulator and a CLI, or with an 8-bit one and its SEP and REP, the REP enabling interrupts
// too; on exit TXS and RTL.
constexpr int FRAME_CYCLE_BOUND =
    wide_cycles(op::entry) + wide_cycles(op::sei) + wide_cycles(op::tsx) + wide_cycles(op::tya) +
    wide_cycles(op::tcs) +
    std::min(wide_cycles(op::lda_state) + wide_cycles(op::ora_immediate) +
                 wide_cycles(op::sta_state) + wide_cycles(op::lda_state) +
                 wide_cycles(op::and_immediate) + wide_cycles(op::sta_state) + wide_cycles(op::cli),
             byte_cycles(op::lda_state) + byte_cycles(op::ora_immediate) +
                 byte_cycles(op::sta_state) + byte_cycles(op::lda_state) +
                 byte_cycles(op::and_immediate) + byte_cycles(op::sta_state) + MODE_SWITCH_CYCLES) +
    wide_cycles(op::txs) + wide_cycles(op::rtl);

// A move of S as CODE's generator writes it: TSC, ADC and TCS.
constexpr int CODE_MOVE_CYCLES =
    wide_cycles(op::tsc) + wide_cycles(op::adc_immediate) + wide_cycles(op::tcs);

// The frame of the long indexed kind: the first line's CLC, TYX, and CLI and RTL on exit.
constexpr int LONG_FRAME_CYCLES =
    wide_cycles(op::entry) + wide_cycles(op::tyx) + wide_cycles(op::cli) + wide_cycles(op::rtl);

}  // namespace

cycle_bounds bounds_of(const sprite_bytes& bytes) {
  const drawing_floors drawing = drawing_cycle_floors(bytes);
  if (drawing.through_stack == 0) return {};
  const long long_floor = LONG_FRAME_CYCLES + drawing.long_indexed;
  const long through_stack = FRAME_CYCLE_BOUND + drawing.through_stack;
  cycle_bounds bounds;
  bounds.long_floor = long_floor;
  bounds.through_stack = through_stack;
  // CODE's generator moves S by TSC, ADC and TCS onto each line it draws, the top one apart,
  // whose bytes the station on the line before has not stored: a station reaches its own line
  // and the next one.
  long moves = 0;
  int reached = -1;  // the last line that a station reaches
  for (int line = 0; line < bytes.height; ++line) {
    const auto row = bytes.kind.begin() + long(bytes.at(0, line));
    if (line <= reached || std::all_of(row, row + bytes.width,
                                       [](byte_kind kind) { return kind == byte_kind::empty; })) {
      continue;
    }
    if (line != 0) ++moves;
    reached = line + 1;
  }
  bounds.code_routine = CODE_FRAME_CYCLES + drawing.through_stack + moves * CODE_MOVE_CYCLES;
  bounds.loose = std::min(through_stack, long_floor);
  // The tight floor through S is only worth its count where it could be the smaller.
  bounds.tight = long_floor <= through_stack
                     ? long_floor
                     : std::min(long_floor, FRAME_CYCLE_BOUND + lone_word_cycle_bound(bytes) +
                                                stack_placement_cycles(bytes));
  return bounds;
}

}  // namespace optimizer
