// The load step that every command reading a picture starts with.

#include "picture/picture.h"

std::unique_ptr<picture> load_indexed_picture(const std::string& path) {
  // The true-colour image is released as soon as the indexed copy exists.
  std::unique_ptr<rgb_image> image = load_gif(path);
  if (!image) return nullptr;
  return rgb_to_picture(*image);
}
