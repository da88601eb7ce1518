// The optimising generator: turns a plan (optimizer_plan.cpp) into the lines of
// a routine, walking the stack pointer from station to station; searches a
// few plans and register choices for the fewest cycles; writes the winner as
// a code file, or CODE's routine when that one is not slower.

#include "compiler/optimizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/store.h"
#include "compiler/byte_picture.h"
#include "compiler/code_line.h"
#include "compiler/emitter.h"
#include "compiler/optimizer_bounds.h"
#include "compiler/optimizer_forms.h"
#include "compiler/optimizer_plan.h"
#include "compiler/routine.h"
#include "machine/screen.h"

namespace {

using namespace optimizer;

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
      put(op::rep, 0x30);
    } else {
      put(op::sep, 0x20);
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
      if (most >= 3) load_word(frequent, run.line);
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
    size_t k = first_pending_;
    for (; k < units_.size() && units_[k].address <= stack_ + MAX_STACK_OFFSET; ++k) {
      if (!done_[k] && !units_[k].wide && units_[k].address < limit) must_bytes = true;
    }
    const size_t end = k;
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

  void store_masked(const store_unit& unit) {
    note(unit.line);
    const uint16_t offset = uint16_t(unit.address - stack_);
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
    set_wide(true);
    if (stack_in_x_) {
      put(op::txs, 0, "; Restore Stack");
    } else {
      put(op::lda_cell, 0, "; Restore Stack");
      put(op::tcs);
    }
    if (routine_.uses_d || !options_.lean_frame) put(op::pld, 0, "; Restore Direct Page");
    put(op::cli, 0, "; Enable Interrupts");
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

// Writes a routine that leaves S alone: X takes Y, the screen address, and every unit is
// drawn through the long address $01oooo,X in bank $01, the shadowed screen, so interrupts
// may come, the state register stays as it is, and nothing moves S. The 16-bit units come
// first, then the 8-bit ones after one SEP; each plain value is loaded once for all its
// stores, the masked units (which lose the accumulator) before them.
class long_routine_builder {
 public:
  explicit long_routine_builder(std::vector<store_unit> units) : units_(std::move(units)) {
    // A unit takes up to four lines, the frame a dozen: room for them all at once.
    routine_.lines.reserve(4 * units_.size() + 12);
  }

  fast_routine build() {
    put(op::entry);
    if (units_.empty()) {
      put(op::rtl);
      put(op::blank);
      put(op::closing);
      return std::move(routine_);
    }
    put(op::tyx, 0, "; X = Sprite Target Screen Address (upper left corner)");
    put(op::separator);
    std::vector<store_unit> words;
    std::vector<store_unit> bytes;
    for (const store_unit& unit : units_) (unit.wide ? words : bytes).push_back(unit);
    // The last word group's low byte, when a plain byte has it, spares that byte's load.
    std::optional<uint8_t> wanted_low;
    for (const store_unit& unit : bytes) {
      if (unit.plain()) {
        wanted_low = uint8_t(unit.data);
        break;
      }
    }
    draw(words, wanted_low);
    if (!bytes.empty()) {
      put(op::sep, 0x20);
      wide_ = false;
      draw(bytes, std::nullopt);
      put(op::rep, 0x30);
      wide_ = true;
    }
    put(op::separator);
    put(op::cli, 0, "; Enable Interrupts");
    put(op::rtl);
    put(op::blank);
    put(op::closing);
    return std::move(routine_);
  }

 private:
  void put(op code, uint16_t value = 0, const char* comment = nullptr) {
    append_line(routine_, code, wide_, value, note_, comment);
  }

  // The units of one width: the plain ones whose value the accumulator holds, then the masked
  // ones, then the other plain ones by value, the one whose low byte is `last_low` last.
  void draw(std::vector<store_unit>& units, std::optional<uint8_t> last_low) {
    const uint16_t mask = wide_ ? 0xFFFF : 0x00FF;
    auto rank = [&](const store_unit& unit) -> uint64_t {
      if (!unit.plain()) return 1;
      if (accumulator_ && (unit.data & mask) == (*accumulator_ & mask)) return 0;
      if (last_low && uint8_t(unit.data) == *last_low) return 3;
      return 2;
    };
    // One key a unit: its rank, then its value among plain ones, then its place.
    keys_.clear();
    for (size_t k = 0; k < units.size(); ++k) {
      const uint64_t rank_of = rank(units[k]);
      const uint64_t value = rank_of >= 2 ? units[k].data : 0;
      keys_.push_back(rank_of << 48 | value << 32 | k);
    }
    std::sort(keys_.begin(), keys_.end());
    sorted_.clear();
    for (uint64_t key : keys_) sorted_.push_back(units[size_t(key & 0xFFFFFFFF)]);
    units.swap(sorted_);
    for (const store_unit& unit : units) {
      if (unit.line != noted_line_) note_ = int16_t(noted_line_ = unit.line);
      const uint16_t offset = uint16_t(unit.address);
      if (unit.plain()) {
        if (!accumulator_ || (*accumulator_ & mask) != (unit.data & mask)) {
          put(op::lda_immediate, uint16_t(unit.data & mask));
          accumulator_ = wide_ ? unit.data
                               : uint16_t((accumulator_.value_or(0) & 0xFF00) | (unit.data & 0xFF));
        }
        put(op::sta_long_x, offset);
      } else {
        const uint16_t full = unit.wide ? 0xFFFF : 0xFF;
        put(op::lda_long_x, offset);
        if ((unit.data | unit.keep) != full) put(op::and_immediate, unit.keep);
        if (unit.data != 0) put(op::ora_immediate, unit.data);
        put(op::sta_long_x, offset);
        accumulator_.reset();
      }
    }
  }

  std::vector<store_unit> units_;
  std::vector<uint64_t> keys_;
  std::vector<store_unit> sorted_;
  fast_routine routine_;
  bool wide_ = true;
  std::optional<uint16_t> accumulator_;
  int16_t note_ = -1;
  int noted_line_ = -1;
};

// The long indexed kind's best routine: all words, or bytes where they pay, whichever is
// faster (the first SEP and REP cost 6 cycles).
std::optional<fast_routine> best_long_routine(const sprite_bytes& bytes,
                                              const optimizer_options& options) {
  std::optional<fast_routine> best;
  bool any_bytes = true;
  for (bool allow_bytes : {true, false}) {
    // Without 8-bit units in the mixed cover, the cover of words alone is the same.
    if (!allow_bytes && !any_bytes) break;
    long_plan plan = plan_long_routine(bytes, allow_bytes, options.masked_words);
    if (!plan.complete) continue;
    if (allow_bytes) {
      any_bytes = std::any_of(plan.units.begin(), plan.units.end(),
                              [](const store_unit& unit) { return !unit.wide; });
    }
    fast_routine routine = long_routine_builder(std::move(plan.units)).build();
    routine.long_indexed = true;
    if (!best || routine.nb_cycle < best->nb_cycle ||
        (routine.nb_cycle == best->nb_cycle && routine.nb_byte < best->nb_byte)) {
      best = std::move(routine);
    }
  }
  return best;
}

fast_routine build_routine(const sprite_bytes& bytes, routine_plan plan,
                           const std::vector<register_words>& wanted,
                           const optimizer_options& options, bool stack_in_x = false) {
  return routine_builder(bytes, std::move(plan), wanted, options, stack_in_x).build();
}

// The register words without X's, which then keeps the caller's stack pointer.
std::vector<register_words> without_x(std::vector<register_words> wanted) {
  for (register_words& words : wanted) words.x.reset();
  return wanted;
}

// What a word would save held in a register on one sprite line: a cycle for every PEA (PHX
// instead) and every load for stores (TXA instead), three for a load before pushes from
// the accumulator.
struct saving {
  int line;
  uint16_t word;
  int cycles;
};

// The savings read from a plan, before any routine is written: a cycle a pushed word (a
// PEA), three for a run's word that comes three times (its LDA), and a cycle for each word
// stored on a line (its load).
std::vector<saving> plan_savings(const routine_plan& plan, const sprite_bytes& bytes) {
  std::vector<saving> pushes;
  std::vector<saving> stores;
  std::vector<uint16_t> words;
  for (const push_run& run : plan.runs) {
    words.clear();
    for (int column = run.last - 1; column >= run.first; column -= 2) {
      words.push_back(bytes.pair_value(column, run.line));
    }
    std::sort(words.begin(), words.end());
    for (size_t k = 0; k < words.size();) {
      size_t end = k;
      while (end < words.size() && words[end] == words[k]) ++end;
      const int times = int(end - k);
      pushes.push_back({run.line, words[k], times >= 3 ? 3 : times});
      k = end;
    }
  }
  size_t first = 0;
  for (size_t k = 0; k <= plan.units.size(); ++k) {
    if (k < plan.units.size() && plan.units[k].line == plan.units[first].line) continue;
    words.clear();
    for (size_t u = first; u < k; ++u) {
      if (plan.units[u].wide && plan.units[u].plain()) words.push_back(plan.units[u].data);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    for (uint16_t word : words) stores.push_back({plan.units[first].line, word, 1});
    first = k;
  }
  // Both lists are in line order already, the runs' as the units'.
  std::vector<saving> savings(pushes.size() + stores.size());
  std::merge(pushes.begin(), pushes.end(), stores.begin(), stores.end(), savings.begin(),
             [](const saving& a, const saving& b) { return a.line < b.line; });
  return savings;
}

// A band's savings summed word by word, in word order.
using word_totals = std::vector<std::pair<uint16_t, int>>;

word_totals merged(const word_totals& a, const word_totals& b) {
  word_totals sum;
  sum.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
      sum.push_back(a[i++]);
    } else if (i == a.size() || b[j].first < a[i].first) {
      sum.push_back(b[j++]);
    } else {
      sum.push_back({a[i].first, a[i].second + b[j].second});
      ++i, ++j;
    }
  }
  return sum;
}

// The totals of each band of four lines, from savings in line order.
std::vector<word_totals> four_line_totals(const std::vector<saving>& savings, int height) {
  std::vector<word_totals> bands(size_t((height + 3) / 4));
  std::vector<std::pair<uint16_t, int>> words;
  size_t k = 0;
  for (size_t band = 0; band < bands.size(); ++band) {
    words.clear();
    for (; k < savings.size() && savings[k].line < int(4 * band + 4); ++k) {
      words.push_back({savings[k].word, savings[k].cycles});
    }
    std::sort(words.begin(), words.end());
    for (const auto& [word, cycles] : words) {
      if (bands[band].empty() || bands[band].back().first != word) bands[band].push_back({word, 0});
      bands[band].back().second += cycles;
    }
  }
  return bands;
}

// Bands twice as long, each two of the given ones summed.
std::vector<word_totals> doubled(const std::vector<word_totals>& bands) {
  std::vector<word_totals> longer((bands.size() + 1) / 2);
  for (size_t k = 0; k < longer.size(); ++k) {
    longer[k] = 2 * k + 1 < bands.size() ? merged(bands[2 * k], bands[2 * k + 1]) : bands[2 * k];
  }
  return longer;
}

// The words worth a register in a band, largest saving first (the smaller word first among
// equals): its four largest totals, and the words held from the band before.
word_totals candidates(const word_totals& totals, const register_words& before) {
  word_totals few;
  auto better = [](const std::pair<uint16_t, int>& a, const std::pair<uint16_t, int>& b) {
    return a.second > b.second || (a.second == b.second && a.first < b.first);
  };
  for (const auto& entry : totals) {
    if (few.size() < 4 || better(entry, few.back())) {
      few.insert(std::upper_bound(few.begin(), few.end(), entry, better), entry);
      if (few.size() > 4) few.pop_back();
    }
  }
  for (const std::optional<uint16_t>& held : {before.x, before.y}) {
    if (!held) continue;
    const auto at =
        std::lower_bound(totals.begin(), totals.end(), std::pair<uint16_t, int>{*held, INT_MIN});
    if (at == totals.end() || at->first != *held) continue;
    if (std::find(few.begin(), few.end(), *at) == few.end()) {
      few.insert(std::upper_bound(few.begin(), few.end(), *at, better), *at);
    }
  }
  return few;
}

// The words X and Y should hold, line by line: the same two for the whole sprite, or two for
// each band of 4, 8 or 16 lines, loaded where a band first uses them; whichever saves more. A
// load is LDX or LDY #imm, 3 cycles. D can only hold one word for the whole routine: its LDA
// and TCD cost 5, and in a lean frame the PHD and PLD (9) that only a D in use needs.
std::vector<register_words> choose_registers(const std::vector<saving>& savings, int height,
                                             bool lean_frame, bool reload) {
  std::vector<std::vector<word_totals>> levels{four_line_totals(savings, height)};
  while (levels.back().size() > 1) levels.push_back(doubled(levels.back()));
  const word_totals whole =
      candidates(levels.back().empty() ? word_totals{} : levels.back()[0], {});
  register_words global;
  int best = 0;
  const int load_cycles = wide_cycles(op::ldx_immediate);
  if (whole.size() > 0 && whole[0].second > load_cycles)
    global.x = whole[0].first, best += whole[0].second - load_cycles;
  if (whole.size() > 1 && whole[1].second > load_cycles)
    global.y = whole[1].first, best += whole[1].second - load_cycles;
  const int d_load = wide_cycles(op::lda_immediate) + wide_cycles(op::tcd);
  const int d_cost = lean_frame ? d_load + wide_cycles(op::phd) + wide_cycles(op::pld) : d_load;
  if (whole.size() > 2 && whole[2].second > d_cost) {
    global.d = whole[2].first;
    best += whole[2].second - d_cost;
  }
  std::vector<register_words> wanted(size_t(height), global);
  if (!reload) return wanted;
  for (size_t level = 0; level < 3 && level < levels.size(); ++level) {
    const int band = 4 << level;
    std::vector<register_words> banded(static_cast<size_t>(height));
    register_words before;
    int saved = 0;
    for (size_t k = 0; k < levels[level].size(); ++k) {
      register_words chosen;
      for (const auto& [word, cycles] : candidates(levels[level][k], before)) {
        // A word held from the band before costs no load.
        const int load = (before.x == word || before.y == word) ? 0 : load_cycles;
        if (cycles <= load) continue;
        if (!chosen.x) {
          chosen.x = word;
        } else if (!chosen.y) {
          chosen.y = word;
        } else {
          break;
        }
        saved += cycles - load;
      }
      for (int line = int(k) * band; line < std::min(int(k + 1) * band, height); ++line) {
        banded[size_t(line)] = chosen;
      }
      before = chosen;
    }
    if (saved > best) {
      best = saved;
      wanted = banded;
    }
  }
  return wanted;
}

// The search: a plan without registers, its routine, the registers that routine asks for,
// and the same plan with those registers; the fewest cycles win, then the fewest bytes.
// `bounds` hold the fewest cycles each kind could take: a kind that cannot beat the other's
// routine is not written.
fast_routine best_routine(const sprite_bytes& bytes, const optimizer_options& options,
                          const cycle_bounds& bounds) {
  std::vector<plan_settings> settings;
  // A line's 8-bit units are planned wherever they save more than a cycle: the builder weighs
  // their switch station by station, where it knows whether one is paid anyway, and widens
  // them into words where it is not worth it.
  settings.push_back({7, 2, 1, options.masked_words});
  if (options.search_plans) settings.push_back({4, 0, 6, options.masked_words});
  std::optional<fast_routine> best;
  // BANK leaves out the first line's CLC: a routine that fits a bank beats one that does not.
  auto fits = [](const fast_routine& routine) {
    return routine.nb_byte - 1 <= MAX_BANK_ROUTINE_BYTES;
  };
  auto consider = [&](fast_routine routine) {
    if (!best || (fits(routine) && !fits(*best)) ||
        (fits(routine) == fits(*best) &&
         (routine.nb_cycle < best->nb_cycle ||
          (routine.nb_cycle == best->nb_cycle && routine.nb_byte < best->nb_byte)))) {
      best = std::move(routine);
    }
  };
  std::optional<fast_routine> long_routine;
  if (options.long_indexed && bounds.long_floor < bounds.through_stack) {
    long_routine = best_long_routine(bytes, options);
    if (long_routine && long_routine->nb_cycle <= bounds.through_stack && fits(*long_routine)) {
      return std::move(*long_routine);
    }
  }
  const std::vector<register_words> none;
  routine_plan first_plan = plan_routine(bytes, settings[0], none);
  std::vector<register_words> wanted;
  if (options.choose_registers) {
    wanted = choose_registers(plan_savings(first_plan, bytes), bytes.height, options.lean_frame,
                              options.reload_registers);
  }
  // Planning again with the registers in view changes next to nothing (24 cycles in 129,000
  // over the benchmark's sprites) for half the compile time again: the first plan is kept.
  // The caller's stack pointer in X saves 10 cycles of the frame and costs what X's words save.
  if (options.stack_in_x)
    consider(build_routine(bytes, first_plan, without_x(wanted), options, true));
  consider(build_routine(bytes, std::move(first_plan), wanted, options));
  for (size_t k = 1; k < settings.size(); ++k) {
    consider(build_routine(bytes, plan_routine(bytes, settings[k], wanted), wanted, options));
  }
  if (options.long_indexed && !long_routine && bounds.long_floor < best->nb_cycle) {
    long_routine = best_long_routine(bytes, options);
  }
  if (long_routine) consider(std::move(*long_routine));
  return std::move(*best);
}

// The operand of a line as the code file spells it, through the same helpers as CODE's
// generator.
std::string operand_text(const fast_line& line, operand_form operand) {
  switch (operand) {
    case operand_form::none:
      return {};
    case operand_form::immediate:
      return emitter::hex_operand("#$", line.value, line.wide ? 4 : 2);
    case operand_form::byte_immediate:
      return emitter::byte_immediate(line.value);
    case operand_form::word_immediate:
      return emitter::word_immediate(line.value);
    case operand_form::stack:
      return emitter::stack_relative(line.value);
    case operand_form::word:
      return emitter::word_address(line.value);
    case operand_form::cell:
      return std::string(emitter::STACK_CELL);
    case operand_form::state:
      return emitter::long_address(STATE_REGISTER);
    case operand_form::long_x:
      return emitter::hex_operand("$", 0x010000u | line.value, 6, ",X");
  }
  return {};
}

// The code file text of a routine, every line through the code file's one writer.
std::string routine_text(const fast_routine& routine, int sprite_number, int width, int height) {
  std::string text;
  // Room for a line of a long store and a comment, so that the text is seldom moved.
  text.reserve(routine.lines.size() * 24 + 256);
  std::string note;
  for (const fast_line& line : routine.lines) {
    const op_form& form = form_of(line.code);
    switch (line.code) {
      case op::separator:
        append_code_line(text, "*--", "", "", "");
        continue;
      case op::blank:
        append_code_line(text, "", "", "", "");
        continue;
      case op::closing:
        append_code_line(text, "*-------------------------------", "", "", "");
        continue;
      case op::entry:
        append_code_line(
            text, emitter::routine_label(sprite_number), form.mnemonic, "",
            emitter::routine_summary(width, height, routine.nb_byte, routine.nb_cycle));
        continue;
      default:
        break;
    }
    std::string_view comment;
    if (line.comment != nullptr) {
      comment = line.comment;
    } else if (line.note >= 0) {
      note = "; Line ";
      note += std::to_string(line.note);
      comment = note;
    }
    append_code_line(text, "", form.mnemonic, operand_text(line, form.operand), comment);
  }
  return text;
}

}  // namespace

namespace {

// The optimiser's routine and its figures, its text not yet written: -O writes only the text of
// the routine it keeps.
optimized_routine figures_of(const fast_routine& routine, const cycle_bounds& bounds) {
  optimized_routine result;
  result.nb_byte = routine.nb_byte;
  result.nb_cycle = routine.nb_cycle;
  result.bound_cycle = bounds.loose;
  result.tight_bound_cycle = bounds.tight;
  result.optimized = true;
  result.long_indexed = routine.long_indexed;
  return result;
}

}  // namespace

optimized_routine generate_fast_routine(const picture& mapped_sprite, int sprite_number,
                                        const optimizer_options& options) {
  const sprite_bytes bytes = read_sprite_bytes(mapped_sprite);
  const cycle_bounds bounds = bounds_of(bytes);
  const fast_routine routine = best_routine(bytes, options, bounds);
  optimized_routine result = figures_of(routine, bounds);
  result.text = routine_text(routine, sprite_number, mapped_sprite.width, mapped_sprite.height);
  return result;
}

outcome<optimized_routine> compile_optimized(const picture& mapped_sprite, int sprite_number,
                                             const optimizer_options& options) {
  const sprite_bytes bytes = read_sprite_bytes(mapped_sprite);
  const cycle_bounds bounds = bounds_of(bytes);
  const fast_routine routine = best_routine(bytes, options, bounds);
  optimized_routine result = figures_of(routine, bounds);
  // BANK leaves out the CLC of the labelled first line that nb_byte counts.
  const bool fits_bank = result.nb_byte - 1 <= MAX_BANK_ROUTINE_BYTES;
  if (!options.always_code_routine && fits_bank && result.nb_cycle < bounds.code_routine) {
    // No routine of CODE's generator could be as fast: it would be made only to be dropped.
    result.text = routine_text(routine, sprite_number, mapped_sprite.width, mapped_sprite.height);
    return result;
  }
  // CODE's routine, through CODE's generator as CODE runs it.
  outcome<picture> byte_picture = build_byte_picture(mapped_sprite, "", 0);
  if (!byte_picture) return fail(byte_picture.error());
  const outcome<code_totals> totals =
      generate_sprite_code(*byte_picture, mapped_sprite, sprite_number);
  if (!totals) return fail(totals.error());
  result.code_routine_byte = totals->nb_byte;
  result.code_routine_cycle = totals->nb_cycle;
  const bool faster = result.nb_cycle < result.code_routine_cycle;
  const bool fits = fits_bank || result.nb_byte <= result.code_routine_byte;
  if (options.never_slower && (!faster || !fits)) {
    result.text = code_lines_text();
    result.nb_byte = totals->nb_byte;
    result.nb_cycle = totals->nb_cycle;
    result.optimized = false;
    result.long_indexed = false;
  } else {
    result.text = routine_text(routine, sprite_number, mapped_sprite.width, mapped_sprite.height);
  }
  return result;
}

long routine_cycle_bound(const picture& mapped_sprite) {
  return bounds_of(read_sprite_bytes(mapped_sprite)).loose;
}

long routine_tight_cycle_bound(const picture& mapped_sprite) {
  return bounds_of(read_sprite_bytes(mapped_sprite)).tight;
}

long code_routine_cycle_floor(const picture& mapped_sprite) {
  return bounds_of(read_sprite_bytes(mapped_sprite)).code_routine;
}
