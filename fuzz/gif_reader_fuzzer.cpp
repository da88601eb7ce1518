// Feeds arbitrary bytes to the GIF reader, and what it decodes to the colour conversion:
// neither may crash, read outside its tables or hang, whatever the bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "picture/gif_reader.h"
#include "picture/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A lower size limit keeps each input's buffers small; the limit's own check is the
  // same line of code whatever its value.
  auto image = load_gif_bytes(data, size, size_t{1} << 18);
  // Writing strings from the table eight bytes at a time is only a shortcut: walking every
  // string through its prefixes must give the very same picture, damaged or not.
  auto walked = load_gif_bytes(data, size, size_t{1} << 18, false);
  if (static_cast<bool>(image) != static_cast<bool>(walked)) __builtin_trap();
  if (image &&
      (image->rgb != walked->rgb || image->complete != walked->complete ||
       image->table != walked->table || image->transparent_index != walked->transparent_index)) {
    __builtin_trap();
  }
  if (image) {
    size_t expected = static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 3;
    if (image->width < 1 || image->height < 1 || image->rgb.size() != expected) __builtin_trap();
    // The table reported is the one the pixels were decoded through: every colour is in it.
    if (!image->table.empty()) {
      for (size_t at = 0; at < image->rgb.size(); at += 3) {
        int32_t color = packed_color(image->rgb[at], image->rgb[at + 1], image->rgb[at + 2]);
        if (color != 0 &&
            std::find(image->table.begin(), image->table.end(), color) == image->table.end()) {
          __builtin_trap();
        }
      }
    }
    auto indexed = rgb_to_picture(*image);
    if (indexed && (indexed->nb_color < 1 || indexed->nb_color > 256)) __builtin_trap();
  }
  return 0;
}
