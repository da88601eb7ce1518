// The optimising generator's planner: for every sprite line, which runs of
// solid bytes are pushed and how the other bytes are covered by stores, plain
// or masked, 8 or 16 bits wide; and the lower bound of the same choice made
// at the cheapest price each screen byte can have.

#include "compiler/optimizer_plan.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

#include "compiler/color_mapping.h"
#include "machine/instruction_forms.h"

namespace optimizer {

namespace {

using enum addressing;

constexpr uint8_t BACKGROUND = BACKGROUND_PIXEL;
constexpr int NO_COST = INT_MAX / 4;

// The cycles of one instruction form of the shared table.
consteval int cycles(std::string_view mnemonic, addressing mode) {
  return form_of(mnemonic, mode).nb_cycle;
}

// Cycles of the store units and of the pushes, with the load each needs when nothing is
// already in the accumulator: LDA #imm and STA sr,S 16-bit, or with a transfer from X, Y or D;
// LDA #imm and STA sr,S 8-bit; PEA, PHX/PHY/PHD.
constexpr int PLAIN_WORD = cycles("LDA", immediate_word) + cycles("STA", stack_relative_word);
constexpr int PLAIN_WORD_FROM_REGISTER =
    cycles("TXA", implied) + cycles("STA", stack_relative_word);
constexpr int PLAIN_BYTE = cycles("LDA", immediate_byte) + cycles("STA", stack_relative_byte);
// While runs are weighed, each 8-bit unit bears this share of its station's SEP and REP.
constexpr int BYTE_SHARE = 1;
constexpr int PUSH_IMMEDIATE = cycles("PEA", absolute);
constexpr int PUSH_REGISTER = cycles("PHX", implied);
constexpr int LOAD_IMMEDIATE = cycles("LDA", immediate_word);

// The cheapest any instruction writes the same bytes: PHA of an 8-bit accumulator already
// holding the byte; a 16-bit push of a register already holding the word; a masked byte read
// by LDA sr,S, changed by one AND or ORA and written back by PHA; a masked word read and
// written by LDA and STA sr,S, changed by AND and ORA.
constexpr int BOUND_BYTE = cycles("PHA", implied_byte);
constexpr int BOUND_WORD = cycles("PHX", implied);
// What an 8-bit PHA saves on an 8-bit STA sr,S as the write of a byte.
constexpr int PHA_SAVING = cycles("STA", stack_relative_byte) - cycles("PHA", implied_byte);
// A solid pair whose word no register holds without a load: PEA.
constexpr int LONE_WORD = cycles("PEA", absolute);
// A new placement of S, the accumulator holding S already: ADC #imm and TCS.
constexpr int MOVE_CYCLES = cycles("ADC", immediate_word) + cycles("TCS", implied);
// The stores through the long address indexed by X, the value already in the accumulator.
constexpr int LONG_STORE_WORD = cycles("STAL", absolute_long_x);
constexpr int LONG_STORE_BYTE = cycles("STAL", absolute_long_x_byte);

// The store unit that draws the byte at `column` of `line`, or the pair from it when `wide`.
store_unit unit_at(const sprite_bytes& bytes, int line, int column, bool wide) {
  store_unit unit;
  unit.address = line * SCREEN_LINE_BYTES + column;
  unit.line = line;
  unit.wide = wide;
  if (wide) {
    unit.data = bytes.pair_value(column, line);
    unit.keep = bytes.pair_keep(column, line);
  } else {
    const size_t at = bytes.at(column, line);
    unit.data = bytes.value[at];
    unit.keep = bytes.keep[at];
  }
  return unit;
}

// How one line's bytes are covered.
enum class cover : uint8_t { skip, single, pair, back_pair };

// A minimum-cost cover of the bytes of one segment (or line) by store units, solved from the
// right end: at each byte that needs drawing, a single byte, a pair from it, or a pair from
// the byte before it (which may already be drawn: writing a pushed byte again with its own
// value, or keeping a background nibble, changes nothing).
class cover_solver {
 public:
  template <typename single_cost, typename pair_cost, typename needs>
  int solve(int start, int end, int width, const single_cost& single, const pair_cost& pair,
            const needs& need) {
    start_ = start;
    const size_t size = size_t(end - start + 3);
    best_.assign(size, 0);
    choice_.assign(size, cover::skip);
    for (int i = end; i >= start; --i) {
      const size_t k = size_t(i - start);
      if (!need(i)) {
        best_[k] = best_[k + 1];
        continue;
      }
      const auto [cost, taken] = step(i, width, best_[k + 1], best_[k + 2], single, pair);
      best_[k] = cost;
      choice_[k] = taken;
    }
    return best_[0];
  }

  /// The cost alone of the same cover, each step kept for the next two bytes only; `walk`
  /// shows nothing of it.
  template <typename single_cost, typename pair_cost, typename needs>
  static int cheapest(int start, int end, int width, const single_cost& single,
                      const pair_cost& pair, const needs& need) {
    int from_next = 0;
    int from_after = 0;
    for (int i = end; i >= start; --i) {
      const int cost =
          need(i) ? step(i, width, from_next, from_after, single, pair).first : from_next;
      from_after = from_next;
      from_next = cost;
    }
    return from_next;
  }

  /// The units of the last solution, as (first column, two bytes) in column order.
  template <typename visit>
  void walk(int end, const visit& unit) const {
    int i = start_;
    while (i <= end) {
      const cover taken = choice_[size_t(i - start_)];
      if (taken == cover::skip) {
        ++i;
      } else if (taken == cover::single) {
        unit(i, false);
        ++i;
      } else if (taken == cover::pair) {
        unit(i, true);
        i += 2;
      } else {
        unit(i - 1, true);
        ++i;
      }
    }
  }

 private:
  // The cheapest cover from byte i on and how it draws byte i, those from the next byte and
  // the one after costing `from_next` and `from_after`.
  template <typename single_cost, typename pair_cost>
  static std::pair<int, cover> step(int i, int width, int from_next, int from_after,
                                    const single_cost& single, const pair_cost& pair) {
    int cost = NO_COST;
    cover taken = cover::skip;
    auto consider = [&](int value, cover option) {
      if (value < cost) {
        cost = value;
        taken = option;
      }
    };
    const int one = single(i);
    if (one < NO_COST) consider(one + from_next, cover::single);
    if (i + 1 < width) {
      const int two = pair(i);
      if (two < NO_COST) consider(two + from_after, cover::pair);
    }
    if (i >= 1) {
      const int two = pair(i - 1);
      if (two < NO_COST) consider(two + from_next, cover::back_pair);
    }
    return {std::min(cost, NO_COST), taken};
  }

  int start_ = 0;
  std::vector<int> best_;
  std::vector<cover> choice_;
};

// The plan of one line: its segments (runs of bytes that are not empty), the push choice of
// each solid run in them, and the stores left.
class line_planner {
 public:
  line_planner(const sprite_bytes& bytes, const plan_settings& settings,
               const std::vector<register_words>& registers)
      : bytes_(bytes), settings_(settings), line_registers_(registers) {
    pushed_.resize(size_t(bytes.width));
    single_costs_.resize(size_t(bytes.width));
    pair_costs_.resize(size_t(bytes.width));
  }

  void plan(int line, routine_plan& plan) {
    line_ = line;
    row_kind_ = bytes_.kind.data() + bytes_.at(0, line);
    registers_ = line_registers_.empty() ? register_words{} : line_registers_[size_t(line)];
    std::fill(pushed_.begin(), pushed_.end(), uint8_t{0});
    segments_.clear();
    min_column_ = 0;
    line_pushes_ = false;
    const int width = bytes_.width;
    for (int column = 0; column < width;) {
      if (kind(column) == byte_kind::empty) {
        ++column;
        continue;
      }
      int end = column;
      while (end + 1 < width && kind(end + 1) != byte_kind::empty) ++end;
      segments_.push_back({column, end});
      column = end + 1;
    }
    if (segments_.empty()) {
      previous_station_ = false;
      return;
    }
    // Each unit's price is looked up many times while the runs are weighed: once a line.
    for (int column = 0; column < width; ++column) {
      single_costs_[size_t(column)] = unit_single_cost(column);
      pair_costs_[size_t(column)] = column + 1 < width ? unit_pair_cost(column) : NO_COST;
    }
    const size_t first_run = plan.runs.size();
    for (const segment& part : segments_) choose_pushes(part, plan);
    std::sort(plan.runs.begin() + long(first_run), plan.runs.end(),
              [](const push_run& a, const push_run& b) { return a.first < b.first; });
    choose_stores(plan);
    // A line needs its own station when it pushes, or when it has bytes and the line above
    // had none to reach them from (a station covers its own line and the next).
    previous_station_ = plan.runs.size() > first_run || !previous_station_;
  }

 private:
  struct segment {
    int start;
    int end;
  };

  byte_kind kind(int column) const { return row_kind_[column]; }
  bool needs(int column) const {
    return kind(column) != byte_kind::empty && !pushed_[size_t(column)];
  }

  int single_cost(int column, bool allow_bytes) const {
    return allow_bytes ? single_costs_[size_t(column)] : NO_COST;
  }

  int pair_cost(int column) const {
    return column < min_column_ ? NO_COST : pair_costs_[size_t(column)];
  }

  int unit_single_cost(int column) const {
    const size_t at = bytes_.at(column, line_);
    if (bytes_.kind[at] == byte_kind::solid) return PLAIN_BYTE;
    return masked_cycles(bytes_.value[at], bytes_.keep[at], false);
  }

  int unit_pair_cost(int column) const {
    const uint16_t keep = bytes_.pair_keep(column, line_);
    const uint16_t data = bytes_.pair_value(column, line_);
    if (keep == 0) return registers_.holds(data) ? PLAIN_WORD_FROM_REGISTER : PLAIN_WORD;
    // Without masked words only two half-covered bytes share a masked word.
    if (!settings_.masked_words &&
        (kind(column) != byte_kind::half || kind(column + 1) != byte_kind::half)) {
      return NO_COST;
    }
    return masked_cycles(data, keep, true);
  }

  // The cost of the segment's cheapest cover, which `solver_` keeps for a walk.
  int cover_cost(const segment& part, bool allow_bytes) {
    return solver_.solve(
        part.start, part.end, bytes_.width,
        [&](int column) { return single_cost(column, allow_bytes); },
        [&](int column) { return pair_cost(column); }, [&](int column) { return needs(column); });
  }

  // A segment's stores at their best, each 8-bit unit charged a share of its switch.
  int segment_cost(const segment& part) const {
    return cover_solver::cheapest(
        part.start, part.end, bytes_.width,
        [&](int column) { return single_costs_[size_t(column)] + BYTE_SHARE; },
        [&](int column) { return pair_cost(column); }, [&](int column) { return needs(column); });
  }

  // Pushes of columns first..last from the right: X, Y or D where they hold the word, the
  // accumulator for the most frequent other word when it comes three times, PEA otherwise.
  int push_cost(int first, int last) const {
    int cost =
        leading(first) && !previous_station_ ? settings_.lead_penalty : settings_.push_penalty;
    if (!line_pushes_ && !leading(first)) cost += settings_.trailing_charge;
    std::array<uint16_t, SCREEN_LINE_BYTES / 2> words;
    size_t count = 0;
    for (int column = last - 1; column >= first; column -= 2) {
      const uint16_t word = bytes_.pair_value(column, line_);
      if (registers_.holds(word)) {
        cost += PUSH_REGISTER;
      } else {
        cost += PUSH_IMMEDIATE;
        words[count++] = word;
      }
    }
    if (count < size_t(ACCUMULATOR_WORD_TIMES)) return cost;
    std::sort(words.begin(), words.begin() + long(count));
    int most = 0;
    for (size_t k = 0; k < count;) {
      size_t end = k;
      while (end < count && words[end] == words[k]) ++end;
      most = std::max(most, int(end - k));
      k = end;
    }
    if (most >= ACCUMULATOR_WORD_TIMES)
      cost += LOAD_IMMEDIATE - most * (PUSH_IMMEDIATE - PUSH_REGISTER);
    return cost;
  }

  // A pushed run is leading when nothing but the byte just left of it is to be drawn further
  // left: S, standing there after the pushes, still reaches that byte.
  bool leading(int first) const { return segments_.front().start >= first - 1; }

  // No unit may start left of S after the pushes of the leading run: it would need a station
  // of its own before them.
  void leading_limit(int first) { min_column_ = leading(first) ? first - 1 : 0; }

  // Each run of three solid bytes or more, from the left, is pushed or not, and an odd one
  // leaves its first or its last byte to the stores: whatever costs least over the run and
  // the two bytes on either side, the runs to its left as already chosen.
  void choose_pushes(const segment& part, routine_plan& plan) {
    for (int column = part.start; column <= part.end;) {
      if (kind(column) != byte_kind::solid) {
        ++column;
        continue;
      }
      int last = column;
      while (last + 1 <= part.end && kind(last + 1) == byte_kind::solid) ++last;
      const int length = last - column + 1;
      if (length >= 3) choose_push(part, column, last, plan);
      column = last + 1;
    }
  }

  void choose_push(const segment& part, int first, int last, routine_plan& plan) {
    std::array<std::pair<int, int>, 2> options{};
    size_t count = 0;
    if ((last - first + 1) % 2 == 0) {
      options[count++] = {first, last};
    } else {
      options[count++] = {first + 1, last};
      options[count++] = {first, last - 1};
    }
    const segment window{std::max(part.start, first - 2), std::min(part.end, last + 2)};
    const bool first_push = !line_pushes_;
    const int limit = min_column_;
    int best = segment_cost(window);
    size_t taken = count;
    for (size_t k = 0; k < count; ++k) {
      const auto [from, to] = options[k];
      if (first_push) leading_limit(from);
      std::fill(pushed_.begin() + from, pushed_.begin() + to + 1, uint8_t{1});
      const int cost = segment_cost(window) + push_cost(from, to);
      std::fill(pushed_.begin() + from, pushed_.begin() + to + 1, uint8_t{0});
      min_column_ = limit;
      if (cost < best) {
        best = cost;
        taken = k;
      }
    }
    if (taken == count) return;
    const auto [from, to] = options[taken];
    if (first_push) leading_limit(from);
    std::fill(pushed_.begin() + from, pushed_.begin() + to + 1, uint8_t{1});
    line_pushes_ = true;
    plan.runs.push_back({line_, from, to});
  }

  // The line's stores: all in 16-bit words, or with 8-bit units where they pay, the line
  // then paying one switch of the accumulator's width.
  void choose_stores(routine_plan& plan) {
    int words = 0;
    int mixed = 0;
    // Both covers of every segment, as (column, wide) in column order, each segment's
    // 16-bit one first; `cover_ends_` says where each ends.
    covers_.clear();
    cover_ends_.clear();
    bytes_pay_.clear();
    auto keep_cover = [&](const segment& part) {
      solver_.walk(part.end, [&](int column, bool wide) { covers_.push_back({column, wide}); });
      cover_ends_.push_back(covers_.size());
    };
    for (const segment& part : segments_) {
      const int only_words = cover_cost(part, false);
      keep_cover(part);
      const int with_bytes = cover_cost(part, true);
      keep_cover(part);
      words = std::min(words + only_words, NO_COST);
      mixed = std::min(mixed + std::min(only_words, with_bytes), NO_COST);
      bytes_pay_.push_back(with_bytes < only_words);
    }
    const bool use_bytes = mixed < words && mixed + settings_.byte_mode_cost < words;
    for (size_t k = 0; k < segments_.size(); ++k) {
      const size_t chosen = 2 * k + (use_bytes && bytes_pay_[k] ? 1 : 0);
      const size_t from = chosen == 0 ? 0 : cover_ends_[chosen - 1];
      for (size_t u = from; u < cover_ends_[chosen]; ++u) {
        add_unit(plan, covers_[u].first, covers_[u].second);
      }
    }
  }

  void add_unit(routine_plan& plan, int column, bool wide) {
    plan.units.push_back(unit_at(bytes_, line_, column, wide));
  }

  const sprite_bytes& bytes_;
  const plan_settings& settings_;
  const std::vector<register_words>& line_registers_;
  register_words registers_;  // this line's
  int line_ = 0;
  const byte_kind* row_kind_ = nullptr;  // the kinds of this line's bytes
  int min_column_ = 0;
  bool previous_station_ = false;
  bool line_pushes_ = false;
  std::vector<uint8_t> pushed_;
  std::vector<bool> bytes_pay_;  // per segment: whether 8-bit units make it cheaper
  std::vector<std::pair<int, bool>> covers_;
  std::vector<size_t> cover_ends_;
  std::vector<int> single_costs_;
  std::vector<int> pair_costs_;
  std::vector<segment> segments_;
  cover_solver solver_;
};

// The sums over the sprite's lines of the cheapest cover of each line's drawn bytes, under N
// pricings at once: `single` and `pair` give a unit's N costs by its column and line. The same
// choice as cover_solver's, only its costs kept, for the next two bytes alone.
template <size_t N, typename single_fn, typename pair_fn>
std::array<long, N> sum_of_line_covers(const sprite_bytes& bytes, single_fn single, pair_fn pair) {
  using costs = std::array<int, N>;
  std::array<long, N> total{};
  for (int line = 0; line < bytes.height; ++line) {
    const byte_kind* kind = bytes.kind.data() + bytes.at(0, line);
    costs from_next{};   // the cheapest cover of the bytes right of the present one
    costs from_after{};  // and of those right of the next one
    // The pair from the present byte, priced at the byte after it as that byte's back pair.
    costs pair_here{};
    int pair_here_at = -1;
    for (int column = bytes.width - 1; column >= 0; --column) {
      costs best = from_next;
      if (kind[column] != byte_kind::empty) {
        const costs one = single(column, line);
        for (size_t n = 0; n < N; ++n) best[n] = one[n] + from_next[n];
        if (column + 1 < bytes.width) {
          const costs two = pair_here_at == column ? pair_here : pair(column, line);
          for (size_t n = 0; n < N; ++n) best[n] = std::min(best[n], two[n] + from_after[n]);
        }
        if (column >= 1) {
          pair_here = pair(column - 1, line);
          pair_here_at = column - 1;
          for (size_t n = 0; n < N; ++n) best[n] = std::min(best[n], pair_here[n] + from_next[n]);
        }
      }
      from_after = from_next;
      from_next = best;
    }
    for (size_t n = 0; n < N; ++n) total[n] += from_next[n];
  }
  return total;
}

// The cheapest a byte or a pair costs through S, at the bound's prices: an 8-bit PHA of a
// solid byte, a push of a register for a solid pair (`lone_word`: a PEA), the masked forms.
int stack_floor_single(const sprite_bytes& bytes, size_t at) {
  if (bytes.kind[at] == byte_kind::solid) return BOUND_BYTE;
  // The masked 8-bit form with PHA as its write instead of STA sr,S.
  return masked_cycles(bytes.value[at], bytes.keep[at], false) - PHA_SAVING;
}

int stack_floor_pair(uint16_t data, uint16_t keep, bool lone_word) {
  if (keep == 0) return lone_word ? LONE_WORD : BOUND_WORD;
  // A masked word just above S may be pulled and pushed back: PLA and PHA, a cycle less than
  // LDA and STA sr,S.
  constexpr int pull_saving = cycles("LDA", stack_relative_word) +
                              cycles("STA", stack_relative_word) - cycles("PLA", implied) -
                              cycles("PHA", implied);
  return masked_cycles(data, keep, true) - pull_saving;
}

// The same by long indexed stores, the value already loaded.
int long_floor_single(const sprite_bytes& bytes, size_t at) {
  if (bytes.kind[at] == byte_kind::solid) return LONG_STORE_BYTE;
  return long_masked_cycles(bytes.value[at], bytes.keep[at], false);
}

int long_floor_pair(uint16_t data, uint16_t keep) {
  if (keep == 0) return LONG_STORE_WORD;
  return long_masked_cycles(data, keep, true);
}

}  // namespace

int masked_cycles(uint16_t data, uint16_t keep, bool wide) {
  const uint16_t full = wide ? 0xFFFF : 0xFF;
  // The AND clears the drawn nibbles and is not needed when the ORA sets every bit of them;
  // the ORA is not needed when every drawn pixel has the colour number 0.
  const int operations = int((data | keep) != full) + int(data != 0);
  // LDA sr,S and STA sr,S, and an AND or ORA #imm for each operation (both take as long).
  constexpr int word_access =
      cycles("LDA", stack_relative_word) + cycles("STA", stack_relative_word);
  constexpr int byte_access =
      cycles("LDA", stack_relative_byte) + cycles("STA", stack_relative_byte);
  static_assert(cycles("AND", immediate_word) == cycles("ORA", immediate_word) &&
                cycles("AND", immediate_byte) == cycles("ORA", immediate_byte));
  return wide ? word_access + cycles("AND", immediate_word) * operations
              : byte_access + cycles("AND", immediate_byte) * operations;
}

int long_masked_cycles(uint16_t data, uint16_t keep, bool wide) {
  // The same operations as masked_cycles, between LDAL and STAL $01oooo,X.
  constexpr int word_change = cycles("LDAL", absolute_long_x) + cycles("STAL", absolute_long_x) -
                              cycles("LDA", stack_relative_word) -
                              cycles("STA", stack_relative_word);
  constexpr int byte_change =
      cycles("LDAL", absolute_long_x_byte) + cycles("STAL", absolute_long_x_byte) -
      cycles("LDA", stack_relative_byte) - cycles("STA", stack_relative_byte);
  return masked_cycles(data, keep, wide) + (wide ? word_change : byte_change);
}

sprite_bytes read_sprite_bytes(const picture& sprite) {
  sprite_bytes bytes;
  bytes.width = std::max(sprite.width, 0) / 2;
  bytes.height = std::max(sprite.height, 0);
  const size_t count = size_t(bytes.width) * size_t(bytes.height);
  bytes.kind.resize(count);
  bytes.value.resize(count);
  bytes.keep.resize(count);
  for (int line = 0; line < bytes.height; ++line) {
    const uint8_t* pixel = sprite.data.data() + size_t(line) * size_t(sprite.width);
    for (int column = 0; column < bytes.width; ++column) {
      const uint8_t left = pixel[2 * column];
      const uint8_t right = pixel[2 * column + 1];
      const size_t at = bytes.at(column, line);
      bytes.value[at] = uint8_t((left == BACKGROUND ? 0 : (left & 0xF) << 4) |
                                (right == BACKGROUND ? 0 : right & 0xF));
      bytes.keep[at] = uint8_t((left == BACKGROUND ? 0xF0 : 0) | (right == BACKGROUND ? 0x0F : 0));
      const int solid = int(left != BACKGROUND) + int(right != BACKGROUND);
      bytes.kind[at] = solid == 2   ? byte_kind::solid
                       : solid == 1 ? byte_kind::half
                                    : byte_kind::empty;
    }
  }
  return bytes;
}

routine_plan plan_routine(const sprite_bytes& bytes, const plan_settings& settings,
                          const std::vector<register_words>& registers) {
  routine_plan plan;
  line_planner planner(bytes, settings, registers);
  for (int line = 0; line < bytes.height; ++line) planner.plan(line, plan);
  // The units of a line come out segment by segment from the left: in address order.
  return plan;
}

drawing_floors drawing_cycle_floors(const sprite_bytes& bytes) {
  auto single = [&](int column, int line) {
    const size_t at = bytes.at(column, line);
    return std::array<int, 2>{stack_floor_single(bytes, at), long_floor_single(bytes, at)};
  };
  auto pair = [&](int column, int line) {
    const uint16_t data = bytes.pair_value(column, line);
    const uint16_t keep = bytes.pair_keep(column, line);
    return std::array<int, 2>{stack_floor_pair(data, keep, false), long_floor_pair(data, keep)};
  };
  const std::array<long, 2> sums = sum_of_line_covers<2>(bytes, single, pair);
  return {sums[0], sums[1]};
}

long lone_word_cycle_bound(const sprite_bytes& bytes) {
  // The words of every solid pair position, seen once and seen again.
  std::vector<bool> seen(size_t{1} << 16);
  std::vector<bool> again(size_t{1} << 16);
  for (int line = 0; line < bytes.height; ++line) {
    for (int column = 0; column + 1 < bytes.width; ++column) {
      if (bytes.kind[bytes.at(column, line)] != byte_kind::solid ||
          bytes.kind[bytes.at(column + 1, line)] != byte_kind::solid) {
        continue;
      }
      const uint16_t word = bytes.pair_value(column, line);
      if (seen[word]) again[word] = true;
      seen[word] = true;
    }
  }
  auto single = [&](int column, int line) {
    return std::array<int, 1>{stack_floor_single(bytes, bytes.at(column, line))};
  };
  auto pair = [&](int column, int line) {
    const uint16_t data = bytes.pair_value(column, line);
    return std::array<int, 1>{stack_floor_pair(data, bytes.pair_keep(column, line), !again[data])};
  };
  return sum_of_line_covers<1>(bytes, single, pair)[0];
}

long stack_placement_cycles(const sprite_bytes& bytes) {
  // The longest run of drawn addresses, a line's end running on into the next line's start
  // only where the sprite is as wide as the screen.
  long longest = 0;
  long run = 0;
  long last = -2;
  auto each_drawn = [&](auto visit) {
    for (int line = 0; line < bytes.height; ++line) {
      for (int column = 0; column < bytes.width; ++column) {
        if (bytes.kind[bytes.at(column, line)] != byte_kind::empty)
          visit(long(line) * SCREEN_LINE_BYTES + column);
      }
    }
  };
  each_drawn([&](long address) {
    run = address == last + 1 ? run + 1 : 1;
    longest = std::max(longest, run);
    last = address;
  });
  if (longest == 0) return 0;
  // From one place S reaches MAX_STACK_OFFSET + 1 bytes above it with a 16-bit store, and
  // pushes write down from it: the fewest windows, placed from the lowest address on.
  const long window = MAX_STACK_OFFSET + 2 + longest;
  long placements = 0;
  long end = -1;
  each_drawn([&](long address) {
    if (address <= end) return;
    ++placements;
    end = address + window - 1;
  });
  return (placements - 1) * MOVE_CYCLES;
}

long_plan plan_long_routine(const sprite_bytes& bytes, bool allow_bytes, bool masked_words) {
  long_plan plan;
  cover_solver solver;
  for (int line = 0; line < bytes.height; ++line) {
    auto need = [&](int column) { return bytes.kind[bytes.at(column, line)] != byte_kind::empty; };
    // Each plain store bears a cycle for its share of a load of its value.
    auto single = [&](int column) {
      if (!allow_bytes) return NO_COST;
      const size_t at = bytes.at(column, line);
      if (bytes.kind[at] == byte_kind::solid) return LONG_STORE_BYTE + 1;
      return long_masked_cycles(bytes.value[at], bytes.keep[at], false);
    };
    auto pair = [&](int column) {
      const uint16_t keep = bytes.pair_keep(column, line);
      if (keep == 0) return LONG_STORE_WORD + 1;
      if (!masked_words && (bytes.kind[bytes.at(column, line)] != byte_kind::half ||
                            bytes.kind[bytes.at(column + 1, line)] != byte_kind::half)) {
        return NO_COST;
      }
      return long_masked_cycles(bytes.pair_value(column, line), keep, true);
    };
    if (bytes.width == 0) continue;
    if (solver.solve(0, bytes.width - 1, bytes.width, single, pair, need) >= NO_COST) {
      plan.units.clear();
      plan.complete = false;
      return plan;
    }
    solver.walk(bytes.width - 1, [&](int column, bool wide) {
      plan.units.push_back(unit_at(bytes, line, column, wide));
    });
  }
  return plan;
}

}  // namespace optimizer
