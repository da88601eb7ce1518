#pragma once
// The byte picture: how each screen byte (two pixels) of a colour-mapped sprite is drawn, and
// what -V reports of that analysis.

#include <array>
#include <cstdint>
#include <string>

#include "base/outcome.h"
#include "base/store.h"
#include "picture/picture.h"

/// Class values of a byte picture: how each screen byte (two pixels) is drawn. The values
/// are the palette entries of the -V pictures, which show each class in its colour.
constexpr uint8_t BYTE_BACKGROUND = 0xFF;   // both pixels background: nothing drawn
constexpr uint8_t BYTE_PUSHED = 0xCC;       // solid, in a run pushed word by word (red)
constexpr uint8_t BYTE_STORED_WORD = 0x99;  // solid, one of a pair stored alone (orange)
constexpr uint8_t BYTE_MASKED_PAIR = 0xDD;  // one of a pair drawn under a mask (purple)
constexpr uint8_t BYTE_STORED_BYTE = 0xAA;  // solid, stored alone (yellow)
constexpr uint8_t BYTE_MASKED_BYTE = 0xBB;  // one pixel solid, drawn under a mask (blue)

/// The palette entry of the -V pictures that no byte takes (green).
constexpr uint8_t BYTE_UNUSED_ENTRY = 0xEE;

/// The number of bytes of each class in a byte picture.
struct class_counts {
  int pushed = 0;
  int stored_word = 0;
  int masked_pair = 0;
  int stored_byte = 0;
  int masked_byte = 0;
  int background = 0;
};

/// The size of the pattern table and its first entries (four at most).
struct pattern_listing {
  int32_t nb_pattern = 0;
  std::array<pattern, 4> first{};
  int nb_first = 0;
};

/// A class picture that -V writes: its file name and whether it was written.
struct class_picture_file {
  std::string name;
  bool written = false;
};

/// What -V reports of the analysis of one sprite, in the order that it is shown: the class
/// picture and statistics after the first classification and the first word count, then
/// after the pairing and the final count.
struct byte_picture_report {
  int width = 0;  // of the byte picture
  int height = 0;
  class_picture_file first_picture;
  class_counts first_counts;
  pattern_listing first_listing;
  class_counts final_counts;
  pattern_listing final_listing;
  class_picture_file final_picture;
};

/// Classifies every screen byte of the mapped sprite picture and fills the pattern table.
/// With `verbose` 1 it also writes the two class pictures beside `path` and fills `report`;
/// it prints nothing. Fails when memory runs out or the pixels do not cover the sprite's size.
outcome<picture> build_byte_picture(const picture& sprite, const std::string& path, int verbose,
                                    byte_picture_report& report);

/// The same, for a caller that wants no report.
outcome<picture> build_byte_picture(const picture& sprite, const std::string& path, int verbose);
