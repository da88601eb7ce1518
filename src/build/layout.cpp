// Cutting a sheet. The free layout is EXTRACT's own search (through the library's door),
// run on colours instead of palette entries so that a sheet of any number of colours is cut;
// the grid layout cuts cells and trims them as EXTRACT trims a frame's interior.

#include "build/layout.h"

#include <algorithm>

#include "build/library.h"

namespace {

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

}  // namespace

std::vector<cut_sprite> cut_free_layout(const color_picture& sheet, std::optional<int32_t> frame,
                                        size_t sheet_index) {
  color_picture work = sheet;
  std::vector<cut_sprite> sprites;
  // Each sprite is cut from the work picture as the search hands it over, before it is erased.
  find_sheet_sprites(work, frame, [&](const sheet_rect& rect) {
    sprites.push_back(cut(work, rect, sheet_index));
  });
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
