#pragma once
// The cut picture: a sheet enlarged with every sprite's rectangle outlined and numbered, so
// that a wrong cut is seen at a glance. tavik-build writes it as NAMECut.png.

#include <string>
#include <vector>

#include "build/build.h"

/// Most times a cut picture enlarges its sheet.
constexpr int CUT_PICTURE_SCALE = 4;

/// Most pixels of a cut picture: before it is larger, its enlargement is lowered, down to 1, so
/// that a large sheet's picture costs little more memory than the sheet itself.
constexpr long CUT_PICTURE_PIXELS = 1L << 22;

/// The enlargement of a sheet of `width` x `height` pixels: CUT_PICTURE_SCALE, or less to stay
/// within CUT_PICTURE_PIXELS.
int cut_picture_scale(int width, int height);

/// The sheet `sheet_index` enlarged `scale` times on a margin of its background, the
/// rectangle of each of its sprites outlined in a colour the sheet does not show and labelled
/// with the sprite's number.
color_picture draw_cut_picture(const sheet_data& sheet, const std::vector<cut_sprite>& sprites,
                               size_t sheet_index, int scale);

/// The file of a sheet's cut picture: NAMECut.png for the first, NAMECut_1.png for the next...
std::string cut_picture_file_name(const std::string& name, size_t sheet_index);
