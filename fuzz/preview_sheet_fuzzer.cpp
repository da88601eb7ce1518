// tavik-preview's sheet and table on any cells and rows: the sheet is written whole within
// the bounds of a GIF file and the pixel budget, enlarged as much as asked or as much as
// those bounds let it be, with the first cell's pixels in the palette's colours, or refused
// as too large and not written; the table has one line a sprite, the header and the totals,
// and its byte total is the sum of the routines that ran.
//
// The input: the scale asked for, the number of cells (up to 262143) and of table rows,
// the first Draw number, the palette's colours, then up to four drawn sprites (their sides
// and pixels) and the runs of the table's rows.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "picture/picture.h"
#include "preview/preview.h"

namespace {

namespace fs = std::filesystem;

// The sheet's margin before its first cell, in pixels before enlarging.
constexpr int SHEET_MARGIN = 3;

// Sheets of more pixels than this (before enlarging, times the scale squared) are passed over
// while fuzzing, unless they are so large that they are refused before anything is drawn.
long pixel_limit = 1L << 62;

const fs::path& scratch_folder() { return ::scratch_folder("tavik_preview_sheet"); }

// The input read from the front, zeros past its end.
class byte_reader {
 public:
  byte_reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t next(int bytes = 1) {
    uint32_t value = 0;
    for (int n = 0; n < bytes; ++n) value |= uint32_t(at_ < size_ ? data_[at_++] : 0) << (8 * n);
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The table on standard output, caught in a file.
std::string printed_table(const std::vector<table_row>& rows) {
  const std::string capture = (scratch_folder() / "table.txt").string();
  with_output_to(capture, false, [&] { print_preview_table(rows); });
  return file_text(capture);
}

bool fits(long width, long height) {
  return width <= 65535 && height <= 65535 && width * height <= PREVIEW_SHEET_PIXELS;
}

void check_sheet(const std::vector<sheet_cell>& cells, const std::array<int32_t, 16>& palette,
                 int asked) {
  const std::string path = (scratch_folder() / "sheet.gif").string();
  fs::remove(path);
  const outcome<int, sheet_failure> result = save_preview_sheet(path, cells, palette, asked);
  if (!result) {
    check(result.error() == sheet_failure::too_large && !fs::exists(path));
    return;
  }
  const int scale = *result;
  check(scale >= 1 && scale <= asked);
  const outcome<gif_picture> sheet = load_gif(path);
  check(sheet && sheet->complete && fits(sheet->width, sheet->height));
  check(sheet->width % scale == 0 && sheet->height % scale == 0);
  const long width = sheet->width / scale, height = sheet->height / scale;
  // Lowered only as far as needed.
  check(scale == asked || !fits(width * (scale + 1), height * (scale + 1)));
  if (cells.empty() || !cells[0].drawn) return;
  const drawn_sprite& drawn = *cells[0].drawn;
  for (int y = 0; y < drawn.height; ++y) {
    for (int x = 0; x < drawn.width; ++x) {
      if (drawn.at(x, y) >= 16) continue;
      const size_t at = (size_t(SHEET_MARGIN + y) * size_t(scale) * size_t(sheet->width) +
                         size_t(SHEET_MARGIN + x) * size_t(scale)) *
                        3;
      const int32_t colour = packed_color(sheet->rgb[at], sheet->rgb[at + 1], sheet->rgb[at + 2]);
      check(colour == palette[drawn.at(x, y)]);
    }
  }
}

void check_table(const std::vector<table_row>& rows) {
  const std::string text = printed_table(rows);
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    check(end != std::string::npos);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  check(lines.size() == rows.size() + 3);
  long bytes = 0;
  for (size_t n = 0; n < rows.size(); ++n) {
    char number[32];
    std::snprintf(number, sizeof number, "%6d ", rows[n].number);
    check(lines[n + 1].rfind(number, 0) == 0);
    if (rows[n].run && rows[n].run->returned) bytes += rows[n].run->bytes;
  }
  long total = -1;
  check(std::sscanf(lines[rows.size() + 1].c_str(), " Total %ld", &total) == 1 && total == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pixel_limit = 1L << 20;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  byte_reader input(data, size);
  const int asked = 1 + int(input.next() % 8);
  const size_t nb_cell = input.next(3) % (1u << 18);
  const size_t nb_row = input.next() % 64;
  const int first_number = int(input.next(4) & 0x7FFFFFFF);
  std::vector<int32_t> colors(input.next() % 17);
  for (int32_t& colour : colors) colour = int32_t(input.next(3));
  const std::array<int32_t, 16> palette = preview_palette(colors);
  for (size_t n = 0; n < colors.size(); ++n) check(palette[n] == colors[n]);

  std::vector<drawn_sprite> drawn(input.next() % 5);
  for (drawn_sprite& sprite : drawn) {
    sprite.width = int(input.next(2) % (SCREEN_PIXELS_ACROSS + 1));
    sprite.height = int(input.next(2) % (PREVIEW_LINES + 1));
    sprite.pixels.resize(size_t(sprite.width) * size_t(sprite.height));
    // Colour numbers mostly, then the two marks and what no routine leaves.
    for (uint8_t& pixel : sprite.pixels) pixel = uint8_t(input.next());
  }
  // Bounds of the sheet's pixels before enlarging: its cells are as wide as the widest drawing
  // or label (up to ten digits, 59 pixels) and a margin, as high as the highest and the label.
  long content_width = 8, content_height = 8;
  for (const drawn_sprite& sprite : drawn) {
    content_width = std::max<long>(content_width, sprite.width);
    content_height = std::max<long>(content_height, sprite.height);
  }
  const long least = long(nb_cell) * (content_width + 3) * (content_height + 10);
  const long most =
      long(nb_cell + 1) * (std::max<long>(content_width, 59) + 6) * (content_height + 13) * 2;
  if (most * asked * asked > pixel_limit && least <= PREVIEW_SHEET_PIXELS) return 0;

  std::vector<sheet_cell> cells(nb_cell);
  for (size_t n = 0; n < nb_cell; ++n) {
    cells[n].number = int(std::min<long>(long(first_number) + long(n), 0x7FFFFFFF));
    const size_t choice = n % (drawn.size() + 1);
    cells[n].drawn = choice < drawn.size() ? &drawn[choice] : nullptr;
  }
  check_sheet(cells, palette, asked);

  std::vector<sprite_run> runs(nb_row);
  std::vector<dispatch_item> items(nb_row);
  std::vector<table_row> rows(nb_row);
  for (size_t n = 0; n < nb_row; ++n) {
    items[n].bank_number = int(input.next(4));
    items[n].relative_number = int(input.next(4));
    runs[n].returned = (input.next() & 1) != 0;
    runs[n].bytes = int(input.next(2));
    runs[n].entry_cycles = input.next(4);
    runs[n].routine_cycles = uint64_t(input.next(4)) << (input.next() % 32);
    rows[n] = {int(input.next(4)), &items[n], (input.next() & 3) != 0 ? &runs[n] : nullptr, {}};
  }
  check_table(rows);
  return 0;
}
