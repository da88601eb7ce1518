// Layout files of any bytes, JSON or text, and the values of the layout options: a text
// gives frames that keep the reader's bounds or a reason, and the frames that lie on a small
// sheet are cut, ordered and given their offsets without leaving their frames.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "build/forms.h"
#include "build/layout.h"
#include "build/layout_file.h"
#include "build/options.h"
#include "fuzz_support.h"

namespace {

// The sheet the frames are cut from: small, so that a run spends its time in the readers.
constexpr int SHEET_SIDE = 24;

void check_rect_value(const std::string& text) {
  if (std::optional<sheet_rect> rect = parse_rect_value(text)) {
    check(rect->x >= 0 && rect->y >= 0 && rect->width > 0 && rect->height > 0);
    check(text.find_first_not_of("0123456789,") == std::string::npos);
  }
}

void check_frame(const layout_frame& frame) {
  const sheet_rect& rect = frame.rect;
  check(rect.x >= 0 && rect.y >= 0 && rect.x <= MAX_LAYOUT_COORDINATE &&
        rect.y <= MAX_LAYOUT_COORDINATE);
  check(rect.width > 0 && rect.height > 0 && rect.width <= MAX_LAYOUT_COORDINATE &&
        rect.height <= MAX_LAYOUT_COORDINATE);
  check(frame.offset_x >= 0 && frame.offset_y >= 0);
  check(frame.frame_width >= frame.offset_x + rect.width);
  check(frame.frame_height >= frame.offset_y + rect.height);
}

// Cuts the frames that lie on a sheet of noise and gives every form of each its offset.
void cut_frames(const std::vector<layout_frame>& frames, const uint8_t* data, size_t size) {
  color_picture sheet{SHEET_SIDE, SHEET_SIDE, {}};
  for (size_t n = 0; n < size_t(SHEET_SIDE * SHEET_SIDE); ++n) {
    const uint8_t byte = size == 0 ? 0 : data[n % size];
    sheet.pixels.push_back(byte % 3 == 0 ? BACKGROUND_COLOR : int32_t(byte));
  }
  std::vector<layout_frame> on_sheet;
  for (const layout_frame& frame : frames) {
    if (lies_on(frame.rect, SHEET_SIDE, SHEET_SIDE)) on_sheet.push_back(frame);
  }
  for (bool trim : {false, true}) {
    std::vector<cut_sprite> sprites = cut_layout_frames(sheet, on_sheet, trim, 0);
    check(sprites.size() == on_sheet.size());
    std::vector<sheet_rect> rects;
    for (const cut_sprite& sprite : sprites) {
      check(lies_on(sprite.rect, SHEET_SIDE, SHEET_SIDE));
      check(sprite.offset_x >= 0 && sprite.offset_y >= 0);
      rects.push_back(sprite.rect);
      number_picture picture{sprite.image.width, sprite.image.height, {}};
      for (int32_t pixel : sprite.image.pixels) {
        picture.pixels.push_back(pixel == BACKGROUND_COLOR ? BACKGROUND_NUMBER
                                                           : uint8_t(pixel & 7));
      }
      for (unsigned kind = 0; kind < 8; ++kind) {
        const std::pair<int, int> offset = form_offset(sprite, picture, kind);
        check(offset.first >= -1 && offset.second >= 0);
      }
    }
    std::vector<size_t> order = reading_order(rects);
    std::vector<bool> seen(order.size(), false);
    for (size_t index : order) {
      check(index < seen.size() && !seen[index]);
      seen[index] = true;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_rect_value(text);
  outcome<sheet_layout> layout = parse_layout(text);
  if (!layout) {
    check(!layout.error().empty());
    return 0;
  }
  const std::vector<layout_frame>& frames = layout->frames;
  check(!frames.empty() && frames.size() <= MAX_LAYOUT_FRAMES);
  for (const layout_frame& frame : frames) check_frame(frame);
  cut_frames(frames, data, size);
  return 0;
}
