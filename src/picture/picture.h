#pragma once
// The in-memory picture forms, their conversion and constructors, and the
// GIF reader and writer that every picture command goes through.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"

/// A colour as one number, 0xRRGGBB: how palettes, options, messages and tables hold colours.
constexpr int32_t packed_color(int32_t red, int32_t green, int32_t blue) {
  return red << 16 | green << 8 | blue;
}

/// A true-colour picture: width × height pixels of three bytes (red, green, blue), rows from the
/// top.
struct rgb_image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

/// A true-colour picture with transparency: width × height pixels of four bytes (red, green,
/// blue, alpha), rows from the top; the PNG reader's output before its alpha is resolved.
struct rgba_image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

/// An indexed picture: a palette of up to 256 colours and one palette index per pixel.
struct picture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t nb_color = 0;
  std::array<int32_t, 256> red{};
  std::array<int32_t, 256> green{};
  std::array<int32_t, 256> blue{};
  std::vector<uint8_t> data;
};

/// The packed colour of palette entry `entry` of `image`.
constexpr int32_t palette_color(const picture& image, int entry) {
  return packed_color(image.red[size_t(entry)], image.green[size_t(entry)],
                      image.blue[size_t(entry)]);
}

/// Converts a true-colour image into a picture whose palette is sorted by packed colour, or
/// says why not: it holds more than 256 distinct colours, or memory ran out.
outcome<picture> rgb_to_picture(const rgb_image& image);

/// Copies the w × h rectangle at (x, y) of `source` into a new picture `out_width` wide,
/// filling the columns beyond w with `fill`; the palette comes from `source`. Fails only when
/// memory runs out.
outcome<picture> cut_picture(int x, int y, int w, int h, int out_width, int fill,
                             const picture& source);

/// A new picture of the given size filled with `fill`, with a copy of the given palette. Fails
/// only when memory runs out.
outcome<picture> new_picture(int width, int height, int nb_color,
                             const std::array<int32_t, 256>& red,
                             const std::array<int32_t, 256>& green,
                             const std::array<int32_t, 256>& blue, int fill);

/// The palette index among the first nb_color entries whose packed colour is `color`, or -1.
int find_color(const picture& image, int32_t color);

/// A GIF's first image as the reader decoded it, with the colours it decoded it through.
struct gif_picture : rgb_image {
  // False when the image data was damaged or ended before the last pixel: those pixels are
  // black. The picture is still whole in size and usable.
  bool complete = true;
  // The colour table the pixels were decoded through (the image's local table, else the global
  // one; empty when it had neither), every entry in file order as a packed colour.
  std::vector<int32_t> table;
  // The transparent entry of the graphic control extension the decoder met before the image.
  std::optional<int> transparent_index;
};

/// Reads the first image of a GIF file, or says in a few words why it cannot be read as a GIF.
outcome<gif_picture> load_gif(const std::string& path);

/// The picture as the bytes of a GIF87a file, or why it cannot be written: more than 65535
/// pixels a side, fewer pixels than its size says, or memory ran out.
outcome<std::vector<uint8_t>> encode_gif(const picture& image);

/// The two kinds of file a picture is read from, told apart by their first bytes.
enum class picture_format { gif, png };

/// The two ways the load step refuses a file.
enum class picture_failure { unreadable, partly_transparent };

/// Why the load step gave no picture, with what its messages name.
struct picture_refusal {
  picture_failure failure = picture_failure::unreadable;
  picture_format format = picture_format::gif;
  int32_t x = 0;  // the first partly transparent pixel, row by row, and its alpha
  int32_t y = 0;
  int32_t alpha = 0;
  std::string reader_reason;  // the reader's own words for an unreadable file, when it gave any
};

/// What the load step learnt of a file besides its pixels.
struct picture_file_info {
  picture_format format = picture_format::gif;
  bool complete = true;               // false when a GIF's image data was damaged: black stands in
  std::vector<int32_t> table_colors;  // the distinct colours of the file's own colour table
  std::vector<int32_t> table;         // that table as the file holds it, every entry in order
  std::optional<int32_t> transparent_color;        // the colour of a GIF's transparent entry
  std::optional<int32_t> transparent_pixel_color;  // the colour the first alpha-0 PNG pixel holds
  std::vector<bool> transparent;                   // which pixels were transparent, when any was
};

/// A true-colour picture as the load step gives it; `image` is never empty in a loaded value.
struct loaded_rgb {
  std::unique_ptr<rgb_image> image;
  picture_file_info info;
};

/// An indexed picture as the load step gives it; `image` is never empty in a loaded value.
struct loaded_picture {
  std::unique_ptr<picture> image;
  picture_file_info info;
};

/// The picture file at `path`, GIF or PNG by its signature, as true colour: a PNG pixel of
/// alpha 0 takes `background` (black when it is -1), and a partly transparent one refuses the
/// picture. Prints nothing.
outcome<loaded_rgb, picture_refusal> load_rgb_picture(const std::string& path, int32_t background);

/// The load step of every command that reads a picture: the file read as load_rgb_picture
/// reads it, and indexed.
outcome<loaded_picture, picture_refusal> load_indexed_picture(const std::string& path,
                                                              int32_t background);

/// The name a message gives the file's kind: "GIF" or "PNG".
const char* format_name(picture_format format);

/// The line a command prints when the load step gave no picture for `path`: "Can't load GIF
/// file" (or PNG) when `name_format`, else "Can't load file", or the first partly transparent
/// pixel.
std::string load_failure_message(const std::string& path, const picture_refusal& refusal,
                                 bool name_format);

/// Whether the file's own colour table holds `color` (a PNG's transparent entries stand for the
/// background): a sprite that fills its rectangle still has its background.
bool file_holds_color(const picture_file_info& info, int32_t color);

/// Writes the picture as a GIF87a file, or says why it could not (no partial file stays, and a
/// file it was to replace is left as it was).
outcome<void> save_gif(const std::string& path, const picture& image);
