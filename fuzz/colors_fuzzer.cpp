// The colour stage's lower functions on any colours: --colors's value, the median cut, the
// nearest moves and the palette files, each held to the rule it promises.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "build/colors.h"
#include "build/options.h"
#include "build/palette.h"

namespace {

// The first byte is the count asked for; then four bytes a colour, RGB and a pixel count.
std::vector<sheet_color> colors_of(const uint8_t* data, size_t size) {
  std::vector<sheet_color> colors;
  for (size_t at = 1; at + 4 <= size; at += 4) {
    const int32_t color = int32_t(data[at]) << 16 | int32_t(data[at + 1]) << 8 | data[at + 2];
    const bool seen = std::any_of(colors.begin(), colors.end(), [color](const sheet_color& other) {
      return other.color == color;
    });
    if (!seen) colors.push_back({color, size_t(data[at + 3]) + 1});
  }
  return colors;
}

void check_count_value(const std::string& text) {
  if (std::optional<int> count = parse_color_count_value(text)) {
    if (*count < 2 || *count > 16) std::abort();
  }
}

void check_palette(const std::vector<sheet_color>& colors, size_t count) {
  const std::vector<int32_t> chosen = median_cut(colors, count);
  if (chosen.size() > count || (chosen.empty() && !colors.empty() && count > 0)) std::abort();
  // Each chosen colour is one of the sheet's, in their order, and of a machine word its own.
  size_t next = 0;
  for (size_t n = 0; n < chosen.size(); ++n) {
    while (next < colors.size() && colors[next].color != chosen[n]) ++next;
    if (next == colors.size()) std::abort();
    for (size_t other = 0; other < n; ++other) {
      if (machine_word(chosen[other]) == machine_word(chosen[n])) std::abort();
    }
  }
  // A background no sprite shows, as the build's is: the moves never take it.
  int32_t background = 0;
  while (std::any_of(colors.begin(), colors.end(), [background](const sheet_color& color) {
    return color.color == background;
  })) {
    ++background;
  }
  std::vector<int32_t> palette{background};
  palette.insert(palette.end(), chosen.begin(), chosen.end());
  std::optional<std::vector<color_move>> moves = nearest_moves(colors, palette, {background});
  if (chosen.empty() != !moves.has_value() && !colors.empty()) std::abort();
  if (moves) {
    for (const color_move& move : *moves) {
      if (move.number == 0 || move.number >= palette.size() || palette[move.number] != move.to) {
        std::abort();
      }
      if (std::find(palette.begin(), palette.end(), move.from) != palette.end()) std::abort();
    }
  }
  if (palette_binary(palette).size() != 32) std::abort();
  for (uint16_t word : machine_words(palette)) {
    if (word > 0x0FFF) std::abort();
  }
  if (palette.size() <= 16) {
    const std::string text = palette_gimp_text("fuzz", palette, background);
    outcome<std::vector<int32_t>> read = read_palette_text(text, palette_format_of(text));
    if (!read || *read != palette) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_count_value(std::string(reinterpret_cast<const char*>(data), size));
  if (size == 0) return 0;
  const std::vector<sheet_color> colors = colors_of(data, std::min<size_t>(size, 4 * 4096 + 1));
  check_palette(colors, data[0] % 17);
  return 0;
}
