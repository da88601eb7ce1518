// Any bytes as a sprite file, through MIRROR, FLIP and ODD, then WALLPAPER and UNIQUE on the
// small batch they make. Each command either refuses with its message and writes nothing, or
// writes files that read back as the commands define them: a mirror is the content reversed
// about its rightmost column, a mirror of a mirror is the sprite moved to its left edge, a flip
// of a flip is the sprite, ODD moves every row one pixel right, the overview sheet holds every
// picture in its cell, and UNIQUE deletes exactly the files whose picture came earlier.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gif_announced.h"
#include "picture/picture.h"
#include "sheet/sheet.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t FRAME = 0xFF00FF;
// A colour no seed holds, for the refusals of a background that is not there.
constexpr int32_t ABSENT_COLOUR = 0x010203;

// Pictures announcing more pixels than this are passed over, in the replays as while fuzzing:
// the commands and their checks take a second for every hundred thousand pixels under the
// sanitizers (the reader's own target takes the larger ones).
constexpr size_t PIXEL_LIMIT = size_t{1} << 16;

const fs::path& scratch_folder() { return ::scratch_folder("tavik_sheet_commands"); }

// Runs `action` with its standard output sent to a file; gives what it printed.
template <typename action_type>
std::string printed_by(action_type action) {
  const std::string capture = (scratch_folder() / "printed.txt").string();
  with_output_to(capture, false, action);
  return file_text(capture);
}

bool says(const std::string& printed, const char* message) {
  return printed.find(message) != std::string::npos;
}

// A picture as packed colours, row by row.
struct colour_grid {
  int width = 0;
  int height = 0;
  std::vector<int32_t> pixels;
  int32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool operator==(const colour_grid&) const = default;
};

// The file through the load step of the variants.
std::optional<colour_grid> read_indexed(const std::string& path) {
  outcome<loaded_picture, picture_refusal> loaded = load_indexed_picture(path, -1);
  if (!loaded) return std::nullopt;
  const std::unique_ptr<picture>& image = loaded->image;
  colour_grid grid{image->width, image->height, {}};
  for (uint8_t index : image->data) {
    grid.pixels.push_back(palette_color(*image, index));
  }
  return grid;
}

// The file through the reader that WALLPAPER and UNIQUE use; `complete` as load_gif sets it.
std::optional<colour_grid> read_whole(const std::string& path, bool* complete = nullptr) {
  outcome<gif_picture> image = load_gif(path);
  if (complete != nullptr) *complete = image && image->complete;
  if (!image) return std::nullopt;
  colour_grid grid{image->width, image->height, {}};
  for (size_t at = 0; at + 2 < image->rgb.size(); at += 3) {
    grid.pixels.push_back(packed_color(image->rgb[at], image->rgb[at + 1], image->rgb[at + 2]));
  }
  return grid;
}

colour_grid blank(int width, int height, int32_t colour) {
  return {width, height, std::vector<int32_t>(size_t(width) * size_t(height), colour)};
}

void put(colour_grid& grid, int x, int y, int32_t colour) {
  grid.pixels[size_t(y) * size_t(grid.width) + size_t(x)] = colour;
}

bool column_holds_content(const colour_grid& grid, int x, int32_t background) {
  for (int y = 0; y < grid.height; ++y) {
    if (grid.at(x, y) != background) return true;
  }
  return false;
}

// The variants as the commands define them, from the source's colours.
std::optional<colour_grid> expected_mirror(const colour_grid& source, int32_t background) {
  int right = source.width - 1;
  while (right >= 0 && !column_holds_content(source, right, background)) --right;
  if (right < 0) return std::nullopt;
  colour_grid mirror = blank(source.width, source.height, background);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x <= right; ++x) put(mirror, x, y, source.at(right - x, y));
  }
  return mirror;
}

colour_grid expected_flip(const colour_grid& source) {
  colour_grid flip = source;
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) put(flip, x, y, source.at(x, source.height - 1 - y));
  }
  return flip;
}

colour_grid expected_odd(const colour_grid& source, int32_t background) {
  const bool last_used = column_holds_content(source, source.width - 1, background);
  const int kept = last_used ? source.width : source.width - 1;
  colour_grid odd = blank(last_used ? source.width + 4 : source.width, source.height, background);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < kept; ++x) put(odd, x + 1, y, source.at(x, y));
  }
  return odd;
}

// The sprite moved left until its first column holds content: what mirroring twice gives.
colour_grid moved_to_left_edge(const colour_grid& source, int32_t background) {
  int left = 0;
  while (left < source.width && !column_holds_content(source, left, background)) ++left;
  colour_grid moved = blank(source.width, source.height, background);
  for (int y = 0; y < source.height; ++y) {
    for (int x = left; x < source.width; ++x) put(moved, x - left, y, source.at(x, y));
  }
  return moved;
}

// The calls into the commands, one line each.
int run_mirror(const std::string& path, int32_t background) {
  return mirror_sprite(path, background);
}
int run_flip(const std::string& path, int32_t background) { return flip_sprite(path, background); }
int run_odd(const std::string& path, int32_t background) { return odd_sprite(path, background); }
int run_wallpaper(const std::vector<std::string>& list, int32_t background) {
  return make_wallpaper(list, background, FRAME);
}
int run_unique(const std::vector<std::string>& list) { return remove_duplicates(list); }

std::string variant_path(const std::string& path, const char* letter) {
  return path.substr(0, path.size() - 4) + letter + ".gif";
}

// One variant command on `path`: its refusals, or its file equal to `expected` (nothing for a
// picture the command must refuse as empty). Gives the file written, or nothing.
std::optional<std::string> check_variant(int (*command)(const std::string&, int32_t),
                                         const char* letter, const std::string& path,
                                         int32_t background,
                                         const std::optional<colour_grid>& expected) {
  int result = -1;
  const std::string printed = printed_by([&] { result = command(path, background); });
  const std::string written = variant_path(path, letter);
  const std::optional<colour_grid> source = read_indexed(path);
  if (!source) {
    check(result == 1 && says(printed, "  Error : Can't load"));
  } else if (result == 2) {
    // Refused only for a background that no pixel of the sprite holds.
    check(std::find(source->pixels.begin(), source->pixels.end(), background) ==
          source->pixels.end());
    check(says(printed, "  Error : Can't find background color"));
  } else if (!expected) {
    check(result == 3 && says(printed, "  Error : Can't create mirror for empty picture."));
  } else if (expected->width > 65535) {
    // Past the sides of a GIF file: the writer refuses it.
    check(result == 5 && says(printed, "  Error : Can't create"));
  } else {
    check(result == 0 && printed.empty());
    check(read_indexed(written) == expected);
    return written;
  }
  check(!fs::exists(written));
  return std::nullopt;
}

// Where WALLPAPER puts each picture: the grid of the sheet, cells of the largest sides.
void check_wallpaper(const std::vector<std::string>& list, int32_t background,
                     const std::string& wall_path) {
  std::vector<colour_grid> loaded;
  std::set<int32_t> colours{background, FRAME};
  for (const std::string& path : list) {
    if (std::optional<colour_grid> grid = read_whole(path)) {
      colours.insert(grid->pixels.begin(), grid->pixels.end());
      loaded.push_back(std::move(*grid));
    }
  }
  int result = -1;
  const std::string printed = printed_by([&] { result = run_wallpaper(list, background); });
  if (loaded.empty()) {
    check(result == 1 && says(printed, "no file could be loaded"));
    check(!fs::exists(wall_path));
    return;
  }
  long long cell_width = 0, cell_height = 0;
  for (const colour_grid& grid : loaded) {
    cell_width = std::max<long long>(cell_width, grid.width);
    cell_height = std::max<long long>(cell_height, grid.height);
  }
  const long long columns = 20 * cell_width < 1024 ? 20 : 10;
  const long long rows = (long long)(loaded.size() + columns - 1) / columns;
  const long long width = (cell_width + 4) * columns, height = (cell_height + 13) * rows;
  if (width > 65535 || height > 65535 || width * height > WALLPAPER_SHEET_PIXELS) {
    check(result == 1 && says(printed, "  Error : Can't create Wall picture: a sheet of"));
    check(!fs::exists(wall_path));
    return;
  }
  if (colours.size() > 256) {
    check(says(printed, "Can't convert Wall picture to 256 colors."));
    check(!fs::exists(wall_path));
    return;
  }
  check(result == 0);
  const std::optional<colour_grid> wall = read_whole(wall_path);
  check(wall && wall->width == width && wall->height == height);
  for (size_t cell = 0; cell < loaded.size(); ++cell) {
    const colour_grid& grid = loaded[cell];
    const long long x =
        2 + (long long)(cell % columns) * (cell_width + 2) + (cell_width - grid.width) / 2;
    const long long y =
        2 + (long long)(cell / columns) * (cell_height + 11) + cell_height - grid.height;
    for (int row = 0; row < grid.height; ++row) {
      for (int column = 0; column < grid.width; ++column) {
        check(wall->at(int(x + column), int(y + row)) == grid.at(column, row));
      }
    }
  }
}

// UNIQUE keeps a file unless a file before it in the list read completely to the same picture
// and it read completely itself.
void check_unique(const std::vector<std::string>& list) {
  std::vector<std::optional<colour_grid>> pictures;
  for (const std::string& path : list) {
    bool complete = false;
    std::optional<colour_grid> grid = read_whole(path, &complete);
    pictures.push_back(complete ? grid : std::nullopt);
  }
  int result = -1;
  printed_by([&] { result = run_unique(list); });
  check(result == 0);
  for (size_t i = 0; i < list.size(); ++i) {
    bool repeats = false;
    for (size_t j = 0; j < i && pictures[i]; ++j) repeats |= pictures[j] == pictures[i];
    check(fs::exists(list[i]) != repeats);
  }
}

void empty_folder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
}

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  check(bool(out));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (announced_gif_pixels(data, size) > PIXEL_LIMIT) return 0;
  const fs::path folder = scratch_folder() / "batch";
  empty_folder(folder);
  const std::string sprite = (folder / "s_000.gif").string();
  const std::string copy = (folder / "s_001.gif").string();
  write_bytes(sprite, data, size);
  write_bytes(copy, data, size);

  // The background: most often the first pixel's colour, for one input in four (by its size
  // and last byte, which is most often a GIF's trailer) a colour the sprite lacks.
  const std::optional<colour_grid> source = read_indexed(sprite);
  int32_t background = ABSENT_COLOUR;
  if (source && !source->pixels.empty() && size > 0 && (size * 131 + data[size - 1]) % 4 != 0) {
    background = source->pixels[0];
  }
  std::optional<colour_grid> mirror, flip, odd;
  if (source) {
    mirror = expected_mirror(*source, background);
    flip = expected_flip(*source);
    odd = expected_odd(*source, background);
  }
  std::vector<std::string> batch{sprite};
  for (const auto& written : {check_variant(run_mirror, "m", sprite, background, mirror),
                              check_variant(run_flip, "f", sprite, background, flip),
                              check_variant(run_odd, "o", sprite, background, odd)}) {
    if (written) batch.push_back(*written);
  }
  batch.push_back(copy);
  if (mirror && fs::exists(variant_path(sprite, "m"))) {
    const std::string twice = variant_path(sprite, "mm");
    check(check_variant(run_mirror, "m", variant_path(sprite, "m"), background,
                        moved_to_left_edge(*source, background)) == twice);
    batch.push_back(twice);
  }
  if (flip && fs::exists(variant_path(sprite, "f"))) {
    check(check_variant(run_flip, "f", variant_path(sprite, "f"), background, *source).has_value());
  }
  check_wallpaper(batch, background, (folder / "s_Wall.gif").string());
  check_unique(batch);
  return 0;
}
