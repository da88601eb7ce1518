// BANK as the user sees it: each code file loaded with its progress line, the
// packing and the dispatch source, and every report of theirs printed in order.

#include "bank/bank_command.h"

#include <cstdio>

namespace {

void print_unknown_lines(const unknown_lines& lines) {
  for (const std::string& line : lines) {
    std::printf("  Error : Unknown Source Code Line '%s'.\n", line.c_str());
  }
}

}  // namespace

void print_load_report(const std::string& path, const load_outcome& loaded) {
  if (loaded) {
    print_unknown_lines(*loaded);
    return;
  }
  print_unknown_lines(loaded.error().unknown);
  switch (loaded.error().fault) {
    case load_fault::sprite_index:
      std::printf(
          "  Error : Impossible to extract Sprite Index number from Source file name '%s'.\n",
          path.c_str());
      break;
    case load_fault::cannot_load:
      std::printf("  Error : Impossible to load Source file '%s'.\n", path.c_str());
      break;
  }
}

void print_bank_report(const bank_outcome& banks) {
  if (!banks) {
    std::printf("  Error : Impossible to allocate memory for Bank.\n");
    return;
  }
  for (const std::string& file_path : banks->unwritten_files) {
    std::printf("  Error : Impossible to create Bank file '%s'.\n", file_path.c_str());
  }
  for (const unplaced_code& code : banks->unplaced) {
    std::printf("  Error : No room in any Bank for the code of Sprite Index %d (%d bytes).\n",
                code.sprite_index, code.code_size);
  }
}

void print_dispatch_report(const outcome<void, unwritten_source>& written) {
  if (!written) {
    std::printf("  Error : Impossible to create Source file '%s'.\n",
                written.error().file_path.c_str());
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
    const load_outcome loaded = load_sprite_code(file);
    print_load_report(file, loaded);
    // A file that does not load ends the loading; what was loaded is still packed.
    if (!loaded) break;
  }
  sort_sprite_code(compare_code_size);
  const bank_outcome banks = build_banks(path, name);
  print_bank_report(banks);
  sort_sprite_code(compare_sprite_index);
  // After an allocation failure no bank was written, so the dispatch source names none.
  print_dispatch_report(write_dispatch_source(name, path, banks ? banks->nb_bank : 0));
  if (const std::optional<numbering_gap> gap = find_numbering_gap()) print_numbering_gap(*gap);
}
