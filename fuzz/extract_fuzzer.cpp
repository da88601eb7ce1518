// Sheets of any pixels and palettes, and any bytes as a sheet file: EXTRACT must refuse with
// its message and write nothing, or write exactly the sprites and the frame file that the
// plain rules give (every search from the top-left corner, every line read whole).
//
// An input that begins as a GIF, PNG or BMP file does ("GIF8", "\x89PNG", "BM") is the sheet
// file itself, damaged or foreign as it comes; its first pixel's colour is the background, and
// the frame the next other colour from a pixel that its size and last byte pick. Any other
// input draws a sheet: its first two bytes give the sides (1 to 256), one byte a pixel
// follows, and the bytes after the last pixel, when there are any, choose the palette (how
// many sprite colours, their values, where the background stands in the colour table, and
// whether the frame colour is in it at all).

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/sheet/plain_extraction.h"
#include "fuzz_support.h"
#include "gif_announced.h"
#include "picture/picture.h"
#include "sheet/sheet.h"

namespace {

namespace fs = std::filesystem;

// Raw sheets announcing more pixels than this are passed over while fuzzing (the plain
// rules take a pass over the sheet for every sprite); replays take them all.
size_t pixel_limit = SIZE_MAX;

// The extraction with its messages caught in a file: gives its result and what it printed.
int extract_quietly(const std::string& path, int32_t background, int32_t frame,
                    std::string& printed) {
  const std::string capture = path + ".printed";
  const int result =
      with_output_to(capture, false, [&] { return extract_sprites(path, background, frame); });
  printed = file_text(capture);
  fs::remove(capture);
  return result;
}

// The symbols of the plain rules: '.' the background, '#' the frame, one of the other byte
// values for each other colour.
class symbol_key {
 public:
  symbol_key(int32_t background, int32_t frame) {
    numbers_[background] = 0;
    numbers_[frame] = 1;
  }
  char of(int32_t colour) {
    auto [found, added] = numbers_.try_emplace(colour, next_);
    if (added) {
      check(next_ < 256);
      ++next_;
    }
    return symbol(found->second);
  }
  // The symbol of a colour already met; a colour that neither the sheet nor the key holds fails.
  char known(int32_t colour) const {
    auto found = numbers_.find(colour);
    check(found != numbers_.end());
    return symbol(found->second);
  }

 private:
  // 0 and 1 are '.' and '#'; the others take the remaining byte values in order.
  static char symbol(int number) {
    if (number < 2) return ".#"[number];
    for (int value = 0; value < 256; ++value) {
      if (value != '.' && value != '#' && number-- == 2) return char(value);
    }
    std::abort();
  }
  std::map<int32_t, int> numbers_;
  int next_ = 2;
};

std::vector<std::string> read_rows(const std::string& path, const symbol_key& key) {
  const outcome<gif_picture> image = load_gif(path);
  check(image.has_value());
  std::vector<std::string> rows;
  for (int y = 0; y < image->height; ++y) {
    std::string row;
    for (int x = 0; x < image->width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * image->width + x) * 3;
      row.push_back(
          key.known(packed_color(image->rgb[at], image->rgb[at + 1], image->rgb[at + 2])));
    }
    rows.push_back(row);
  }
  return rows;
}

size_t file_count(const fs::path& folder) {
  return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Runs EXTRACT on the sheet at `path` and holds what it did against the plain rules.
void check_extraction(const std::string& path, int32_t background, int32_t frame) {
  const fs::path folder = fs::path(path).parent_path();
  std::string printed;
  const int result = extract_quietly(path, background, frame, printed);
  const auto refused = [&](int code, const char* message) {
    check(result == code && printed.find(message) != std::string::npos);
    check(file_count(folder) == 1);
  };
  if (background == frame) return refused(3, "as both background and frame color");
  outcome<loaded_picture, picture_refusal> loaded = load_indexed_picture(path, background);
  const std::unique_ptr<picture> sheet = loaded ? std::move(loaded->image) : nullptr;
  if (!sheet) return refused(1, "  Error : Can't load");
  bool has_background = false, has_frame = false;
  for (int index = 0; index < sheet->nb_color; ++index) {
    has_background |= palette_color(*sheet, index) == background;
    has_frame |= palette_color(*sheet, index) == frame;
  }
  if (!has_background) return refused(2, "  Error : Can't find background color");
  if (!has_frame && sheet->nb_color == 256) return refused(3, "to a palette of 256 colors");
  check(result == 0);

  symbol_key key(background, frame);
  std::vector<std::string> rows(sheet->height);
  for (int y = 0; y < sheet->height; ++y) {
    for (int x = 0; x < sheet->width; ++x) {
      rows[y].push_back(key.of(palette_color(*sheet, sheet->data[size_t(y) * sheet->width + x])));
    }
  }
  const sheet_test::plain_extraction expected = sheet_test::extract_plainly(rows);
  const std::string stem = path.substr(0, path.size() - 4);
  for (std::size_t i = 0; i < expected.sprites.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "_spr_%03zu.gif", i);
    check(read_rows(stem + number, key) == expected.sprites[i]);
  }
  char next[32];
  std::snprintf(next, sizeof next, "_spr_%03zu.gif", expected.sprites.size());
  check(!fs::exists(stem + next));
  check(read_rows(stem + "_frame.gif", key) == expected.frame_file);
  check(file_count(folder) == expected.sprites.size() + 2);
}

// The colours of a drawn sheet: the background, the frame and the sprite colours.
struct drawn_palette {
  std::vector<int32_t> colours{0x000000, 0xFF00FF, 0xFF0000, 0x00FF00, 0x0000FF};
  int background_slot = 0;
  bool frame_listed = true;
};

// The palette that the bytes after the last pixel choose; the five colours of old without them.
drawn_palette choose_palette(const uint8_t* tail, size_t size) {
  drawn_palette palette;
  if (size < 6) return palette;
  const int sprite_colours = 1 + tail[0] % 254;
  const int32_t seed = tail[1] << 16 | tail[2] << 8 | tail[3];
  palette.colours.clear();
  // An odd step is a bijection on 24 bits: the colours stay distinct.
  for (int i = 0; i < sprite_colours + 2; ++i) {
    palette.colours.push_back((seed + i * 0x3C6EF3) & 0xFFFFFF);
  }
  palette.background_slot = tail[4] % (sprite_colours + 2);
  palette.frame_listed = (tail[5] & 1) == 0;
  return palette;
}

// Draws the sheet of the input's bytes: a pixel byte's last decimal digit picks the background
// (0 to 4), the frame (5, 6) or a sprite colour (7 to 9, shifted on by three for every ten).
void draw_sheet(const uint8_t* data, size_t size, const std::string& path, int32_t& background,
                int32_t& frame) {
  const int width = 1 + data[0];
  const int height = 1 + data[1];
  const size_t pixels = size_t(width) * size_t(height);
  const size_t drawn = std::min(pixels, size - 2);
  const drawn_palette palette =
      choose_palette(data + 2 + drawn, size > 2 + pixels ? size - 2 - pixels : 0);
  background = palette.colours[0];
  frame = palette.colours[1];
  const int sprite_colours = int(palette.colours.size()) - 2;
  // Colour table slots: the colour numbers 0 (background), 1 (frame), 2... in order, the
  // background swapped into its slot, the frame left out when it is not listed.
  std::vector<int> order;
  for (int colour = 0; colour < int(palette.colours.size()); ++colour) {
    if (colour != 1 || palette.frame_listed) order.push_back(colour);
  }
  std::swap(order[0], order[size_t(palette.background_slot) % order.size()]);
  std::array<int, 256> slot_of{};
  picture image;
  image.width = width;
  image.height = height;
  image.nb_color = int(order.size());
  for (size_t slot = 0; slot < order.size(); ++slot) {
    const int32_t colour = palette.colours[size_t(order[slot])];
    image.red[slot] = colour >> 16 & 0xFF;
    image.green[slot] = colour >> 8 & 0xFF;
    image.blue[slot] = colour & 0xFF;
    slot_of[size_t(order[slot])] = int(slot);
  }
  image.data.assign(pixels, uint8_t(slot_of[0]));
  for (size_t at = 0; at < drawn; ++at) {
    const int byte = data[at + 2];
    const int digit = byte % 10;
    int colour = 0;
    if (digit >= 7) colour = 2 + (digit - 7 + 3 * (byte / 10)) % sprite_colours;
    // A frame pixel of a sheet whose colour table lacks the frame colour stays background.
    if (digit >= 5 && digit <= 6 && palette.frame_listed) colour = 1;
    image.data[at] = uint8_t(slot_of[size_t(colour)]);
  }
  check(save_gif(path, image).has_value());
}

// The raw sheet's two colours: its first pixel's, and the next other colour from a pixel that
// the input's size and last byte pick; now and then the frame colour is one the sheet lacks
// or the background's own.
void choose_raw_colours(const std::string& path, const uint8_t* data, size_t size,
                        int32_t& background, int32_t& frame) {
  background = 0x000000;
  frame = 0xFF00FF;
  outcome<loaded_picture, picture_refusal> loaded = load_indexed_picture(path, background);
  const std::unique_ptr<picture> sheet = loaded ? std::move(loaded->image) : nullptr;
  if (!sheet || sheet->data.empty()) return;
  background = palette_color(*sheet, sheet->data[0]);
  const size_t choice = size * 131 + data[size - 1];
  if (choice % 8 == 1) return;
  if (choice % 8 == 2) {
    frame = background;
    return;
  }
  for (size_t n = 0; n < sheet->data.size(); ++n) {
    frame = palette_color(*sheet, sheet->data[(choice + n) % sheet->data.size()]);
    if (frame != background) return;
  }
  frame = 0xFF00FF;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pixel_limit = 1 << 14;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const fs::path& folder = scratch_folder("tavik_extract");
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
  const std::string path = (folder / "f.gif").string();
  int32_t background = 0, frame = 0;
  const auto begins = [&](std::string_view start) {
    return size >= start.size() && std::equal(start.begin(), start.end(), data);
  };
  if (begins("GIF8") || begins("\x89PNG") || begins("BM")) {
    if (announced_gif_pixels(data, size) > pixel_limit) return 0;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), long(size));
    choose_raw_colours(path, data, size, background, frame);
  } else {
    draw_sheet(data, size, path, background, frame);
  }
  check_extraction(path, background, frame);
  return 0;
}
