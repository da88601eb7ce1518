// The code line emitter: every generated source line is made here and handed
// to the store's code line list, which gives it the pending comment.

#include "compiler/code_line.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "compiler/emitter.h"

void add_any_code_line(std::string_view label, std::string_view opcode, std::string_view operand,
                       std::string_view comment, int nb_byte, int nb_cycle) {
  try {
    // The store copies the texts into its own line record: no record is allocated per line,
    // and the short texts are held inside the record.
    store_add_code_line({label, opcode, operand, comment, nb_byte, nb_cycle});
  } catch (const std::bad_alloc&) {
    // The line is left out; the pending comment stays set for the next line that is added.
    std::printf("  Error : Impossible to allocate memory for structure code_line.\n");
  }
}

namespace {

// A comment is the one text of a line that may be long; the others have a fixed room.
constexpr size_t FIXED_TEXT_ROOM = decltype(code_line::label)::room +
                                   decltype(code_line::opcode)::room +
                                   decltype(code_line::operand)::room;

// The line's text at `out`, which has room for the fixed texts' full width beyond the line's
// own length; returns the end of the line.
char* put_line(char* out, const code_line& line) {
  out = line.label.put(out);
  *out++ = '\t';
  out = line.opcode.put(out);
  *out++ = '\t';
  out = line.operand.put(out);
  if (!line.comment.empty()) {
    *out++ = '\t';
    out = std::copy(line.comment.begin(), line.comment.end(), out);
  }
  *out++ = '\n';
  return out;
}

size_t line_length(const code_line& line) {
  size_t length = line.label.size() + line.opcode.size() + line.operand.size() + 3;
  if (!line.comment.empty()) length += line.comment.size() + 1;
  return length;
}

}  // namespace

std::string code_line_text(const code_line& line) {
  std::string text(line_length(line) + FIXED_TEXT_ROOM, '\0');
  text.resize(static_cast<size_t>(put_line(text.data(), line) - text.data()));
  return text;
}

std::string code_lines_text(code_totals& totals) {
  const int32_t count = emitter::code_line_count();
  // The lines are looked up once; the text is then sized once and filled in place, each
  // short text with one fixed-width move, without the checks and regrowth of appending.
  std::vector<const code_line*> lines;
  lines.reserve(static_cast<size_t>(std::max(count, 0)));
  size_t size = 0;
  for (int32_t position = 1; position <= count; ++position) {
    code_line* line = nullptr;
    store(STORE_GET_CODE_LINE, &position, &line);
    if (line == nullptr) continue;
    lines.push_back(line);
    size += line_length(*line);
    totals.nb_byte += line->nb_byte;
    totals.nb_cycle += line->nb_cycle;
  }
  std::string text(size + FIXED_TEXT_ROOM, '\0');
  char* out = text.data();
  for (const code_line* line : lines) out = put_line(out, *line);
  text.resize(static_cast<size_t>(out - text.data()));
  return text;
}

std::string code_lines_text() {
  code_totals totals;
  return code_lines_text(totals);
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

int32_t code_line_count() {
  int32_t count = 0;
  store(STORE_GET_NB_CODE_LINE, &count);
  return count;
}

}  // namespace emitter
