#pragma once
// CODE's command handler: one sprite picture in, its code file out, and every message the
// user reads about it.

#include <array>
#include <cstdint>
#include <string>

#include "compiler/byte_picture.h"

/// Widest sprite picture CODE compiles, in pixels: one Super Hi-Res screen line.
constexpr int MAX_CODE_SPRITE_WIDTH = 320;

/// Tallest sprite picture CODE compiles, in lines: the Super Hi-Res screen's height.
constexpr int MAX_CODE_SPRITE_HEIGHT = 200;

/// Compiles the sprite picture at `path` into its code file; 0 when written, 1 on failure.
int code_sprite_file(const std::string& path, int32_t background, int nb_color,
                     const std::array<int32_t, 16>& colors, int verbose);

/// The sprite number a file name carries after its last "_" (0 when it carries none).
int sprite_number_of(const std::string& path);

/// Prints what -V shows of an analysis.
void print_byte_picture_report(const byte_picture_report& report);
