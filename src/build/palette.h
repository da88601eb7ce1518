#pragma once
// The game's palette, colour n being the n-th entry: read from a text file of RRGGBB lines,
// a GIMP palette, a JASC-PAL file or a picture.

#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "build/build.h"

/// The kinds of palette file, told apart by their first line or, for pictures, their bytes.
enum class palette_format { COLOR_LINES, GIMP, JASC, PICTURE };

/// The format of a palette file from its first bytes.
palette_format palette_format_of(std::string_view head);

/// Reads a palette file's text in the given text format, or names its fault.
outcome<std::vector<int32_t>> read_palette_text(std::string_view text, palette_format format);

/// Reads the palette file at `path` in whichever format it is, or names its fault.
outcome<std::vector<int32_t>> read_palette_file(const std::string& path);
