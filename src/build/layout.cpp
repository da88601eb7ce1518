// Cutting a sheet. The free layout is EXTRACT's own search (through the library's door),
// run on colours instead of palette entries so that a sheet of any number of colours is cut;
// the grid layout cuts cells and trims them as EXTRACT trims a frame's interior; a layout
// file's rectangles are cut as given.

#include "build/layout.h"

#include <algorithm>

#include "build/library.h"

namespace {

// The rectangle of `source` widened with background columns to its stored width; its frame
// is the rectangle itself until the caller says otherwise.
cut_sprite cut(const color_picture& source, const sheet_rect& rect, size_t sheet_index) {
  cut_sprite sprite;
  sprite.sheet = sheet_index;
  sprite.rect = rect;
  sprite.frame_width = rect.width;
  sprite.frame_height = rect.height;
  sprite.image.width = stored_width(rect.width);
  sprite.image.height = rect.height;
  sprite.image.pixels.assign(size_t(sprite.image.width) * size_t(rect.height), BACKGROUND_COLOR);
  for (int y = 0; y < rect.height; ++y) {
    const int32_t* row = &source.pixels[size_t(rect.y + y) * size_t(source.width) + size_t(rect.x)];
    std::copy_n(row, rect.width, &sprite.image.pixels[size_t(y) * size_t(sprite.image.width)]);
  }
  return sprite;
}

bool is_blank(const color_picture& sheet, const sheet_rect& visible) {
  return visible.width == 1 && visible.height == 1 &&
         sheet.at(visible.x, visible.y) == BACKGROUND_COLOR;
}

// `sprite` cut to its visible pixels within `frame`, which keeps its place in the frame.
cut_sprite cut_in_frame(const color_picture& sheet, const sheet_rect& frame, bool trim,
                        size_t sheet_index) {
  const sheet_rect visible = trim ? visible_box(sheet, frame) : frame;
  cut_sprite sprite = cut(sheet, visible, sheet_index);
  sprite.offset_x = visible.x - frame.x;
  sprite.offset_y = visible.y - frame.y;
  sprite.frame_width = frame.width;
  sprite.frame_height = frame.height;
  return sprite;
}

// The sprites in reading order.
void put_in_reading_order(std::vector<cut_sprite>& sprites) {
  std::vector<sheet_rect> rects;
  for (const cut_sprite& sprite : sprites) rects.push_back(sprite.rect);
  std::vector<cut_sprite> ordered;
  for (size_t index : reading_order(rects)) ordered.push_back(std::move(sprites[index]));
  sprites = std::move(ordered);
}

}  // namespace

std::vector<cut_sprite> cut_free_layout(const color_picture& sheet, std::optional<int32_t> frame,
                                        bool extract_order, size_t sheet_index) {
  color_picture work = sheet;
  std::vector<cut_sprite> framed, free;
  // Each sprite is cut from the work picture as the search hands it over, before it is erased.
  find_sheet_sprites(work, frame, [&](const sheet_rect& rect, bool in_frame) {
    (in_frame ? framed : free).push_back(cut(work, rect, sheet_index));
  });
  if (!extract_order) {
    put_in_reading_order(framed);
    put_in_reading_order(free);
  }
  framed.insert(framed.end(), std::make_move_iterator(free.begin()),
                std::make_move_iterator(free.end()));
  return framed;
}

std::vector<cut_sprite> cut_grid_layout(const color_picture& sheet, const grid_layout& grid,
                                        bool trim, size_t sheet_index) {
  std::vector<cut_sprite> sprites;
  const sheet_rect region = grid.region.value_or(sheet_rect{0, 0, sheet.width, sheet.height});
  const long step_x = long(grid.cell_width) + grid.gap_x;
  const long step_y = long(grid.cell_height) + grid.gap_y;
  const long right = long(region.x) + region.width;
  const long bottom = long(region.y) + region.height;
  for (long y = long(region.y) + grid.offset_y; y + grid.cell_height <= bottom; y += step_y) {
    for (long x = long(region.x) + grid.offset_x; x + grid.cell_width <= right; x += step_x) {
      const sheet_rect cell{int(x), int(y), grid.cell_width, grid.cell_height};
      if (is_blank(sheet, visible_box(sheet, cell))) continue;  // a cell of background only
      sprites.push_back(cut_in_frame(sheet, cell, trim, sheet_index));
    }
  }
  return sprites;
}

std::vector<cut_sprite> cut_layout_frames(const color_picture& sheet,
                                          const std::vector<layout_frame>& frames, bool trim,
                                          size_t sheet_index) {
  std::vector<cut_sprite> sprites;
  for (const layout_frame& frame : frames) {
    cut_sprite sprite = cut_in_frame(sheet, frame.rect, trim, sheet_index);
    // A blank frame stays whole, so that the build names it as skipped.
    if (trim && is_blank(sheet, sprite.rect)) {
      sprite = cut_in_frame(sheet, frame.rect, false, sheet_index);
    }
    sprite.name = frame.name;
    sprite.offset_x += frame.offset_x;
    sprite.offset_y += frame.offset_y;
    sprite.frame_width = frame.frame_width;
    sprite.frame_height = frame.frame_height;
    sprites.push_back(std::move(sprite));
  }
  return sprites;
}

bool lies_on(const sheet_rect& rect, int width, int height) {
  return rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
         long(rect.x) + rect.width <= width && long(rect.y) + rect.height <= height;
}

std::vector<size_t> reading_order(const std::vector<sheet_rect>& rects) {
  std::vector<size_t> order(rects.size());
  for (size_t n = 0; n < order.size(); ++n) order[n] = n;
  std::stable_sort(order.begin(), order.end(), [&rects](size_t a, size_t b) {
    return rects[a].y != rects[b].y ? rects[a].y < rects[b].y : rects[a].x < rects[b].x;
  });
  // A row takes every rectangle that begins above its lowest bottom so far.
  auto row_begin = order.begin();
  while (row_begin != order.end()) {
    long bottom = long(rects[*row_begin].y) + rects[*row_begin].height;
    auto row_end = row_begin + 1;
    while (row_end != order.end() && rects[*row_end].y < bottom) {
      bottom = std::max(bottom, long(rects[*row_end].y) + rects[*row_end].height);
      ++row_end;
    }
    std::stable_sort(row_begin, row_end,
                     [&rects](size_t a, size_t b) { return rects[a].x < rects[b].x; });
    row_begin = row_end;
  }
  return order;
}

std::pair<int, int> form_offset(const cut_sprite& sprite, const number_picture& picture,
                                unsigned kind) {
  int x = sprite.offset_x;
  int y = sprite.offset_y;
  if (kind & VARIANT_MIRROR) {
    // The mirror turns the columns up to the last that holds content about themselves.
    int content_width = 0;
    for (int column = picture.width; column-- > 0 && content_width == 0;) {
      for (int row = 0; row < picture.height; ++row) {
        if (picture.pixels[size_t(row) * size_t(picture.width) + size_t(column)] !=
            BACKGROUND_NUMBER) {
          content_width = column + 1;
          break;
        }
      }
    }
    if (content_width > 0) x = sprite.frame_width - x - content_width;
  }
  if (kind & VARIANT_FLIP) y = sprite.frame_height - y - picture.height;
  if (kind & VARIANT_ODD) x -= 1;
  return {x, y};
}
