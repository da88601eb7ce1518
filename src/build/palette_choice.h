#pragma once
// The palette stage of tavik-build: the game's palette of -p, the sheet's own colours, or a
// palette of --colors N made from them, and the colours --nearest and --colors move.

#include <vector>

#include "build/build.h"
#include "build/progress.h"

/// Chooses `record.palette` and `record.color_moves` for the cut sprites as the options ask,
/// saying which on `report`; false, with the errors said, when the sprites' colours do not fit.
bool choose_build_palette(const build_options& options, const std::vector<sheet_data>& sheets,
                          build_record& record, reporter& report);

/// The error that follows the colours a palette lacks: the options that would place them.
extern const char* const MISSING_COLORS_HINT;

/// Warns of each two colours the sprites draw, or a drawn colour and the background, that
/// the machine's 4-bit channels show as one.
void warn_machine_collisions(const build_record& record, const std::vector<number_picture>& mapped,
                             reporter& report);
