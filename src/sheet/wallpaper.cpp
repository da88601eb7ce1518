// WALLPAPER: one overview sheet of a batch, every sprite framed in its cell of a
// grid with its sprite number written below it in small digits.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/platform.h"
#include "picture/picture.h"
#include "sheet/sheet.h"

namespace {

// The ten glyphs, five rows of five pixels each; the digit 1 is one pixel wide.
constexpr std::array<std::array<const char*, 5>, 10> DIGIT_GLYPHS{{
    {".XXX.", "X...X", "X...X", "X...X", ".XXX."},
    {"X", "X", "X", "X", "X"},
    {"XXXX.", "....X", ".XXX.", "X....", "XXXXX"},
    {"XXXX.", "....X", "..XX.", "....X", "XXXX."},
    {"X...X", "X...X", ".XXXX", "....X", "....X"},
    {"XXXXX", "X....", "XXXX.", "....X", "XXXX."},
    {".XXX.", "X....", "XXXX.", "X...X", ".XXX."},
    {"XXXXX", "....X", "...X.", "..X..", "..X.."},
    {".XXX.", "X...X", ".XXX.", "X...X", ".XXX."},
    {".XXX.", "X...X", ".XXXX", "....X", ".XXX."},
}};

// Sets one pixel; pixels outside the sheet are dropped rather than wrapped onto a
// neighbouring row.
void set_pixel(rgb_image& sheet, int x, int y, int32_t colour) {
  if (x < 0 || y < 0 || x >= sheet.width || y >= sheet.height) return;
  const std::size_t at = (static_cast<std::size_t>(y) * sheet.width + x) * 3;
  sheet.rgb[at] = static_cast<uint8_t>(colour >> 16);
  sheet.rgb[at + 1] = static_cast<uint8_t>(colour >> 8);
  sheet.rgb[at + 2] = static_cast<uint8_t>(colour);
}

// The number after the last "_" of the path without its extension, read as a decimal
// integer (leading blanks and a sign allowed); 0 without a "_" or without digits.
long long sprite_number(const std::string& path) {
  const std::string stem = derived_file_name(path, "");
  const std::size_t underscore = stem.rfind('_');
  if (underscore == std::string::npos) return 0;
  std::size_t at = underscore + 1;
  while (at < stem.size() && (stem[at] == ' ' || (stem[at] >= '\t' && stem[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < stem.size() && (stem[at] == '+' || stem[at] == '-')) negative = stem[at++] == '-';
  long long value = 0;
  // The label shows at most three digits, so a longer number is held at a bound
  // that keeps the arithmetic exact.
  for (; at < stem.size() && stem[at] >= '0' && stem[at] <= '9'; ++at) {
    value = std::min(value * 10 + (stem[at] - '0'), 1000000000000LL);
  }
  return negative ? -value : value;
}

// The label's glyph values by list position: one digit up to position 9, two up to 99,
// three beyond; values outside 0 to 9 draw nothing but keep their gap.
std::vector<long long> label_digits(long long number, std::size_t position) {
  if (position < 10) return {number};
  if (position < 100) return {number / 10, number - (number / 10) * 10};
  return {number / 100, number / 10 - (number / 100) * 10, number - (number / 10) * 10};
}

// The cell grid of the sheet, computed over the pictures that were loaded.
struct wall_layout {
  int cell_width = 0;   // W, the largest width
  int cell_height = 0;  // H, the largest height
  int columns = 0;
  int rows = 0;
};

wall_layout plan_layout(const std::vector<std::unique_ptr<rgb_image>>& picture_tab) {
  wall_layout layout;
  int loaded = 0;
  for (const auto& image : picture_tab) {
    if (!image) continue;
    layout.cell_width = std::max(layout.cell_width, image->width);
    layout.cell_height = std::max(layout.cell_height, image->height);
    ++loaded;
  }
  layout.columns = 20 * static_cast<long long>(layout.cell_width) < 1024 ? 20 : 10;
  layout.rows = (loaded + layout.columns - 1) / layout.columns;
  return layout;
}

// The sides of the sheet for the layout: a margin of 4 columns and 13 rows a cell.
struct sheet_size {
  long long width = 0;
  long long height = 0;
};

sheet_size size_of_sheet(const wall_layout& layout) {
  return {(static_cast<long long>(layout.cell_width) + 4) * layout.columns,
          (static_cast<long long>(layout.cell_height) + 13) * layout.rows};
}

// A GIF file's sides are 16-bit numbers, and the pixel budget keeps the sheet's memory (three
// bytes a pixel, then one) within a few hundred megabytes.
bool fits_in_gif(const sheet_size& size) {
  return size.width <= 65535 && size.height <= 65535 &&
         size.width * size.height <= WALLPAPER_SHEET_PIXELS;
}

// Sizes the sheet and fills it with the background colour; false when there is not memory.
bool allocate_sheet(rgb_image& sheet, const sheet_size& size, int32_t background) {
  sheet.width = static_cast<int32_t>(size.width);
  sheet.height = static_cast<int32_t>(size.height);
  try {
    sheet.rgb.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) *
                     3);
  } catch (const std::exception&) {
    return false;
  }
  for (std::size_t at = 0; at < sheet.rgb.size(); at += 3) {
    sheet.rgb[at] = static_cast<uint8_t>(background >> 16);
    sheet.rgb[at + 1] = static_cast<uint8_t>(background >> 8);
    sheet.rgb[at + 2] = static_cast<uint8_t>(background);
  }
  return true;
}

void draw_cell(rgb_image& sheet, const wall_layout& layout, int cell, const rgb_image& image,
               long long number, std::size_t position, int32_t frame) {
  const int x0 = 2 + (cell % layout.columns) * (layout.cell_width + 2);
  const int y0 = 2 + (cell / layout.columns) * (layout.cell_height + 11);
  // Centred across the cell and standing on its bottom.
  const int x = x0 + (layout.cell_width - image.width) / 2;
  const int y = y0 + layout.cell_height - image.height;
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
  for (int row = 0; row < image.height; ++row) {
    std::copy_n(image.rgb.begin() + row * row_bytes, row_bytes,
                sheet.rgb.begin() + ((static_cast<std::size_t>(y) + row) * sheet.width + x) * 3);
  }
  for (int column = x - 1; column <= x + image.width; ++column) {
    set_pixel(sheet, column, y - 1, frame);
    set_pixel(sheet, column, y + image.height, frame);
  }
  for (int row = y - 1; row <= y + image.height; ++row) {
    set_pixel(sheet, x - 1, row, frame);
    set_pixel(sheet, x + image.width, row, frame);
  }
  const std::vector<long long> digits = label_digits(number, position);
  const int half = (layout.cell_width + 2) / 2;
  int glyph_x = x0 + half - 2 - 3 * static_cast<int>(digits.size() - 1);
  for (long long digit : digits) {
    const int glyph = digit >= 0 && digit <= 9 ? static_cast<int>(digit) : -1;
    glyph_x += draw_digit(glyph, glyph_x, y0 + layout.cell_height + 3, sheet, frame) + 1;
  }
}

// Next to the first file: the file-name part cut at its first "_" when the path has a
// folder, otherwise the path without its extension, followed by "_Wall.gif".
std::string wall_file_name(const std::string& first_path) {
  const std::size_t name_start = folder_prefix(first_path).size();
  if (name_start > 0) {
    const std::size_t underscore = first_path.find('_', name_start);
    if (underscore != std::string::npos) return first_path.substr(0, underscore) + "_Wall.gif";
  }
  return derived_file_name(first_path, "_Wall.gif");
}

}  // namespace

int draw_digit(int digit, int x, int y, rgb_image& sheet, int32_t colour) {
  if (digit < 0 || digit > 9) return 0;
  const auto& glyph = DIGIT_GLYPHS[digit];
  const int width = digit == 1 ? 1 : 5;
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < width; ++column) {
      if (glyph[row][column] == 'X') set_pixel(sheet, x + column, y + row, colour);
    }
  }
  return width;
}

int make_wallpaper(const std::vector<std::string>& list, int32_t background, int32_t frame) {
  std::vector<std::unique_ptr<rgb_image>> picture_tab;
  try {
    picture_tab.resize(list.size());
  } catch (const std::bad_alloc&) {
    std::printf("  Error : Can't allocate memory for table picture_tab.\n");
    return 1;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    outcome<loaded_rgb, picture_refusal> loaded = load_rgb_picture(list[i], background);
    if (loaded) {
      picture_tab[i] = std::move(loaded->image);
    } else {
      std::fputs(load_failure_message(list[i], loaded.error(), false).c_str(), stdout);
    }
  }
  const wall_layout layout = plan_layout(picture_tab);
  if (layout.rows == 0) {
    std::printf("  - Error : Can't create Wall picture: no file could be loaded.\n");
    return 1;
  }
  const sheet_size size = size_of_sheet(layout);
  if (!fits_in_gif(size)) {
    std::printf(
        "  Error : Can't create Wall picture: a sheet of %lld x %lld pixels passes the bounds of "
        "a GIF file (65535 a side) or %lld pixels.\n",
        size.width, size.height, WALLPAPER_SHEET_PIXELS);
    return 1;
  }
  rgb_image sheet;
  if (!allocate_sheet(sheet, size, background)) {
    std::printf("  Error : Can't allocate memory for picture wall_picture.\n");
    return 1;
  }
  int cell = 0;
  for (std::size_t position = 0; position < list.size(); ++position) {
    if (!picture_tab[position]) continue;
    draw_cell(sheet, layout, cell++, *picture_tab[position], sprite_number(list[position]),
              position, frame);
  }
  const outcome<picture> converted = rgb_to_picture(sheet);
  if (!converted) {
    std::printf("  - Error : Can't convert Wall picture to 256 colors.\n");
    return 1;
  }
  const std::string name = wall_file_name(list.front());
  if (!save_gif(name, *converted)) {
    std::printf("  - Error : Can't create Wall picture '%s'.\n", name.c_str());
  }
  return 0;
}
