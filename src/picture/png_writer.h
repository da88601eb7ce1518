#pragma once
// The PNG writer: 8-bit true-colour pixels encoded through libspng, for the pictures that are
// only looked at (tavik-build's cut picture), never read back by a command.

#include <cstdint>
#include <string>
#include <vector>

#include "base/outcome.h"

/// Encodes `rgb` (three bytes a pixel, rows from the top) as an 8-bit RGB PNG in memory, or
/// says in a few words why not.
outcome<std::string> encode_png_rgb(int width, int height, const std::vector<uint8_t>& rgb);

/// Encodes as encode_png_rgb and writes the file whole or not at all.
outcome<void> save_png_rgb(const std::string& path, int width, int height,
                           const std::vector<uint8_t>& rgb);
