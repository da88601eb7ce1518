#pragma once
// Cutting sheets into sprites: framed and free sprites as EXTRACT cuts them, or the cells
// of a grid; every sprite widened with background columns to a multiple of 4 pixels.

#include <optional>
#include <vector>

#include "build/build.h"
#include "build/layout_file.h"

/// The sprites of a sheet as EXTRACT finds them: those framed in `frame` first, then the free
/// ones; each group in reading order, or with `extract_order` in EXTRACT's (row by row by each
/// sprite's first pixel).
std::vector<cut_sprite> cut_free_layout(const color_picture& sheet, std::optional<int32_t> frame,
                                        bool extract_order, size_t sheet_index);

/// The cells of a grid sheet that hold anything but background, row by row, within the grid's
/// region; a cell keeps its full size unless `trim`, which keeps its visible pixels only.
std::vector<cut_sprite> cut_grid_layout(const color_picture& sheet, const grid_layout& grid,
                                        bool trim, size_t sheet_index);

/// The rectangles of a layout file, named, in the file's order; each must lie on the sheet
/// (the caller checks with `lies_on`). With `trim` each keeps its visible pixels only.
std::vector<cut_sprite> cut_layout_frames(const color_picture& sheet,
                                          const std::vector<layout_frame>& frames, bool trim,
                                          size_t sheet_index);

/// True when `rect` lies wholly on a sheet of `width` x `height` pixels.
bool lies_on(const sheet_rect& rect, int width, int height);

/// The reading order of rectangles: rows of those whose heights overlap, top row first, each
/// row left to right. Gives the indices of `rects` in that order.
std::vector<size_t> reading_order(const std::vector<sheet_rect>& rects);

/// The place of a form's picture in its sprite's frame: the sprite's own offset, mirrored about
/// the frame's width with the mirror and about its height with the flip, a pixel to the left
/// for the odd form, whose picture begins with a column of background.
std::pair<int, int> form_offset(const cut_sprite& sprite, const number_picture& picture,
                                unsigned kind);
