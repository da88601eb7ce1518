// Placeholders until the picture subsystem lands.
#include "picture/picture.h"

// The result is null whatever the image, so callers must test it before dereferencing.
std::unique_ptr<picture> rgb_to_picture(const rgb_image&) { return nullptr; }
std::unique_ptr<picture> cut_picture(int, int, int, int, int, int, const picture&) {
  return nullptr;
}
std::unique_ptr<picture> new_picture(int, int, int, const std::array<int32_t, 256>&,
                                     const std::array<int32_t, 256>&,
                                     const std::array<int32_t, 256>&, int) {
  return nullptr;
}
// Gives -1 for every colour, which must not be used as an index.
int find_color(const picture&, int32_t) { return -1; }
// The bool is never written, so a caller reading it must set it first.
std::unique_ptr<rgb_image> load_gif(const std::string&, bool*) { return nullptr; }
int save_gif(const std::string&, const picture&) { return 1; }
