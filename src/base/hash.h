#pragma once
// The one hash of the programs and their tests: 64-bit FNV-1a over bytes, fed a byte or a run
// of bytes at a time, so that a record's fields and its pixels go through the same hash.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

/// An FNV-1a hash being fed; `value` is the hash of every byte added so far.
class fnv1a {
 public:
  /// The format's offset basis: the hash of no bytes.
  static constexpr uint64_t OFFSET_BASIS = 14695981039346656037ull;
  /// The format's 64-bit prime.
  static constexpr uint64_t PRIME = 1099511628211ull;

  /// Starts from `start`: the offset basis unless a table of old hashes was made from another.
  constexpr explicit fnv1a(uint64_t start = OFFSET_BASIS) : hash_(start) {}

  /// Adds one byte.
  constexpr void add(uint8_t byte) { hash_ = (hash_ ^ byte) * PRIME; }

  /// Adds every byte of `bytes`, in order.
  constexpr void add(std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) add(byte);
  }

  /// The hash of every byte added so far.
  constexpr uint64_t value() const { return hash_; }

 private:
  uint64_t hash_;
};

/// The FNV-1a hash of `bytes`, from the offset basis unless `start` is given.
constexpr uint64_t fnv1a_hash(std::span<const uint8_t> bytes,
                              uint64_t start = fnv1a::OFFSET_BASIS) {
  fnv1a hash(start);
  hash.add(bytes);
  return hash.value();
}

/// The FNV-1a hash of the bytes of `text`, as fnv1a_hash of those bytes.
constexpr uint64_t fnv1a_hash(std::string_view text, uint64_t start = fnv1a::OFFSET_BASIS) {
  fnv1a hash(start);
  for (char c : text) hash.add(static_cast<uint8_t>(c));
  return hash.value();
}
