// The code line emitter: every generated source line is made here and added to
// the store's code line list, which gives it the pending comment.

#include "compiler/code_line.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "compiler/emitter.h"
#include "base/code_listing.h"

void add_code_line(std::string_view label, std::string_view opcode, std::string_view operand,
                   std::string_view comment, int nb_byte, int nb_cycle) {
  store_code_listing().add(label, opcode, operand, comment, nb_byte, nb_cycle);
}

namespace {

// Calls `visit(line)` for every line of the store's code line list, first to last.
template <typename visit_fn>
void for_each_code_line(visit_fn visit) {
  code_listing& listing = store_code_listing();
  for (size_t index = 0; index < listing.size(); ++index) visit(*listing.at(index));
}

// The length of the line's text in the code file.
size_t code_line_length(const code_line& line) {
  size_t length = line.label.size() + line.opcode.size() + line.operand.size() + 3;
  if (!line.comment.empty()) length += line.comment.size() + 1;
  return length;
}

// Writes the line's text at `out`, which has room for it; gives the end of the text.
char* put_code_line(char* out, const code_line& line) {
  auto put = [&out](const std::string& field) { out = std::copy(field.begin(), field.end(), out); };
  put(line.label);
  *out++ = '\t';
  put(line.opcode);
  *out++ = '\t';
  put(line.operand);
  if (!line.comment.empty()) {
    *out++ = '\t';
    put(line.comment);
  }
  *out++ = '\n';
  return out;
}

}  // namespace

std::string code_line_text(const code_line& line) {
  std::string text(code_line_length(line), '\0');
  put_code_line(text.data(), line);
  return text;
}

std::string code_lines_text() {
  // Sized once and filled in place: the text of a large sprite is hundreds of kilobytes.
  size_t length = 0;
  for_each_code_line([&length](const code_line& line) { length += code_line_length(line); });
  std::string text(length, '\0');
  char* out = text.data();
  for_each_code_line([&out](const code_line& line) { out = put_code_line(out, line); });
  return text;
}

code_totals code_line_totals() {
  code_totals totals;
  for_each_code_line([&totals](const code_line& line) {
    totals.nb_byte += line.nb_byte;
    totals.nb_cycle += line.nb_cycle;
  });
  return totals;
}

size_t code_lines_left_out() { return store_code_listing().nb_left_out(); }

namespace emitter {

std::string format(const char* format, ...) {
  // Generated texts are short: one pass into a small buffer, a second only for a longer text.
  char buffer[64];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string text;
  if (length > 0 && static_cast<size_t>(length) < sizeof buffer) {
    text.assign(buffer, static_cast<size_t>(length));
  } else if (length > 0) {
    text.resize(static_cast<size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

std::string hex_operand(std::string_view prefix, unsigned value, int digits,
                        std::string_view suffix) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  int count = 1;
  while (count < 8 && (value >> (4 * count)) != 0) ++count;
  count = std::clamp(digits, count, 8);
  // Two affixes of two characters and eight digits at most: a short text, made in place.
  char text[16];
  size_t size = prefix.copy(text, 2);
  for (int shift = 4 * (count - 1); shift >= 0; shift -= 4)
    text[size++] = DIGITS[(value >> shift) & 0xF];
  size += suffix.copy(text + size, 2);
  return std::string(text, size);
}

void add_stack_move(int delta) {
  using enum addressing;
  add_instruction(form_of("TSC", implied));
  add_instruction(form_of("ADC", immediate_word), word_immediate(static_cast<unsigned>(delta)));
  add_instruction(form_of("TCS", implied));
}

size_t code_line_count() { return store_code_listing().size(); }

}  // namespace emitter
