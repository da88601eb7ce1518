// The sprite search of EXTRACT, on any kind of pixel: palette indices for EXTRACT, packed
// colours for tavik-build's sheets of any number of colours.
//
// Each search resumes where the previous one stopped: the pixels before the last one found
// held no match then, and erasing only ever turns pixels into background, so they hold none
// later. The growth of a free sprite's box also remembers which stretch of each side's line it
// already found empty. Both keep every result of the plain rules while the work stays linear
// in the sheet's size.
#include <algorithm>
#include <cstdint>

#include "sheet/sheet.h"

namespace {

// The pixels of one search and the colour that stands for nothing drawn.
template <typename Pixel>
struct sheet_grid {
  std::vector<Pixel>& pixels;
  int width = 0;
  int height = 0;
  Pixel background{};

  Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

template <typename Pixel>
void fill_box(sheet_grid<Pixel>& grid, const sprite_box& box, Pixel value) {
  for (int y = box.top; y <= box.bottom; ++y) {
    std::fill_n(grid.pixels.begin() + static_cast<std::ptrdiff_t>(y) * grid.width + box.left,
                box.right - box.left + 1, value);
  }
}

// What one side of a growing box already knows: the line it last tested and the
// stretch of that line found to hold only background.
struct side_memory {
  int line = -1;
  int low = 0;
  int high = -1;
};

// True when a pixel of line `line` between `from` and `to` is not background. The
// pixels do not change while a box grows, and while a side keeps its line the stretch
// it tests only widens, so only the part beyond the stretch already found empty is read.
template <typename Pixel, typename At>
bool side_has_content(side_memory& memory, int line, int from, int to, Pixel background, At at) {
  const auto any_content = [&](int first, int last) {
    for (int i = first; i <= last; ++i) {
      if (at(line, i) != background) return true;
    }
    return false;
  };
  const bool known = memory.line == line;
  const bool content = known ? any_content(from, memory.low - 1) || any_content(memory.high + 1, to)
                             : any_content(from, to);
  if (!content) memory = {line, from, to};
  return content;
}

// Grows a box from one pixel until no side touches content. The pixel diagonally below
// and to the right of the box is never looked at; the other three diagonals are.
template <typename Pixel>
sprite_box grow_free_box(const sheet_grid<Pixel>& grid, int x, int y) {
  const auto row_at = [&grid](int row, int column) { return grid.at(column, row); };
  const auto column_at = [&grid](int column, int row) { return grid.at(column, row); };
  const Pixel background = grid.background;
  side_memory above, below, before, after;
  sprite_box box{x, y, x, y};
  for (bool grew = true; grew;) {
    grew = false;
    const int from_column = std::max(box.left - 1, 0);
    if (box.top > 0 &&
        side_has_content(above, box.top - 1, from_column, box.right, background, row_at)) {
      --box.top;
      grew = true;
    }
    if (box.bottom < grid.height - 1 &&
        side_has_content(below, box.bottom + 1, from_column, box.right, background, row_at)) {
      ++box.bottom;
      grew = true;
    }
    if (box.left > 0 && side_has_content(before, box.left - 1, std::max(box.top - 1, 0), box.bottom,
                                         background, column_at)) {
      --box.left;
      grew = true;
    }
    if (box.right < grid.width - 1 &&
        side_has_content(after, box.right + 1, std::max(box.top - 1, 0), box.bottom, background,
                         column_at)) {
      ++box.right;
      grew = true;
    }
  }
  return box;
}

// The position of the first pixel from `resume` on for which `hit` holds, or the end;
// `resume` moves there.
template <typename Pixel, typename Test>
std::size_t find_next(const sheet_grid<Pixel>& grid, std::size_t& resume, Test hit) {
  while (resume < grid.pixels.size() && !hit(grid.pixels[resume])) ++resume;
  return resume;
}

template <typename Pixel>
sprite_taken find_framed_sprites(sheet_grid<Pixel>& grid, Pixel frame,
                                 const std::function<sprite_taken(const found_sprite&)>& take) {
  const auto is_frame = [frame](Pixel value) { return value == frame; };
  std::size_t resume = 0;
  for (std::size_t at = find_next(grid, resume, is_frame); at < grid.pixels.size();
       at = find_next(grid, resume, is_frame)) {
    const int x0 = static_cast<int>(at % grid.width);
    const int y0 = static_cast<int>(at / grid.width);
    int frame_width = 0;
    while (x0 + frame_width < grid.width && grid.at(x0 + frame_width, y0) == frame) ++frame_width;
    int frame_height = 0;
    while (y0 + frame_height < grid.height && grid.at(x0, y0 + frame_height) == frame) {
      ++frame_height;
    }
    const sprite_box outline{x0, y0, x0 + frame_width - 1, y0 + frame_height - 1};
    if (frame_width < 3 || frame_height < 3) {
      // Too small to enclose anything, like a stray line of the frame colour: no sprite,
      // but its two runs are erased so that the search moves past them.
      fill_box(grid, {x0, y0, outline.right, y0}, grid.background);
      fill_box(grid, {x0, y0, x0, outline.bottom}, grid.background);
      continue;
    }
    const sprite_box interior{x0 + 1, y0 + 1, outline.right - 1, outline.bottom - 1};
    const found_sprite sprite{trim_margins(grid.pixels, grid.width, interior, grid.background),
                              outline};
    if (sprite_taken result = take(sprite); !result) return result;
    fill_box(grid, outline, grid.background);
  }
  return {};
}

template <typename Pixel>
sprite_taken find_free_sprites(sheet_grid<Pixel>& grid,
                               const std::function<sprite_taken(const found_sprite&)>& take) {
  const Pixel background = grid.background;
  const auto is_content = [background](Pixel value) { return value != background; };
  std::size_t resume = 0;
  for (std::size_t at = find_next(grid, resume, is_content); at < grid.pixels.size();
       at = find_next(grid, resume, is_content)) {
    const sprite_box box =
        grow_free_box(grid, static_cast<int>(at % grid.width), static_cast<int>(at / grid.width));
    if (sprite_taken result = take({box, std::nullopt}); !result) return result;
    fill_box(grid, box, background);
  }
  return {};
}

}  // namespace

int stored_width(int width) { return (width + 3) / 4 * 4; }

template <typename Pixel>
sprite_box trim_margins(const std::vector<Pixel>& pixels, int width, sprite_box box,
                        Pixel background) {
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
  const auto row_is_background = [&](int y) {
    for (int x = box.left; x <= box.right; ++x) {
      if (at(x, y) != background) return false;
    }
    return true;
  };
  const auto column_is_background = [&](int x) {
    for (int y = box.top; y <= box.bottom; ++y) {
      if (at(x, y) != background) return false;
    }
    return true;
  };
  while (box.top < box.bottom && row_is_background(box.top)) ++box.top;
  while (box.bottom > box.top && row_is_background(box.bottom)) --box.bottom;
  while (box.left < box.right && column_is_background(box.left)) ++box.left;
  while (box.right > box.left && column_is_background(box.right)) --box.right;
  return box;
}

template <typename Pixel>
sprite_taken find_sprites(std::vector<Pixel>& pixels, int width, int height, Pixel background,
                          std::optional<Pixel> frame,
                          const std::function<sprite_taken(const found_sprite&)>& take) {
  sheet_grid<Pixel> grid{pixels, width, height, background};
  if (frame) {
    if (sprite_taken result = find_framed_sprites(grid, *frame, take); !result) return result;
  }
  return find_free_sprites(grid, take);
}

// The two kinds of pixel the searches run on: EXTRACT's palette indices, tavik-build's
// packed colours.
template sprite_box trim_margins<uint8_t>(const std::vector<uint8_t>&, int, sprite_box, uint8_t);
template sprite_box trim_margins<int32_t>(const std::vector<int32_t>&, int, sprite_box, int32_t);
template sprite_taken find_sprites<uint8_t>(
    std::vector<uint8_t>&, int, int, uint8_t, std::optional<uint8_t>,
    const std::function<sprite_taken(const found_sprite&)>&);
template sprite_taken find_sprites<int32_t>(
    std::vector<int32_t>&, int, int, int32_t, std::optional<int32_t>,
    const std::function<sprite_taken(const found_sprite&)>&);
