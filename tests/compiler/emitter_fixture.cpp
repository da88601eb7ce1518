/*
 * Builds pictures from rows of numbers or letters, and reads emitted code back out of the store.
 * The picture helpers work on their arguments alone, while the others share the state behind
 * store(), so their results depend on what it holds at the call. Both instructions and totals go
 * through code_lines, which takes a fresh copy of the lines each time.
 */
#include "emitter_fixture.h"

#include <stdexcept>

namespace emitter_test {

// The first row sets the width and a row of another length throws; no rows give a 0 by 0 picture.
picture sprite_of(const std::vector<std::vector<int>>& rows) {
  picture sprite;
  sprite.height = static_cast<int32_t>(rows.size());
  sprite.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  sprite.nb_color = 16;
  for (const auto& row : rows) {
    if (static_cast<int32_t>(row.size()) != sprite.width) throw std::invalid_argument("ragged");
    for (int value : row) sprite.data.push_back(static_cast<uint8_t>(value));
  }
  return sprite;
}

namespace {

// An unknown letter throws here, so a typing slip in a test's rows cannot pass as a pixel.
uint8_t class_of(char letter) {
  switch (letter) {
    case '.':
      return BYTE_BACKGROUND;
    case 'R':
      return BYTE_PUSHED;
    case 'O':
      return BYTE_STORED_WORD;
    case 'P':
      return BYTE_MASKED_PAIR;
    case 'Y':
      return BYTE_STORED_BYTE;
    case 'B':
      return BYTE_MASKED_BYTE;
  }
  throw std::invalid_argument("unknown class letter");
}

// Inverse of class_of, except that an unknown byte gives '?' instead of throwing, so it shows up
// in the compared rows.
char letter_of(uint8_t value) {
  switch (value) {
    case BYTE_BACKGROUND:
      return '.';
    case BYTE_PUSHED:
      return 'R';
    case BYTE_STORED_WORD:
      return 'O';
    case BYTE_MASKED_PAIR:
      return 'P';
    case BYTE_STORED_BYTE:
      return 'Y';
    case BYTE_MASKED_BYTE:
      return 'B';
  }
  return '?';
}

}  // namespace

picture bytes_of(const std::vector<std::string>& rows) {
  picture bytes;
  bytes.height = static_cast<int32_t>(rows.size());
  bytes.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  bytes.nb_color = 256;
  for (const auto& row : rows) {
    if (static_cast<int32_t>(row.size()) != bytes.width) throw std::invalid_argument("ragged");
    for (char letter : row) bytes.data.push_back(class_of(letter));
  }
  return bytes;
}

std::vector<std::string> letters_of(const picture& bytes) {
  std::vector<std::string> rows;
  for (int y = 0; y < bytes.height; ++y) {
    std::string row;
    for (int x = 0; x < bytes.width; ++x) {
      // Pixels lie row by row: with a width of 3, x = 2 on row 1 is index 5.
      row += letter_of(bytes.data[static_cast<size_t>(y) * bytes.width + x]);
    }
    rows.push_back(row);
  }
  return rows;
}

void set_patterns(const std::vector<std::pair<uint16_t, int>>& words) {
  store(STORE_FREE_PATTERN);
  for (auto [word, count] : words) {
    // One call per occurrence, so a count of 0 adds nothing.
    for (int i = 0; i < count; ++i) store(STORE_ADD_PATTERN, &word);
  }
  store(STORE_SORT_PATTERN);
}

std::vector<code_line> code_lines() {
  std::vector<code_line> lines;
  int32_t count = 0;
  store(STORE_GET_NB_CODE_LINE, &count);
  // Positions in the store start at 1, so the last one equals count.
  for (int32_t position = 1; position <= count; ++position) {
    code_line* line = nullptr;
    store(STORE_GET_CODE_LINE, &position, &line);
    if (line != nullptr) lines.push_back(*line);
  }
  return lines;
}

std::vector<std::string> instructions() {
  std::vector<std::string> texts;
  for (const code_line& line : code_lines()) {
    texts.push_back(line.operand.empty() ? line.opcode : line.opcode + " " + line.operand);
  }
  return texts;
}

std::pair<int, int> totals() {
  std::pair<int, int> sums{0, 0};
  for (const code_line& line : code_lines()) {
    sums.first += line.nb_byte;
    sums.second += line.nb_cycle;
  }
  return sums;
}

void reset_store() {
  store(STORE_FREE);
  store(STORE_INIT);
}

}  // namespace emitter_test
