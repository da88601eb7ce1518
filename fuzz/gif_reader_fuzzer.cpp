// Feeds arbitrary bytes to the GIF reader, and what it decodes to the colour conversion:
// neither may crash, read outside its tables or hang, whatever the bytes.

#include <cstddef>
#include <cstdint>

#include "picture/gif_reader.h"
#include "picture/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool complete = false;
  // A lower size limit keeps each input's buffers small; the limit's own check is the
  // same line of code whatever its value.
  auto image = load_gif_bytes(data, size, &complete, size_t{1} << 18);
  // Writing strings from the table eight bytes at a time is only a shortcut: walking every
  // string through its prefixes must give the very same picture, damaged or not.
  bool walked_complete = false;
  auto walked = load_gif_bytes(data, size, &walked_complete, size_t{1} << 18, false);
  if (static_cast<bool>(image) != static_cast<bool>(walked)) __builtin_trap();
  if (image && (image->rgb != walked->rgb || complete != walked_complete)) __builtin_trap();
  if (image) {
    size_t expected = static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 3;
    if (image->width < 1 || image->height < 1 || image->rgb.size() != expected) __builtin_trap();
    auto indexed = rgb_to_picture(*image);
    if (indexed && (indexed->nb_color < 1 || indexed->nb_color > 256)) __builtin_trap();
  }
  return 0;
}
