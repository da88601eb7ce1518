// A drawn sprite held against its picture: the picture's colours mapped to colour
// numbers as CODE maps them, then every pixel compared.

#include <algorithm>

#include "compiler/compiler.h"
#include "machine/simulator.h"
#include "picture/picture.h"
#include "preview/preview.h"

namespace {

// Loads a picture as colour numbers and lists where a drawn sprite departs from it.
// load_mapped_picture has to succeed first, since compare_with_picture expects pixels that are
// colour numbers or BACKGROUND_PIXEL. Background in the picture and UNTOUCHED_PIXEL in the drawing
// mean the same, and so does lying outside either rectangle, so the two sizes may differ without a
// fault.
std::string pixel_text(uint8_t value) {
  if (value == UNTOUCHED_PIXEL) return "left it untouched";
  if (value == MIXED_PIXEL) return "gave it a colour that depends on the screen";
  return "drew colour " + std::to_string(value);
}

}  // namespace

outcome<mapped_picture> load_mapped_picture(const std::string& path, int32_t background,
                                            const std::vector<int32_t>& colors) {
  outcome<loaded_picture, picture_refusal> loaded = load_indexed_picture(path, background);
  if (!loaded) {
    const picture_refusal& refusal = loaded.error();
    if (refusal.failure == picture_failure::partly_transparent) {
      return fail("the picture '" + path + "' has a partly transparent pixel at (" +
                  std::to_string(refusal.x) + ", " + std::to_string(refusal.y) + ")");
    }
    return fail(std::string("cannot load the ") + format_name(refusal.format) + " file '" + path +
                "'");
  }
  const std::unique_ptr<picture>& sprite = loaded->image;  // mapped in place
  // Mapping stops the load at a colour that is neither background nor listed, so no unmapped value
  // reaches the comparison.
  if (const outcome<void, unknown_color> mapped = map_sprite_colors(*sprite, background, colors);
      !mapped) {
    return fail("the picture '" + path + "' has the colour " +
                hex_text(uint32_t(mapped.error().color), 6) +
                ", which is neither the background nor a listed colour");
  }
  return mapped_picture{sprite->width, sprite->height, std::move(sprite->data)};
}

std::vector<std::string> compare_with_picture(const drawn_sprite& drawn,
                                              const mapped_picture& picture) {
  std::vector<std::string> differences;
  size_t count = 0;
  // A screen byte holds two pixels and CODE draws whole bytes of the picture: a
  // last odd column has no byte of its own and is never drawn.
  const int drawable_width = picture.width & ~1;
  // Covers both rectangles, so drawing beyond the picture is found as well.
  const int width = std::max(drawn.width, picture.width);
  const int height = std::max(drawn.height, picture.height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // For width 7, 7 & ~1 is 6 and x = 6 is skipped in the picture's rows. For width 8, x = 8 is
      // outside the picture and is compared.
      if (x == drawable_width && x < picture.width && y < picture.height) continue;
      uint8_t expected = UNTOUCHED_PIXEL;
      if (x < picture.width && y < picture.height) {
        uint8_t colour = picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
        if (colour != BACKGROUND_PIXEL) expected = colour;
      }
      uint8_t got = x < drawn.width && y < drawn.height ? drawn.at(x, y) : UNTOUCHED_PIXEL;
      if (got == expected) continue;
      // Counting goes on past the limit so that the closing line can give the rest: with a limit
      // of 20, 23 differences end in "and 3 more".
      if (++count > MAX_LISTED_DIFFERENCES) continue;
      std::string where = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      if (expected == UNTOUCHED_PIXEL) {
        bool inside = x < picture.width && y < picture.height;
        differences.push_back(
            where + (inside ? " is background in the picture" : " lies outside the picture") +
            ", but the routine " + pixel_text(got));
      } else {
        differences.push_back(where + " has colour " + std::to_string(expected) +
                              " in the picture, but the routine " + pixel_text(got));
      }
    }
  }
  if (count > MAX_LISTED_DIFFERENCES) {
    differences.push_back("and " + std::to_string(count - MAX_LISTED_DIFFERENCES) +
                          " more differing pixels");
  }
  return differences;
}
