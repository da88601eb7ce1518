#pragma once
// A list whose elements are made in fixed-size chunks and never move.

#include <cstddef>
#include <memory>
#include <vector>

/// Elements in chunks of CHUNK, each allocated once for many elements: a pointer to an
/// element stays valid while the list grows, unlike a vector's. Emptying the list keeps its
/// chunks, and an element handed out again by `emplace_back` is the one left there before,
/// whose every field the caller sets anew: the lines of one sprite after another reuse the
/// same memory.
template <typename element, size_t CHUNK>
class chunked_list {
 public:
  /// The number of elements.
  size_t size() const { return size_; }

  /// The element at `index`, which must be below `size`.
  element& operator[](size_t index) { return chunks_[index / CHUNK][index % CHUNK]; }

  /// The new last element, as an earlier use of its place left it.
  element& emplace_back() {
    if (size_ == chunks_.size() * CHUNK) chunks_.push_back(std::make_unique<element[]>(CHUNK));
    return (*this)[size_++];
  }

  /// Removes the last element, if there is one.
  void pop_back() {
    if (size_ > 0) --size_;
  }

  /// Removes every element.
  void clear() { size_ = 0; }

 private:
  std::vector<std::unique_ptr<element[]>> chunks_;
  size_t size_ = 0;
};
