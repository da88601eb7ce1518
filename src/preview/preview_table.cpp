// The cost table: for every sprite where Draw finds it, the routine's size and
// the cycles of the bank's entry code and of the routine, as time at the
// machine's 2.8 MHz and as a share of a 60 Hz frame.

#include <algorithm>
#include <cstdio>

#include "base/number_text.h"
#include "preview/preview.h"

namespace {

constexpr double CLOCK_HZ = 2'800'000.0;
constexpr double FRAMES_PER_SECOND = 60.0;
constexpr double CYCLES_PER_FRAME = CLOCK_HZ / FRAMES_PER_SECOND;

std::string bank_text(int bank_number) { return decimal_text(int64_t(bank_number), 2); }

double microseconds(uint64_t cycles) { return double(cycles) * 1e6 / CLOCK_HZ; }

double frame_percent(uint64_t cycles) { return double(cycles) * 100.0 / CYCLES_PER_FRAME; }

}  // namespace

void print_preview_table(const std::vector<table_row>& rows) {
  const bool named = std::any_of(rows.begin(), rows.end(),
                                 [](const table_row& row) { return !row.names.empty(); });
  // The names close each line, so that a long one moves no figure.
  const auto end_line = [named](const std::string& names) {
    if (named) std::printf("  %s", names.c_str());
    std::printf("\n");
  };
  std::printf("%6s %5s %8s %6s %6s %8s %8s %9s %7s", "Sprite", "Bank", "Relative", "Bytes", "Entry",
              "Routine", "Cycles", "Microsec", "Frame");
  end_line("Names");
  long total_bytes = 0;
  uint64_t total_entry = 0, total_routine = 0;
  for (const table_row& row : rows) {
    const std::string bank = bank_text(row.item->bank_number);
    if (!row.run || !row.run->returned) {
      std::printf("%6d %5s %8d %6s %6s %8s %8s %9s %7s", row.number, bank.c_str(),
                  row.item->relative_number, "-", "-", "-", "-", "-", "-");
      end_line(row.names);
      continue;
    }
    const sprite_run& run = *row.run;
    const uint64_t cycles = run.entry_cycles + run.routine_cycles;
    std::printf(
        "%6d %5s %8d %6d %6llu %8llu %8llu %9.1f %6.2f%%", row.number, bank.c_str(),
        row.item->relative_number, run.bytes, static_cast<unsigned long long>(run.entry_cycles),
        static_cast<unsigned long long>(run.routine_cycles),
        static_cast<unsigned long long>(cycles), microseconds(cycles), frame_percent(cycles));
    end_line(row.names);
    total_bytes += run.bytes;
    total_entry += run.entry_cycles;
    total_routine += run.routine_cycles;
  }
  const uint64_t total = total_entry + total_routine;
  std::printf("%6s %5s %8s %6ld %6llu %8llu %8llu %9.1f %6.2f%%\n", "Total", "", "", total_bytes,
              static_cast<unsigned long long>(total_entry),
              static_cast<unsigned long long>(total_routine),
              static_cast<unsigned long long>(total), microseconds(total), frame_percent(total));
  std::printf("Times at 2.8 MHz; Frame: the share of a 60 Hz frame (%.0f cycles).\n",
              CYCLES_PER_FRAME);
}
