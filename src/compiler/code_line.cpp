// The code line emitter: every generated source line is made here and added to the store's
// code line list, which gives it the pending comment; and the one writer of a code file's lines.

#include "compiler/code_line.h"

#include <string>

#include "base/code_listing.h"
#include "base/number_text.h"
#include "compiler/emitter.h"

void add_code_line(std::string_view label, std::string_view opcode, std::string_view operand,
                   std::string_view comment, int nb_byte, int nb_cycle) {
  store_code_listing().add(label, opcode, operand, comment, nb_byte, nb_cycle);
}

void append_code_line(std::string& text, std::string_view label, std::string_view opcode,
                      std::string_view operand, std::string_view comment) {
  text += label;
  text += '\t';
  text += opcode;
  text += '\t';
  text += operand;
  if (!comment.empty()) {
    text += '\t';
    text += comment;
  }
  text += '\n';
}

size_t code_line_length(std::string_view label, std::string_view opcode, std::string_view operand,
                        std::string_view comment) {
  size_t length = label.size() + opcode.size() + operand.size() + 3;
  if (!comment.empty()) length += comment.size() + 1;
  return length;
}

namespace {

// Calls `visit(line)` for every line of the store's code line list, first to last.
template <typename visit_fn>
void for_each_listed_line(visit_fn visit) {
  code_listing& listing = store_code_listing();
  for (size_t index = 0; index < listing.size(); ++index) visit(*listing.at(index));
}

size_t length_of(const code_line& line) {
  return code_line_length(line.label, line.opcode, line.operand, line.comment);
}

void append_line(std::string& text, const code_line& line) {
  append_code_line(text, line.label, line.opcode, line.operand, line.comment);
}

}  // namespace

std::string code_line_text(const code_line& line) {
  std::string text;
  text.reserve(length_of(line));
  append_line(text, line);
  return text;
}

std::string code_lines_text() {
  // Sized once and filled in place: the text of a large sprite is hundreds of kilobytes.
  size_t length = 0;
  for_each_listed_line([&length](const code_line& line) { length += length_of(line); });
  std::string text;
  text.reserve(length);
  for_each_listed_line([&text](const code_line& line) { append_line(text, line); });
  return text;
}

code_totals code_line_totals() {
  code_totals totals;
  for_each_listed_line([&totals](const code_line& line) {
    totals.nb_byte += line.nb_byte;
    totals.nb_cycle += line.nb_cycle;
  });
  return totals;
}

size_t code_lines_left_out() { return store_code_listing().nb_left_out(); }

namespace emitter {

std::string routine_label(int sprite_number) { return "Spr_" + decimal_text(sprite_number, 3); }

std::string routine_summary(int width, int height, long nb_byte, long nb_cycle) {
  return "; " + std::to_string(width) + "x" + std::to_string(height) + ", " +
         std::to_string(nb_byte) + " bytes, " + std::to_string(nb_cycle) + " cycles";
}

std::string hex_operand(std::string_view prefix, unsigned value, int digits,
                        std::string_view suffix) {
  std::string text(prefix);
  text += hex_digits(value, digits);
  text += suffix;
  return text;
}

void add_stack_move(int delta) {
  using enum addressing;
  add_instruction(form_of("TSC", implied));
  add_instruction(form_of("ADC", immediate_word), word_immediate(static_cast<unsigned>(delta)));
  add_instruction(form_of("TCS", implied));
}

size_t code_line_count() { return store_code_listing().size(); }

}  // namespace emitter
