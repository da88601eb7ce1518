#pragma once
// Fixtures of the picture tests: GIF files built byte by byte, LZW codes packed by
// hand, and giflib as an independent reader and writer of the same files.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "picture/picture.h"

namespace gif_fixtures {

using bytes = std::vector<uint8_t>;

/// A colour of a table: red, green, blue.
struct rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const rgb&) const = default;
};

/// Packs codes of the given widths least significant bit first, as GIF image data holds them.
bytes pack_codes(const std::vector<std::pair<int, int>>& codes_and_widths);

/// Cuts LZW data into sub-blocks of the given sizes (the last size repeats), then the terminator
/// unless `terminate` is false.
bytes sub_blocks(const bytes& data, const std::vector<int>& sizes = {255}, bool terminate = true);

/// The parts of a hand-made GIF with one image; each may be left out or replaced.
struct gif_parts {
  std::string signature = "GIF89a";
  std::vector<rgb> global_table;  // empty: no global table
  bytes before_image;             // extensions and stray bytes before the image descriptor
  int width = 1, height = 1;
  bool interlaced = false;
  std::vector<rgb> local_table;  // empty: no local table
  int min_code_size = 2;
  bytes data;  // the sub-blocks, terminator included
  bool trailer = true;
};

/// The bytes of a GIF file made of `parts`; table sizes must be powers of two from 2 to 256.
bytes build_gif(const gif_parts& parts);

/// The colours a picture of indices shows through a table (entries beyond the table black).
std::vector<uint8_t> expected_rgb(const std::vector<uint8_t>& indices,
                                  const std::vector<rgb>& table);

/// One image for giflib to write.
struct giflib_image {
  int left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
  std::vector<rgb> local_table;  // empty: none
  std::vector<uint8_t> indices;  // rows from the top, in display order
};

/// A whole file for giflib to write.
struct giflib_file {
  bool gif89 = false;
  int screen_width = 1, screen_height = 1;
  std::vector<rgb> global_table;                  // empty: none
  std::vector<std::pair<int, bytes>> extensions;  // written before the first image
  std::vector<giflib_image> images;
};

/// Writes `file` with giflib; false when giflib reports an error.
bool giflib_write(const std::string& path, const giflib_file& file);

/// What giflib reads of a file's first image.
struct giflib_picture {
  int width = 0, height = 0;
  std::vector<uint8_t> indices;
  std::vector<rgb> table;  // the colour table that applies to the first image
};

/// Reads a file with giflib; nothing when giflib fails to read it.
std::optional<giflib_picture> giflib_read(const std::string& path);

/// True when giflib was found at build time.
bool have_giflib();

}  // namespace gif_fixtures
