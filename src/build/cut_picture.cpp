// The cut picture: each sheet pixel enlarged to a square, each sprite's rectangle drawn just
// outside its pixels so that none of them is hidden, and its number in a small digit font on
// a tab above its upper-left corner.

#include "build/cut_picture.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace {

// The digits in 3 x 5 pixels, a row a number of 3 bits, the left pixel the highest bit.
constexpr std::array<std::array<uint8_t, 5>, 10> DIGITS = {{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 2, 2, 2},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};
constexpr int DIGIT_WIDTH = 3;
constexpr int DIGIT_HEIGHT = 5;

// The outline colours, bright ones tried in turn until one is not on the sheet; the digits
// are drawn in black on them.
constexpr int32_t OUTLINE_COLORS[] = {0xFF00FF, 0x00FFFF, 0xFFFF00, 0x00FF00, 0xFF8000};
constexpr int32_t DIGIT_COLOR = 0x000000;

void fill(color_picture& image, int left, int top, int width, int height, int32_t color) {
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(left + width, image.width), y1 = std::min(top + height, image.height);
  for (int y = y0; y < y1; ++y) {
    std::fill_n(&image.pixels[size_t(y) * size_t(image.width) + size_t(x0)], std::max(x1 - x0, 0),
                color);
  }
}

int32_t outline_color(const sheet_data& sheet) {
  const std::unordered_set<int32_t> used(sheet.image.pixels.begin(), sheet.image.pixels.end());
  for (int32_t color : OUTLINE_COLORS) {
    if (used.count(color) == 0 && color != sheet.background) return color;
  }
  return OUTLINE_COLORS[0];
}

// The number on a tab of the outline's colour whose lower-left corner is (left, bottom).
void draw_label(color_picture& image, int number, int left, int bottom, int font, int32_t tab) {
  const std::string digits = std::to_string(number);
  const int width = (int(digits.size()) * (DIGIT_WIDTH + 1) + 1) * font;
  const int height = (DIGIT_HEIGHT + 2) * font;
  const int top = bottom - height >= 0 ? bottom - height : bottom;  // inside when no room above
  fill(image, left, top, width, height, tab);
  for (size_t n = 0; n < digits.size(); ++n) {
    const auto& rows = DIGITS[size_t(digits[n] - '0')];
    for (int row = 0; row < DIGIT_HEIGHT; ++row) {
      for (int column = 0; column < DIGIT_WIDTH; ++column) {
        if ((rows[size_t(row)] >> (DIGIT_WIDTH - 1 - column) & 1) == 0) continue;
        fill(image, left + (int(n) * (DIGIT_WIDTH + 1) + 1 + column) * font, top + (row + 1) * font,
             font, font, DIGIT_COLOR);
      }
    }
  }
}

}  // namespace

int cut_picture_scale(int width, int height) {
  int scale = CUT_PICTURE_SCALE;
  while (scale > 1 && long(width) * scale * long(height) * scale > CUT_PICTURE_PIXELS) --scale;
  return scale;
}

color_picture draw_cut_picture(const sheet_data& sheet, const std::vector<cut_sprite>& sprites,
                               size_t sheet_index, int scale) {
  const int font = std::max(1, scale / 2);
  // A margin wide enough for a tab above a sprite at the top and an outline at the edges.
  const int margin = (DIGIT_HEIGHT + 2) * font + 1;
  color_picture image;
  image.width = sheet.image.width * scale + 2 * margin;
  image.height = sheet.image.height * scale + 2 * margin;
  image.pixels.assign(size_t(image.width) * size_t(image.height), sheet.background);
  for (int y = 0; y < sheet.image.height; ++y) {
    for (int x = 0; x < sheet.image.width; ++x) {
      const int32_t pixel = sheet.image.at(x, y);
      fill(image, margin + x * scale, margin + y * scale, scale, scale,
           pixel == BACKGROUND_COLOR ? sheet.background : pixel);
    }
  }
  const int32_t outline = outline_color(sheet);
  for (size_t number = 0; number < sprites.size(); ++number) {
    const cut_sprite& sprite = sprites[number];
    if (sprite.sheet != sheet_index) continue;
    const int left = margin + sprite.rect.x * scale - 1;
    const int top = margin + sprite.rect.y * scale - 1;
    const int width = sprite.rect.width * scale + 2;
    const int height = sprite.rect.height * scale + 2;
    fill(image, left, top, width, 1, outline);
    fill(image, left, top + height - 1, width, 1, outline);
    fill(image, left, top, 1, height, outline);
    fill(image, left + width - 1, top, 1, height, outline);
  }
  // The tabs last, so that no outline crosses a number.
  for (size_t number = 0; number < sprites.size(); ++number) {
    const cut_sprite& sprite = sprites[number];
    if (sprite.sheet != sheet_index) continue;
    draw_label(image, int(number), margin + sprite.rect.x * scale - 1,
               margin + sprite.rect.y * scale, font, outline);
  }
  return image;
}

std::string cut_picture_file_name(const std::string& name, size_t sheet_index) {
  return name + "Cut" + (sheet_index == 0 ? "" : "_" + std::to_string(sheet_index)) + ".png";
}
