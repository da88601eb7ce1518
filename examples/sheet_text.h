#pragma once
// The text form of a drawn sprite sheet: a palette legend of one character per
// colour, then the pixel rows, one character per pixel.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// One colour of the legend: the character that stands for it, its 0xRRGGBB value and its note.
struct sheet_color {
  char symbol = 0;
  int32_t rgb = 0;
  std::string note;
};

/// A sheet read from its text: the legend in order and one legend position per pixel.
struct sheet_text {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<sheet_color> colors;
  std::vector<uint8_t> pixels;  // legend positions, row after row from the top
};

/// Reads the text of a sheet; nothing, with the reason in `error`, when the text is not
/// well formed (an unknown character, rows of different lengths, more than 16 colours...).
std::optional<sheet_text> parse_sheet_text(const std::string& text, std::string& error);
