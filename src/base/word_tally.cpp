// A pattern table: an entry per word in a deque, so that entries never move, the table's
// order as a list of pointers to them, and for a large table an index from word to entry.

#include "base/word_tally.h"

#include <algorithm>
#include <new>

pattern* word_tally::find(uint16_t word) {
  if (!entry_of_word_.empty()) return entry_of_word_[word];
  for (pattern& entry : entries_)
    if (entry.word == word) return &entry;
  return nullptr;
}

void word_tally::index_entries() {
  entry_of_word_.assign(size_t{1} << 16, nullptr);
  for (pattern& entry : entries_) entry_of_word_[entry.word] = &entry;
}

void word_tally::add(uint16_t word) {
  if (pattern* entry = find(word)) {
    ++entry->count;
    return;
  }
  try {
    if (entry_of_word_.empty() && entries_.size() == SMALL_TABLE) index_entries();
    entries_.push_back(pattern{word, 1});
    try {
      order_.push_back(&entries_.back());
    } catch (const std::bad_alloc&) {
      entries_.pop_back();
      return;
    }
    if (!entry_of_word_.empty()) entry_of_word_[word] = &entries_.back();
  } catch (const std::bad_alloc&) {
    // No memory for a new entry: the word is not counted, the table stays as it was.
  }
}

int32_t word_tally::frequent_count(uint16_t word) const {
  const size_t looked = std::min<size_t>(3, order_.size());
  for (size_t i = 0; i < looked; ++i)
    if (order_[i]->word == word) return order_[i]->count;
  return 0;
}

void word_tally::sort() {
  // Which of several words of the same count come first decides the compiler's preloaded
  // words: keeping the order of first appearance makes that choice plain.
  auto more_frequent = [](const pattern* a, const pattern* b) { return a->count > b->count; };
  if (order_.size() > SMALL_TABLE) {
    std::stable_sort(order_.begin(), order_.end(), more_frequent);
    return;
  }
  // A run's table, sorted for each of the thousands of runs of a large sprite: an insertion
  // sort, as stable, needs none of the buffer that std::stable_sort allocates.
  for (size_t i = 1; i < order_.size(); ++i) {
    pattern* moved = order_[i];
    size_t at = i;
    for (; at > 0 && more_frequent(moved, order_[at - 1]); --at) order_[at] = order_[at - 1];
    order_[at] = moved;
  }
}

void word_tally::clear() {
  if (!entry_of_word_.empty())
    for (const pattern& entry : entries_) entry_of_word_[entry.word] = nullptr;
  order_.clear();
  entries_.clear();
}
