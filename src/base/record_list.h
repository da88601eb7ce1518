#pragma once
// A list of records that the working store owns, one heap record each.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

/// The records handed to the store, in the order they came. Each stays where its maker put
/// it, so a pointer to one is valid until it is dropped or the list released. The record
/// type may be incomplete where the list is only named; it is complete where it is used.
template <typename record>
class record_list {
 public:
  /// Takes over `added` as the new last record.
  void push_back(std::unique_ptr<record> added) { records_.push_back(std::move(added)); }

  /// The number of records.
  size_t size() const { return records_.size(); }

  /// The record at `index` (from 0), or nullptr past the end.
  record* at(size_t index) const {
    return index < records_.size() ? records_[index].get() : nullptr;
  }

  /// Releases the last record, if there is one.
  void pop_back() {
    if (!records_.empty()) records_.pop_back();
  }

  /// Reorders the records by `less`, keeping the order of records that compare equal.
  template <typename less_fn>
  void sort(less_fn less) {
    std::stable_sort(records_.begin(), records_.end(),
                     [&less](const std::unique_ptr<record>& a, const std::unique_ptr<record>& b) {
                       return less(*a, *b);
                     });
  }

  /// Releases every record.
  void clear() { records_.clear(); }

 private:
  std::vector<std::unique_ptr<record>> records_;
};
