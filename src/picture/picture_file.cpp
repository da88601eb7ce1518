// The load step that every command reading a picture starts with: GIF or PNG by
// what the file holds, a PNG's transparency resolved, then indexed.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/platform.h"
#include "picture/gif_reader.h"
#include "picture/picture.h"
#include "picture/png_reader.h"

namespace {

using file_handle = std::unique_ptr<std::FILE, file_closer>;

// The largest picture file read: any picture within the readers' pixel limit compresses below it.
constexpr long MAX_PICTURE_FILE_BYTES = long{1} << 31;

// The whole file, or nothing when it cannot be read or is larger than any picture's file.
std::optional<std::vector<uint8_t>> read_whole(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
  const long size = std::ftell(file);
  if (size < 0 || size > MAX_PICTURE_FILE_BYTES || std::fseek(file, 0, SEEK_SET) != 0) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return std::nullopt;
  return bytes;
}

// The distinct colours of a table, in the order they first come: a GIF's table is a power of
// 2, its last entries often repeating black.
std::vector<int32_t> distinct_colors(const std::vector<int32_t>& table) {
  std::vector<int32_t> colors;
  for (int32_t color : table) {
    if (std::find(colors.begin(), colors.end(), color) == colors.end()) colors.push_back(color);
  }
  return colors;
}

picture_refusal unreadable(picture_format format, std::string reason = {}) {
  return {picture_failure::unreadable, format, 0, 0, 0, std::move(reason)};
}

outcome<loaded_rgb, picture_refusal> read_gif_file(const std::vector<uint8_t>& bytes) {
  outcome<gif_picture> gif = load_gif_bytes(bytes.data(), bytes.size());
  if (!gif) return fail(unreadable(picture_format::gif, gif.error()));
  loaded_rgb loaded;
  picture_file_info& info = loaded.info;
  // The tables are the ones the decoder turned the pixels into colours with.
  info.complete = gif->complete;
  info.table_colors = distinct_colors(gif->table);
  info.table = std::move(gif->table);
  if (gif->transparent_index && size_t(*gif->transparent_index) < info.table.size()) {
    info.transparent_color = info.table[size_t(*gif->transparent_index)];
  }
  loaded.image = std::make_unique<rgb_image>(std::move(*gif));
  return loaded;
}

outcome<loaded_rgb, picture_refusal> read_png_file(const std::vector<uint8_t>& bytes,
                                                   int32_t background) {
  outcome<png_picture> png = read_png(bytes.data(), bytes.size());
  if (!png) return fail(unreadable(picture_format::png, png.error()));
  loaded_rgb loaded;
  picture_file_info& info = loaded.info;
  info.format = picture_format::png;
  const std::vector<uint8_t>& rgba = png->image.rgba;
  for (size_t at = 3; at < rgba.size(); at += 4) {
    if (rgba[at] != 0) continue;
    if (info.transparent.empty()) {
      info.transparent.assign(rgba.size() / 4, false);
      info.transparent_pixel_color = packed_color(rgba[at - 3], rgba[at - 2], rgba[at - 1]);
    }
    info.transparent[at / 4] = true;
  }
  outcome<flat_image, flatten_failure> flat =
      flatten_rgba(png->image, background < 0 ? 0 : background);
  if (!flat) {
    if (!flat.error().partly_transparent) return fail(unreadable(picture_format::png));
    const partly_transparent_pixel& pixel = *flat.error().partly_transparent;
    const int32_t alpha =
        rgba[(size_t(pixel.y) * size_t(png->image.width) + size_t(pixel.x)) * 4 + 3];
    return fail(picture_refusal{
        picture_failure::partly_transparent, picture_format::png, pixel.x, pixel.y, alpha, {}});
  }
  if (png->palette) {
    const png_palette& table = *png->palette;
    for (int entry = 0; entry < table.nb_color; ++entry) {
      const int32_t color = packed_color(table.red[entry], table.green[entry], table.blue[entry]);
      info.table.push_back(color);
      if (table.alpha[entry] == 255) {
        info.table_colors.push_back(color);
      } else if (table.alpha[entry] == 0 && background >= 0) {
        // A transparent entry stands for the background, used by a pixel or not.
        info.table_colors.push_back(background);
      }
    }
  }
  loaded.image = std::make_unique<rgb_image>(std::move(flat->image));
  return loaded;
}

}  // namespace

outcome<loaded_rgb, picture_refusal> load_rgb_picture(const std::string& path, int32_t background) {
  picture_format format = picture_format::gif;
  try {
    const file_handle file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail(unreadable(format, "cannot open the file"));
    const std::optional<std::vector<uint8_t>> bytes = read_whole(file.get());
    if (!bytes) return fail(unreadable(format, "cannot read the file whole"));
    if (is_png(bytes->data(), bytes->size())) {
      format = picture_format::png;
      return read_png_file(*bytes, background);
    }
    return read_gif_file(*bytes);
  } catch (const std::bad_alloc&) {
    return fail(unreadable(format, "out of memory"));
  }
}

outcome<loaded_picture, picture_refusal> load_indexed_picture(const std::string& path,
                                                              int32_t background) {
  outcome<loaded_rgb, picture_refusal> rgb = load_rgb_picture(path, background);
  if (!rgb) return fail(rgb.error());
  loaded_picture loaded{nullptr, std::move(rgb->info)};
  // The true-colour image is released as soon as the indexed copy exists.
  outcome<picture> indexed = rgb_to_picture(*rgb->image);
  rgb->image.reset();
  if (!indexed) return fail(unreadable(loaded.info.format, indexed.error()));
  try {
    loaded.image = std::make_unique<picture>(std::move(*indexed));
  } catch (const std::bad_alloc&) {
    return fail(unreadable(loaded.info.format, "out of memory"));
  }
  return loaded;
}

const char* format_name(picture_format format) {
  return format == picture_format::png ? "PNG" : "GIF";
}

bool file_holds_color(const picture_file_info& info, int32_t color) {
  return std::find(info.table_colors.begin(), info.table_colors.end(), color) !=
         info.table_colors.end();
}

std::string load_failure_message(const std::string& path, const picture_refusal& refusal,
                                 bool name_format) {
  const std::string kind = format_name(refusal.format);
  if (refusal.failure == picture_failure::partly_transparent) {
    return "  Error : Can't load " + kind + " file '" + path + "': pixel (" +
           std::to_string(refusal.x) + ", " + std::to_string(refusal.y) +
           ") is partly transparent.\n";
  }
  if (name_format) return "  Error : Can't load " + kind + " file '" + path + "'.\n";
  return "  Error : Can't load file '" + path + "'.\n";
}
