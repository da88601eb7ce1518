// CODE for one sprite picture: load it, turn its colours into the colour
// numbers of the command line, have its routine generated and write the
// routine's lines as the code file that BANK assembles.

#include "compiler/code_command.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "base/arguments.h"
#include "base/atomic_file.h"
#include "base/platform.h"
#include "compiler/code_line.h"
#include "compiler/color_mapping.h"
#include "compiler/routine.h"

namespace {

int share(int count, int total) {
  return total == 0 ? 0 : static_cast<int>(static_cast<int64_t>(count) * 100 / total);
}

void print_picture_failure(const class_picture_file& file, const char* kind) {
  if (!file.written)
    std::printf("  - Error : Can't create Sprite BYTE %s file '%s'.\n", kind, file.name.c_str());
}

void print_pattern_listing(const pattern_listing& listing) {
  std::printf("  - Nb Pattern   : %d\n", listing.nb_pattern);
  for (int n = 0; n < listing.nb_first; ++n)
    std::printf("    - Pattern[%d] : %04X (%d)\n", n, static_cast<unsigned>(listing.first[n].word),
                listing.first[n].count / 2);
}

void print_first_statistics(const byte_picture_report& report) {
  const class_counts& counts = report.first_counts;
  int total = counts.pushed + counts.masked_byte + counts.background;
  std::printf(
      "  - Sprite BYTE rb    : %dx%d Total=%d, Red=%d (%d%%), Blue=%d (%d%%), Background=%d "
      "(%d%%).\n",
      report.width, report.height, total, counts.pushed, share(counts.pushed, total),
      counts.masked_byte, share(counts.masked_byte, total), counts.background,
      share(counts.background, total));
}

void print_final_statistics(const byte_picture_report& report) {
  const class_counts& counts = report.final_counts;
  int total = report.width * report.height;
  std::printf(
      "  - Sprite BYTE ropyb : %dx%d Total=%d, Red=%d (%d%%), Orange=%d (%d%%), Purple=%d "
      "(%d%%), Yellow=%d (%d%%), Blue=%d (%d%%), Background=%d (%d%%).\n",
      report.width, report.height, total, counts.pushed, share(counts.pushed, total),
      counts.stored_word, share(counts.stored_word, total), counts.masked_pair,
      share(counts.masked_pair, total), counts.stored_byte, share(counts.stored_byte, total),
      counts.masked_byte, share(counts.masked_byte, total), counts.background,
      share(counts.background, total));
}

}  // namespace

int sprite_number_of(const std::string& path) {
  // Not BANK's read_sprite_index, which refuses a name without "_" and "." or with a number
  // below 0 or past 32 bits: the number only labels CODE's routine, so any name compiles.
  size_t underscore = path.rfind('_');
  if (underscore == std::string::npos) return 0;
  std::string text = path.substr(underscore + 1);
  size_t dot = text.find('.');
  if (dot != std::string::npos) text.resize(dot);
  size_t start = text.find_first_not_of('0');
  if (start == std::string::npos) return 0;
  // A number past 32 bits counts as the largest of its sign, as the C library's atoi gives it.
  const std::string digits = text.substr(start);
  if (const std::optional<int64_t> number = read_decimal(digits)) return static_cast<int>(*number);
  const size_t first = digits.find_first_not_of(" \t\n\v\f\r");
  return first != std::string::npos && digits[first] == '-' ? INT_MIN : INT_MAX;
}

void print_byte_picture_report(const byte_picture_report& report) {
  print_picture_failure(report.first_picture, "rb");
  print_first_statistics(report);
  print_pattern_listing(report.first_listing);
  print_final_statistics(report);
  print_pattern_listing(report.final_listing);
  print_picture_failure(report.final_picture, "ropyb");
}

namespace {

/// Compiles the sprite into the code file `code_path`; 0 when written, 1 after printing why not.
int compile_sprite_file(const std::string& path, const std::string& code_path, int32_t background,
                        std::span<const int32_t> colors, int verbose) {
  int sprite_number = sprite_number_of(path);
  outcome<loaded_picture, picture_refusal> loaded = load_indexed_picture(path, background);
  if (!loaded) {
    std::fputs(load_failure_message(path, loaded.error(), true).c_str(), stdout);
    return 1;
  }
  picture& sprite = *loaded->image;
  // The routine moves S forward from line to line; past a screen line's width the move
  // between two lines would have to go backwards.
  if (sprite.width > MAX_CODE_SPRITE_WIDTH) {
    std::printf("  Error : Picture '%s' is %d pixels wide, more than the %d of a screen line.\n",
                path.c_str(), sprite.width, MAX_CODE_SPRITE_WIDTH);
    return 1;
  }
  // Below the screen's last line lie the line control bytes and the palettes: a taller
  // routine would overwrite them wherever it is drawn, and its moves between distant lines
  // would not fit the 16-bit ADC.
  if (sprite.height > MAX_CODE_SPRITE_HEIGHT) {
    std::printf("  Error : Picture '%s' is %d lines high, more than the %d of the screen.\n",
                path.c_str(), sprite.height, MAX_CODE_SPRITE_HEIGHT);
    return 1;
  }
  if (const outcome<void, unknown_color> mapped = map_sprite_colors(sprite, background, colors);
      !mapped) {
    std::printf("  Error : Picture color %06X is unknown.\n",
                static_cast<unsigned>(mapped.error().color));
    return 1;
  }

  byte_picture_report report;
  outcome<picture> bytes = build_byte_picture(sprite, path, verbose, report);
  if (bytes && verbose == 1) print_byte_picture_report(report);
  if (!bytes) {
    std::printf("  Error : Imposible to create BYTE Picture.\n");
    return 1;
  }
  const outcome<code_totals> generated = generate_sprite_code(*bytes, sprite, sprite_number);
  if (!generated) {
    std::printf("  Error : Can't generate the code of picture '%s': %s.\n", path.c_str(),
                generated.error().c_str());
    return 1;
  }
  const code_totals& totals = *generated;
  // The routine goes on without a line that found no memory, and the code file lacks it.
  for (size_t n = code_lines_left_out(); n > 0; --n)
    std::printf("  Error : Impossible to allocate memory for structure code_line.\n");

  // A picture whose name already ends in ".txt" would otherwise be overwritten by its own code.
  if (code_path == path || !write_file_atomically(code_path, code_lines_text())) {
    std::printf("  Error : Can't create Code file '%s'.\n", code_path.c_str());
    return 1;
  }

  int width = bytes->width;
  int height = bytes->height;
  std::printf("     => %d*%d pixels, %d bytes (%d), %d cycles (%d).\n", 2 * width, height,
              totals.nb_byte, 2 * width * height, totals.nb_cycle,
              height * (31 * (width / 2) + 43) + 4);
  // BANK assembles every byte but the CLC of the routine's labelled first line.
  const int bank_bytes = totals.nb_byte - 1;
  if (bank_bytes > MAX_BANK_ROUTINE_BYTES) {
    std::printf(
        "  Warning : Code file '%s' holds a routine of %d bytes, more than the %d that a bank "
        "can hold: BANK will leave it out.\n",
        code_path.c_str(), bank_bytes, MAX_BANK_ROUTINE_BYTES);
  }
  return 0;
}

}  // namespace

int code_sprite_file(const std::string& path, int32_t background, int nb_color,
                     const std::array<int32_t, 16>& colors, int verbose) {
  const std::string code_path = derived_file_name(path, ".txt");
  const size_t nb_listed = static_cast<size_t>(std::clamp(nb_color, 0, 16));
  const int result =
      compile_sprite_file(path, code_path, background, std::span(colors).first(nb_listed), verbose);
  // A code file of an earlier run no longer draws this picture; BANK would pack it all the same.
  std::error_code error;
  if (result != 0 && code_path != path && std::filesystem::is_regular_file(code_path, error)) {
    std::printf(
        "  Warning : Code file '%s' is left as an earlier run wrote it: it is older than its "
        "picture.\n",
        code_path.c_str());
  }
  return result;
}
