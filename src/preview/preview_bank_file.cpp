// A bank file read back and its layout checked: the entry code, the entry
// table, and from the table where each routine begins and ends.

#include <algorithm>
#include <fstream>
#include <utility>

#include "bank/bank.h"
#include "machine/simulator.h"
#include "preview/preview.h"

namespace {

// The entry code: the bank header without the stack pointer cell that follows it.
constexpr size_t ENTRY_CODE_SIZE = STACK_ADDRESS_CELL;

uint16_t word_at(const std::vector<uint8_t>& bytes, size_t offset) {
  return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

// The table has no count: it ends where the lowest entry says the code begins.
outcome<void> read_entry_table(bank_image& bank) {
  const std::vector<uint8_t>& bytes = bank.bytes;
  size_t lowest = bytes.size();
  size_t at = BANK_HEADER_SIZE;
  while (at < lowest) {
    if (at + 2 > bytes.size()) return fail("ends inside its entry table");
    uint16_t entry = word_at(bytes, at);
    at += 2;
    if (entry < at || entry >= bytes.size()) {
      return fail("has entry " + std::to_string(bank.entries.size()) + " pointing at " + "$" +
                  hex_text(entry, 4) + ", outside its code");
    }
    bank.entries.push_back(entry);
    lowest = std::min<size_t>(lowest, entry);
  }
  if (at != lowest) return fail("has an entry table that overlaps its code");
  // The routines lie back to back: each ends where the next one above it begins.
  std::vector<uint16_t> starts = bank.entries;
  std::sort(starts.begin(), starts.end());
  for (uint16_t entry : bank.entries) {
    auto next = std::upper_bound(starts.begin(), starts.end(), entry);
    bank.ends.push_back(next == starts.end() ? uint16_t(bytes.size()) : *next);
  }
  return {};
}

}  // namespace

outcome<bank_image> make_bank_image(std::vector<uint8_t> bytes) {
  bank_image bank;
  bank.bytes = std::move(bytes);
  if (bank.bytes.size() >= size_t(BANK_SIZE))
    return fail("is longer than 65535 bytes, more than a bank file can be");
  if (bank.bytes.size() < size_t(BANK_HEADER_SIZE) ||
      !std::equal(BANK_HEADER.begin(), BANK_HEADER.begin() + ENTRY_CODE_SIZE, bank.bytes.begin())) {
    return fail("does not begin with a bank's entry code");
  }
  if (const outcome<void> table = read_entry_table(bank); !table) return fail(table.error());
  return bank;
}

outcome<bank_image> load_bank_image(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("cannot be read");
  // One byte more than a bank file can hold tells a file that is too long. The stream's
  // own read turns an error (a folder, a failing disk) into a state instead of throwing.
  std::vector<uint8_t> bytes(static_cast<size_t>(BANK_SIZE));
  file.read(reinterpret_cast<char*>(bytes.data()), BANK_SIZE);
  if (file.bad()) return fail("cannot be read");
  bytes.resize(size_t(file.gcount()));
  return make_bank_image(std::move(bytes));
}
