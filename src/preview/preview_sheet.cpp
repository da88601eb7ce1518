// The preview sheet: every sprite as its routine drew it, in a grid of equal
// cells, over a checkerboard where the routine left the screen alone, and its
// Draw number below it.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "picture/picture.h"
#include "preview/preview.h"
#include "sheet/sheet.h"

namespace {

// The default colours of the 4-bit colour numbers, as $0RGB words of the
// machine's palette: black, grey, brown, purple, blue, green, orange, red,
// beige, yellow, green, light blue, lilac, periwinkle, light grey, white.
constexpr std::array<uint16_t, 16> DEFAULT_PALETTE{0x000, 0x777, 0x841, 0x72C, 0x00F, 0x080,
                                                   0xF70, 0xD00, 0xFA9, 0xFF0, 0x0E0, 0x4DF,
                                                   0xDAF, 0x78F, 0xCCC, 0xFFF};

constexpr int32_t SHEET_BACKGROUND = 0x303030;
constexpr int32_t LABEL_COLOUR = 0xFFFFFF;
constexpr int32_t CHECK_DARK = 0x8C8C8C;
constexpr int32_t CHECK_LIGHT = 0xB4B4B4;
// A sprite that did not run, and pixels that depended on the screen.
constexpr int32_t ERROR_COLOUR = 0xFF0040;

constexpr int PAD = 3;
constexpr int CHECK_SIZE = 2;
constexpr int GLYPH_HEIGHT = 5;
constexpr int LABEL_GAP = 2;
constexpr int MIN_CONTENT = 8;
// A GIF's sides are 16-bit numbers; the pixel bound keeps the sheet's memory (one byte a
// pixel once enlarged, three before) within a hundred megabytes.
constexpr long MAX_SHEET_SIDE = 65535;
constexpr long MAX_SHEET_PIXELS = PREVIEW_SHEET_PIXELS;

bool fits(long width, long height, int scale) {
  return width * scale <= MAX_SHEET_SIDE && height * scale <= MAX_SHEET_SIDE &&
         width * height * scale * scale <= MAX_SHEET_PIXELS;
}

void set_pixel(rgb_image& sheet, int x, int y, int32_t colour) {
  if (x < 0 || y < 0 || x >= sheet.width || y >= sheet.height) return;
  size_t at = (size_t(y) * size_t(sheet.width) + size_t(x)) * 3;
  sheet.rgb[at] = uint8_t(colour >> 16);
  sheet.rgb[at + 1] = uint8_t(colour >> 8);
  sheet.rgb[at + 2] = uint8_t(colour);
}

// A marking colour must not be one of the sprites' colours, or it would hide them.
int32_t distinct_from(int32_t colour, const std::array<int32_t, 16>& palette) {
  while (std::find(palette.begin(), palette.end(), colour) != palette.end()) {
    colour = (colour + 0x010101) & 0xFFFFFF;
  }
  return colour;
}

struct colours {
  int32_t dark, light, error;
};

int label_width(int number) {
  std::string digits = std::to_string(number);
  int width = -1;
  for (char digit : digits) width += (digit == '1' ? 1 : 5) + 1;
  return width;
}

void draw_label(rgb_image& sheet, int number, int centre, int top) {
  int x = centre - label_width(number) / 2;
  for (char digit : std::to_string(number)) {
    x += draw_digit(digit - '0', x, top, sheet, LABEL_COLOUR) + 1;
  }
}

void draw_cell(rgb_image& sheet, const sheet_cell& cell, int left, int top, int width, int height,
               const std::array<int32_t, 16>& palette, const colours& marks) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int32_t colour = ((x / CHECK_SIZE + y / CHECK_SIZE) % 2 == 0) ? marks.light : marks.dark;
      if (!cell.drawn) {
        colour = marks.error;
      } else if (x < cell.drawn->width && y < cell.drawn->height) {
        uint8_t pixel = cell.drawn->at(x, y);
        if (pixel == MIXED_PIXEL) colour = marks.error;
        if (pixel < 16) colour = palette[pixel];
      }
      set_pixel(sheet, left + x, top + y, colour);
    }
  }
  draw_label(sheet, cell.number, left + width / 2, top + height + LABEL_GAP);
}

// The indexed sheet with each pixel made a square of `scale` pixels, its colour table kept.
// Enlarging after the indexing gives the picture that indexing the enlarged sheet would, as
// the table is the sorted set of the colours, and a fourth of the memory a pixel.
picture enlarge(const picture& small, int scale) {
  picture large;
  large.width = small.width * scale;
  large.height = small.height * scale;
  large.nb_color = small.nb_color;
  large.red = small.red;
  large.green = small.green;
  large.blue = small.blue;
  large.data.resize(size_t(large.width) * size_t(large.height));
  for (int y = 0; y < large.height; ++y) {
    const uint8_t* from = small.data.data() + size_t(y / scale) * size_t(small.width);
    uint8_t* to = large.data.data() + size_t(y) * size_t(large.width);
    for (int x = 0; x < large.width; ++x) to[x] = from[x / scale];
  }
  return large;
}

}  // namespace

std::array<int32_t, 16> preview_palette(const std::vector<int32_t>& colors) {
  std::array<int32_t, 16> palette{};
  for (size_t n = 0; n < palette.size(); ++n) {
    if (n < colors.size()) {
      palette[n] = colors[n];
    } else {
      // Each 4-bit component is spread over 8 bits: $F becomes $FF.
      uint16_t word = DEFAULT_PALETTE[n];
      palette[n] =
          ((word >> 8) & 0xF) * 0x110000 | ((word >> 4) & 0xF) * 0x1100 | (word & 0xF) * 0x11;
    }
  }
  return palette;
}

outcome<int, sheet_failure> save_preview_sheet(const std::string& path,
                                               const std::vector<sheet_cell>& cells,
                                               const std::array<int32_t, 16>& palette, int scale) {
  int content_width = MIN_CONTENT, content_height = MIN_CONTENT;
  for (const sheet_cell& cell : cells) {
    content_width = std::max(content_width, label_width(cell.number));
    if (!cell.drawn) continue;
    content_width = std::max(content_width, cell.drawn->width);
    content_height = std::max(content_height, cell.drawn->height);
  }
  // Each cell is followed by a margin; the sheet begins with one.
  const int cell_width = content_width + PAD;
  const int cell_height = content_height + LABEL_GAP + GLYPH_HEIGHT + PAD;
  // A grid about as high as wide.
  const long count = std::max(1L, long(cells.size()));
  long columns = long(std::ceil(std::sqrt(double(count) * cell_height / cell_width)));
  columns = std::clamp(columns, 1L, count);
  const long rows = (count + columns - 1) / columns;
  const long width = columns * cell_width + PAD;
  const long height = rows * cell_height + PAD;
  while (scale > 1 && !fits(width, height, scale)) --scale;
  if (!fits(width, height, scale)) return fail(sheet_failure::too_large);

  rgb_image sheet{int32_t(width), int32_t(height), {}};
  sheet.rgb.resize(size_t(sheet.width) * size_t(sheet.height) * 3);
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) set_pixel(sheet, x, y, SHEET_BACKGROUND);
  }
  const colours marks{distinct_from(CHECK_DARK, palette), distinct_from(CHECK_LIGHT, palette),
                      distinct_from(ERROR_COLOUR, palette)};
  for (size_t n = 0; n < cells.size(); ++n) {
    int left = PAD + int(long(n) % columns) * cell_width;
    int top = PAD + int(long(n) / columns) * cell_height;
    draw_cell(sheet, cells[n], left, top, content_width, content_height, palette, marks);
  }
  outcome<picture> indexed = rgb_to_picture(sheet);
  sheet = {};
  if (!indexed) return fail(sheet_failure::not_written);
  try {
    if (scale > 1) *indexed = enlarge(*indexed, scale);
  } catch (const std::bad_alloc&) {
    return fail(sheet_failure::not_written);
  }
  if (!save_gif(path, *indexed)) return fail(sheet_failure::not_written);
  return scale;
}
