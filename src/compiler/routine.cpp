// The routine generator: the frame of a sprite's drawing routine (entry,
// register preload, exit) and the loop that walks the sprite line by line,
// moving the stack pointer and handing each line to the two encoders.

#include "compiler/routine.h"

#include <string>

#include "base/code_listing.h"
#include "compiler/byte_picture.h"
#include "compiler/byte_runs.h"
#include "compiler/emitter.h"
#include "machine/screen.h"

namespace {

using emitter::add_instruction;
using enum addressing;

void emit_entry_lines(int sprite_number, const preloaded_words& preloaded) {
  // The comment of the first line is written once the routine's totals are known.
  constexpr instruction_form CLC = form_of("CLC", implied);
  add_code_line(emitter::routine_label(sprite_number), CLC.mnemonic, "", "", CLC.nb_byte,
                CLC.nb_cycle);
  add_instruction(form_of("SEI", implied), "", "; Disable Interrupts");
  add_instruction(form_of("PHD", implied), "", "; Backup Direct Page");
  add_instruction(form_of("TSC", implied), "", "; Backup Stack");
  add_instruction(form_of("STA", absolute), STACK_CELL);
  // The state register's bank bits send bank 00 reads and writes to bank 01, whose screen
  // area is shadowed onto the Super Hi-Res screen: pushes and stack-relative stores through
  // S then draw.
  const std::string state_register = emitter::long_address(STATE_REGISTER);
  add_instruction(form_of("LDAL", absolute_long), state_register,
                  "; Direct Page and Stack in Bank 01/");
  add_instruction(form_of("ORA", immediate_word), emitter::word_immediate(STATE_BANK_01_BITS));
  add_instruction(form_of("STAL", absolute_long), state_register);
  add_instruction(form_of("TYA", implied), "",
                  "; Y = Sprite Target Screen Address (upper left corner)");
  add_instruction(form_of("TCS", implied), "", "; New Stack address");
  // X, Y and D hold the three most frequent words in the form a push writes them.
  static constexpr instruction_form LOADS[] = {form_of("LDX", immediate_word),
                                               form_of("LDY", immediate_word),
                                               form_of("LDA", immediate_word)};
  for (int r = 0; r < preloaded.nb; ++r) {
    const pattern& entry = preloaded.entries[r];
    add_instruction(LOADS[r], emitter::word_immediate(emitter::screen_form(entry.word)),
                    "; Pattern #" + std::to_string(r + 1) + " : " + std::to_string(entry.count));
  }
  if (preloaded.nb == 3) add_instruction(form_of("TCD", implied));
  add_code_line("*--", "", "", "", 0, 0);
}

void emit_exit_lines() {
  add_code_line("*--", "", "", "", 0, 0);
  const std::string state_register = emitter::long_address(STATE_REGISTER);
  add_instruction(form_of("LDAL", absolute_long), state_register,
                  "; Direct Page and Stack in Bank 00/");
  add_instruction(form_of("AND", immediate_word),
                  emitter::word_immediate(0xFFFF & ~unsigned{STATE_BANK_01_BITS}));
  add_instruction(form_of("STAL", absolute_long), state_register);
  add_instruction(form_of("LDA", absolute), STACK_CELL, "; Restore Stack");
  add_instruction(form_of("TCS", implied));
  add_instruction(form_of("PLD", implied), "", "; Restore Direct Page");
  add_instruction(form_of("CLI", implied), "", "; Enable Interrupts");
  add_instruction(form_of("RTL", implied));
  add_code_line("", "", "", "", 0, 0);
  add_code_line("*-------------------------------", "", "", "", 0, 0);
}

// Writes the routine's size and time into the comment of its first line; gives them.
code_totals write_summary(const picture& sprite) {
  const code_totals totals = code_line_totals();
  code_line* line = store_code_listing().at(0);
  if (line == nullptr) return totals;
  line->comment =
      emitter::routine_summary(sprite.width, sprite.height, totals.nb_byte, totals.nb_cycle);
  return totals;
}

bool has_pushes(line_work work) {
  return work == line_work::pushes_after_stores || work == line_work::pushes_first;
}

}  // namespace

preloaded_words read_preloaded_words() {
  preloaded_words preloaded;
  for (int32_t position = 1; position <= 3; ++position) {
    pattern* entry = nullptr;
    store(STORE_GET_PATTERN, &position, &entry);
    if (entry == nullptr) break;
    preloaded.entries[preloaded.nb++] = *entry;
  }
  return preloaded;
}

line_work classify_line(const picture& byte_picture, int y, int& first_run_end) {
  const int width = byte_picture.width;
  if (width <= 0) return line_work::nothing;
  const uint8_t* line = byte_picture.data.data() + static_cast<size_t>(y) * width;
  const int first_drawn = run_end(line, width, 0, BYTE_BACKGROUND);
  if (first_drawn == width) return line_work::nothing;
  const int first_pushed = find_byte(line, width, first_drawn, BYTE_PUSHED);
  if (first_pushed == width) return line_work::stores_only;
  first_run_end = run_end(line, width, first_pushed, BYTE_PUSHED) - 1;
  return first_drawn == first_pushed ? line_work::pushes_first : line_work::pushes_after_stores;
}

outcome<code_totals> generate_sprite_code(picture& byte_picture, const picture& sprite,
                                          int sprite_number) {
  const preloaded_words preloaded = read_preloaded_words();

  code_listing& listing = store_code_listing();
  listing.clear();
  emit_entry_lines(sprite_number, preloaded);

  // S = (screen address given in Y) + 160 × stack_line + stack_column.
  int stack_line = 0;
  int stack_column = 0;
  const int width = byte_picture.width;
  const int height = byte_picture.height;
  for (int y = 0; y < height; ++y) {
    const std::string line_comment = "; Line " + std::to_string(y);
    listing.set_comment(line_comment);
    int first_run_end = 0;
    const line_work work = classify_line(byte_picture, y, first_run_end);
    if (work == line_work::nothing) continue;
    if (y != stack_line) {
      // A line that starts with a pushed run gets S on the end of that run, so that its
      // first push needs no move of its own.
      const int new_column = work == line_work::pushes_first ? first_run_end : 0;
      emitter::add_stack_move(SCREEN_LINE_BYTES * (y - stack_line) - stack_column + new_column);
      stack_line = y;
      stack_column = new_column;
    }
    const int reach = width - stack_column + (y < height - 1 ? width : 0);
    emit_line_stores(byte_picture, y, sprite, preloaded, stack_column, reach);
    if (has_pushes(classify_line(byte_picture, y, first_run_end))) {
      if (outcome<void> pushed =
              emit_line_pushes(byte_picture, y, sprite, preloaded, stack_column, stack_line);
          !pushed)
        return fail(pushed.error());
    }
  }
  // No line comment may reach the exit lines.
  listing.set_comment("");
  emit_exit_lines();
  return write_summary(sprite);
}
