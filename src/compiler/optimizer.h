#pragma once
// The optimising generator: a second way from a colour-mapped sprite picture to
// a code file that BANK assembles, searching register use, stack positions,
// pushes against stores and masked words for the fewest cycles, and falling
// back on CODE's routine whenever that one is not slower.

#include <string>

#include "base/outcome.h"
#include "picture/picture.h"

/// Ideas of the optimising generator that can be switched off one by one, so that a benchmark
/// can measure what each of them gives.
struct optimizer_options {
  /// Search register words (X, Y, D) over the whole routine instead of preloading none.
  bool choose_registers = true;
  /// Let X and Y hold other words from one band of lines to the next, loaded where used.
  bool reload_registers = true;
  /// Try a second push threshold and mode cost and keep the cheaper routine: about 0.06 % of
  /// cycles for half as much compile time again, so off unless asked for.
  bool search_plans = false;
  /// Push the solid words a new station of S begins with, S standing on their end.
  bool push_station_words = true;
  /// Allow 16-bit masked words over a half-covered byte and its neighbour.
  bool masked_words = true;
  /// Do another line's 8-bit work from a station only while 8-bit work is done there anyway.
  bool group_byte_work = true;
  /// Set and clear the state register with an 8-bit accumulator when that saves a switch.
  bool byte_state_register = true;
  /// Keep the caller's D untouched and its stack pointer in the bank's cell (no PHD and PLD
  /// unless D holds a word).
  bool lean_frame = true;
  /// Keep the caller's stack pointer in X (TSX, TXS: 4 cycles) instead of the bank's cell (14)
  /// when that is cheaper than the words X would hold.
  bool stack_in_x = true;
  /// Consider the routine kind that leaves S alone and writes every byte through the long
  /// address indexed by X (TYX, LDAL and STAL $01oooo,X), chosen where it is faster.
  bool long_indexed = true;
  /// Move S with ADC and TCS alone where the accumulator still holds the S of the last move
  /// (only pushes since), the state register set before the first move for that.
  bool stack_in_accumulator = true;
  /// Write an 8-bit unit where S stands by PHA instead of STA $00,S.
  bool byte_push = true;
  /// Pass by a station that has nothing it must draw while the accumulator holds S, leaving
  /// what it could draw to the next, so that the next move needs no TSC.
  bool lazy_stations = true;
  /// Enable interrupts with the REP that widens the accumulator at the end (REP #$34), instead
  /// of a CLI after it, where S is back on the caller's stack by then.
  bool fold_interrupt_flag = true;
  /// Draw a masked unit just above S by PLA, AND, ORA and PHA, a cycle less than LDA and STA
  /// sr,S; a run's end takes the one just right of it before its pushes.
  bool pull_masked = true;
  /// Charge a line's first pushed run a cycle more when it leaves units left of it to the
  /// station before, whose work often costs the next move a TSC.
  bool charge_trailing_runs = true;
  /// Fall back on CODE's routine when it is not slower.
  bool never_slower = true;
  /// Make CODE's routine for its figures even where the optimiser's is faster than any routine
  /// CODE's generator could write (see code_routine_cycle_floor), which -O then never keeps.
  bool always_code_routine = false;
};

/// A compiled routine: its code file text and what it costs.
struct optimized_routine {
  std::string text;             // the code file, in the syntax BANK assembles
  long nb_byte = 0;             // its size, the first line's CLC counted as CODE counts it
  long nb_cycle = 0;            // its time, the first line's CLC counted
  long code_routine_byte = 0;   // the size of CODE's routine, 0 where it was not made
  long code_routine_cycle = 0;  // the time of CODE's routine, 0 where it was not made
  long bound_cycle = 0;         // the lower bound of any routine for this sprite
  long tight_bound_cycle = 0;   // the tighter lower bound, S's placements and lone words counted
  bool optimized = false;       // false when `text` is CODE's routine
  bool long_indexed = false;    // the optimiser's routine of long indexed stores, S left alone
};

/// Compiles the mapped sprite (pixels 0 to 15, 255 for the background) both ways and keeps the
/// faster routine; fails when CODE's generator does. CODE's routine is not made where the
/// optimiser's fits a bank and is faster than code_routine_cycle_floor, unless the options ask
/// for it. The working store must be initialised: CODE's routine is made through it, and where
/// it is, the store's pattern and code line lists are left as that generation leaves them.
outcome<optimized_routine> compile_optimized(const picture& mapped_sprite, int sprite_number,
                                             const optimizer_options& options = {});

/// The optimising generator alone: the code file of its best routine, without the fallback.
optimized_routine generate_fast_routine(const picture& mapped_sprite, int sprite_number,
                                        const optimizer_options& options = {});

/// A lower bound on the cycles of any routine that draws the sprite with the instructions the
/// generators use, counted like the routines' own totals (the first line's CLC included): the
/// smaller of the floor of a routine through S and that of one of long indexed stores.
long routine_cycle_bound(const picture& mapped_sprite);

/// A tighter lower bound of the same kind: a routine through S also pays for each placement of
/// S past the first and a PEA for each word that no other pair holds.
long routine_tight_cycle_bound(const picture& mapped_sprite);

/// A lower bound on the cycles of CODE's routine for the sprite: its frame with no word
/// preloaded, a move of S (TSC, ADC, TCS) for each station its lines need but one on the top
/// line (a station reaches two lines), and the floor of drawing through S of
/// routine_cycle_bound.
long code_routine_cycle_floor(const picture& mapped_sprite);
