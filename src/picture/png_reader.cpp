// The PNG reader: libspng checks and decodes the file, this file sets its limits, keeps
// the colour table of an indexed PNG and applies the transparency rules of the screen.

#include "picture/png_reader.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <utility>

namespace {

/// The eight bytes that open every PNG file.
constexpr std::array<uint8_t, PNG_SIGNATURE_SIZE> PNG_SIGNATURE = {0x89, 'P',  'N',  'G',
                                                                   '\r', '\n', 0x1A, '\n'};

// The decoder keeps the ancillary chunks it reads (text, colour profiles, Exif) in memory
// while none of them is needed to draw the picture: these bound what a file can make it hold,
// far above the few kilobytes a drawing program writes. Image data is streamed, not held.
constexpr size_t CHUNK_SIZE_LIMIT = size_t{4} << 20;
constexpr size_t CHUNK_CACHE_LIMIT = size_t{16} << 20;

/// Frees the decoder's context on every path out of read_png.
struct spng_context_free {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using spng_context = std::unique_ptr<spng_ctx, spng_context_free>;

failure<std::string> refused_by_decoder(int code) { return fail(std::string(spng_strerror(code))); }

/// The colour table of an indexed PNG with the alpha of its tRNS entries; the decoder has
/// already checked both chunks against the header and each other.
std::optional<png_palette> read_palette(spng_ctx* context, const spng_ihdr& header) {
  if (header.color_type != SPNG_COLOR_TYPE_INDEXED) return std::nullopt;
  spng_plte table{};
  if (spng_get_plte(context, &table) != SPNG_OK) return std::nullopt;
  spng_trns transparency{};
  if (spng_get_trns(context, &transparency) != SPNG_OK) transparency.n_type3_entries = 0;
  png_palette palette;
  palette.nb_color = static_cast<int32_t>(std::min<uint32_t>(table.n_entries, 256));
  for (int32_t i = 0; i < palette.nb_color; ++i) {
    const spng_plte_entry& entry = table.entries[i];
    palette.red[i] = entry.red;
    palette.green[i] = entry.green;
    palette.blue[i] = entry.blue;
    palette.alpha[i] =
        static_cast<uint32_t>(i) < transparency.n_type3_entries ? transparency.type3_alpha[i] : 255;
  }
  return palette;
}

/// For an indexed PNG, the first pixel whose index lies past the colour table, if any. The
/// format calls such a file damaged, but libspng draws those pixels opaque black, a colour the
/// table may not hold; when the table holds it, the pixel is harmless and passes.
std::optional<size_t> pixel_past_palette(const rgba_image& image, const png_palette& palette) {
  for (int32_t i = 0; i < palette.nb_color; ++i) {
    if (palette.red[i] == 0 && palette.green[i] == 0 && palette.blue[i] == 0 &&
        palette.alpha[i] == 255) {
      return std::nullopt;
    }
  }
  const uint8_t* pixel = image.rgba.data();
  for (size_t i = 0; i < image.rgba.size() / 4; ++i, pixel += 4) {
    if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 255) return i;
  }
  return std::nullopt;
}

}  // namespace

bool is_png(const uint8_t* data, size_t size) {
  if (size < PNG_SIGNATURE_SIZE) return false;
  return std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), data);
}

outcome<png_picture> read_png(const uint8_t* data, size_t size, size_t max_pixels) {
  if (!is_png(data, size)) return fail("no PNG signature");
  spng_context context(spng_ctx_new(0));
  if (!context) return fail("out of memory");
  spng_ctx* ctx = context.get();
  spng_set_image_limits(ctx, PNG_MAX_SIDE, PNG_MAX_SIDE);
  spng_set_chunk_limits(ctx, CHUNK_SIZE_LIMIT, CHUNK_CACHE_LIMIT);
  if (int code = spng_set_png_buffer(ctx, data, size); code != SPNG_OK) {
    return refused_by_decoder(code);
  }
  spng_ihdr header{};
  if (int code = spng_get_ihdr(ctx, &header); code != SPNG_OK) return refused_by_decoder(code);
  // Both sides are within PNG_MAX_SIDE here, so their product cannot overflow.
  if (size_t{header.width} * header.height > max_pixels) {
    return fail("the picture is " + std::to_string(header.width) + " x " +
                std::to_string(header.height) + " pixels, more than " + std::to_string(max_pixels));
  }
  size_t length = 0;
  if (int code = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &length); code != SPNG_OK) {
    return refused_by_decoder(code);
  }
  png_picture result;
  result.palette = read_palette(ctx, header);
  try {
    result.image.rgba.resize(length);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  result.image.width = static_cast<int32_t>(header.width);
  result.image.height = static_cast<int32_t>(header.height);
  if (int code = spng_decode_image(ctx, result.image.rgba.data(), length, SPNG_FMT_RGBA8,
                                   SPNG_DECODE_TRNS);
      code != SPNG_OK) {
    return refused_by_decoder(code);
  }
  // The decoder stops where the image data's stream ends; reading on to the end chunk checks
  // the CRC of the last image data chunk and whatever follows it, so a damaged tail is refused.
  if (int code = spng_decode_chunks(ctx); code != SPNG_OK) return refused_by_decoder(code);
  if (result.palette) {
    if (auto pixel = pixel_past_palette(result.image, *result.palette)) {
      return fail("pixel (" + std::to_string(*pixel % header.width) + ", " +
                  std::to_string(*pixel / header.width) + ") has an index past the " +
                  std::to_string(result.palette->nb_color) + " colours of the palette");
    }
  }
  return result;
}

outcome<flat_image, flatten_failure> flatten_rgba(const rgba_image& image, int32_t background) {
  flat_image result;
  size_t nb_pixel = image.rgba.size() / 4;
  try {
    result.image.rgb.resize(nb_pixel * 3);
  } catch (const std::bad_alloc&) {
    return fail(flatten_failure{});
  }
  result.image.width = image.width;
  result.image.height = image.height;
  const uint8_t back_red = static_cast<uint8_t>(background >> 16);
  const uint8_t back_green = static_cast<uint8_t>(background >> 8);
  const uint8_t back_blue = static_cast<uint8_t>(background);
  const uint8_t* in = image.rgba.data();
  uint8_t* out = result.image.rgb.data();
  for (size_t i = 0; i < nb_pixel; ++i, in += 4, out += 3) {
    if (in[3] == 255) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    } else if (in[3] == 0) {
      out[0] = back_red;
      out[1] = back_green;
      out[2] = back_blue;
      result.has_transparent = true;
    } else {
      auto width = static_cast<size_t>(image.width > 0 ? image.width : 1);
      return fail(flatten_failure{partly_transparent_pixel{static_cast<int32_t>(i % width),
                                                           static_cast<int32_t>(i / width)}});
    }
  }
  return result;
}
