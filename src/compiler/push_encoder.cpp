// The push encoder: draws the pushed runs of a line with 16-bit pushes, moving S
// from each run's right end to its left.

#include <optional>
#include <vector>

#include "compiler/byte_picture.h"
#include "compiler/byte_runs.h"
#include "compiler/emitter.h"
#include "compiler/routine.h"
#include "machine/screen.h"

namespace {

using emitter::add_instruction;
using enum addressing;

// A word must come at least this often in a run before loading it into A pays.
constexpr int32_t MIN_LOADED_COUNT = 3;

// A word of a run, with the register that holds it already (-1 for none): the load and the
// pushes both ask.
struct run_word {
  uint16_t word;
  int holder;
};

// The most frequent word of the run that no preloaded register holds, when it is worth a load.
std::optional<uint16_t> load_run_word(const std::vector<run_word>& words) {
  store(STORE_FREE_RUN_PATTERN);
  for (run_word w : words) {
    if (w.holder < 0) store(STORE_ADD_RUN_PATTERN, &w.word);
  }
  store(STORE_SORT_RUN_PATTERN);
  int32_t first = 1;
  pattern* most = nullptr;
  store(STORE_GET_RUN_PATTERN, &first, &most);
  if (most == nullptr || most->count < MIN_LOADED_COUNT) return std::nullopt;
  add_instruction(form_of("LDA", immediate_word),
                  emitter::word_immediate(emitter::screen_form(most->word)));
  return most->word;
}

void push_word(const run_word& w, const std::optional<uint16_t>& loaded) {
  static constexpr instruction_form REGISTER_PUSH[] = {
      form_of("PHX", implied), form_of("PHY", implied), form_of("PHD", implied)};
  if (w.holder >= 0) {
    add_instruction(REGISTER_PUSH[w.holder]);
  } else if (loaded && *loaded == w.word) {
    add_instruction(form_of("PHA", implied));
  } else {
    add_instruction(form_of("PEA", absolute), emitter::word_address(emitter::screen_form(w.word)));
  }
}

}  // namespace

outcome<void> emit_run_pushes(picture& byte_picture, int y, int first, int length,
                              const picture& sprite, const preloaded_words& preloaded,
                              int& stack_column, int& stack_line) {
  if (length <= 0) {
    return fail("the pushed run at column " + std::to_string(first) + " of line " +
                std::to_string(y) + " has no byte");
  }
  const int last = first + length - 1;

  // A push writes at S and S - 1 and then lowers S by 2: S must stand on the run's
  // last byte. S only ever moves right here, so the carry stays clear for the ADC.
  const int delta = SCREEN_LINE_BYTES * (y - stack_line) - stack_column + last;
  if (delta > 0) emitter::add_stack_move(delta);
  stack_column = last;
  stack_line = y;

  // Words from the run's right end to its left, the order in which pushes fill it; the
  // pairing leaves every pushed run even, so the words cover it whole.
  std::vector<run_word> words;
  for (int column = last - 1; column >= first; column -= 2) {
    const uint16_t word = emitter::pixel_word(sprite, y, column);
    words.push_back({word, preloaded.holder(word)});
  }
  const std::optional<uint16_t> loaded = load_run_word(words);
  for (const run_word& w : words) push_word(w, loaded);

  // S now stands one byte left of the run.
  stack_column -= length;
  uint8_t* line = byte_picture.data.data() + static_cast<size_t>(y) * byte_picture.width;
  for (int column = first; column <= last; ++column) line[column] = BYTE_BACKGROUND;
  return {};
}

outcome<void> emit_line_pushes(picture& byte_picture, int y, const picture& sprite,
                               const preloaded_words& preloaded, int& stack_column,
                               int& stack_line) {
  const int width = byte_picture.width;
  const uint8_t* line = byte_picture.data.data() + static_cast<size_t>(y) * width;
  for (int x = find_byte(line, width, 0, BYTE_PUSHED); x < width;
       x = find_byte(line, width, x, BYTE_PUSHED)) {
    const int length = run_end(line, width, x, BYTE_PUSHED) - x;
    if (outcome<void> pushed = emit_run_pushes(byte_picture, y, x, length, sprite, preloaded,
                                               stack_column, stack_line);
        !pushed)
      return pushed;
    x += length;
  }
  return {};
}
