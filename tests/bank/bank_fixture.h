#pragma once
// Shared pieces of the bank builder's tests: a clean store per test, records
// made by hand, and code files written line by line.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "base/store.h"

namespace bank_test {

/// A test that starts and ends with an empty store.
class BankTest : public ::testing::Test {
 protected:
  void SetUp() override { store(STORE_INIT); }
  void TearDown() override { store(STORE_FREE); }
};

/// Adds a record of `code_size` bytes (each byte `fill`, or its position when fill < 0).
inline sprite_code* add_record(int32_t sprite_index, int32_t code_size, int fill = -1) {
  auto record = std::make_unique<sprite_code>();
  record->sprite_index = sprite_index;
  record->code_size = code_size;
  record->code.resize(static_cast<size_t>(code_size));
  for (int32_t i = 0; i < code_size; ++i) {
    record->code[static_cast<size_t>(i)] =
        static_cast<uint8_t>(fill < 0 ? (i * 7 + sprite_index) & 0xFF : fill);
  }
  sprite_code* raw = record.get();
  store(STORE_ADD_SPRITE_CODE, record.release());
  return raw;
}

/// The store's sprite code records in list order.
inline std::vector<sprite_code*> records() { return store_sprite_codes(); }

/// Joins lines, each ended by a line break.
inline std::string lines_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

/// What `action` writes to the standard output.
template <typename callable>
std::string printed(callable action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

}  // namespace bank_test
