#pragma once
// CODE's generator: the routine that draws a sprite from its byte picture, line by line, with
// the store encoder's stack-relative stores and the push encoder's pushes.

#include <array>
#include <cstdint>
#include <string>

#include "base/outcome.h"
#include "base/store.h"
#include "compiler/code_line.h"
#include "picture/picture.h"

/// The most bytes of code one routine may have for a bank file to hold it: a bank file has at
/// most 65535 bytes, of which its header takes 9 and the routine's entry 2.
constexpr int32_t MAX_BANK_ROUTINE_BYTES = 65535 - 9 - 2;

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
/// routine's size and time, or why the routine cannot be made (the list then holds a part).
outcome<code_totals> generate_sprite_code(picture& byte_picture, const picture& sprite,
                                          int sprite_number);

/// Emits the stack-relative stores of line y within the window of `reach` bytes from S.
void emit_line_stores(picture& byte_picture, int y, const picture& sprite,
                      const preloaded_words& preloaded, int stack_column, int reach);

/// Emits the pushes of the pushed runs of line y, moving S as it goes; fails on a run that
/// the push encoder cannot draw.
outcome<void> emit_line_pushes(picture& byte_picture, int y, const picture& sprite,
                               const preloaded_words& preloaded, int& stack_column,
                               int& stack_line);

/// Emits the pushes of one pushed run of line y, `length` bytes from column `first`, moving S
/// onto its last byte first and marking its bytes drawn. A run of no byte fails: the walk over
/// the line would otherwise never pass it.
outcome<void> emit_run_pushes(picture& byte_picture, int y, int first, int length,
                              const picture& sprite, const preloaded_words& preloaded,
                              int& stack_column, int& stack_line);
