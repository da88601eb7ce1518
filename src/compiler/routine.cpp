// The routine generator: the frame of a sprite's drawing routine (entry,
// register preload, exit) and the loop that walks the sprite line by line,
// moving the stack pointer and handing each line to the two encoders.

#include <optional>
#include <string>

#include "compiler/byte_runs.h"
#include "compiler/code_line.h"
#include "compiler/emitter.h"

namespace {

using emitter::add_instruction;

// Distance in bytes between two lines of the Super Hi-Res screen.
constexpr int SCREEN_LINE_BYTES = 160;

// The pattern table entry at `position`, copied so that it stays valid whatever the store does.
std::optional<pattern> pattern_at(int32_t position) {
  pattern* entry = nullptr;
  store(STORE_GET_PATTERN, &position, &entry);
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

const pattern* pointer_to(const std::optional<pattern>& entry) { return entry ? &*entry : nullptr; }

void emit_entry_lines(int sprite_number, const std::optional<pattern>& pattern1,
                      const std::optional<pattern>& pattern2,
                      const std::optional<pattern>& pattern3) {
  // The comment of the first line is written once the routine's totals are known.
  add_code_line(emitter::format("Spr_%03d", sprite_number), "CLC", "", "", 1, 2);
  add_code_line("", "SEI", "", "; Disable Interrupts", 1, 2);
  add_code_line("", "PHD", "", "; Backup Direct Page", 1, 4);
  add_code_line("", "TSC", "", "; Backup Stack", 1, 2);
  add_instruction("STA", "StackAddress", 3, 5);
  // Bits 4 and 5 of the state register send bank 00 reads and writes to bank 01, whose
  // screen area is shadowed onto the Super Hi-Res screen: pushes and stack-relative stores
  // through S then draw.
  add_code_line("", "LDAL", "$E1C068", "; Direct Page and Stack in Bank 01/", 4, 6);
  add_instruction("ORA", "#$0030", 3, 3);
  add_instruction("STAL", "$E1C068", 4, 6);
  add_code_line("", "TYA", "", "; Y = Sprite Target Screen Address (upper left corner)", 1, 2);
  add_code_line("", "TCS", "", "; New Stack address", 1, 2);
  // X, Y and D hold the three most frequent words in the form a push writes them.
  if (pattern1) {
    add_code_line("", "LDX", emitter::word_immediate(emitter::screen_form(pattern1->word)),
                  emitter::format("; Pattern #1 : %d", pattern1->count), 3, 3);
  }
  if (pattern2) {
    add_code_line("", "LDY", emitter::word_immediate(emitter::screen_form(pattern2->word)),
                  emitter::format("; Pattern #2 : %d", pattern2->count), 3, 3);
  }
  if (pattern3) {
    add_code_line("", "LDA", emitter::word_immediate(emitter::screen_form(pattern3->word)),
                  emitter::format("; Pattern #3 : %d", pattern3->count), 3, 3);
    add_instruction("TCD", "", 1, 2);
  }
  add_code_line("*--", "", "", "", 0, 0);
}

void emit_exit_lines() {
  add_code_line("*--", "", "", "", 0, 0);
  add_code_line("", "LDAL", "$E1C068", "; Direct Page and Stack in Bank 00/", 4, 6);
  add_instruction("AND", "#$FFCF", 3, 3);
  add_instruction("STAL", "$E1C068", 4, 6);
  add_code_line("", "LDA", "StackAddress", "; Restore Stack", 3, 5);
  add_instruction("TCS", "", 1, 2);
  add_code_line("", "PLD", "", "; Restore Direct Page", 1, 5);
  add_code_line("", "CLI", "", "; Enable Interrupts", 1, 2);
  add_instruction("RTL", "", 1, 6);
  add_code_line("", "", "", "", 0, 0);
  add_code_line("*-------------------------------", "", "", "", 0, 0);
}

// Writes the routine's size and time into the comment of its first line: the sums of the
// counts of the lines in the list, which the store keeps as they are added and dropped.
void write_summary(const picture& sprite) {
  const code_totals totals = store_code_line_totals();
  int32_t first = 1;
  code_line* line = nullptr;
  store(STORE_GET_CODE_LINE, &first, &line);
  if (line == nullptr) return;
  line->comment = emitter::format("; %dx%d, %d bytes, %d cycles", sprite.width, sprite.height,
                                  totals.nb_byte, totals.nb_cycle);
}

}  // namespace

int classify_line(const picture& byte_picture, int y, int& first_run_end) {
  const int width = byte_picture.width;
  if (width <= 0) return 0;
  const uint8_t* line = byte_picture.data.data() + static_cast<size_t>(y) * width;
  const int first_drawn = run_end(line, width, 0, BYTE_BACKGROUND);
  if (first_drawn == width) return 0;
  const int first_red = find_byte(line, width, first_drawn, BYTE_RED);
  if (first_red == width) return 3;
  first_run_end = run_end(line, width, first_red, BYTE_RED) - 1;
  return first_drawn == first_red ? 2 : 1;
}

void generate_sprite_code(picture& byte_picture, const picture& sprite, int sprite_number) {
  const std::optional<pattern> pattern1 = pattern_at(1);
  const std::optional<pattern> pattern2 = pattern1 ? pattern_at(2) : std::nullopt;
  const std::optional<pattern> pattern3 = pattern2 ? pattern_at(3) : std::nullopt;

  store(STORE_FREE_CODE_LINE);
  emit_entry_lines(sprite_number, pattern1, pattern2, pattern3);

  // S = (screen address given in Y) + 160 × stack_line + stack_column.
  int stack_line = 0;
  int stack_column = 0;
  const int width = byte_picture.width;
  const int height = byte_picture.height;
  for (int y = 0; y < height; ++y) {
    const std::string line_comment = "; Line " + std::to_string(y);
    store(STORE_SET_COMMENT, const_cast<char*>(line_comment.c_str()));
    int first_run_end = 0;
    const int kind = classify_line(byte_picture, y, first_run_end);
    if (kind == 0) continue;
    if (y != stack_line) {
      // A line that starts with Red gets S on the end of its first run, so that its first
      // push needs no move of its own. The carry is clear here: it was cleared on entry,
      // and no move ever carries out of 16 bits, since S only climbs within the screen.
      const int new_column = kind == 2 ? first_run_end : 0;
      const int delta = SCREEN_LINE_BYTES * (y - stack_line) - stack_column + new_column;
      add_instruction("TSC", "", 1, 2);
      add_instruction("ADC", emitter::word_immediate(static_cast<unsigned>(delta)), 3, 3);
      add_instruction("TCS", "", 1, 2);
      stack_line = y;
      stack_column = new_column;
    }
    const int reach = width - stack_column + (y < height - 1 ? width : 0);
    emit_line_stores(byte_picture, y, sprite, pointer_to(pattern1), pointer_to(pattern2),
                     pointer_to(pattern3), stack_column, reach);
    const int left = classify_line(byte_picture, y, first_run_end);
    if (left == 1 || left == 2) {
      emit_line_pushes(byte_picture, y, sprite, pointer_to(pattern1), pointer_to(pattern2),
                       pointer_to(pattern3), stack_column, stack_line);
    }
  }
  // No line comment may reach the exit lines.
  store(STORE_SET_COMMENT, const_cast<char*>(""));
  emit_exit_lines();
  write_summary(sprite);
}
