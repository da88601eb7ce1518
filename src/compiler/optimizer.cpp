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
#include "compiler/optimizer_long_routine.h"
#include "compiler/optimizer_plan.h"
#include "compiler/optimizer_stack_routine.h"
#include "compiler/routine.h"
#include "machine/screen.h"

namespace {

using namespace optimizer;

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
    consider(build_stack_routine(bytes, first_plan, without_x(wanted), options, true));
  consider(build_stack_routine(bytes, std::move(first_plan), wanted, options));
  for (size_t k = 1; k < settings.size(); ++k) {
    consider(build_stack_routine(bytes, plan_routine(bytes, settings[k], wanted), wanted, options));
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
