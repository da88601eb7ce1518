#pragma once
// The colours of a build: the sprites' own colours in a stable order, the perceptual distance
// that --nearest and --colors map by, the palette that --colors makes, and the Super Hi-Res
// palette's 4-bit words with the files that hold them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "build/build.h"

/// A colour the sprites show, with the count of their pixels that show it.
struct sheet_color {
  int32_t color = 0;
  size_t pixels = 0;
};

/// The colours the sprites show, the background excepted: first those of `table` in its
/// order, then the others in order of first appearance, sheet by sheet and row by row.
std::vector<sheet_color> sprite_color_order(const std::vector<cut_sprite>& sprites,
                                            const std::vector<int32_t>& table);

/// The distance of two colours as the eye tells them apart, squared and scaled: the
/// "redmean" weighting of the channels' differences, red and blue weighed by the mean red.
uint32_t color_distance(int32_t first, int32_t second);

/// The index of the palette entry nearest to `color` that is none of `excluded`, the lowest
/// of equals; nothing when every entry is excluded.
std::optional<size_t> nearest_entry(int32_t color, const std::vector<int32_t>& palette,
                                    const std::vector<int32_t>& excluded);

/// At most `count` colours standing for `colors` by median cut weighted by pixels, colours of
/// one machine word counting as one; each box's most frequent colour, in the order of `colors`.
std::vector<int32_t> median_cut(const std::vector<sheet_color>& colors, size_t count);

/// The colours of `colors` that `palette` lacks, each with the entry nearest it that is none
/// of `excluded`; nothing when a colour has no such entry.
std::optional<std::vector<color_move>> nearest_moves(const std::vector<sheet_color>& colors,
                                                     const std::vector<int32_t>& palette,
                                                     const std::vector<int32_t>& excluded);

/// A channel of 8 bits as the 4 bits of the Super Hi-Res palette: rounded, (c * 15 + 127) / 255.
int machine_channel(int channel);

/// A colour as its Super Hi-Res palette word $0RGB.
uint16_t machine_word(int32_t color);

/// The 16 palette words of a palette, $0000 past its last entry.
std::vector<uint16_t> machine_words(const std::vector<int32_t>& palette);

/// Two entries of a palette that the machine shows as one colour.
struct machine_collision {
  size_t first = 0;
  size_t second = 0;
  uint16_t word = 0;
};

/// The pairs of distinct colours among the entries `shown` of `palette` that have one word.
std::vector<machine_collision> machine_collisions(const std::vector<int32_t>& palette,
                                                  const std::vector<bool>& shown);

/// NAMEPalette.bin's bytes: the 16 words, low byte first, as the palette at $E19E00 holds them.
std::string palette_binary(const std::vector<int32_t>& palette);

/// NAMEPalette.gpl's text: a GIMP palette of the 8-bit colours, each named by its number and
/// its machine word, which -p reads back as the same palette.
std::string palette_gimp_text(const std::string& name, const std::vector<int32_t>& palette,
                              int32_t background);

/// The palette's lines of NAME.inc: an equate a word, NAMEPalette0 to NAMEPalette15.
std::string palette_include_lines(const std::string& name, const std::vector<int32_t>& palette);

/// The palette's lines of NAME.h: the 16 words as an array NAME_palette.
std::string palette_header_lines(const std::string& name, const std::vector<int32_t>& palette);
