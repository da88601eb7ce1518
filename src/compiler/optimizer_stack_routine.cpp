// The optimising generator's routine through S: turns a plan (optimizer_plan.cpp)
// into the lines of a routine, walking the stack pointer from station to
// station and tracking what the processor holds on the way.

#include "compiler/optimizer_stack_routine.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "machine/screen.h"

namespace optimizer {

namespace {

// Writes a routine's lines from a plan, tracking what the processor holds: where S stands,
// the accumulator's width and value, and whether S and the state register are set yet.
class routine_builder {
 public:
  // With `stack_in_x`, X keeps the caller's stack pointer and holds no word.
  routine_builder(const sprite_bytes& bytes, routine_plan plan,
                  const std::vector<register_words>& wanted, const optimizer_options& options,
                  bool stack_in_x)
      : bytes_(bytes),
        runs_(std::move(plan.runs)),
        wanted_(wanted),
        options_(options),
        stack_in_x_(stack_in_x),
        units_(std::move(plan.units)),
        done_(units_.size()) {
    if (!wanted.empty()) registers_.d = wanted.front().d;
    // A unit takes up to four lines, a pushed word one, the frame some thirty: room for them
    // all at once.
    size_t words = 0;
    for (const push_run& run : runs_) words += size_t(run.last - run.first + 1) / 2;
    routine_.lines.reserve(4 * units_.size() + words + 32);
  }

  fast_routine build() {
    routine_.uses_d = registers_.d.has_value();
    put(op::entry);
    if (units_.empty() && runs_.empty()) {
      // Nothing to draw: nothing to switch, save or restore.
      put(op::rtl);
      close();
      return std::move(routine_);
    }
    put(op::sei, 0, "; Disable Interrupts");
    if (routine_.uses_d || !options_.lean_frame) put(op::phd, 0, "; Backup Direct Page");
    if (stack_in_x_) {
      put(op::tsx, 0, "; Backup Stack in X");
    } else {
      put(op::tsc, 0, "; Backup Stack");
      put(op::sta_cell);
    }
    if (registers_.d) {
      put(op::lda_immediate, *registers_.d, "; D holds a word");
      put(op::tcd);
    }
    put(op::separator);
    for (const push_run& run : runs_) {
      finish_before(run.line * SCREEN_LINE_BYTES + run.first - 1);
      push(run);
    }
    finish_before(INT_MAX);
    exit_lines();
    close();
    return std::move(routine_);
  }

 private:
  void put(op code, uint16_t value = 0, const char* comment = nullptr) {
    append_line(routine_, code, wide_, value, note_, comment);
    if (changes_accumulator(code)) stack_in_a_.reset();
  }

  static bool changes_accumulator(op code) {
    switch (code) {
      case op::tsc:
      case op::tya:
      case op::txa:
      case op::tdc:
      case op::lda_cell:
      case op::lda_state:
      case op::ora_immediate:
      case op::and_immediate:
      case op::lda_immediate:
      case op::adc_immediate:
      case op::lda_stack:
      case op::lda_long_x:
      case op::pla:
        return true;
      default:
        return false;
    }
  }

  void note(int line) {
    if (line != noted_line_) {
      note_ = int16_t(line);
      noted_line_ = line;
    }
  }

  void close() {
    put(op::blank);
    put(op::closing);
  }

  void set_wide(bool wide) {
    if (wide == wide_) return;
    if (wide) {
      put(op::rep, WIDE_REGISTERS);
    } else {
      put(op::sep, NARROW_ACCUMULATOR);
    }
    wide_ = wide;
  }

  void forget_accumulator() {
    accumulator_.reset();
    accumulator_low_.reset();
  }

  // Bits 4 and 5 of the state register send bank 00 reads and writes to bank 01, whose screen
  // area is shadowed onto the Super Hi-Res screen; set before the first access through S, with
  // the accumulator at the width the first drawing wants.
  void set_state_register() {
    if (state_set_) return;
    if (!options_.byte_state_register) set_wide(true);
    const bool after_first_move = options_.stack_in_accumulator && wide_ && placed_ &&
                                  first_move_end_ == routine_.lines.size();
    put(op::lda_state, 0, "; Direct Page and Stack in Bank 01/");
    put(op::ora_immediate, STATE_BANK_01_BITS);
    put(op::sta_state);
    forget_accumulator();
    state_set_ = true;
    if (after_first_move) {
      // Set before the first move instead, which touches no memory (interrupts are off), so
      // that the accumulator still holds S after it and the next move needs no TSC.
      std::rotate(routine_.lines.begin() + long(first_move_at_), routine_.lines.end() - 3,
                  routine_.lines.end());
      stack_in_a_ = stack_;
    }
  }

  // Moves S forward to `target`. The carry is clear at every ADC: the bank's entry code
  // leaves it clear and no move carries out of 16 bits, since S only climbs within the screen.
  void move_to(int target) {
    if (!placed_) {
      set_wide(true);
      first_move_at_ = routine_.lines.size();
      put(op::tya, 0, "; Y = Sprite Target Screen Address (upper left corner)");
      if (target != 0) put(op::adc_immediate, uint16_t(target));
      put(op::tcs, 0, "; New Stack address");
      first_move_end_ = routine_.lines.size();
      placed_ = true;
      stack_ = target;
      forget_accumulator();
      stack_in_a_ = target;
      return;
    }
    if (target == stack_) return;
    set_wide(true);
    if (stack_in_a_ && options_.stack_in_accumulator) {
      // Only pushes since the last move: the accumulator holds where S stood then.
      const int from = *stack_in_a_;
      put(op::adc_immediate, uint16_t(target - from));
    } else {
      put(op::tsc);
      put(op::adc_immediate, uint16_t(target - stack_));
    }
    put(op::tcs);
    stack_ = target;
    forget_accumulator();
    stack_in_a_ = target;
  }

  // The words the plan wants in X and Y for `line`, or nothing.
  const register_words* wanted(int line) const {
    return wanted_.empty() ? nullptr : &wanted_[size_t(line)];
  }

  bool may_hold(int line, uint16_t word) const {
    const register_words* want = wanted(line);
    return registers_.holds(word) || (want && (want->x == word || want->y == word));
  }

  // Loads X or Y with a word wanted for this line at its first use there, in place of a word
  // the line does not want: LDX or LDY #imm, 3 cycles, repaid by every PHX or TXA after.
  void take(int line, uint16_t word) {
    const register_words* want = wanted(line);
    if (registers_.holds(word) || !want || (want->x != word && want->y != word)) return;
    auto unwanted = [&](const std::optional<uint16_t>& held) {
      return !held || (held != want->x && held != want->y);
    };
    if (!stack_in_x_ && unwanted(registers_.x)) {
      put(op::ldx_immediate, word, "; X holds a word");
      registers_.x = word;
    } else if (unwanted(registers_.y)) {
      put(op::ldy_immediate, word, "; Y holds a word");
      registers_.y = word;
    }
  }

  void load_word(uint16_t word, int line) {
    if (accumulator_ == word) return;
    take(line, word);
    if (registers_.x == word) {
      put(op::txa);
    } else if (registers_.y == word) {
      put(op::tya);
    } else if (registers_.d == word) {
      put(op::tdc);
    } else {
      put(op::lda_immediate, word);
    }
    accumulator_ = word;
    accumulator_low_ = uint8_t(word);
  }

  void load_byte(uint8_t value) {
    if (accumulator_low_ == value) return;
    put(op::lda_immediate, value);
    accumulator_low_ = value;
    if (accumulator_) accumulator_ = uint16_t((*accumulator_ & 0xFF00) | value);
  }

  // Pushes the run's words from its right end, S standing on its last byte; a push writes
  // the word's high byte at S and its low byte at S - 1, so the left byte lands lower.
  void push(const push_run& run) {
    move_to(run.line * SCREEN_LINE_BYTES + run.last);
    set_state_register();
    if (options_.pull_masked) pull_unit_above(run);
    note(run.line);
    std::array<uint16_t, SCREEN_LINE_BYTES / 2> words{};
    size_t count = 0;
    for (int column = run.last - 1; column >= run.first; column -= 2) {
      words[count++] = bytes_.pair_value(column, run.line);
    }
    // The accumulator takes the most frequent other word when it comes three times or more.
    if (wide_) {
      uint16_t frequent = 0;
      int most = 0;
      for (size_t k = 0; k < count; ++k) {
        if (may_hold(run.line, words[k]) || accumulator_ == words[k]) continue;
        const int times = int(std::count(words.begin(), words.begin() + long(count), words[k]));
        if (times > most) {
          most = times;
          frequent = words[k];
        }
      }
      if (most >= ACCUMULATOR_WORD_TIMES) load_word(frequent, run.line);
    }
    for (size_t k = 0; k < count; ++k) {
      take(run.line, words[k]);
      push_word(words[k]);
    }
    stack_ = run.line * SCREEN_LINE_BYTES + run.first - 1;
  }

  // One 16-bit push of a word: from the register that holds it, or PEA.
  void push_word(uint16_t word) {
    if (registers_.x == word) {
      put(op::phx);
    } else if (registers_.y == word) {
      put(op::phy);
    } else if (registers_.d == word) {
      put(op::phd);
    } else if (wide_ && accumulator_ == word) {
      put(op::pha);
    } else {
      put(op::pea, word);
    }
  }

  // Draws every unit that S would leave behind on its way to `limit`, adding stations where
  // the units lie beyond the reach of the present one.
  void finish_before(int limit) {
    while (true) {
      while (first_pending_ < done_.size() && done_[first_pending_]) ++first_pending_;
      if (first_pending_ == done_.size() || units_[first_pending_].address >= limit) {
        if (placed_) draw_station(limit);
        return;
      }
      const int address = units_[first_pending_].address;
      if (!placed_ || address > stack_ + MAX_STACK_OFFSET) {
        if (!push_leading_words()) move_to(station_for(address, limit));
      }
      draw_station(limit);
    }
  }

  // A new station may as well stand on the last byte of the solid words that its first units
  // store, two bytes apart on one line: the move costs the same, and pushing them there
  // (PEA, or PHX where X holds the word) costs less than loading and storing them. S is left
  // one byte before the first of them, whence it reaches all that the station would have.
  bool push_leading_words() {
    if (!options_.push_station_words) return false;
    const int first = units_[first_pending_].address;
    size_t count = 0;
    int saved = placed_ || first > MAX_STACK_OFFSET ? 0 : -3;  // the ADC the entry saves
    leading_.clear();
    for (size_t k = first_pending_; k < units_.size(); ++k) {
      if (done_[k]) continue;
      const store_unit& unit = units_[k];
      if (!unit.wide || !unit.plain() || unit.line != units_[first_pending_].line ||
          unit.address != first + 2 * int(count)) {
        break;
      }
      leading_.push_back(k);
      ++count;
      saved += 3;
    }
    if (count == 0 || saved <= 0) return false;
    move_to(first + 2 * int(count) - 1);
    set_state_register();
    note(units_[first_pending_].line);
    for (size_t n = leading_.size(); n-- > 0;) {
      const store_unit& unit = units_[leading_[n]];
      take(unit.line, unit.data);
      push_word(unit.data);
      done_[leading_[n]] = true;
    }
    stack_ = first - 1;
    return true;
  }

  // A new station stands on the first unit it must draw; the first one may stay where Y
  // points when that reaches as far, saving the ADC.
  int station_for(int address, int limit) const {
    if (placed_ || address > MAX_STACK_OFFSET) return address;
    for (size_t k = first_pending_; k < units_.size(); ++k) {
      const int later = units_[k].address;
      if (later >= limit || later > address + MAX_STACK_OFFSET) break;
      if (!done_[k] && later > MAX_STACK_OFFSET) return address;
    }
    return 0;
  }

  // The units drawn from the present station: every one that must be drawn before S moves on
  // to `limit`, the 16-bit ones that lie within reach anyway, and the 8-bit ones within
  // reach while the accumulator is switched to 8 bits for this station in any case.
  void draw_station(int limit) {
    chosen_.clear();
    bool must_bytes = false;
    bool must_any = false;
    size_t k = first_pending_;
    for (; k < units_.size() && units_[k].address <= stack_ + MAX_STACK_OFFSET; ++k) {
      if (done_[k] || units_[k].address >= limit) continue;
      must_any = true;
      must_bytes |= !units_[k].wide;
    }
    const size_t end = k;
    // Nothing here must be drawn yet: what is within reach waits for the next station, which
    // the accumulator's S then reaches by ADC and TCS alone.
    if (options_.lazy_stations && stack_in_a_ && !must_any) return;
    const bool take_bytes = must_bytes || !wide_ || !options_.group_byte_work;
    bool any_bytes = false;
    bool any_words = false;
    for (k = first_pending_; k < end; ++k) {
      if (done_[k]) continue;
      const store_unit& unit = units_[k];
      if (unit.address < limit || unit.wide || take_bytes) {
        chosen_.push_back(k);
        any_bytes |= !unit.wide;
        any_words |= unit.wide;
      }
    }
    if (chosen_.empty()) return;
    if (any_bytes && widen_bytes()) any_bytes = false, any_words = true;
    station_last_ = 0;
    for (size_t chosen : chosen_) station_last_ = std::max(station_last_, units_[chosen].address);
    // The 8-bit work comes first when the accumulator is 8 bits wide already, or when it
    // lets the state register be set with 8 bits; otherwise last, so that the switch back
    // waits for the next move, which needs 16 bits.
    const bool bytes_first = any_bytes && (!wide_ || (!state_set_ && options_.byte_state_register));
    if (bytes_first) {
      set_wide(false);
      set_state_register();
      draw_units(false);
      if (any_words) draw_units(true);
    } else {
      set_wide(true);
      set_state_register();
      if (any_words) draw_units(true);
      if (any_bytes) draw_units(false);
    }
    for (size_t chosen : chosen_) done_[chosen] = true;
  }

  // A station's 8-bit units cost their switch of the accumulator's width, SEP and REP, unless
  // it is 8 bits wide already (or the state register, set next with 8 bits, pays the SEP):
  // when 16-bit words over each byte and a neighbour cost less, they are drawn instead. Such a
  // word writes its neighbour's solid pixels with their own colours and keeps the background,
  // so it may overlap anything drawn before or after.
  bool widen_bytes() {
    if (!wide_) return false;
    int switch_cost = MODE_SWITCH_CYCLES;
    if (!state_set_ && options_.byte_state_register) switch_cost -= byte_cycles(op::sep);
    int bytes_cost = switch_cost;
    int words_cost = 0;
    widened_.clear();
    for (size_t k : chosen_) {
      const store_unit& unit = units_[k];
      if (unit.wide) continue;
      // LDA #imm and STA sr,S, or the masked byte.
      bytes_cost += unit.plain() ? byte_cycles(op::lda_immediate) + byte_cycles(op::sta_stack)
                                 : masked_cycles(unit.data, unit.keep, false);
      const int column = unit.address - unit.line * SCREEN_LINE_BYTES;
      std::optional<store_unit> best;
      int best_cost = INT_MAX;
      for (int first : {column, column - 1}) {
        if (first < 0 || first + 1 >= bytes_.width) continue;
        const int address = unit.line * SCREEN_LINE_BYTES + first;
        if (address < stack_ || address > stack_ + MAX_STACK_OFFSET) continue;
        store_unit word{address, unit.line, true, bytes_.pair_value(first, unit.line),
                        bytes_.pair_keep(first, unit.line)};
        const int cost = word.plain() ? wide_cycles(op::lda_immediate) + wide_cycles(op::sta_stack)
                                      : masked_cycles(word.data, word.keep, true);
        if (cost < best_cost) {
          best_cost = cost;
          best = word;
        }
      }
      if (!best) return false;
      words_cost += best_cost;
      widened_.push_back({k, *best});
    }
    if (words_cost >= bytes_cost) return false;
    for (const auto& [k, word] : widened_) units_[k] = word;
    return true;
  }

  // The chosen units of one width: plain stores grouped by value, one load a group, the group
  // already in the accumulator first; the masked ones, which lose the accumulator, between.
  void draw_units(bool wide) {
    set_wide(wide);
    group_.clear();
    for (size_t k : chosen_) {
      if (units_[k].wide == wide) group_.push_back(k);
    }
    // Plain ones first, by value; then the masked ones; each in plan order.
    std::sort(group_.begin(), group_.end(), [&](size_t a, size_t b) {
      const store_unit& first = units_[a];
      const store_unit& second = units_[b];
      if (first.plain() != second.plain()) return first.plain();
      if (first.plain() && first.data != second.data) return first.data < second.data;
      return a < b;
    });
    const std::optional<uint16_t> held =
        wide ? accumulator_ : std::optional<uint16_t>(accumulator_low_);
    if (held) {
      for (size_t k : group_) {
        const store_unit& unit = units_[k];
        if (unit.plain() && unit.data == *held) store_plain(unit);
      }
    }
    for (size_t k : group_) {
      const store_unit& unit = units_[k];
      if (!unit.plain()) store_masked(unit);
    }
    for (size_t k : group_) {
      const store_unit& unit = units_[k];
      if (unit.plain() && (!held || unit.data != *held)) store_plain(unit);
    }
  }

  void store_plain(const store_unit& unit) {
    note(unit.line);
    if (unit.wide) {
      load_word(unit.data, unit.line);
    } else {
      load_byte(uint8_t(unit.data));
    }
    write(unit);
  }

  // The write of a unit: an 8-bit one where S stands is PHA (3 cycles against STA $00,S's 4)
  // when every unit of the station is still within reach of S one byte lower.
  void write(const store_unit& unit) {
    const int offset = unit.address - stack_;
    if (!unit.wide && offset == 0 && options_.byte_push &&
        station_last_ - (stack_ - 1) <= MAX_STACK_OFFSET) {
      put(op::pha);
      --stack_;
      return;
    }
    put(op::sta_stack, uint16_t(offset));
  }

  // A masked unit of the run's line just above S, S standing on the run's end, is drawn before
  // the pushes by PLA, AND, ORA and PHA, a cycle less than LDA and STA sr,S. An 8-bit one only
  // where the station switches to 8 bits anyway and the run pushes nothing from the
  // accumulator, whose width PHA follows.
  void pull_unit_above(const push_run& run) {
    const int above = stack_ + 1;
    const int after = run.line * SCREEN_LINE_BYTES + run.first - 1;
    size_t found = units_.size();
    bool other_bytes = false;
    for (size_t k = first_pending_; k < units_.size(); ++k) {
      if (done_[k]) continue;
      const store_unit& unit = units_[k];
      if (unit.address > after + MAX_STACK_OFFSET) break;
      if (unit.address == above && unit.line == run.line && !unit.plain()) {
        found = k;
      } else if (!unit.wide) {
        other_bytes = true;
      }
    }
    if (found == units_.size()) return;
    if (!units_[found].wide && (!other_bytes || accumulator_pushes(run))) return;
    const store_unit& unit = units_[found];
    set_wide(unit.wide);
    note(unit.line);
    pull_masked(unit);
    done_[found] = true;
  }

  // Whether the run's pushes would take a word into the accumulator (PHA).
  bool accumulator_pushes(const push_run& run) const {
    std::array<uint16_t, SCREEN_LINE_BYTES / 2> words{};
    size_t count = 0;
    for (int column = run.last - 1; column >= run.first; column -= 2) {
      const uint16_t word = bytes_.pair_value(column, run.line);
      if (!may_hold(run.line, word)) words[count++] = word;
    }
    for (size_t k = 0; k < count; ++k) {
      if (std::count(words.begin(), words.begin() + long(count), words[k]) >=
          ACCUMULATOR_WORD_TIMES) {
        return true;
      }
    }
    return false;
  }

  // The masked unit just above S: PLA reads it and moves S onto its last byte, AND and ORA
  // change it, and PHA writes it back and moves S back.
  void pull_masked(const store_unit& unit) {
    const uint16_t full = unit.wide ? 0xFFFF : 0xFF;
    put(op::pla);
    if ((unit.data | unit.keep) != full) put(op::and_immediate, unit.keep);
    if (unit.data != 0) put(op::ora_immediate, unit.data);
    put(op::pha);
    forget_accumulator();
  }

  void store_masked(const store_unit& unit) {
    note(unit.line);
    const uint16_t offset = uint16_t(unit.address - stack_);
    if (offset == 1 && options_.pull_masked) {
      pull_masked(unit);
      return;
    }
    const uint16_t full = unit.wide ? 0xFFFF : 0xFF;
    put(op::lda_stack, offset);
    if ((unit.data | unit.keep) != full) put(op::and_immediate, unit.keep);
    if (unit.data != 0) put(op::ora_immediate, unit.data);
    write(unit);
    forget_accumulator();
  }

  void exit_lines() {
    put(op::separator);
    if (!options_.byte_state_register) set_wide(true);
    put(op::lda_state, 0, "; Direct Page and Stack in Bank 00/");
    const uint16_t kept_bits = uint16_t(~STATE_BANK_01_BITS);
    put(op::and_immediate, wide_ ? kept_bits : uint8_t(kept_bits));
    put(op::sta_state);
    // With an 8-bit accumulator still, S may go back first by TXS, which the accumulator's
    // width does not change: the REP that widens it then enables interrupts too.
    const bool rep_enables = options_.fold_interrupt_flag && !wide_ && stack_in_x_;
    if (!rep_enables) set_wide(true);
    if (stack_in_x_) {
      put(op::txs, 0, "; Restore Stack");
    } else {
      put(op::lda_cell, 0, "; Restore Stack");
      put(op::tcs);
    }
    if (routine_.uses_d || !options_.lean_frame) put(op::pld, 0, "; Restore Direct Page");
    if (rep_enables) {
      put(op::rep, WIDE_REGISTERS_ENABLING_INTERRUPTS, "; Enable Interrupts");
      wide_ = true;
    } else {
      put(op::cli, 0, "; Enable Interrupts");
    }
    put(op::rtl);
  }

  const sprite_bytes& bytes_;
  const std::vector<push_run> runs_;
  const std::vector<register_words>& wanted_;  // per line; empty when no register is used
  const optimizer_options& options_;
  const bool stack_in_x_;
  register_words registers_;  // what X, Y and D hold now
  fast_routine routine_;
  std::vector<store_unit> units_;  // the plan's, an 8-bit one widened where that pays
  std::vector<bool> done_;
  size_t first_pending_ = 0;
  std::vector<size_t> chosen_;
  std::vector<size_t> group_;
  std::vector<std::pair<size_t, store_unit>> widened_;
  std::vector<size_t> leading_;
  bool wide_ = true;
  bool placed_ = false;
  bool state_set_ = false;
  std::optional<int> stack_in_a_;  // the S that the accumulator holds, from the last move
  int station_last_ = 0;           // the highest address the present station draws
  size_t first_move_at_ = 0;       // where the first move's lines begin and end
  size_t first_move_end_ = SIZE_MAX;
  int stack_ = 0;
  std::optional<uint16_t> accumulator_;
  std::optional<uint8_t> accumulator_low_;
  int16_t note_ = -1;
  int noted_line_ = -1;
};

}  // namespace

fast_routine build_stack_routine(const sprite_bytes& bytes, routine_plan plan,
                                 const std::vector<register_words>& wanted,
                                 const optimizer_options& options, bool stack_in_x) {
  return routine_builder(bytes, std::move(plan), wanted, options, stack_in_x).build();
}

}  // namespace optimizer
