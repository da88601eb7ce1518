// The optimising generator: searches a few plans and register choices for the
// fewest cycles over both kinds of routine (optimizer_stack_routine.cpp,
// optimizer_long_routine.cpp); writes the winner as a code file, or CODE's
// routine when that one is not slower.

#include "compiler/optimizer.h"

#include <optional>
#include <string>
#include <string_view>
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
#include "compiler/optimizer_registers.h"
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

// The search: a plan without registers, its routine, the registers that routine asks for,
// and the same plan with those registers; the fewest cycles win, then the fewest bytes.
// `bounds` hold the fewest cycles each kind could take: a kind that cannot beat the other's
// routine is not written.
fast_routine best_routine(const sprite_bytes& bytes, const optimizer_options& options,
                          const cycle_bounds& bounds) {
  std::vector<plan_settings> settings;
  // A line's 8-bit units are planned wherever they save more than a cycle: the builder weighs
  // their switch station by station, where it knows whether one is paid anyway, and widens
  // them into words where it is not worth it. A line's first run that leaves units left of it,
  // for the station before to draw, is charged a cycle more: that station's work often costs it
  // a TSC.
  settings.push_back({7, 2, 1, options.masked_words, options.charge_trailing_runs ? 1 : 0});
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
      return std::string(STACK_CELL);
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
