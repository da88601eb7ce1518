// Cutting a sheet. The free layout follows EXTRACT's rules on colours instead of palette
// entries: framed sprites first, each interior trimmed to its visible pixels, then free
// sprites, each the box that grows from its first pixel over every touching pixel. Each
// search resumes where the last one stopped, as EXTRACT's does, and with the same results.

#include "build/layout.h"

#include <algorithm>

namespace {

// An inclusive box, as the growth works on it.
struct box_edges {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

int32_t& pixel(color_picture& image, int x, int y) {
  return image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
}

bool row_is_background(const color_picture& image, int y, int left, int right) {
  for (int x = left; x <= right; ++x) {
    if (image.at(x, y) != BACKGROUND_COLOR) return false;
  }
  return true;
}

bool column_is_background(const color_picture& image, int x, int top, int bottom) {
  for (int y = top; y <= bottom; ++y) {
    if (image.at(x, y) != BACKGROUND_COLOR) return false;
  }
  return true;
}

void fill_box(color_picture& image, const box_edges& box, int32_t value) {
  for (int y = box.top; y <= box.bottom; ++y) {
    std::fill_n(&pixel(image, box.left, y), box.right - box.left + 1, value);
  }
}

sheet_rect rect_of(const box_edges& box) {
  return {box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1};
}

// The rectangle of `source` widened with background columns to its stored width.
cut_sprite cut(const color_picture& source, const sheet_rect& rect, size_t sheet_index) {
  cut_sprite sprite;
  sprite.sheet = sheet_index;
  sprite.rect = rect;
  sprite.image.width = stored_width(rect.width);
  sprite.image.height = rect.height;
  sprite.image.pixels.assign(size_t(sprite.image.width) * size_t(rect.height), BACKGROUND_COLOR);
  for (int y = 0; y < rect.height; ++y) {
    const int32_t* row = &source.pixels[size_t(rect.y + y) * size_t(source.width) + size_t(rect.x)];
    std::copy_n(row, rect.width, &sprite.image.pixels[size_t(y) * size_t(sprite.image.width)]);
  }
  return sprite;
}

// What one side of a growing box already knows: the line it last tested and the stretch
// of that line found to hold only background.
struct side_memory {
  int line = -1;
  int low = 0;
  int high = -1;
};

// True when a pixel of line `line` between `from` and `to` is not background; only the
// part beyond the stretch already found empty on the same line is read.
template <typename at_fn>
bool side_has_content(side_memory& memory, int line, int from, int to, at_fn at) {
  const auto any_content = [&](int first, int last) {
    for (int i = first; i <= last; ++i) {
      if (at(line, i) != BACKGROUND_COLOR) return true;
    }
    return false;
  };
  const bool known = memory.line == line;
  const bool content = known ? any_content(from, memory.low - 1) || any_content(memory.high + 1, to)
                             : any_content(from, to);
  if (!content) memory = {line, from, to};
  return content;
}

// Grows a box from one pixel until no side touches content. As in EXTRACT, the pixel
// diagonally below and to the right of the box is never looked at; the other three are.
box_edges grow_free_box(const color_picture& work, int x, int y) {
  const auto row_at = [&work](int row, int column) { return work.at(column, row); };
  const auto column_at = [&work](int column, int row) { return work.at(column, row); };
  side_memory above, below, before, after;
  box_edges box{x, y, x, y};
  for (bool grew = true; grew;) {
    grew = false;
    const int from_column = std::max(box.left - 1, 0);
    if (box.top > 0 && side_has_content(above, box.top - 1, from_column, box.right, row_at)) {
      --box.top;
      grew = true;
    }
    if (box.bottom < work.height - 1 &&
        side_has_content(below, box.bottom + 1, from_column, box.right, row_at)) {
      ++box.bottom;
      grew = true;
    }
    if (box.left > 0 &&
        side_has_content(before, box.left - 1, std::max(box.top - 1, 0), box.bottom, column_at)) {
      --box.left;
      grew = true;
    }
    if (box.right < work.width - 1 &&
        side_has_content(after, box.right + 1, std::max(box.top - 1, 0), box.bottom, column_at)) {
      ++box.right;
      grew = true;
    }
  }
  return box;
}

// The first pixel from `resume` on for which `hit` holds, or the end; `resume` moves there.
template <typename test_fn>
size_t find_next(const color_picture& work, size_t& resume, test_fn hit) {
  while (resume < work.pixels.size() && !hit(work.pixels[resume])) ++resume;
  return resume;
}

void cut_framed_sprites(color_picture& work, int32_t frame, size_t sheet_index,
                        std::vector<cut_sprite>& sprites) {
  const auto is_frame = [frame](int32_t value) { return value == frame; };
  size_t resume = 0;
  for (size_t at = find_next(work, resume, is_frame); at < work.pixels.size();
       at = find_next(work, resume, is_frame)) {
    const int x0 = int(at % size_t(work.width));
    const int y0 = int(at / size_t(work.width));
    int width = 0;
    while (x0 + width < work.width && work.at(x0 + width, y0) == frame) ++width;
    int height = 0;
    while (y0 + height < work.height && work.at(x0, y0 + height) == frame) ++height;
    const box_edges outline{x0, y0, x0 + width - 1, y0 + height - 1};
    if (width < 3 || height < 3) {
      // Too small to enclose anything: its two runs are erased and the search moves on.
      fill_box(work, {x0, y0, outline.right, y0}, BACKGROUND_COLOR);
      fill_box(work, {x0, y0, x0, outline.bottom}, BACKGROUND_COLOR);
      continue;
    }
    const sheet_rect interior{x0 + 1, y0 + 1, width - 2, height - 2};
    sprites.push_back(cut(work, visible_box(work, interior), sheet_index));
    fill_box(work, outline, BACKGROUND_COLOR);
  }
}

void cut_free_sprites(color_picture& work, size_t sheet_index, std::vector<cut_sprite>& sprites) {
  const auto is_content = [](int32_t value) { return value != BACKGROUND_COLOR; };
  size_t resume = 0;
  for (size_t at = find_next(work, resume, is_content); at < work.pixels.size();
       at = find_next(work, resume, is_content)) {
    const box_edges box =
        grow_free_box(work, int(at % size_t(work.width)), int(at / size_t(work.width)));
    sprites.push_back(cut(work, rect_of(box), sheet_index));
    fill_box(work, box, BACKGROUND_COLOR);
  }
}

}  // namespace

int stored_width(int width) { return (width + 3) / 4 * 4; }

sheet_rect visible_box(const color_picture& image, sheet_rect rect) {
  // EXTRACT's order: top, bottom, left, right; one row and one column always stay.
  box_edges box{rect.x, rect.y, rect.x + rect.width - 1, rect.y + rect.height - 1};
  while (box.top < box.bottom && row_is_background(image, box.top, box.left, box.right)) ++box.top;
  while (box.bottom > box.top && row_is_background(image, box.bottom, box.left, box.right)) {
    --box.bottom;
  }
  while (box.left < box.right && column_is_background(image, box.left, box.top, box.bottom)) {
    ++box.left;
  }
  while (box.right > box.left && column_is_background(image, box.right, box.top, box.bottom)) {
    --box.right;
  }
  return rect_of(box);
}

std::vector<cut_sprite> cut_free_layout(const color_picture& sheet, std::optional<int32_t> frame,
                                        size_t sheet_index) {
  color_picture work = sheet;
  std::vector<cut_sprite> sprites;
  if (frame) cut_framed_sprites(work, *frame, sheet_index, sprites);
  cut_free_sprites(work, sheet_index, sprites);
  return sprites;
}

std::vector<cut_sprite> cut_grid_layout(const color_picture& sheet, const grid_layout& grid,
                                        bool trim, size_t sheet_index) {
  std::vector<cut_sprite> sprites;
  const long step_x = long(grid.cell_width) + grid.gap_x;
  const long step_y = long(grid.cell_height) + grid.gap_y;
  for (long y = grid.offset_y; y + grid.cell_height <= sheet.height; y += step_y) {
    for (long x = grid.offset_x; x + grid.cell_width <= sheet.width; x += step_x) {
      const sheet_rect cell{int(x), int(y), grid.cell_width, grid.cell_height};
      const sheet_rect visible = visible_box(sheet, cell);
      if (visible.width == 1 && visible.height == 1 &&
          sheet.at(visible.x, visible.y) == BACKGROUND_COLOR) {
        continue;  // a cell of background only
      }
      sprites.push_back(cut(sheet, trim ? visible : cell, sheet_index));
    }
  }
  return sprites;
}
