// The PNG writer: libspng encodes into its own buffer, which is copied out and freed, and the
// atomic writer puts the bytes in place.

#include "picture/png_writer.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

#include "base/atomic_file.h"
#include "picture/png_reader.h"

namespace {

// Frees the encoder's context on every path out.
struct spng_encoder_free {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

}  // namespace

outcome<std::string> encode_png_rgb(int width, int height, const std::vector<uint8_t>& rgb) {
  if (width <= 0 || height <= 0 || uint32_t(width) > PNG_MAX_SIDE ||
      uint32_t(height) > PNG_MAX_SIDE) {
    return fail("a PNG of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels cannot be written");
  }
  if (rgb.size() != size_t(width) * size_t(height) * 3) return fail("the pixels do not fill it");
  std::unique_ptr<spng_ctx, spng_encoder_free> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return fail("no memory for the PNG encoder");
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = uint32_t(width);
  header.height = uint32_t(height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  int code = spng_set_ihdr(context.get(), &header);
  if (code == 0) {
    code = spng_encode_image(context.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG,
                             SPNG_ENCODE_FINALIZE);
  }
  if (code != 0) return fail(std::string(spng_strerror(code)));
  size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(context.get(), &size, &error);
  if (buffer == nullptr) return fail(std::string(spng_strerror(error)));
  std::string bytes(static_cast<const char*>(buffer), size);
  std::free(buffer);  // the encoder hands its buffer over to the caller
  return bytes;
}

outcome<void> save_png_rgb(const std::string& path, int width, int height,
                           const std::vector<uint8_t>& rgb) {
  outcome<std::string> bytes = encode_png_rgb(width, height, rgb);
  if (!bytes) return fail(bytes.error());
  return write_file_atomically(path, *bytes);
}
