// MIRROR, FLIP and ODD: one variant picture of a sprite, written beside it.
//
// The sprite compiler works on screen bytes of two pixels, so a sprite drawn at odd
// pixel positions needs a copy shifted by one pixel (ODD); MIRROR reverses only the
// content so that the padding columns EXTRACT adds stay on the right.
#include <algorithm>
#include <cstdio>
#include <string>

#include "base/platform.h"
#include "picture/picture.h"
#include "sheet/sheet.h"

namespace {

// What differs between the three variants: the word of their messages, the letter of
// their file name and the transform that builds them.
struct variant_kind {
  const char* word;
  const char* suffix;
  variant_result (*build)(const picture& source, uint8_t background);
};

std::size_t at(const picture& image, int x, int y) {
  return static_cast<std::size_t>(y) * image.width + x;
}

variant_result blank_like(const picture& source, int width, uint8_t background) {
  outcome<picture> blank = new_picture(width, source.height, source.nb_color, source.red,
                                       source.green, source.blue, background);
  if (!blank) return fail(variant_failure::no_memory);
  return std::move(*blank);
}

// The palette entry of the background. A sprite that fills its whole rectangle has no pixel
// of it, but when its file's colour table holds the colour, the background is given a
// place in the palette, so the variant can fill what it adds. -1 when the file lacks it.
int background_entry(picture& source, const picture_file_info& info, int32_t background) {
  const int index = find_color(source, background);
  if (index >= 0 || !file_holds_color(info, background) || source.nb_color >= 256) return index;
  source.red[source.nb_color] = background >> 16 & 0xFF;
  source.green[source.nb_color] = background >> 8 & 0xFF;
  source.blue[source.nb_color] = background & 0xFF;
  return source.nb_color++;
}

int write_variant(const std::string& path, int32_t background, const variant_kind& kind) {
  outcome<loaded_picture, picture_refusal> loaded = load_indexed_picture(path, background);
  if (!loaded) {
    std::fputs(load_failure_message(path, loaded.error(), true).c_str(), stdout);
    return 1;
  }
  std::unique_ptr<picture> source = std::move(loaded->image);
  const int background_index = background_entry(*source, loaded->info, background);
  if (background_index < 0) {
    std::printf("  Error : Can't find background color %06X in palette.\n",
                static_cast<unsigned>(background));
    return 2;
  }
  const variant_result variant = kind.build(*source, static_cast<uint8_t>(background_index));
  if (!variant && variant.error() == variant_failure::empty_picture) {
    std::printf("  Error : Can't create %s for empty picture.\n", kind.word);
    return 3;
  }
  if (!variant) {
    std::printf("  Error : Can't allocate memory for %s picture.\n", kind.word);
    return 4;
  }
  source.reset();
  const std::string name = derived_file_name(path, kind.suffix);
  if (!save_gif(name, *variant)) {
    std::printf("  Error : Can't create %s picture '%s'.\n", kind.word, name.c_str());
    return 5;
  }
  return 0;
}

}  // namespace

int mirror_sprite(const std::string& path, int32_t background) {
  return write_variant(path, background, {"mirror", "m.gif", build_mirror});
}

int flip_sprite(const std::string& path, int32_t background) {
  return write_variant(path, background, {"flip", "f.gif", build_flip});
}

int odd_sprite(const std::string& path, int32_t background) {
  return write_variant(path, background, {"odd", "o.gif", build_odd});
}

variant_result build_mirror(const picture& source, uint8_t background) {
  // The rightmost column holding content: the mirror is taken about the content.
  int content_right = -1;
  for (int x = source.width - 1; x >= 0 && content_right < 0; --x) {
    for (int y = 0; y < source.height; ++y) {
      if (source.data[at(source, x, y)] != background) {
        content_right = x;
        break;
      }
    }
  }
  if (content_right < 0) return fail(variant_failure::empty_picture);
  variant_result mirror = blank_like(source, source.width, background);
  if (!mirror) return mirror;
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x <= content_right; ++x) {
      mirror->data[at(*mirror, x, y)] = source.data[at(source, content_right - x, y)];
    }
  }
  return mirror;
}

variant_result build_flip(const picture& source, uint8_t background) {
  variant_result flip = blank_like(source, source.width, background);
  if (!flip) return flip;
  const std::size_t row_bytes = static_cast<std::size_t>(source.width);
  for (int y = 0; y < source.height; ++y) {
    std::copy_n(source.data.begin() + at(source, 0, y), row_bytes,
                flip->data.begin() + at(*flip, 0, source.height - 1 - y));
  }
  return flip;
}

variant_result build_odd(const picture& source, uint8_t background) {
  // Shifting right pushes the last column out; when it holds content the picture grows
  // by 4 pixels rather than 1, so the width stays a whole number of 16-bit pixel words.
  bool last_column_used = false;
  for (int y = 0; y < source.height && source.width > 0; ++y) {
    last_column_used |= source.data[at(source, source.width - 1, y)] != background;
  }
  const int width = last_column_used ? source.width + 4 : source.width;
  variant_result odd = blank_like(source, width, background);
  if (!odd) return odd;
  const int copied = last_column_used ? source.width : source.width - 1;
  for (int y = 0; y < source.height && copied > 0; ++y) {
    std::copy_n(source.data.begin() + at(source, 0, y), copied, odd->data.begin() + at(*odd, 1, y));
  }
  return odd;
}
