#pragma once
// The sprite compiler: from a sprite picture to the source lines of the
// 65C816 routine that draws it, written out as a code file.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/platform.h"
#include "base/store.h"
#include "picture/picture.h"

/// The sums of the sizes and times of a list of code lines.
struct code_totals {
  int nb_byte = 0;
  int nb_cycle = 0;
};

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

/// Pixel value of a background pixel in a colour-mapped sprite picture.
constexpr uint8_t BACKGROUND_PIXEL = 0xFF;

/// Replaces every pixel of the sprite by its colour number: 255 for the background, else the
/// position of its colour among `colors` (the first 16, a colour listed twice taking its first
/// place). A pixel of any other colour stops the mapping part way: its colour is given.
std::optional<int32_t> map_sprite_colors(picture& sprite, int32_t background,
                                         std::span<const int32_t> colors);

/// The most bytes of code one routine may have for a bank file to hold it: a bank file has at
/// most 65535 bytes, of which its header takes 9 and the routine's entry 2.
constexpr int32_t MAX_BANK_ROUTINE_BYTES = 65535 - 9 - 2;

/// Compiles the sprite picture at `path` into its code file; 0 when written, 1 on failure.
int code_sprite_file(const std::string& path, int32_t background, int nb_color,
                     const std::array<int32_t, 16>& colors, int verbose);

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
/// it prints nothing. Nothing when memory runs out.
std::unique_ptr<picture> build_byte_picture(const picture& sprite, const std::string& path,
                                            int verbose, byte_picture_report& report);

/// The same, for a caller that wants no report.
std::unique_ptr<picture> build_byte_picture(const picture& sprite, const std::string& path,
                                            int verbose);

/// Prints what -V shows of an analysis.
void print_byte_picture_report(const byte_picture_report& report);

/// Widest sprite picture CODE compiles, in pixels: one Super Hi-Res screen line.
constexpr int MAX_CODE_SPRITE_WIDTH = 320;

/// Tallest sprite picture CODE compiles, in lines: the Super Hi-Res screen's height.
constexpr int MAX_CODE_SPRITE_HEIGHT = 200;

/// The sprite number a file name carries after its last "_" (0 when it carries none).
int sprite_number_of(const std::string& path);

/// Creates one code line and appends it to the store's code line list; on no memory for it,
/// the line is left out and counted (see `code_lines_left_out`).
void add_code_line(std::string_view label, std::string_view opcode, std::string_view operand,
                   std::string_view comment, int nb_byte, int nb_cycle);

/// One code line as the code file holds it: label, TAB, opcode, TAB, operand, then TAB and
/// comment when there is a comment, and a line break.
std::string code_line_text(const code_line& line);

/// The store's whole code line list as the text of a code file, first line to last; each
/// line ends with a single "\n" on every platform, which is what BANK reads back.
std::string code_lines_text();

/// The sums of the sizes and times of the lines in the store's code line list.
code_totals code_line_totals();

/// The lines left out of the store's code line list for want of memory since it was last
/// emptied.
size_t code_lines_left_out();

/// What a line of a byte picture still needs drawn, as `classify_line` finds it.
enum class line_work {
  nothing = 0,              // only Background bytes
  pushes_after_stores = 1,  // pushed bytes, behind bytes of another class
  pushes_first = 2,         // pushed bytes, the first drawn byte among them
  stores_only = 3,          // no pushed byte, other classes
};

/// What line y of a byte picture still needs; when it has pushed bytes, `first_run_end`
/// gets the last column of the leftmost pushed run.
line_work classify_line(const picture& byte_picture, int y, int& first_run_end);

/// The three most frequent words of the sprite, which the routine keeps in X, Y and D in
/// that order: `nb` of them, fewer when the sprite has fewer distinct words.
struct preloaded_words {
  std::array<pattern, 3> entries{};
  int nb = 0;

  /// 0, 1 or 2 for the first of X, Y and D that holds `word`; -1 when none does.
  int holder(uint16_t word) const {
    for (int r = 0; r < nb; ++r)
      if (entries[r].word == word) return r;
    return -1;
  }
};

/// The first three entries of the store's pattern table.
preloaded_words read_preloaded_words();

/// Replaces the store's code line list with the routine that draws the sprite; gives the
/// routine's size and time.
code_totals generate_sprite_code(picture& byte_picture, const picture& sprite, int sprite_number);

/// Emits the stack-relative stores of line y within the window of `reach` bytes from S.
void emit_line_stores(picture& byte_picture, int y, const picture& sprite,
                      const preloaded_words& preloaded, int stack_column, int reach);

/// Emits the pushes of the pushed runs of line y, moving S as it goes.
void emit_line_pushes(picture& byte_picture, int y, const picture& sprite,
                      const preloaded_words& preloaded, int& stack_column, int& stack_line);
