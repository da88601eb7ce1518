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

int32_t packed(int32_t red, int32_t green, int32_t blue) { return red << 16 | green << 8 | blue; }

// The distinct colours of a table, in the order they first come: a GIF's table is a power of
// 2, its last entries often repeating black.
std::vector<int32_t> distinct_colors(const std::vector<int32_t>& table) {
  std::vector<int32_t> colors;
  for (int32_t color : table) {
    if (std::find(colors.begin(), colors.end(), color) == colors.end()) colors.push_back(color);
  }
  return colors;
}

void read_gif_file(const std::vector<uint8_t>& bytes, loaded_rgb& loaded) {
  picture_file_info& info = loaded.info;
  loaded.image = load_gif_bytes(bytes.data(), bytes.size(), &info.complete);
  if (!loaded.image) return;
  const gif_tables tables = read_gif_tables(bytes.data(), bytes.size());
  info.table_colors = distinct_colors(tables.table);
  info.table = tables.table;
  if (tables.transparent_index && size_t(*tables.transparent_index) < tables.table.size()) {
    info.transparent_color = tables.table[size_t(*tables.transparent_index)];
  }
  info.failure = picture_failure::none;
}

void read_png_file(const std::vector<uint8_t>& bytes, int32_t background, loaded_rgb& loaded) {
  picture_file_info& info = loaded.info;
  info.format = picture_format::png;
  const png_result png = read_png(bytes.data(), bytes.size());
  if (!png.image) return;
  const std::vector<uint8_t>& rgba = png.image->rgba;
  for (size_t at = 3; at < rgba.size(); at += 4) {
    if (rgba[at] != 0) continue;
    if (info.transparent.empty()) {
      info.transparent.assign(rgba.size() / 4, false);
      info.transparent_pixel_color = packed(rgba[at - 3], rgba[at - 2], rgba[at - 1]);
    }
    info.transparent[at / 4] = true;
  }
  flattened_image flat = flatten_rgba(*png.image, background < 0 ? 0 : background);
  if (flat.partly_transparent) {
    info.failure = picture_failure::partly_transparent;
    info.x = flat.partly_transparent->x;
    info.y = flat.partly_transparent->y;
    info.alpha = rgba[(size_t(info.y) * size_t(png.image->width) + size_t(info.x)) * 4 + 3];
    return;
  }
  if (!flat.image) return;
  if (png.palette) {
    const png_palette& table = *png.palette;
    for (int entry = 0; entry < table.nb_color; ++entry) {
      info.table.push_back(packed(table.red[entry], table.green[entry], table.blue[entry]));
      if (table.alpha[entry] == 255) {
        info.table_colors.push_back(
            packed(table.red[entry], table.green[entry], table.blue[entry]));
      } else if (table.alpha[entry] == 0 && background >= 0) {
        // A transparent entry stands for the background, used by a pixel or not.
        info.table_colors.push_back(background);
      }
    }
  }
  info.failure = picture_failure::none;
  loaded.image = std::move(flat.image);
}

}  // namespace

loaded_rgb load_rgb_picture(const std::string& path, int32_t background) {
  loaded_rgb loaded;
  loaded.info.failure = picture_failure::unreadable;
  try {
    const file_handle file(std::fopen(path.c_str(), "rb"));
    if (!file) return loaded;
    const std::optional<std::vector<uint8_t>> bytes = read_whole(file.get());
    if (!bytes) return loaded;
    if (is_png(bytes->data(), bytes->size())) {
      read_png_file(*bytes, background, loaded);
    } else {
      read_gif_file(*bytes, loaded);
    }
  } catch (const std::bad_alloc&) {
    loaded.image.reset();
    loaded.info.failure = picture_failure::unreadable;
  }
  return loaded;
}

loaded_picture load_indexed_picture(const std::string& path, int32_t background) {
  loaded_rgb rgb = load_rgb_picture(path, background);
  loaded_picture loaded{nullptr, std::move(rgb.info)};
  if (!rgb.image) return loaded;
  // The true-colour image is released as soon as the indexed copy exists.
  loaded.image = rgb_to_picture(*rgb.image);
  if (!loaded.image) loaded.info.failure = picture_failure::unreadable;
  return loaded;
}

const char* format_name(picture_format format) {
  return format == picture_format::png ? "PNG" : "GIF";
}

bool file_holds_color(const picture_file_info& info, int32_t color) {
  return std::find(info.table_colors.begin(), info.table_colors.end(), color) !=
         info.table_colors.end();
}

std::string load_failure_message(const std::string& path, const picture_file_info& info,
                                 bool name_format) {
  const std::string kind = format_name(info.format);
  if (info.failure == picture_failure::partly_transparent) {
    return "  Error : Can't load " + kind + " file '" + path + "': pixel (" +
           std::to_string(info.x) + ", " + std::to_string(info.y) + ") is partly transparent.\n";
  }
  if (name_format) return "  Error : Can't load " + kind + " file '" + path + "'.\n";
  return "  Error : Can't load file '" + path + "'.\n";
}
