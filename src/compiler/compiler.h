#pragma once
// The sprite compiler, the room's chief header: from a sprite picture to the source lines of
// the 65C816 routine that draws it, written out as a code file, by CODE's generator or by the
// optimising one.

#include "compiler/byte_picture.h"
#include "compiler/code_command.h"
#include "compiler/code_line.h"
#include "compiler/color_mapping.h"
#include "compiler/optimizer.h"
#include "compiler/routine.h"
