// The optimising generator's long indexed routine: X takes the screen address
// and every unit of the long plan (optimizer_plan.cpp) is drawn through
// $01oooo,X; the cover with bytes and the cover of words alone, the faster kept.

#include "compiler/optimizer_long_routine.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace optimizer {

namespace {

// Writes a routine that leaves S alone: X takes Y, the screen address, and every unit is
// drawn through the long address $01oooo,X in bank $01, the shadowed screen, so interrupts
// may come, the state register stays as it is, and nothing moves S. The 16-bit units come
// first, then the 8-bit ones after one SEP; each plain value is loaded once for all its
// stores, the masked units (which lose the accumulator) before them.
class long_routine_builder {
 public:
  // With `fold_interrupt_flag`, the REP after the 8-bit units enables interrupts too.
  long_routine_builder(std::vector<store_unit> units, bool fold_interrupt_flag)
      : units_(std::move(units)), fold_interrupt_flag_(fold_interrupt_flag) {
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
    const bool rep_enables = !bytes.empty() && fold_interrupt_flag_;
    if (!bytes.empty()) {
      put(op::sep, NARROW_ACCUMULATOR);
      wide_ = false;
      draw(bytes, std::nullopt);
      if (rep_enables) {
        put(op::rep, WIDE_REGISTERS_ENABLING_INTERRUPTS, "; Enable Interrupts");
      } else {
        put(op::rep, WIDE_REGISTERS);
      }
      wide_ = true;
    }
    put(op::separator);
    if (!rep_enables) put(op::cli, 0, "; Enable Interrupts");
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
  const bool fold_interrupt_flag_;
  std::vector<uint64_t> keys_;
  std::vector<store_unit> sorted_;
  fast_routine routine_;
  bool wide_ = true;
  std::optional<uint16_t> accumulator_;
  int16_t note_ = -1;
  int noted_line_ = -1;
};

}  // namespace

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
    fast_routine routine =
        long_routine_builder(std::move(plan.units), options.fold_interrupt_flag).build();
    routine.long_indexed = true;
    if (!best || routine.nb_cycle < best->nb_cycle ||
        (routine.nb_cycle == best->nb_cycle && routine.nb_byte < best->nb_byte)) {
      best = std::move(routine);
    }
  }
  return best;
}

}  // namespace optimizer
