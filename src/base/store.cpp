// The working store: one entry point over four lists and a pending comment. Each list is a
// small object of its own; this file only unpacks each operation's arguments and forwards.

#include "base/store.h"

#include <memory>

#include "base/code_listing.h"
#include "base/record_list.h"
#include "base/word_tally.h"

namespace {

struct working_store {
  word_tally patterns;
  word_tally run_patterns;
  code_listing code_lines;
  record_list<sprite_code> sprite_codes;
};

// The one store of the process. Its lists start empty and allocate only as they fill: the
// word index of a tally, the one large table, is made when a tally first needs it.
working_store the_store;

uint16_t word_at(const void* arg) { return *static_cast<const uint16_t*>(arg); }

void write_count(void* arg, size_t count) {
  if (arg != nullptr) *static_cast<int32_t*>(arg) = static_cast<int32_t>(count);
}

// A lookup by position counted from 1: the record, or nullptr for a position outside the
// list (and for a missing one).
template <typename record, typename list>
void write_record_at(list& records, const void* arg, void* result) {
  if (result == nullptr) return;
  record* found = nullptr;
  if (arg != nullptr) {
    const int32_t position = *static_cast<const int32_t*>(arg);
    if (position >= 1) found = records.at(static_cast<size_t>(position) - 1);
  }
  *static_cast<record**>(result) = found;
}

void find_pattern(const word_tally& table, const void* arg, void* result) {
  if (result == nullptr) return;
  *static_cast<int32_t*>(result) = arg != nullptr ? table.frequent_count(word_at(arg)) : 0;
}

void sort_sprite_codes(record_list<sprite_code>& records, void* arg) {
  if (arg == nullptr) return;
  const auto compare = reinterpret_cast<sprite_code_compare>(arg);
  records.sort([compare](const sprite_code& a, const sprite_code& b) { return compare(a, b) < 0; });
}

}  // namespace

code_listing& store_code_listing() { return the_store.code_lines; }

void store(int op, void* arg, void* result) {
  working_store& s = the_store;
  switch (op) {
    case STORE_INIT:
      store(STORE_FREE);
      s.code_lines.set_comment("");
      break;
    case STORE_FREE:
      // The pending comment is no record: a release leaves it.
      store(STORE_FREE_PATTERN);
      store(STORE_FREE_RUN_PATTERN);
      store(STORE_FREE_CODE_LINE);
      store(STORE_FREE_SPRITE_CODE);
      break;
    case STORE_ADD_PATTERN:
      if (arg != nullptr) s.patterns.add(word_at(arg));
      break;
    case STORE_GET_NB_PATTERN:
      write_count(arg, s.patterns.size());
      break;
    case STORE_GET_PATTERN:
      write_record_at<pattern>(s.patterns, arg, result);
      break;
    case STORE_FIND_PATTERN:
      find_pattern(s.patterns, arg, result);
      break;
    case STORE_SORT_PATTERN:
      s.patterns.sort();
      break;
    case STORE_FREE_PATTERN:
      s.patterns.clear();
      break;
    case STORE_ADD_CODE_LINE:
      if (arg != nullptr) {
        // The record is the store's from here: the list takes its fields and releases it.
        const std::unique_ptr<code_line> line(static_cast<code_line*>(arg));
        s.code_lines.add(line->label, line->opcode, line->operand, line->comment, line->nb_byte,
                         line->nb_cycle);
      }
      break;
    case STORE_GET_NB_CODE_LINE:
      write_count(arg, s.code_lines.size());
      break;
    case STORE_GET_CODE_LINE:
      write_record_at<code_line>(s.code_lines, arg, result);
      break;
    case STORE_DROP_LAST_CODE_LINE:
      s.code_lines.drop_last();
      break;
    case STORE_FREE_CODE_LINE:
      s.code_lines.clear();
      break;
    case STORE_ADD_RUN_PATTERN:
      if (arg != nullptr) s.run_patterns.add(word_at(arg));
      break;
    case STORE_GET_RUN_PATTERN:
      write_record_at<pattern>(s.run_patterns, arg, result);
      break;
    case STORE_SORT_RUN_PATTERN:
      s.run_patterns.sort();
      break;
    case STORE_FREE_RUN_PATTERN:
      s.run_patterns.clear();
      break;
    case STORE_SET_COMMENT:
      s.code_lines.set_comment(arg != nullptr ? static_cast<const char*>(arg) : "");
      break;
    case STORE_ADD_SPRITE_CODE:
      if (arg != nullptr)
        s.sprite_codes.push_back(std::unique_ptr<sprite_code>(static_cast<sprite_code*>(arg)));
      break;
    case STORE_GET_NB_SPRITE_CODE:
      write_count(arg, s.sprite_codes.size());
      break;
    case STORE_GET_SPRITE_CODE:
      write_record_at<sprite_code>(s.sprite_codes, arg, result);
      break;
    case STORE_SORT_SPRITE_CODE:
      sort_sprite_codes(s.sprite_codes, arg);
      break;
    case STORE_FREE_SPRITE_CODE:
      s.sprite_codes.clear();
      break;
    default:
      // Codes outside 1..54 and the unlisted codes inside it do nothing.
      break;
  }
}
