#pragma once
// The whole build, stage by stage: sheets read, backgrounds chosen, sprites cut, colours
// mapped to the palette, forms made and numbered, routines compiled, banks packed, every
// routine proved in the simulator, and the output folder written.

#include "build/build.h"
#include "build/progress.h"

/// Runs the build the options ask for; gives the exit status.
int run_build(const build_options& options, reporter& report);
