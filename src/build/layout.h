#pragma once
// Cutting sheets into sprites: framed and free sprites as EXTRACT cuts them, or the cells
// of a grid; every sprite widened with background columns to a multiple of 4 pixels.

#include <optional>
#include <vector>

#include "build/build.h"

/// The sprites of a sheet as EXTRACT finds them: those framed in `frame` first, then the free
/// ones; each search starts at the upper left and reads row by row.
std::vector<cut_sprite> cut_free_layout(const color_picture& sheet, std::optional<int32_t> frame,
                                        size_t sheet_index);

/// The cells of a grid sheet that hold anything but background, row by row; a cell keeps its
/// full size unless `trim`, which keeps its visible pixels only.
std::vector<cut_sprite> cut_grid_layout(const color_picture& sheet, const grid_layout& grid,
                                        bool trim, size_t sheet_index);
