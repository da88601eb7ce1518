// BANK as the user sees it: each code file loaded with its progress line, the
// packing and the dispatch source, and every report of theirs printed in order.

#include <cstdio>

#include "bank/bank.h"

namespace {

void sort_sprite_code(sprite_code_compare compare) {
  store(STORE_SORT_SPRITE_CODE, reinterpret_cast<void*>(compare));
}

}  // namespace

void print_load_report(const std::string& path, const load_report& report) {
  for (const std::string& line : report.unknown_lines) {
    std::printf("  Error : Unknown Source Code Line '%s'.\n", line.c_str());
  }
  switch (report.failure) {
    case load_failure::none:
      break;
    case load_failure::sprite_index:
      std::printf(
          "  Error : Impossible to extract Sprite Index number from Source file name '%s'.\n",
          path.c_str());
      break;
    case load_failure::cannot_load:
      std::printf("  Error : Impossible to load Source file '%s'.\n", path.c_str());
      break;
  }
}

void print_bank_report(const bank_report& report) {
  if (report.failure != bank_failure::none) {
    std::printf("  Error : Impossible to allocate memory for Bank.\n");
    return;
  }
  for (const std::string& file_path : report.unwritten_files) {
    std::printf("  Error : Impossible to create Bank file '%s'.\n", file_path.c_str());
  }
  for (const unplaced_code& code : report.unplaced) {
    std::printf("  Error : No room in any Bank for the code of Sprite Index %d (%d bytes).\n",
                code.sprite_index, code.code_size);
  }
}

void print_dispatch_report(const dispatch_report& report) {
  if (!report.written) {
    std::printf("  Error : Impossible to create Source file '%s'.\n", report.file_path.c_str());
  }
}

void print_numbering_gap(const numbering_gap& gap) {
  if (gap.sprite_index > gap.draw_number) {
    std::printf(
        "  Warning : No code file has the sprite number %d: from Draw number %d on, the Draw "
        "numbers are not the numbers in the file names.\n",
        gap.draw_number, gap.draw_number);
  } else {
    std::printf(
        "  Warning : Two code files have the sprite number %d: from Draw number %d on, the "
        "Draw numbers are not the numbers in the file names.\n",
        gap.sprite_index, gap.draw_number);
  }
}

void make_banks(const std::vector<std::string>& files, const std::string& path,
                const std::string& name) {
  for (const std::string& file : files) {
    std::printf("  - Loading source file : '%s'\n", file.c_str());
    load_report loaded = load_sprite_code(file);
    print_load_report(file, loaded);
    // A file that does not load ends the loading; what was loaded is still packed.
    if (loaded.failure != load_failure::none) break;
  }
  sort_sprite_code(compare_code_size);
  bank_report banks = build_banks(path, name);
  print_bank_report(banks);
  sort_sprite_code(compare_sprite_index);
  print_dispatch_report(write_dispatch_source(name, path, banks.nb_bank));
  if (const std::optional<numbering_gap> gap = find_numbering_gap()) print_numbering_gap(*gap);
}
