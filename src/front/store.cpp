// The working store. Records stay where they were made, so that a pointer handed
// out stays valid until its record is dropped or its list released, a lookup by
// position is one index, and adding a record seldom allocates. A sort reorders
// a list of pointers, never the records.

#include "front/store.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <experimental/simd>
#include <memory>
#include <string>
#include <vector>

plain_line_room store_plain_line_room;

namespace {

// Records in fixed-size chunks: a chunk is allocated once for many records and never
// moves, unlike the storage of a growing vector. Released records stay in place and every
// field is set again when they are handed out anew, so that the lines of one sprite after
// another reuse the same memory, and releasing a list does not walk it through the cache.
template <typename record, size_t CHUNK>
class record_list {
 public:
  size_t size() const { return size_; }
  record& at(size_t index) { return chunks_[index / CHUNK][index % CHUNK]; }

  record& push_back(record&& value) {
    record& slot = push_back_slot();
    slot = std::move(value);
    return slot;
  }

  // The new last record as it was left, for a caller that sets every field.
  record& push_back_slot() {
    if (!has_room()) {
      chunks_.push_back(std::make_unique<record[]>(CHUNK));
      room_ += CHUNK;
    }
    return at(size_++);
  }

  // Whether a new last record fits in the chunks at hand.
  bool has_room() const { return size_ < room_; }

  // The records from the end of the list to the end of the chunk it ends in, which a caller
  // may fill and then add with `grow`; none when the chunks are full.
  record* free_begin() { return size_ < room_ ? &at(size_) : nullptr; }
  record* free_end() { return size_ < room_ ? chunks_[size_ / CHUNK].get() + CHUNK : nullptr; }
  void grow(size_t nb) { size_ += nb; }

  record& back() { return at(size_ - 1); }

  void pop_back() {
    if (size_ > 0) --size_;
  }

  void clear() { size_ = 0; }

  // Gives the memory back as well.
  void release() {
    chunks_.clear();
    size_ = 0;
    room_ = 0;
  }

 private:
  std::vector<std::unique_ptr<record[]>> chunks_;
  size_t size_ = 0;
  size_t room_ = 0;  // records in the chunks
};

// A pattern table keeps beside its ordered entries an index from word to entry, so that
// counting a word does not walk the table: the compiler adds every word of a sprite,
// thousands per picture. With 16-bit words the index is a plain array of 16-bit record
// positions, small enough to stay in the processor's cache, where the words of a sprite come
// in no order. A position is believed only when the record it names holds the word: so the
// index never needs clearing, and releasing a table, once per sprite and twice for each of
// its runs, costs nothing however many words it held. The records have room for every word
// from the start, so they never move.
//
// The sprite's table is emptied and given every word of the sprite, tens of thousands, before it
// is read. From empty it counts by tally: a count per possible word, an array the words index
// directly, while the records take only each new word, in order; the counts go into the records
// when the table is first read or released, which zeroes the tally again.
//
// A run's table is emptied, given the run's words and read once, for each of the thousand runs
// of a large sprite. Its words wait in a small buffer as they come, and are counted together
// when the table is next read: a few words among themselves, more through the index in one
// loop that decides without a branch whether a word is new, where counting each word on its
// arrival would have to guess, and mostly guess wrong, since most words of a run are new to it.
//
// Sorting is asked for after every count, but the compiler then reads only the first few
// entries (the three words it preloads, four in the listing), and most tables are released
// unread beyond them. So a sort picks those first entries at once, one pass over the counts,
// and leaves the rest of the order to be worked out only when something reads past them,
// adds a word or sorts again.
// The records of a table, with room for every word from the start: they never move, and the
// place of a next record can be written before it is known whether its word is new.
class pattern_records {
 public:
  static constexpr size_t ROOM = 1 << 16;

  size_t size() const { return size_; }
  bool full() const { return size_ == ROOM; }
  pattern* data() { return records_.get(); }
  // Any index below ROOM: past the end is what earlier records left there.
  pattern& operator[](size_t index) { return records_[index]; }
  void push_back(const pattern& record) { records_[size_++] = record; }
  void resize(size_t size) { size_ = size; }
  void clear() { size_ = 0; }

 private:
  // One record more than the room: a tally writes the place of a next word even when every
  // word has its record (see `tally_word`).
  std::unique_ptr<pattern[]> records_ = std::make_unique<pattern[]>(ROOM + 1);
  size_t size_ = 0;
};

struct pattern_table {
  static constexpr size_t NB_WORD = pattern_records::ROOM;
  static constexpr size_t NB_FIRST = 4;     // the entries a sort picks at once
  static constexpr size_t NB_WAITING = 64;  // more than a screen line's words
  pattern_records records;                  // in order of first appearance
  // For each word, the position in `records` of the record that holds it, if one does.
  std::vector<uint16_t> position = std::vector<uint16_t>(NB_WORD);
  // The table's order: its first entries.size() positions, then the records after those,
  // in their own order (words added since the last full sort).
  std::vector<pattern*> entries;
  bool sort_pending = false;  // a sort was asked for; only `first` is worked out
  // The records that a word met again may be counted in where they are: all of them, but none
  // while a sort is pending, whose order has to be worked out before any count changes. One
  // figure, so that counting a word met before tests one bound.
  size_t nb_countable = 0;
  // The first records, those whose words the index knows: all of them but in a run's table of
  // a few words, which is counted without the index (see `count_few_words`).
  size_t nb_indexed = 0;
  std::array<pattern*, NB_FIRST> first{};  // the first entries of the sorted order, when pending
  size_t nb_first = 0;
  // How many first entries a sort picks: a run's table is read for its first entry only.
  size_t nb_to_pick = NB_FIRST;
  std::vector<size_t> tally;  // kept for the next sort: a sort then allocates nothing
  std::vector<pattern*> sorted;
  std::array<uint16_t, NB_WAITING> waiting{};  // words added and not counted yet, in order
  size_t nb_waiting = 0;
  // Whether the table counts by tally whenever it starts empty (see `tally_word`): the sprite's
  // table. While `tallying`, the records' words are the table's words in order of first
  // appearance, `nb_tallied` of them, and each word's count is in `tally_count`, which is all
  // zero otherwise; the records' size and counts are set when the tally ends.
  bool tallies = false;
  bool tallying = false;
  size_t nb_tallied = 0;
  std::vector<int32_t> tally_count;

  pattern_table() {
    entries.reserve(NB_WORD);
    sorted.reserve(NB_WORD);
  }
};

// The record that holds `word`, when it may be counted in place (see `nb_countable`), or nullptr.
inline pattern* countable_record(pattern_table& table, uint16_t word) {
  const size_t at = table.position[word];
  if (at < table.nb_countable && table.records[at].word == word) return &table.records[at];
  return nullptr;
}

struct working_store {
  pattern_table patterns;
  pattern_table run_patterns;
  record_list<code_line, 256> code_lines;
  code_totals code_line_totals;  // of the lines in `code_lines`
  // Where `store_plain_line_room` was opened: the records from here to its `next` are taken
  // and not counted in `code_lines` yet.
  code_line* plain_start = nullptr;
  std::vector<std::unique_ptr<sprite_code>> sprite_codes;
  std::string pending_comment;

  working_store() {
    run_patterns.nb_to_pick = 1;
    patterns.tallies = true;
    patterns.tallying = true;
    patterns.tally_count.assign(pattern_table::NB_WORD, 0);
  }
};

// The store is made on first use, whenever that comes; the pointer to it, set once made, is
// constant-initialized, so that the frequent small operations test one pointer and need no
// stack frame for the making.
working_store* made_store = nullptr;

[[gnu::noinline]] working_store& make_store() {
  static working_store instance;
  made_store = &instance;
  return instance;
}

working_store& the_store() { return made_store != nullptr ? *made_store : make_store(); }

// The list's totals follow its lines: added here, taken off when a line is dropped.
void count_line_in(working_store& s, const code_line& line) {
  s.code_line_totals.nb_byte += line.nb_byte;
  s.code_line_totals.nb_cycle += line.nb_cycle;
}

// Counts in the list the records that plain lines took from its room since the last time.
inline void settle_plain_lines(working_store& s) {
  code_line* const taken_end = store_plain_line_room.next;
  if (taken_end == s.plain_start) return;
  for (code_line* line = s.plain_start; line != taken_end; ++line) count_line_in(s, *line);
  s.code_lines.grow(static_cast<size_t>(taken_end - s.plain_start));
  s.plain_start = taken_end;
}

// Hands out the rest of the last chunk to plain lines, unless a comment waits for the next line.
void open_plain_room(working_store& s) {
  if (s.pending_comment.empty()) {
    store_plain_line_room = {s.code_lines.free_begin(), s.code_lines.free_end()};
  } else {
    store_plain_line_room = {};
  }
  s.plain_start = store_plain_line_room.next;
}

// Every operation on the code line list or the pending comment works on the list with its
// plain lines counted in, and leaves the room as the list and the comment now allow.
class code_line_operation {
 public:
  explicit code_line_operation(working_store& s) : s_(s) { settle_plain_lines(s_); }
  ~code_line_operation() { open_plain_room(s_); }
  code_line_operation(const code_line_operation&) = delete;
  code_line_operation& operator=(const code_line_operation&) = delete;

 private:
  working_store& s_;
};

// A word met for the first time, while no sort is pending. The new record comes last in the
// table's order without being listed in `entries`. The records have room for every word, so
// the test of room never fails.
void add_new_pattern(pattern_table& table, uint16_t word) {
  if (table.records.full()) return;
  table.position[word] = static_cast<uint16_t>(table.records.size());
  table.records.push_back(pattern{word, 1});
  table.nb_countable = table.records.size();
  table.nb_indexed = table.records.size();
}

// Counts one word in a table whose order no pending sort stands for.
void count_one_word(pattern_table& table, uint16_t word) {
  if (pattern* entry = countable_record(table, word)) {
    ++entry->count;
  } else {
    add_new_pattern(table, word);
  }
}

// Counts a word into a table that is tallying: one count in an array indexed by the word, and
// the word written as the next record's, which becomes a record only when its count was zero.
// No branch on whether the word is new, which would be guessed wrong at every new word, and
// no lookup through the index and then the record.
inline void tally_word(pattern_table& table, uint16_t word) {
  table.records[table.nb_tallied].word = word;
  table.nb_tallied += table.tally_count[word]++ == 0 ? 1 : 0;
}

// Ends a tally: the words tallied become records with their counts, in order of first
// appearance, as if each word had been counted on its arrival, and the tally is zero again.
[[gnu::noinline]] void settle_tally(pattern_table& table) {
  table.tallying = false;
  const size_t nb = table.nb_tallied;
  table.nb_tallied = 0;
  for (size_t at = 0; at < nb; ++at) {
    pattern& record = table.records[at];
    int32_t& count = table.tally_count[record.word];
    record.count = count;
    count = 0;
    table.position[record.word] = static_cast<uint16_t>(at);
  }
  table.records.resize(nb);
  table.nb_countable = nb;
  table.nb_indexed = nb;
}

[[gnu::noinline]] void free_pattern_table(pattern_table& table) {
  if (table.tallying) settle_tally(table);
  table.tallying = table.tallies;
  table.nb_waiting = 0;
  table.nb_indexed = 0;
  table.records.clear();
  table.entries.clear();
  table.sort_pending = false;
  table.nb_countable = 0;
}

// A counting sort, stable and without comparisons: the counts of a sprite's table are no
// larger than its number of words added, so a tally of every count stays small. False,
// leaving the table alone, when the counts are spread too widely for a tally.
bool sort_by_tally(pattern_table& table) {
  std::vector<pattern*>& entries = table.entries;
  int32_t largest = 0;
  for (const pattern* entry : entries) {
    if (entry->count < 0) return false;
    largest = std::max(largest, entry->count);
  }
  if (static_cast<size_t>(largest) > 4 * entries.size() + 1024) return false;
  // tally[c] becomes the position of the first entry of count c: after every larger count.
  std::vector<size_t>& tally = table.tally;
  tally.assign(static_cast<size_t>(largest) + 1, 0);
  for (const pattern* entry : entries) ++tally[static_cast<size_t>(entry->count)];
  size_t before = 0;
  for (size_t count = tally.size(); count-- > 0;) {
    const size_t nb = tally[count];
    tally[count] = before;
    before += nb;
  }
  std::vector<pattern*>& sorted = table.sorted;
  sorted.resize(entries.size());
  for (pattern* entry : entries) sorted[tally[static_cast<size_t>(entry->count)]++] = entry;
  entries.swap(sorted);
  return true;
}

// Larger count first; equal counts keep their order of first appearance,
// which decides the compiler's three preloaded words when counts tie.
bool more_frequent(const pattern* a, const pattern* b) { return a->count > b->count; }

// Works out the whole order of a sort asked for: lists every record in `entries`, then sorts.
[[gnu::noinline]] void settle_sort(pattern_table& table) {
  table.sort_pending = false;
  table.nb_countable = table.records.size();
  std::vector<pattern*>& entries = table.entries;
  for (size_t index = entries.size(); index < table.records.size(); ++index)
    entries.push_back(&table.records[index]);
  // A run's table holds a handful of words: an insertion sort, stable as well, needs none of
  // the buffer that a stable sort allocates.
  constexpr size_t SMALL_TABLE = 32;
  if (entries.size() > SMALL_TABLE) {
    if (!sort_by_tally(table)) std::stable_sort(entries.begin(), entries.end(), more_frequent);
    return;
  }
  for (size_t i = 1; i < entries.size(); ++i) {
    pattern* moved = entries[i];
    size_t at = i;
    for (; at > 0 && more_frequent(moved, entries[at - 1]); --at) entries[at] = entries[at - 1];
    entries[at] = moved;
  }
}

// The first entries of a sorted order, picked from the entries taken in table order.
struct first_entries {
  std::array<pattern*, pattern_table::NB_FIRST> entries{};
  size_t nb = 0;
  size_t limit = pattern_table::NB_FIRST;  // 1 to NB_FIRST

  // Puts `entry` among them, behind every earlier one of the same count or more, since the
  // sort keeps list order among equals. Returns the count that a later entry must beat to
  // join them: none until all are picked.
  int64_t pick(pattern* entry) {
    size_t at = std::min(nb, limit - 1);
    if (nb < limit) ++nb;
    for (; at > 0 && more_frequent(entry, entries[at - 1]); --at) entries[at] = entries[at - 1];
    entries[at] = entry;
    return nb == limit ? entries[limit - 1]->count : INT64_MIN;
  }
};

// The most words that `count_few_words` takes, all compared with a word at once.
constexpr size_t FEW_WORDS = 16;
namespace stdx = std::experimental;
using few_lanes = stdx::fixed_size_simd<uint16_t, FEW_WORDS>;
static_assert(pattern_table::NB_WAITING >= FEW_WORDS, "the lanes are read from the buffer");

// Counts the few words of a run into its table, just emptied, without the index: the index is
// an array of 128 KB that the routine's stream of code lines keeps pushing out of the cache,
// where a few words are at hand. Each word is counted at the first place where it comes, found
// by comparing it with the sixteen places of the buffer at once (those past the words hold
// older words, but the word's own place comes before them); the records then follow in order
// of first appearance. Gives the place of the first record of the largest count, the first
// entry of the table once sorted, which a run's sort then needs no pass to find.
size_t count_few_words(pattern_table& table, const uint16_t* words, size_t nb) {
  std::array<int32_t, FEW_WORDS> count_at{};
  const few_lanes lanes(words, stdx::element_aligned);
  for (size_t i = 0; i < nb; ++i) ++count_at[stdx::find_first_set(lanes == words[i])];
  size_t size = 0;
  size_t most = 0;
  int32_t most_count = 0;
  for (size_t i = 0; i < nb; ++i) {
    table.records[size] = pattern{words[i], count_at[i]};
    const bool more = count_at[i] > most_count;
    most = more ? size : most;
    most_count = more ? count_at[i] : most_count;
    size += count_at[i] != 0 ? 1 : 0;
  }
  table.records.resize(size);
  table.nb_countable = size;
  return most;
}

// What `count_waiting_words` gives when it did not count a few words into an emptied table.
constexpr size_t NO_RECORD = SIZE_MAX;

// Counts the waiting words, in the order they came, as if each had been counted on its arrival;
// gives what `count_few_words` gives, when that counted them, and NO_RECORD otherwise.
[[gnu::noinline]] size_t count_waiting_words(pattern_table& table) {
  const size_t nb = table.nb_waiting;
  table.nb_waiting = 0;
  if (table.sort_pending) settle_sort(table);
  const uint16_t* words = table.waiting.data();
  size_t size = table.records.size();
  if (size == 0 && nb <= FEW_WORDS) return count_few_words(table, words, nb);
  // The index learns the records that were counted without it.
  for (size_t at = table.nb_indexed; at < size; ++at)
    table.position[table.records[at].word] = static_cast<uint16_t>(at);
  table.nb_indexed = size;
  if (size + nb > pattern_records::ROOM) {  // a table near the end of its room: one by one
    for (size_t i = 0; i < nb; ++i) count_one_word(table, words[i]);
    return NO_RECORD;
  }
  for (size_t i = 0; i < nb; ++i) {
    // The word's record is where the index says, if that record holds the word; otherwise the
    // word is new and its record goes next. Either way one record is written: no branch. A
    // position beyond the table reads record 0 instead, at hand, rather than a stale one far off.
    // The selections are written as masks: a compiler may otherwise branch on them.
    const uint16_t word = words[i];
    const size_t at = table.position[word];
    const size_t inside = 0 - static_cast<size_t>(at < size);  // all ones or zero
    const pattern met = table.records[at & inside];
    const size_t known = inside & (0 - static_cast<size_t>(met.word == word));
    const size_t place = size + ((at - size) & known);
    table.records[place] = pattern{word, (met.count & static_cast<int32_t>(known)) + 1};
    table.position[word] = static_cast<uint16_t>(place);
    size += 1 + known;  // one more for a new word; for a known one, all ones, 1 wraps to 0
  }
  table.records.resize(size);
  table.nb_countable = size;
  table.nb_indexed = size;
  return NO_RECORD;
}

// Every read of a table starts here, so that it sees every word added; gives what
// `count_waiting_words` gives, or NO_RECORD when no word waited.
inline size_t count_in_waiting_words(pattern_table& table) {
  if (table.tallying) settle_tally(table);
  return table.nb_waiting != 0 ? count_waiting_words(table) : NO_RECORD;
}

// Keeps a word for the table's next read; a full buffer is counted first.
inline void add_waiting_word(pattern_table& table, uint16_t word) {
  if (table.nb_waiting == pattern_table::NB_WAITING) count_waiting_words(table);
  table.waiting[table.nb_waiting++] = word;
}

// Picks the first entries of the sorted order in one pass over the table; the rest of the
// order waits (see `pattern_table`). A table sorted already stays as it is, and so does a
// table of one entry.
[[gnu::noinline]] void sort_pattern_table(pattern_table& table) {
  const size_t most = count_in_waiting_words(table);
  if (table.sort_pending || table.records.size() <= 1) return;
  if (most != NO_RECORD && table.nb_to_pick == 1) {
    // A run's words just counted into its emptied table: their counting found the first entry.
    table.first[0] = &table.records[most];
    table.nb_first = 1;
    table.sort_pending = true;
    table.nb_countable = 0;
    return;
  }
  first_entries picked;
  picked.limit = table.nb_to_pick;
  int64_t to_beat = INT64_MIN;  // most entries fall short of the picked ones: one test each
  for (pattern* entry : table.entries)
    if (entry->count > to_beat) to_beat = picked.pick(entry);
  pattern* const end = table.records.data() + table.records.size();
  for (pattern* record = table.records.data() + table.entries.size(); record != end; ++record)
    if (record->count > to_beat) to_beat = picked.pick(record);
  table.first = picked.entries;
  table.nb_first = picked.nb;
  table.sort_pending = true;
  table.nb_countable = 0;
}

// The entry at `index` (counted from 0, inside the table) in the table's order.
pattern* entry_at(pattern_table& table, size_t index) {
  if (table.sort_pending) {
    if (index < table.nb_first) return table.first[index];
    settle_sort(table);
  }
  return index < table.entries.size() ? table.entries[index] : &table.records[index];
}

// Counting a word changes the order that a pending sort stands for: work it out first. Out of
// line, so that the tally where the sprite's words are made stays a few instructions.
[[gnu::noinline]] void add_pattern(pattern_table& table, uint16_t word) {
  count_in_waiting_words(table);
  if (table.sort_pending) settle_sort(table);
  count_one_word(table, word);
}

void write_count(void* arg, size_t size) {
  if (arg != nullptr) *static_cast<int32_t*>(arg) = static_cast<int32_t>(size);
}

// Positions are counted from 1; anything outside 1..size gives nullptr (and so does a
// missing position). Returns the index of the position, or -1.
long position_index(const void* arg, void* result, size_t size) {
  if (result == nullptr) return -1;
  *static_cast<void**>(result) = nullptr;
  if (arg == nullptr) return -1;
  int32_t position = *static_cast<const int32_t*>(arg);
  if (position < 1 || static_cast<size_t>(position) > size) return -1;
  return position - 1;
}

void get_pattern(pattern_table& table, const void* arg, void* result) {
  count_in_waiting_words(table);
  long index = position_index(arg, result, table.records.size());
  if (index >= 0) *static_cast<pattern**>(result) = entry_at(table, static_cast<size_t>(index));
}

void get_code_line(working_store& s, const void* arg, void* result) {
  settle_plain_lines(s);
  long index = position_index(arg, result, s.code_lines.size());
  if (index >= 0) *static_cast<code_line**>(result) = &s.code_lines.at(static_cast<size_t>(index));
}

void get_sprite_code(const working_store& s, const void* arg, void* result) {
  long index = position_index(arg, result, s.sprite_codes.size());
  if (index >= 0)
    *static_cast<sprite_code**>(result) = s.sprite_codes[static_cast<size_t>(index)].get();
}

// Only the first three entries count: after a sort they are the three words the
// routine preloads into X, Y and D, and a hit means "this word is preloaded".
void find_pattern(pattern_table& table, const void* arg, void* result) {
  if (result == nullptr) return;
  count_in_waiting_words(table);
  int32_t& count = *static_cast<int32_t*>(result);
  count = 0;
  if (arg == nullptr) return;
  uint16_t word = *static_cast<const uint16_t*>(arg);
  size_t looked = std::min<size_t>(3, table.records.size());
  for (size_t i = 0; i < looked; ++i) {
    const pattern* entry = entry_at(table, i);
    if (entry->word == word) {
      count = entry->count;
      return;
    }
  }
}

// The pending comment goes to the next added line only, and is lost when that
// line already carries its own comment.
void take_pending_comment(working_store& s, code_line& line) {
  if (!s.pending_comment.empty() && line.comment.empty()) line.comment = s.pending_comment;
  s.pending_comment.clear();
}

[[gnu::noinline]] void add_code_line_record(working_store& s, void* arg) {
  if (arg == nullptr) return;
  code_line_operation operation(s);
  std::unique_ptr<code_line> line(static_cast<code_line*>(arg));
  take_pending_comment(s, *line);
  count_line_in(s, s.code_lines.push_back(std::move(*line)));
}

// Most lines have no label, and many no operand: an empty text is one test.
template <size_t ROOM>
void set_text(line_text<ROOM>& field, std::string_view text) {
  if (text.empty()) {
    field.clear();
  } else {
    field = text;
  }
}

// The texts go straight into the line's place in its chunk, whose every field is set here.
// The short texts are held inside the record, so setting one, even to nothing, is a few
// moves; the comment is a string, and most lines have none.
void add_code_line_parts(working_store& s, const code_line_parts& parts) {
  code_line_operation operation(s);
  code_line& line = s.code_lines.push_back_slot();
  try {
    set_text(line.label, parts.label);
    line.opcode = parts.opcode;
    set_text(line.operand, parts.operand);
    if (parts.comment.empty()) {
      line.comment.clear();
    } else {
      line.comment = parts.comment;
    }
    line.nb_byte = parts.nb_byte;
    line.nb_cycle = parts.nb_cycle;
    if (!s.pending_comment.empty()) take_pending_comment(s, line);
    count_line_in(s, line);
  } catch (...) {
    // A text that does not fit, or no memory for the comment: the line is left out whole,
    // the pending comment kept.
    s.code_lines.pop_back();
    throw;
  }
}

[[gnu::noinline]] void set_comment(working_store& s, const void* arg) {
  code_line_operation operation(s);
  const char* text = static_cast<const char*>(arg);
  s.pending_comment = text == nullptr ? "" : text;
}

[[gnu::noinline]] void sort_sprite_codes(working_store& s, void* arg) {
  if (arg == nullptr) return;
  auto compare = reinterpret_cast<sprite_code_compare>(arg);
  std::stable_sort(
      s.sprite_codes.begin(), s.sprite_codes.end(),
      [compare](const std::unique_ptr<sprite_code>& a, const std::unique_ptr<sprite_code>& b) {
        return compare(*a, *b) < 0;
      });
}

// The operations that allocate, free or sort, kept out of line: `store` itself then
// needs no stack frame for its frequent small operations, a cost paid on every one of the
// hundred thousand calls that compiling a screen-sized sprite makes.
[[gnu::noinline]] void free_store(working_store& s) {
  code_line_operation operation(s);
  free_pattern_table(s.patterns);
  free_pattern_table(s.run_patterns);
  s.code_lines.release();
  s.code_line_totals = {};
  s.sprite_codes.clear();
}

// A fresh start also forgets a pending comment, which a release keeps.
[[gnu::noinline]] void init_store(working_store& s) {
  free_store(s);
  code_line_operation operation(s);
  s.pending_comment.clear();
}

[[gnu::noinline]] void drop_last_code_line(working_store& s) {
  code_line_operation operation(s);
  if (s.code_lines.size() == 0) return;
  s.code_line_totals.nb_byte -= s.code_lines.back().nb_byte;
  s.code_line_totals.nb_cycle -= s.code_lines.back().nb_cycle;
  s.code_lines.pop_back();
}

[[gnu::noinline]] void free_code_lines(working_store& s) {
  code_line_operation operation(s);
  s.code_lines.clear();
  s.code_line_totals = {};
}

[[gnu::noinline]] void add_sprite_code(working_store& s, void* arg) {
  if (arg != nullptr) s.sprite_codes.emplace_back(static_cast<sprite_code*>(arg));
}

[[gnu::noinline]] void free_sprite_codes(working_store& s) { s.sprite_codes.clear(); }

// Every operation but the counting of a word that the pattern table holds already.
[[gnu::noinline]] void dispatch(int op, void* arg, void* result) {
  working_store& s = the_store();
  switch (op) {
    case STORE_INIT:
      init_store(s);
      break;
    case STORE_FREE:
      free_store(s);
      break;
    case STORE_GET_NB_PATTERN:
      count_in_waiting_words(s.patterns);
      write_count(arg, s.patterns.records.size());
      break;
    case STORE_GET_PATTERN:
      get_pattern(s.patterns, arg, result);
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
      settle_plain_lines(s);
      write_count(arg, s.code_lines.size());
      break;
    case STORE_GET_CODE_LINE:
      get_code_line(s, arg, result);
      break;
    case STORE_DROP_LAST_CODE_LINE:
      drop_last_code_line(s);
      break;
    case STORE_FREE_CODE_LINE:
      free_code_lines(s);
      break;
    case STORE_GET_RUN_PATTERN:
      get_pattern(s.run_patterns, arg, result);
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
      add_sprite_code(s, arg);
      break;
    case STORE_GET_NB_SPRITE_CODE:
      write_count(arg, s.sprite_codes.size());
      break;
    case STORE_GET_SPRITE_CODE:
      get_sprite_code(s, arg, result);
      break;
    case STORE_SORT_SPRITE_CODE:
      sort_sprite_codes(s, arg);
      break;
    case STORE_FREE_SPRITE_CODE:
      free_sprite_codes(s);
      break;
    default:
      // Codes outside 1..54 and the unlisted codes inside it do nothing.
      break;
  }
}

}  // namespace

// Compiling a screen-sized sprite counts tens of thousands of words into the sprite's table:
// that case is tested first and goes to the same entry the analysis calls, which tallies a word
// while the table fills from empty and leaves a word added after a read to `add_pattern`. The
// frequent operations of the routine
// generator are tested next, and everything else goes to `dispatch`.
void store(int op, void* arg, void* result) {
  if (op == STORE_ADD_PATTERN) {
    if (arg != nullptr) store_add_pattern(*static_cast<const uint16_t*>(arg));
    return;
  }
  // The lines of a routine come in next: each word of a run waits for its count, and every
  // line is read back by position for the code file.
  if (op == STORE_ADD_RUN_PATTERN) {
    if (arg != nullptr) store_add_run_pattern(*static_cast<const uint16_t*>(arg));
    return;
  }
  if (op == STORE_GET_CODE_LINE && made_store != nullptr && arg != nullptr && result != nullptr) {
    settle_plain_lines(*made_store);
    const int32_t position = *static_cast<const int32_t*>(arg);
    code_line* line = nullptr;
    if (position >= 1 && static_cast<size_t>(position) <= made_store->code_lines.size())
      line = &made_store->code_lines.at(static_cast<size_t>(position) - 1);
    *static_cast<code_line**>(result) = line;
    return;
  }
  // Each run empties, sorts and reads its table in turn, and each line asks the number of lines
  // so far. Tested one by one, these are branches a processor learns; the one jump of a switch
  // through a table, taken to another place at every call, it mostly guesses wrong.
  if (made_store != nullptr) {
    if (op == STORE_FREE_RUN_PATTERN) {
      free_pattern_table(made_store->run_patterns);
      return;
    }
    if (op == STORE_SORT_RUN_PATTERN) {
      sort_pattern_table(made_store->run_patterns);
      return;
    }
    if (op == STORE_GET_RUN_PATTERN) {
      get_pattern(made_store->run_patterns, arg, result);
      return;
    }
    if (op == STORE_GET_NB_CODE_LINE) {
      settle_plain_lines(*made_store);
      write_count(arg, made_store->code_lines.size());
      return;
    }
  }
  dispatch(op, arg, result);
}

void store_add_pattern(uint16_t word) {
  pattern_table& table = the_store().patterns;
  if (table.tallying) {
    tally_word(table, word);
  } else {
    add_pattern(table, word);  // a word added once the table was read: seldom
  }
}

void store_add_run_pattern(uint16_t word) { add_waiting_word(the_store().run_patterns, word); }

void store_add_code_line(const code_line_parts& parts) { add_code_line_parts(the_store(), parts); }

code_totals store_code_line_totals() {
  if (made_store == nullptr) return {};
  settle_plain_lines(*made_store);
  return made_store->code_line_totals;
}
