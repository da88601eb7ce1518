/*
 * Builds GIF files byte by byte for the picture tests and, where giflib is compiled in, writes and
 * reads files through it as a second opinion. Codes go through pack_codes into a bit stream,
 * sub_blocks cuts that into length-prefixed pieces, and build_gif places the result behind the
 * header, tables and image descriptor. Nothing checks that these parts agree, so a damaged file is
 * made simply by passing inconsistent ones. The functions share no state; without giflib the last
 * three become stubs that report failure.
 */
#include "gif_fixtures.h"

#include <algorithm>
#include <stdexcept>

#ifdef TAVIK_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace gif_fixtures {

// The bits of a code are not masked to its width, so a code too large for it would spill into the
// next one. The codes 4, 1, 2, 3 in 3 bits, then 0 and 5 in 4 bits, give 8C 06 05.
bytes pack_codes(const std::vector<std::pair<int, int>>& codes_and_widths) {
  bytes out;
  uint32_t accumulator = 0;
  int count = 0;
  for (auto [code, width] : codes_and_widths) {
    accumulator |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(accumulator));
      accumulator >>= 8;
      count -= 8;
    }
  }
  // The last 1 to 7 bits go out as one byte, padded with zeros at the top.
  if (count > 0) out.push_back(static_cast<uint8_t>(accumulator));
  return out;
}

// `sizes` must not be empty and its values must lie from 1 to 255: a 0 would write an early
// terminator and, as the last size, would never advance. Six bytes with sizes {3, 1} become blocks
// of 3, 1, 1 and 1.
bytes sub_blocks(const bytes& data, const std::vector<int>& sizes, bool terminate) {
  bytes out;
  size_t at = 0;
  size_t which = 0;
  while (at < data.size()) {
    size_t size = static_cast<size_t>(sizes[std::min(which, sizes.size() - 1)]);
    ++which;
    size = std::min(size, data.size() - at);
    out.push_back(static_cast<uint8_t>(size));
    out.insert(out.end(), data.begin() + static_cast<long>(at),
               data.begin() + static_cast<long>(at + size));
    at += size;
  }
  if (terminate) out.push_back(0);
  return out;
}

namespace {

// The format stores n for a table of 2^(n+1) entries: 4 colours give 1, 256 give 7.
int table_bits(size_t size) {
  for (int bits = 0; bits < 8; ++bits) {
    if (size == (size_t{2} << bits)) return bits;
  }
  throw std::invalid_argument("colour table size must be a power of two from 2 to 256");
}

void put_word(bytes& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void put_table(bytes& out, const std::vector<rgb>& table) {
  for (const rgb& color : table) {
    out.push_back(color.red);
    out.push_back(color.green);
    out.push_back(color.blue);
  }
}

}  // namespace

// With a six-character signature the header and screen descriptor take 13 bytes and the image
// descriptor 10; tests patch and cut files at offsets counted from these.
bytes build_gif(const gif_parts& parts) {
  bytes out(parts.signature.begin(), parts.signature.end());
  put_word(out, parts.width);
  put_word(out, parts.height);
  // The top bit announces a table and the low three bits hold its size.
  out.push_back(parts.global_table.empty() ? 0 : 0x80 | table_bits(parts.global_table.size()));
  out.push_back(0);
  out.push_back(0);
  put_table(out, parts.global_table);
  out.insert(out.end(), parts.before_image.begin(), parts.before_image.end());
  out.push_back(0x2C);
  put_word(out, 0);
  put_word(out, 0);
  put_word(out, parts.width);
  put_word(out, parts.height);
  out.push_back(static_cast<uint8_t>(
      (parts.local_table.empty() ? 0 : 0x80 | table_bits(parts.local_table.size())) |
      (parts.interlaced ? 0x40 : 0)));
  put_table(out, parts.local_table);
  out.push_back(static_cast<uint8_t>(parts.min_code_size));
  out.insert(out.end(), parts.data.begin(), parts.data.end());
  if (parts.trailer) out.push_back(0x3B);
  return out;
}

std::vector<uint8_t> expected_rgb(const std::vector<uint8_t>& indices,
                                  const std::vector<rgb>& table) {
  std::vector<uint8_t> out;
  for (uint8_t index : indices) {
    rgb color = index < table.size() ? table[index] : rgb{};
    out.push_back(color.red);
    out.push_back(color.green);
    out.push_back(color.blue);
  }
  return out;
}

#ifdef TAVIK_HAVE_GIFLIB

bool have_giflib() { return true; }

namespace {

ColorMapObject* make_map(const std::vector<rgb>& table) {
  if (table.empty()) return nullptr;
  std::vector<GifColorType> colors;
  for (const rgb& color : table) colors.push_back({color.red, color.green, color.blue});
  return GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
}

bool put_image(GifFileType* gif, const giflib_image& image) {
  ColorMapObject* map = make_map(image.local_table);
  bool ok = EGifPutImageDesc(gif, image.left, image.top, image.width, image.height,
                             image.interlaced, map) == GIF_OK;
  GifFreeMapObject(map);
  // The lines go into the file in the order the file keeps them: pass by pass when interlaced.
  std::vector<int> rows;
  if (image.interlaced) {
    // For a height of 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int row = starts[pass]; row < image.height; row += steps[pass]) rows.push_back(row);
    }
  } else {
    for (int row = 0; row < image.height; ++row) rows.push_back(row);
  }
  // EGifPutLine takes a pointer to mutable pixels, so each row is copied out of the const image
  // first.
  std::vector<GifPixelType> line(static_cast<size_t>(image.width));
  for (int row : rows) {
    if (!ok) break;
    std::copy_n(image.indices.begin() + static_cast<long>(row) * image.width, image.width,
                line.begin());
    ok = EGifPutLine(gif, line.data(), image.width) == GIF_OK;
  }
  return ok;
}

}  // namespace

bool giflib_write(const std::string& path, const giflib_file& file) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return false;
  // The version has to be set before the screen descriptor, because giflib writes the signature
  // along with it.
  EGifSetGifVersion(gif, file.gif89);
  ColorMapObject* map = make_map(file.global_table);
  bool ok = EGifPutScreenDesc(gif, file.screen_width, file.screen_height, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  for (const auto& [code, data] : file.extensions) {
    ok = ok && EGifPutExtension(gif, code, static_cast<int>(data.size()), data.data()) == GIF_OK;
  }
  for (const giflib_image& image : file.images) ok = ok && put_image(gif, image);
  // Closing comes first in the condition so that the handle is released even after an earlier step
  // failed.
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

std::optional<giflib_picture> giflib_read(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return std::nullopt;
  std::optional<giflib_picture> result;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    giflib_picture picture;
    picture.width = image.ImageDesc.Width;
    picture.height = image.ImageDesc.Height;
    picture.indices.assign(image.RasterBits,
                           image.RasterBits + static_cast<size_t>(picture.width) * picture.height);
    // A local table takes precedence over the global one; with neither, the table stays empty.
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (map != nullptr) {
      for (int i = 0; i < map->ColorCount; ++i) {
        picture.table.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
      }
    }
    // The pixels and colours are copied by now, as closing the file frees giflib's own.
    result = picture;
  }
  DGifCloseFile(gif, &error);
  return result;
}

#else

bool have_giflib() { return false; }
bool giflib_write(const std::string&, const giflib_file&) { return false; }
std::optional<giflib_picture> giflib_read(const std::string&) { return std::nullopt; }

#endif

}  // namespace gif_fixtures
