// Placeholders until the sprite analysis and the CODE command land.
#include "compiler/code_line.h"

int code_sprite_file(const std::string&, int32_t, int, const std::array<int32_t, 16>&, int) {
  return 1;
}
std::unique_ptr<picture> build_byte_picture(const picture&, const std::string&, int) {
  return nullptr;
}
