// The working store. Records live in vectors of unique_ptr so that a lookup by
// position is one index, a pointer handed out stays valid until its list is
// released, and a sort moves pointers, never the records themselves.

#include "front/store.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A pattern table keeps beside its ordered entries an index from word to entry,
// so that counting a word does not walk the table: the compiler adds every
// word of a sprite, thousands per picture.
struct pattern_table {
  std::vector<std::unique_ptr<pattern>> entries;
  std::unordered_map<uint16_t, pattern*> by_word;
};

struct working_store {
  pattern_table patterns;
  pattern_table run_patterns;
  std::vector<std::unique_ptr<code_line>> code_lines;
  std::vector<std::unique_ptr<sprite_code>> sprite_codes;
  std::string pending_comment;
};

working_store& the_store() {
  static working_store instance;
  return instance;
}

void add_pattern(pattern_table& table, const void* arg) {
  if (arg == nullptr) return;
  uint16_t word = *static_cast<const uint16_t*>(arg);
  auto found = table.by_word.find(word);
  if (found != table.by_word.end()) {
    ++found->second->count;
    return;
  }
  auto entry = std::make_unique<pattern>();
  entry->word = word;
  entry->count = 1;
  table.by_word.emplace(word, entry.get());
  table.entries.push_back(std::move(entry));
}

void free_pattern_table(pattern_table& table) {
  table.by_word.clear();
  table.entries.clear();
}

// Larger count first; equal counts keep their order of first appearance,
// which decides the compiler's three preloaded words when counts tie.
void sort_pattern_table(pattern_table& table) {
  std::stable_sort(table.entries.begin(), table.entries.end(),
                   [](const std::unique_ptr<pattern>& a, const std::unique_ptr<pattern>& b) {
                     return a->count > b->count;
                   });
}

void write_count(void* arg, size_t size) {
  if (arg != nullptr) *static_cast<int32_t*>(arg) = static_cast<int32_t>(size);
}

// Positions are counted from 1; anything outside 1..size gives nullptr.
template <typename record>
void get_by_position(const std::vector<std::unique_ptr<record>>& list, const void* arg,
                     void* result) {
  if (result == nullptr) return;
  record*& out = *static_cast<record**>(result);
  out = nullptr;
  if (arg == nullptr) return;
  int32_t position = *static_cast<const int32_t*>(arg);
  if (position < 1 || static_cast<size_t>(position) > list.size()) return;
  out = list[static_cast<size_t>(position) - 1].get();
}

// Only the first three entries count: after a sort they are the three words the
// routine preloads into X, Y and D, and a hit means "this word is preloaded".
void find_pattern(const pattern_table& table, const void* arg, void* result) {
  if (result == nullptr) return;
  int32_t& count = *static_cast<int32_t*>(result);
  count = 0;
  if (arg == nullptr) return;
  uint16_t word = *static_cast<const uint16_t*>(arg);
  size_t looked = std::min<size_t>(3, table.entries.size());
  for (size_t i = 0; i < looked; ++i) {
    if (table.entries[i]->word == word) {
      count = table.entries[i]->count;
      return;
    }
  }
}

// The pending comment goes to the next added line only, and is lost when that
// line already carries its own comment.
void add_code_line_record(working_store& s, void* arg) {
  if (arg == nullptr) return;
  std::unique_ptr<code_line> line(static_cast<code_line*>(arg));
  if (!s.pending_comment.empty() && line->comment.empty()) line->comment = s.pending_comment;
  s.pending_comment.clear();
  s.code_lines.push_back(std::move(line));
}

void set_comment(working_store& s, const void* arg) {
  const char* text = static_cast<const char*>(arg);
  s.pending_comment = text == nullptr ? "" : text;
}

void sort_sprite_codes(working_store& s, void* arg) {
  if (arg == nullptr) return;
  auto compare = reinterpret_cast<sprite_code_compare>(arg);
  std::stable_sort(
      s.sprite_codes.begin(), s.sprite_codes.end(),
      [compare](const std::unique_ptr<sprite_code>& a, const std::unique_ptr<sprite_code>& b) {
        return compare(*a, *b) < 0;
      });
}

}  // namespace

void store(int op, void* arg, void* result) {
  working_store& s = the_store();
  switch (op) {
    case STORE_INIT:
      free_pattern_table(s.patterns);
      free_pattern_table(s.run_patterns);
      s.code_lines.clear();
      s.sprite_codes.clear();
      s.pending_comment.clear();
      break;
    case STORE_FREE:
      store(STORE_FREE_PATTERN);
      store(STORE_FREE_RUN_PATTERN);
      store(STORE_FREE_CODE_LINE);
      store(STORE_FREE_SPRITE_CODE);
      break;
    case STORE_ADD_PATTERN:
      add_pattern(s.patterns, arg);
      break;
    case STORE_GET_NB_PATTERN:
      write_count(arg, s.patterns.entries.size());
      break;
    case STORE_GET_PATTERN:
      get_by_position(s.patterns.entries, arg, result);
      break;
    case STORE_FIND_PATTERN:
      find_pattern(s.patterns, arg, result);
      break;
    case STORE_SORT_PATTERN:
      sort_pattern_table(s.patterns);
      break;
    case STORE_FREE_PATTERN:
      free_pattern_table(s.patterns);
      break;
    case STORE_ADD_CODE_LINE:
      add_code_line_record(s, arg);
      break;
    case STORE_GET_NB_CODE_LINE:
      write_count(arg, s.code_lines.size());
      break;
    case STORE_GET_CODE_LINE:
      get_by_position(s.code_lines, arg, result);
      break;
    case STORE_DROP_LAST_CODE_LINE:
      if (!s.code_lines.empty()) s.code_lines.pop_back();
      break;
    case STORE_FREE_CODE_LINE:
      s.code_lines.clear();
      break;
    case STORE_ADD_RUN_PATTERN:
      add_pattern(s.run_patterns, arg);
      break;
    case STORE_GET_RUN_PATTERN:
      get_by_position(s.run_patterns.entries, arg, result);
      break;
    case STORE_SORT_RUN_PATTERN:
      sort_pattern_table(s.run_patterns);
      break;
    case STORE_FREE_RUN_PATTERN:
      free_pattern_table(s.run_patterns);
      break;
    case STORE_SET_COMMENT:
      set_comment(s, arg);
      break;
    case STORE_ADD_SPRITE_CODE:
      if (arg != nullptr) s.sprite_codes.emplace_back(static_cast<sprite_code*>(arg));
      break;
    case STORE_GET_NB_SPRITE_CODE:
      write_count(arg, s.sprite_codes.size());
      break;
    case STORE_GET_SPRITE_CODE:
      get_by_position(s.sprite_codes, arg, result);
      break;
    case STORE_SORT_SPRITE_CODE:
      sort_sprite_codes(s, arg);
      break;
    case STORE_FREE_SPRITE_CODE:
      s.sprite_codes.clear();
      break;
    default:
      // Codes outside 1..54 and the unlisted codes inside it do nothing.
      break;
  }
}
