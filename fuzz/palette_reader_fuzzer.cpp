// Palette files of any bytes through every text reader: a palette read is 1 to 16 colours
// of 24 bits, and a refusal always says why.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "build/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (palette_format format :
       {palette_format::COLOR_LINES, palette_format::GIMP, palette_format::JASC}) {
    const outcome<std::vector<int32_t>> colors = read_palette_text(text, format);
    if (!colors) {
      if (colors.error().empty()) std::abort();
      continue;
    }
    if (colors->empty() || colors->size() > MAX_PALETTE_COLORS) std::abort();
    for (int32_t color : *colors) {
      if (color < 0 || color > 0xFFFFFF) std::abort();
    }
  }
  (void)palette_format_of(text);
  return 0;
}
