#pragma once
// The sprite compiler: from a sprite picture to the source lines of the
// 65C816 routine that draws it, written out as a code file.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "front/store.h"
#include "picture/picture.h"

/// Class values of a byte picture: how each screen byte (two pixels) is drawn.
constexpr uint8_t BYTE_BACKGROUND = 0xFF;
constexpr uint8_t BYTE_RED = 0xCC;
constexpr uint8_t BYTE_ORANGE = 0x99;
constexpr uint8_t BYTE_PURPLE = 0xDD;
constexpr uint8_t BYTE_YELLOW = 0xAA;
constexpr uint8_t BYTE_BLUE = 0xBB;
constexpr uint8_t BYTE_GREEN = 0xEE;

/// Pixel value of a background pixel in a colour-mapped sprite picture.
constexpr uint8_t BACKGROUND_PIXEL = 0xFF;

/// Compiles the sprite picture at `path` into its code file; 0 when written, 1 on failure.
int code_sprite_file(const std::string& path, int32_t background, int nb_color,
                     const std::array<int32_t, 16>& colors, int verbose);

/// Classifies every screen byte of the mapped sprite picture and fills the pattern table.
std::unique_ptr<picture> build_byte_picture(const picture& sprite, const std::string& path,
                                            int verbose);

/// Widest sprite picture CODE compiles, in pixels: one Super Hi-Res screen line.
constexpr int MAX_CODE_SPRITE_WIDTH = 320;

/// Tallest sprite picture CODE compiles, in lines: the Super Hi-Res screen's height.
constexpr int MAX_CODE_SPRITE_HEIGHT = 200;

/// The sprite number a file name carries after its last "_" (0 when it carries none).
int sprite_number_of(const std::string& path);

/// The name of a file written beside `path`: its last four characters replaced by `suffix`,
/// or `suffix` appended when the file name part is shorter than four characters.
std::string derived_file_name(const std::string& path, const std::string& suffix);

/// Creates one code line of any form and appends it to the store's code line list; on no
/// memory for it, says so and leaves the line out.
void add_any_code_line(std::string_view label, std::string_view opcode, std::string_view operand,
                       std::string_view comment, int nb_byte, int nb_cycle);

/// Creates one code line and appends it to the store's code line list. A routine is tens of
/// thousands of lines, nearly all without label or comment: such a line is written straight
/// into the store's next record, a few moves where the texts' lengths are known.
inline void add_code_line(std::string_view label, std::string_view opcode, std::string_view operand,
                          std::string_view comment, int nb_byte, int nb_cycle) {
  if (label.empty() && comment.empty() && opcode.size() <= decltype(code_line::opcode)::room &&
      operand.size() <= decltype(code_line::operand)::room) {
    if (code_line* line = store_add_plain_code_line(nb_byte, nb_cycle)) {
      line->label.clear();
      line->opcode = opcode;  // both fit: the lengths were checked
      line->operand = operand;
      return;
    }
  }
  add_any_code_line(label, opcode, operand, comment, nb_byte, nb_cycle);
}

/// One code line as the code file holds it: label, TAB, opcode, TAB, operand, then TAB and
/// comment when there is a comment, and a line break.
std::string code_line_text(const code_line& line);

/// The store's whole code line list as the text of a code file, first line to last; each
/// line ends with a single "\n" on every platform, which is what BANK reads back.
std::string code_lines_text();

/// The same text, with the sums of the lines' sizes and times added to `totals`.
std::string code_lines_text(code_totals& totals);

/// What line y of a byte picture still needs: 0 nothing, 1 Red bytes behind another class,
/// 2 Red bytes first, 3 only other classes; for 1 and 2 `first_run_end` gets the last
/// column of the leftmost Red run.
int classify_line(const picture& byte_picture, int y, int& first_run_end);

/// Replaces the store's code line list with the routine that draws the sprite.
void generate_sprite_code(picture& byte_picture, const picture& sprite, int sprite_number);

/// Emits the stack-relative stores of line y within the window of `reach` bytes from S.
void emit_line_stores(picture& byte_picture, int y, const picture& sprite, const pattern* pattern1,
                      const pattern* pattern2, const pattern* pattern3, int stack_column,
                      int reach);

/// Emits the pushes of the Red runs of line y, moving S as it goes.
void emit_line_pushes(picture& byte_picture, int y, const picture& sprite, const pattern* pattern1,
                      const pattern* pattern2, const pattern* pattern3, int& stack_column,
                      int& stack_line);
