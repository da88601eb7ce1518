// The push encoder: draws the Red runs of a line with 16-bit pushes, moving S
// from each run's right end to its left.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/byte_runs.h"
#include "compiler/code_line.h"
#include "compiler/emitter.h"

namespace {

using emitter::add_instruction;

// Distance in bytes between two lines of the Super Hi-Res screen.
constexpr int SCREEN_LINE_BYTES = 160;

// A word must come at least this often in a run before loading it into A pays.
constexpr int32_t MIN_LOADED_COUNT = 3;

// The words that X, Y and D hold, read once for the line rather than through the pattern
// records at every word.
class preloaded_words {
 public:
  preloaded_words(const pattern* pattern1, const pattern* pattern2, const pattern* pattern3)
      : words_{word_of(pattern1), word_of(pattern2), word_of(pattern3)} {}

  // 0, 1 or 2 for the first of X, Y and D that holds `word`; -1 when none does.
  int holder(uint16_t word) const {
    for (int r = 0; r < 3; ++r)
      if (words_[r] == word) return r;
    return -1;
  }

 private:
  static int32_t word_of(const pattern* preloaded) {
    return preloaded != nullptr ? preloaded->word : -1;  // -1 matches no word
  }
  std::array<int32_t, 3> words_;
};

// A word of a run, with the register that holds it already (-1 for none): the load and the
// pushes both ask.
struct run_word {
  uint16_t word;
  int8_t holder;
};

// The most frequent word of the run that no preloaded register holds, when it is worth a load.
std::optional<uint16_t> load_run_word(std::span<const run_word> words) {
  store(STORE_FREE_RUN_PATTERN);
  for (run_word w : words) {
    if (w.holder < 0) store_add_run_pattern(w.word);
  }
  store(STORE_SORT_RUN_PATTERN);
  int32_t first = 1;
  pattern* most = nullptr;
  store(STORE_GET_RUN_PATTERN, &first, &most);
  if (most == nullptr || most->count < MIN_LOADED_COUNT) return std::nullopt;
  add_instruction("LDA", emitter::word_immediate(emitter::screen_form(most->word)), 3, 3);
  return most->word;
}

void push_word(const run_word& w, const std::optional<uint16_t>& loaded) {
  static constexpr std::string_view REGISTER_PUSH[] = {"PHX", "PHY", "PHD"};
  if (w.holder >= 0) {
    add_instruction(REGISTER_PUSH[w.holder], "", 1, 4);
  } else if (loaded && *loaded == w.word) {
    add_instruction("PHA", "", 1, 4);
  } else {
    add_instruction("PEA", emitter::word_address(emitter::screen_form(w.word)), 3, 5);
  }
}

// The words of the run being pushed, kept from call to call with their storage: every run
// overwrites the ones it uses before they are read.
std::vector<run_word>& run_words() {
  thread_local std::vector<run_word> words;
  return words;
}

}  // namespace

void emit_line_pushes(picture& byte_picture, int y, const picture& sprite, const pattern* pattern1,
                      const pattern* pattern2, const pattern* pattern3, int& stack_column,
                      int& stack_line) {
  const int width = byte_picture.width;
  uint8_t* line = byte_picture.data.data() + static_cast<size_t>(y) * width;
  const preloaded_words preloaded(pattern1, pattern2, pattern3);
  std::vector<run_word>& words = run_words();
  for (int x = find_byte(line, width, 0, BYTE_RED); x < width;
       x = find_byte(line, width, x, BYTE_RED)) {
    const int length = run_end(line, width, x, BYTE_RED) - x;
    const int last = x + length - 1;

    // A push writes at S and S - 1 and then lowers S by 2: S must stand on the run's
    // last byte. S only ever moves right here, so the carry stays clear for the ADC.
    const int delta = SCREEN_LINE_BYTES * (y - stack_line) - stack_column + last;
    if (delta > 0) {
      add_instruction("TSC", "", 1, 2);
      add_instruction("ADC", emitter::word_immediate(static_cast<unsigned>(delta)), 3, 3);
      add_instruction("TCS", "", 1, 2);
    }
    stack_column = last;
    stack_line = y;

    // Words from the run's right end to its left, the order in which pushes fill it; the
    // pairing leaves every Red run even, so the words cover it whole.
    // The list only ever grows, to the longest run so far: resizing it down and up for every
    // run would clear the words it gains each time, only to overwrite them.
    const size_t nb_word = static_cast<size_t>(length / 2);
    if (words.size() < nb_word) words.resize(nb_word);
    const std::span<run_word> run(words.data(), nb_word);
    for (size_t j = 0; j < nb_word; ++j) {
      const uint16_t word = emitter::pixel_word(sprite, y, last - 1 - 2 * static_cast<int>(j));
      run[j] = {word, static_cast<int8_t>(preloaded.holder(word))};
    }
    const std::optional<uint16_t> loaded = load_run_word(run);
    for (const run_word& w : run) push_word(w, loaded);

    // S now stands one byte left of the run.
    stack_column -= length;
    for (int column = x; column <= last; ++column) line[column] = BYTE_BACKGROUND;
    x += length;
  }
}
