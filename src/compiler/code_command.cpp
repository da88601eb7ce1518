// CODE for one sprite picture: load it, turn its colours into the colour
// numbers of the command line, have its routine generated and write the
// routine's lines as the code file that BANK assembles.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "compiler/code_line.h"
#include "front/platform.h"

namespace {

/// Marks a palette slot whose colour is neither the background nor a listed colour; the
/// colour numbers 0 to 15 never meet it.
constexpr uint8_t UNKNOWN_COLOR = 0xAA;

/// Reads a decimal integer the way the C library's atoi does (leading blanks, an optional
/// sign, digits up to the first other character), saturating instead of overflowing.
int read_decimal(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

/// Loads the GIF at `path` as an indexed picture; nothing when it cannot.
std::unique_ptr<picture> load_sprite(const std::string& path) {
  std::unique_ptr<rgb_image> image = load_gif(path);
  return image ? rgb_to_picture(*image) : nullptr;
}

/// Replaces every pixel by its colour number (255 for the background); when a pixel has a
/// colour that the command line does not list, gives its palette slot and maps nothing more.
std::optional<uint8_t> map_colors(picture& sprite, int32_t background, int nb_color,
                                  const std::array<int32_t, 16>& colors) {
  std::array<uint8_t, 256> index_map;
  index_map.fill(UNKNOWN_COLOR);
  int nb_listed = std::min(std::max(nb_color, 0), static_cast<int>(colors.size()));
  for (int slot = 0; slot < sprite.nb_color && slot < 256; ++slot) {
    int32_t color = sprite.red[slot] << 16 | sprite.green[slot] << 8 | sprite.blue[slot];
    if (color == background) {
      index_map[slot] = BACKGROUND_PIXEL;
      continue;
    }
    for (int position = 0; position < nb_listed; ++position) {
      if (colors[position] == color) {
        index_map[slot] = static_cast<uint8_t>(position);
        break;
      }
    }
  }
  for (uint8_t& pixel : sprite.data) {
    uint8_t mapped = index_map[pixel];
    if (mapped == UNKNOWN_COLOR) return pixel;
    pixel = mapped;
  }
  sprite.red[BACKGROUND_PIXEL] = background >> 16 & 0xFF;
  sprite.green[BACKGROUND_PIXEL] = background >> 8 & 0xFF;
  sprite.blue[BACKGROUND_PIXEL] = background & 0xFF;
  return std::nullopt;
}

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

/// Writes `text` as the file `code_path`, replacing an older one; false when the file cannot
/// be created or written (then no partial file stays).
bool write_code_file(const std::string& code_path, const std::string& text) {
  std::FILE* file = std::fopen(code_path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  written = std::fclose(file) == 0 && written;
  if (!written) std::remove(code_path.c_str());
  return written;
}

}  // namespace

int sprite_number_of(const std::string& path) {
  size_t underscore = path.rfind('_');
  if (underscore == std::string::npos) return 0;
  std::string text = path.substr(underscore + 1);
  size_t dot = text.find('.');
  if (dot != std::string::npos) text.resize(dot);
  size_t start = text.find_first_not_of('0');
  if (start == std::string::npos) return 0;
  return read_decimal(text.substr(start));
}

std::string derived_file_name(const std::string& path, const std::string& suffix) {
  // Only the file name's own characters are replaced, so a short name never reaches into
  // its folder's name and the file is always written beside its input.
  size_t name_start = folder_prefix(path).size();
  if (path.size() - name_start < 4) return path + suffix;
  return path.substr(0, path.size() - 4) + suffix;
}

void print_byte_picture_report(const byte_picture_report& report) {
  print_picture_failure(report.first_picture, "rb");
  print_first_statistics(report);
  print_pattern_listing(report.first_listing);
  print_final_statistics(report);
  print_pattern_listing(report.final_listing);
  print_picture_failure(report.final_picture, "ropyb");
}

int code_sprite_file(const std::string& path, int32_t background, int nb_color,
                     const std::array<int32_t, 16>& colors, int verbose) {
  int sprite_number = sprite_number_of(path);
  std::unique_ptr<picture> sprite = load_sprite(path);
  if (!sprite) {
    std::printf("  Error : Can't load GIF file '%s'.\n", path.c_str());
    return 1;
  }
  // The routine moves S forward from line to line; past a screen line's width the move
  // between two lines would have to go backwards.
  if (sprite->width > MAX_CODE_SPRITE_WIDTH) {
    std::printf("  Error : Picture '%s' is %d pixels wide, more than the %d of a screen line.\n",
                path.c_str(), sprite->width, MAX_CODE_SPRITE_WIDTH);
    return 1;
  }
  // Below the screen's last line lie the line control bytes and the palettes: a taller
  // routine would overwrite them wherever it is drawn, and its moves between distant lines
  // would not fit the 16-bit ADC.
  if (sprite->height > MAX_CODE_SPRITE_HEIGHT) {
    std::printf("  Error : Picture '%s' is %d lines high, more than the %d of the screen.\n",
                path.c_str(), sprite->height, MAX_CODE_SPRITE_HEIGHT);
    return 1;
  }
  if (const std::optional<uint8_t> slot = map_colors(*sprite, background, nb_color, colors)) {
    std::printf("  Error : Picture color %02X%02X%02X is unknown.\n", sprite->red[*slot],
                sprite->green[*slot], sprite->blue[*slot]);
    return 1;
  }

  byte_picture_report report;
  std::unique_ptr<picture> bytes = build_byte_picture(*sprite, path, verbose, report);
  if (bytes && verbose == 1) print_byte_picture_report(report);
  if (!bytes) {
    std::printf("  Error : Imposible to create BYTE Picture.\n");
    return 1;
  }
  const code_totals totals = generate_sprite_code(*bytes, *sprite, sprite_number);
  // The routine goes on without a line that found no memory, and the code file lacks it.
  for (size_t n = code_lines_left_out(); n > 0; --n)
    std::printf("  Error : Impossible to allocate memory for structure code_line.\n");

  std::string code_path = derived_file_name(path, ".txt");
  const std::string text = code_lines_text();
  // A picture whose name already ends in ".txt" would otherwise be overwritten by its own code.
  if (code_path == path || !write_code_file(code_path, text)) {
    std::printf("  Error : Can't create Code file '%s'.\n", code_path.c_str());
    return 1;
  }

  int width = bytes->width;
  int height = bytes->height;
  std::printf("     => %d*%d pixels, %d bytes (%d), %d cycles (%d).\n", 2 * width, height,
              totals.nb_byte, 2 * width * height, totals.nb_cycle,
              height * (31 * (width / 2) + 43) + 4);
  return 0;
}
