#pragma once
// A second, plain reading of the code file line rules, for comparing with the
// loader's streaming reader: first CR LF becomes LF over the whole text, then
// the text is cut into pieces of at most 1022 characters or through a line
// break, and each piece is kept (text up to a NUL, break dropped) when it has
// at least 2 characters.

#include <string>
#include <vector>

namespace bank_test {

inline std::vector<std::string> model_text_lines(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && end - start < 1022 && (end == start || text[end - 1] != '\n')) {
      ++end;
    }
    std::string piece = text.substr(start, end - start);
    piece = piece.substr(0, piece.find('\0'));
    if (piece.size() >= 2) {
      if (piece.back() == '\n') piece.pop_back();
      lines.push_back(piece);
    }
    start = end;
  }
  return lines;
}

}  // namespace bank_test
