#pragma once
// The small grid sprite and the colours typed for it that the end-to-end fault
// and limit tests of the front door run every command on.

#include <string>
#include <vector>

#include "support/sprite_grid.h"

namespace command_sprite {

/// The grid background as typed on a command line.
inline const std::string BACKGROUND = tavik_test::color_parameter(tavik_test::GRID_BACKGROUND);

/// Grid colour 1, the frame colour of the sheets, as typed on a command line.
inline const std::string FRAME = tavik_test::color_parameter(tavik_test::grid_color(1));

/// A 6 × 3 sprite of colours 1 and 2 with background corners.
inline const std::vector<std::string> SPRITE_ROWS = {"..12..", ".1221.", "..12.."};

}  // namespace command_sprite
