#pragma once
// Sheets for the tavik-build tests, drawn as text (one character a pixel, a legend of
// colours) and written as GIF through the library or as PNG through libspng's encoder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "build/build.h"

namespace build_test {

/// A sprite cut from `sheet` at `rect` with `image`, numbered: no layout name, no offset.
inline cut_sprite cut_at(size_t sheet, sheet_rect rect, color_picture image) {
  cut_sprite cut;
  cut.sheet = sheet;
  cut.rect = rect;
  cut.image = std::move(image);
  return cut;
}

/// A sheet drawn as rows of characters; `legend` gives each character's colour 0xRRGGBB, and
/// a character of `transparent` stands for a fully transparent pixel in a PNG.
struct text_sheet {
  std::vector<std::string> rows;
  std::map<char, int32_t> legend;
  char transparent = '\0';
};

/// Writes the sheet as a GIF whose colour table lists the legend in its order of characters
/// as `order` gives it (every legend character by default).
void write_gif_sheet(const std::filesystem::path& path, const text_sheet& sheet,
                     const std::string& order = "");

/// Writes the sheet as an 8-bit RGBA PNG; `alpha` gives some characters a partial alpha.
void write_png_sheet(const std::filesystem::path& path, const text_sheet& sheet,
                     const std::map<char, int> alpha = {});

/// Writes RGBA pixels as a PNG.
void write_png_rgba(const std::filesystem::path& path, int width, int height,
                    const std::vector<uint8_t>& rgba);

/// Writes the sheet as an 8-bit indexed PNG whose table lists the characters of `order` in
/// that order; the entry of the sheet's `transparent` character gets alpha 0 in a tRNS chunk.
void write_indexed_png_sheet(const std::filesystem::path& path, const text_sheet& sheet,
                             const std::string& order);

/// Writes a sheet of `across` by `down` cells of `cell` pixels, each a different noise of 15
/// colours over a black background (every cell's upper-left pixel black), as an RGBA PNG: cut
/// with `--grid`, a batch of large, distinct routines that fills several banks.
void write_noise_sheet(const std::filesystem::path& path, int across, int down, int cell);

/// Reads the GIF or PNG at `path` as RGBA rows, through giflib-free means: the library's
/// GIF reader, or libspng.
std::vector<uint8_t> read_rgba(const std::filesystem::path& path, int& width, int& height);

/// The manifest of an output folder.
nlohmann::json read_manifest(const std::filesystem::path& folder, const std::string& name);

/// FNV-1a over a file's bytes, for golden fingerprints.
uint64_t fingerprint(const std::filesystem::path& path);

/// Every file of a folder with its bytes, by name.
std::map<std::string, std::vector<uint8_t>> folder_files(const std::filesystem::path& folder);

}  // namespace build_test
