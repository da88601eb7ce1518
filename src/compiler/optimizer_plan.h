#pragma once
// The optimising generator's plan of a routine: which byte runs are pushed and
// which screen bytes are stored, and how, before any line of code is written.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/screen.h"
#include "picture/picture.h"

namespace optimizer {

/// How often a push run's word must come, not held in X, Y or D, for the run to load it into
/// the accumulator and push it by PHA: its LDA costs 3 cycles, each PHA saves one on a PEA.
inline constexpr int ACCUMULATOR_WORD_TIMES = 3;

/// What a screen byte of the sprite holds.
enum class byte_kind : uint8_t { empty, solid, half };

/// The sprite as screen bytes: per byte its kind, the value it must show and the bits of the
/// screen it keeps (a background pixel's nibble), left pixel in the high nibble.
struct sprite_bytes {
  int width = 0;   // bytes a line: a last odd pixel column is never drawn
  int height = 0;  // lines
  std::vector<byte_kind> kind;
  std::vector<uint8_t> value;
  std::vector<uint8_t> keep;

  size_t at(int column, int line) const { return size_t(line) * size_t(width) + size_t(column); }
  /// The 16-bit word of bytes `column` and `column` + 1 as a store or a push writes it: the
  /// left byte at the lower address, so in the low half.
  uint16_t pair_value(int column, int line) const {
    return uint16_t(value[at(column, line)] | value[at(column + 1, line)] << 8);
  }
  uint16_t pair_keep(int column, int line) const {
    return uint16_t(keep[at(column, line)] | keep[at(column + 1, line)] << 8);
  }
};

/// Reads the mapped sprite (colour numbers 0 to 15, 255 for the background) as screen bytes.
sprite_bytes read_sprite_bytes(const picture& sprite);

/// A run of solid bytes pushed as 16-bit words from its right end: columns `first` to `last`
/// of `line`, an even number of them.
struct push_run {
  int line = 0;
  int first = 0;
  int last = 0;
};

/// One or two screen bytes written through a stack-relative store: plainly, or by reading the
/// screen, keeping the `keep` bits and setting `data`.
struct store_unit {
  int address = 0;  // 160 × line + column of its first byte, from the sprite's corner
  int line = 0;
  bool wide = false;  // two bytes with a 16-bit accumulator, one byte with an 8-bit one
  uint16_t data = 0;  // the bits written, in the order a 16-bit store writes them
  uint16_t keep = 0;  // the screen bits kept; 0 for a plain store
  bool plain() const { return keep == 0; }
};

/// What the planner may assume of the registers: the words X, Y and D hold.
struct register_words {
  std::optional<uint16_t> x;
  std::optional<uint16_t> y;
  std::optional<uint16_t> d;
  bool holds(uint16_t word) const { return x == word || this->y == word || d == word; }
};

/// The knobs of one plan: what a push run is charged beyond its pushes (its stack move), what
/// the leading run of a line is charged when the line needs a station of S anyway (the run's
/// end is as good a station as any), what a line's 8-bit work is charged (its SEP and REP),
/// whether masked 16-bit words are used, and what a line's first pushed run is charged
/// besides when it is not the leading one (the units left of it need the station before).
struct plan_settings {
  int push_penalty = 7;
  int lead_penalty = 2;
  int byte_mode_cost = 6;
  bool masked_words = true;
  int trailing_charge = 0;
};

/// The routine's plan: its push runs in drawing order (line by line, left to right) and its
/// store units in address order.
struct routine_plan {
  std::vector<push_run> runs;
  std::vector<store_unit> units;
};

/// Plans every line of the sprite, with the words X, Y and D are to hold on each line (none
/// when `registers` is empty).
routine_plan plan_routine(const sprite_bytes& bytes, const plan_settings& settings,
                          const std::vector<register_words>& registers);

/// The cheapest cycles the bytes of the sprite could be drawn in, without the routine's frame
/// (see routine_cycle_bound): through S, each byte or pair at the cheapest the instruction set
/// allows; and by long indexed stores, each at the price of its store alone, its value already
/// loaded.
struct drawing_floors {
  long through_stack = 0;
  long long_indexed = 0;
};
drawing_floors drawing_cycle_floors(const sprite_bytes& bytes);

/// The floor through S of drawing_cycle_floors with a solid pair whose word no other pair
/// position of the sprite holds at the price of a PEA (5), since no register holds it without a
/// load, instead of a push of a register (4).
long lone_word_cycle_bound(const sprite_bytes& bytes);

/// Cycles of a 16-bit masked word, or of an 8-bit masked byte, with the AND and ORA it needs.
int masked_cycles(uint16_t data, uint16_t keep, bool wide);

/// The same through the long address indexed by X (LDAL and STAL $01oooo,X) instead of S.
int long_masked_cycles(uint16_t data, uint16_t keep, bool wide);

/// The store units of a routine that writes every byte through the long address indexed by
/// X, in address order: each line covered at least cost, 8-bit units only with `allow_bytes`
/// (none when a line cannot be covered without them: then the plan is empty and `complete`
/// false).
struct long_plan {
  std::vector<store_unit> units;
  bool complete = true;
};
long_plan plan_long_routine(const sprite_bytes& bytes, bool allow_bytes, bool masked_words);

/// What a routine that writes through S must pay to move it: 5 cycles (ADC and TCS) for each
/// placement of S past the first, the drawn addresses being covered by the fewest windows of
/// 257 bytes and the longest run of drawn addresses.
long stack_placement_cycles(const sprite_bytes& bytes);

}  // namespace optimizer
