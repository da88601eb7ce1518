// Any text as a dispatch source and any bytes as its bank file: tavik-preview's
// readers must refuse with a reason or give tables and a layout that hold, and
// every routine they lead to must run to an end with what it drew in bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "preview/preview.h"

namespace {

// Runs per input: enough to reach routines past the first, few enough to stay fast.
constexpr size_t MAX_RUNS = 3;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void check_run(const sprite_run& run) {
  if (!run.returned && run.faults.empty()) std::abort();
  const drawn_sprite& drawn = run.drawn;
  if (drawn.width < 0 || drawn.width > SCREEN_PIXELS_ACROSS) std::abort();
  if (drawn.height < 0 || drawn.height > PREVIEW_LINES) std::abort();
  if (drawn.pixels.size() != size_t(drawn.width) * size_t(drawn.height)) std::abort();
  if (run.entry_cycles + run.routine_cycles > PREVIEW_CYCLE_BOUND + 16) std::abort();
  // What was drawn holds against any picture without a fault of its own.
  mapped_picture picture{3, 2, std::vector<uint8_t>(6, 255)};
  compare_with_picture(drawn, picture);
}

}  // namespace

// The input is the dispatch source's text, a NUL byte, then the bytes of bank file 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  const outcome<dispatch_tables> tables = read_dispatch_lines(split_lines(input.substr(0, split)));
  if (!tables && tables.error().empty()) std::abort();
  if (tables && tables->sprites.size() > 0x8000) std::abort();
  if (split == std::string::npos) return 0;

  std::vector<uint8_t> bytes(input.begin() + long(split) + 1, input.end());
  const outcome<bank_image> bank = make_bank_image(bytes);
  if (!bank) {
    if (bank.error().empty()) std::abort();
    return 0;
  }
  if (bank->entries.size() != bank->ends.size()) std::abort();
  for (size_t r = 0; r < bank->entries.size(); ++r) {
    if (bank->entries[r] >= bank->ends[r] || bank->ends[r] > bank->bytes.size()) std::abort();
  }
  // The routines the tables name, or the first ones of the bank without tables.
  std::set<int> numbers;
  if (tables) {
    for (const dispatch_item& item : tables->sprites) {
      if (numbers.size() < MAX_RUNS) numbers.insert(item.relative_number);
    }
  }
  for (int r = 0; numbers.size() < MAX_RUNS && r < int(bank->entries.size()); ++r)
    numbers.insert(r);
  for (int number : numbers) check_run(run_sprite(*bank, number));
  return 0;
}
