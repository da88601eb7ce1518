#pragma once
// A pattern table of the working store: 16-bit words and how often each was added.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "base/store.h"

/// Counts words in order of first appearance and sorts them by count, keeping that order
/// among equal counts. Entries never move: a pointer to one stays valid until `clear`.
class word_tally {
 public:
  /// Counts one more `word`: its entry's count grows, or a new entry of count 1 comes last.
  void add(uint16_t word);

  /// The number of entries.
  size_t size() const { return order_.size(); }

  /// The entry at `index` (from 0) in the table's order, or nullptr past the end.
  pattern* at(size_t index) const { return index < order_.size() ? order_[index] : nullptr; }

  /// The count of `word` when one of the first three entries holds it, else 0.
  int32_t frequent_count(uint16_t word) const;

  /// Puts larger counts first; equal counts keep their order.
  void sort();

  /// Empties the table.
  void clear();

 private:
  // A table this small, as a run's is, is searched entry by entry and sorted without a
  // buffer: its words stay in the cache, where the index's would be spread over 512 KB.
  static constexpr size_t SMALL_TABLE = 64;

  pattern* find(uint16_t word);
  void index_entries();

  std::deque<pattern> entries_;  // in order of first appearance
  std::vector<pattern*> order_;  // the table's order
  // For a table past SMALL_TABLE, as a sprite's is, the entry of each word, or nullptr: made
  // when the table first grows that large, so that counting the tens of thousands of words of
  // a sprite walks nothing.
  std::vector<pattern*> entry_of_word_;
};
