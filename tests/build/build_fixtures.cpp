// The sheet writers of the tavik-build tests.

#include "build/build_fixtures.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <fstream>

#include "base/hash.h"
#include "picture/picture.h"
#include "support/png_fixtures.h"
#include "support/test_support.h"

namespace build_test {

namespace fs = std::filesystem;

// Writes the test sheets, drawn as rows of characters with a legend of colours, as GIF or PNG
// pictures, and reads pictures and build outputs back for comparison. The text writers turn each
// character into a colour or a table index; the true-colour ones and the noise sheet go through
// write_png_rgba. All take the width from the first row, so a sheet needs at least one row and
// rows of equal length. read_rgba brings both formats to four bytes a pixel, which lets a GIF be
// compared with a PNG.
void write_gif_sheet(const fs::path& path, const text_sheet& sheet, const std::string& order) {
  std::string characters = order;
  if (characters.empty()) {
    // Without an order the colour table follows the map, which sorts by character: '.' comes
    // before the letters and gets index 0.
    for (const auto& [character, color] : sheet.legend) characters += character;
  }
  picture image;
  image.height = int32_t(sheet.rows.size());
  image.width = int32_t(sheet.rows.front().size());
  image.nb_color = int32_t(characters.size());
  for (size_t n = 0; n < characters.size(); ++n) {
    int32_t color = sheet.legend.at(characters[n]);
    image.red[n] = color >> 16 & 0xFF;
    image.green[n] = color >> 8 & 0xFF;
    image.blue[n] = color & 0xFF;
  }
  for (const std::string& row : sheet.rows) {
    // The index is the character's place in the order, so every character drawn has to occur
    // there; one that is absent would give npos, cut down to 255.
    for (char c : row) image.data.push_back(uint8_t(characters.find(c)));
  }
  ASSERT_TRUE(save_gif(path.string(), image));
}

// Expects width x height x 4 bytes, row by row from the top.
void write_png_rgba(const fs::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
  png_fixtures::png_parts parts;
  parts.width = uint32_t(width);
  parts.height = uint32_t(height);
  parts.type = png_fixtures::truecolor_alpha;
  parts.samples.assign(rgba.begin(), rgba.end());
  const png_fixtures::bytes png = png_fixtures::encode_png(parts);
  ASSERT_FALSE(png.empty());
  tavik_test::write_bytes(path, png);
}

void write_noise_sheet(const fs::path& path, int across, int down, int cell) {
  const int width = across * cell;
  const int height = down * cell;
  std::vector<uint8_t> rgba;
  // The fixed start makes the sheet the same in every run.
  uint32_t noise = 2027;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const uint32_t pick = noise >> 16 & 0x3F;
      // About a third of the pixels background, the rest one of 15 colours.
      const bool corner = x % cell == 0 && y % cell == 0;
      // The pick lies between 0 and 63, and 21 of the 64 values give background. The others give 1
      // to 15: 21 becomes 1 + 21 % 15 = 7.
      const uint32_t color = corner || pick < 21 ? 0 : 1 + pick % 15;
      rgba.insert(rgba.end(),
                  {uint8_t(color * 53), uint8_t(color * 97), uint8_t(color * 151), 255});
    }
  }
  write_png_rgba(path, width, height, rgba);
}

void write_png_sheet(const fs::path& path, const text_sheet& sheet,
                     const std::map<char, int> alpha) {
  std::vector<uint8_t> rgba;
  for (const std::string& row : sheet.rows) {
    for (char c : row) {
      // The transparent character is tested first, so it needs no entry in the legend, where at()
      // would throw.
      int32_t color = c == sheet.transparent ? 0 : sheet.legend.at(c);
      rgba.insert(rgba.end(), {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)});
      auto partial = alpha.find(c);
      rgba.push_back(c == sheet.transparent   ? 0
                     : partial != alpha.end() ? uint8_t(partial->second)
                                              : 255);
    }
  }
  write_png_rgba(path, int(sheet.rows.front().size()), int(sheet.rows.size()), rgba);
}

void write_indexed_png_sheet(const fs::path& path, const text_sheet& sheet,
                             const std::string& order) {
  png_fixtures::png_parts parts;
  parts.width = uint32_t(sheet.rows.front().size());
  parts.height = uint32_t(sheet.rows.size());
  parts.type = png_fixtures::indexed;
  for (char c : order) {
    // A transparent entry still takes a place in the table, so it gets a colour too.
    const int32_t color = c == sheet.transparent ? 0x123456 : sheet.legend.at(c);
    parts.palette.push_back({uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)});
  }
  // The alpha list runs parallel to the palette and is written only when the order includes the
  // transparent character.
  if (order.find(sheet.transparent) != std::string::npos) {
    for (char c : order) parts.palette_alpha.push_back(c == sheet.transparent ? 0 : 255);
  }
  for (const std::string& row : sheet.rows) {
    for (char c : row) parts.samples.push_back(uint16_t(order.find(c)));
  }
  const png_fixtures::bytes png = png_fixtures::encode_png(parts);
  ASSERT_FALSE(png.empty());
  tavik_test::write_bytes(path, png);
}

std::vector<uint8_t> read_rgba(const fs::path& path, int& width, int& height) {
  std::vector<uint8_t> bytes = tavik_test::read_bytes(path);
  std::vector<uint8_t> rgba;
  // The second byte tells the formats apart: a PNG signature has 'P' there, a GIF one 'I'.
  if (bytes.size() > 4 && bytes[1] == 'P') {
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, bytes.data(), bytes.size());
    spng_ihdr header{};
    spng_get_ihdr(context, &header);
    size_t size = 0;
    spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
    rgba.resize(size);
    // SPNG_DECODE_TRNS applies the transparency chunk; without it the transparent entries of an
    // indexed PNG would come out opaque.
    spng_decode_image(context, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    spng_ctx_free(context);
    width = int(header.width);
    height = int(header.height);
    return rgba;
  }
  outcome<gif_picture> image = load_gif(path.string());
  // A GIF that can't be loaded gives an empty result and leaves width and height as the caller set
  // them.
  if (!image) return {};
  width = image->width;
  height = image->height;
  for (size_t n = 0; n + 2 < image->rgb.size(); n += 3) {
    rgba.insert(rgba.end(), {image->rgb[n], image->rgb[n + 1], image->rgb[n + 2], 255});
  }
  return rgba;
}

nlohmann::json read_manifest(const fs::path& folder, const std::string& name) {
  std::ifstream in(folder / (name + ".json"));
  // With exceptions turned off, a missing or broken manifest gives a discarded value instead of
  // throwing.
  return nlohmann::json::parse(in, nullptr, false);
}

uint64_t fingerprint(const fs::path& path) { return fnv1a_hash(tavik_test::read_bytes(path)); }

// The map sorts by name, so two results compare equal whatever order the folder is listed in. The
// error code makes a folder that doesn't exist give an empty map.
std::map<std::string, std::vector<uint8_t>> folder_files(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
    files[entry.path().filename().string()] = tavik_test::read_bytes(entry.path());
  }
  return files;
}

}  // namespace build_test
