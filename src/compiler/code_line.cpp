// The code line emitter: every generated source line is made here and handed
// to the store's code line list, which gives it the pending comment.

#include "compiler/code_line.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "compiler/emitter.h"

void add_code_line(std::string_view label, std::string_view opcode, std::string_view operand,
                   std::string_view comment, int nb_byte, int nb_cycle) {
  try {
    // The store copies the texts into its own line record: no record is allocated per line,
    // and the short texts of generated lines fit inside their strings.
    store_add_code_line({label, opcode, operand, comment, nb_byte, nb_cycle});
  } catch (const std::bad_alloc&) {
    // The line is left out; the pending comment stays set for the next line that is added.
    std::printf("  Error : Impossible to allocate memory for structure code_line.\n");
  }
}

std::string code_line_text(const code_line& line) {
  std::string text = line.label + "\t" + line.opcode + "\t" + line.operand;
  if (!line.comment.empty()) text += "\t" + line.comment;
  return text + "\n";
}

std::string code_lines_text() {
  std::string text;
  const int32_t count = emitter::code_line_count();
  for (int32_t position = 1; position <= count; ++position) {
    code_line* line = nullptr;
    store(STORE_GET_CODE_LINE, &position, &line);
    if (line != nullptr) text += code_line_text(*line);
  }
  return text;
}

namespace emitter {

std::string format(const char* format, ...) {
  // Generated texts are short: one pass into a small buffer, a second only for a longer text.
  std::array<char, 64> buffer;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  std::string text;
  if (length > 0 && static_cast<size_t>(length) < buffer.size()) {
    text.assign(buffer.data(), static_cast<size_t>(length));
  } else if (length > 0) {
    text.resize(static_cast<size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

namespace {

// Upper-case hexadecimal digits of `value`, at least `digits` of them, between two texts. Made
// in a buffer and turned into the string once: operands are made for nearly every line.
std::string hex_text(std::string_view prefix, unsigned value, int digits, std::string_view suffix) {
  static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
  int count = 1;
  while (count < 8 && value >> (4 * count) != 0) ++count;
  count = std::max(count, std::min(digits, 8));
  std::array<char, 16> text;  // two-character affixes and at most eight digits
  size_t length = 0;
  for (char c : prefix) text[length++] = c;
  for (int shift = 4 * (count - 1); shift >= 0; shift -= 4)
    text[length++] = HEX_DIGITS[(value >> shift) & 0xF];
  for (char c : suffix) text[length++] = c;
  return std::string(text.data(), length);
}

}  // namespace

std::string word_immediate(unsigned value) { return hex_text("#$", value, 4, ""); }
std::string byte_immediate(unsigned value) { return hex_text("#$", value, 2, ""); }
std::string word_address(unsigned value) { return hex_text("$", value, 4, ""); }
std::string stack_relative(unsigned offset) { return hex_text("$", offset, 2, ",S"); }

int32_t code_line_count() {
  int32_t count = 0;
  store(STORE_GET_NB_CODE_LINE, &count);
  return count;
}

}  // namespace emitter
