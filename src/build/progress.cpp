// The reporter: every line goes to standard error, whole, so that a script can read it
// while standard output stays for --help and --version.

#include "build/progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

// Width of the bar in characters, and how long a stage runs before it shows one.
constexpr int BAR_WIDTH = 40;
constexpr std::chrono::milliseconds BAR_DELAY{300};

}  // namespace

std::string with_commas(long long number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  // Goes from the right, so an inserted comma never shifts the places still to be visited: 42843
  // has five digits, starts at 2 and gives 42,843. Three digits start at 0, so no comma leads.
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
  return number < 0 ? "-" + digits : digits;
}

std::string count_text(long long count, const std::string& noun) {
  return with_commas(count) + " " + noun + (count == 1 ? "" : "s");
}

reporter::reporter(int verbosity)
    : reporter(verbosity, stderr, isatty(STDERR_FILENO) == 1, BAR_DELAY) {}

reporter::reporter(int verbosity, std::FILE* out, bool terminal,
                   std::chrono::milliseconds bar_delay)
    : verbosity_(verbosity), out_(out), terminal_(terminal), bar_delay_(bar_delay) {}

// Wipes the bar first, or the message would be written over its remains.
void reporter::say(const std::string& line) {
  clear_bar();
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void reporter::stage(const std::string& line) {
  if (verbosity_ >= 1) say(line);
}

void reporter::detail(const std::string& line) {
  if (verbosity_ >= 2) say("  " + line);
}

void reporter::warning(const std::string& line) {
  if (verbosity_ >= 1) say(std::string("warning: ") + line);
}

// Counts and prints at every verbosity, unlike warnings, which 0 silences.
void reporter::error(const std::string& line) {
  ++errors_;
  say(std::string("error: ") + line);
}

void reporter::clear_bar() {
  if (!bar_shown_) return;
  std::fprintf(out_, "\r%*s\r", BAR_WIDTH + 40, "");
  bar_shown_ = false;
  // Back to -1, which no real width equals, so the next bar is drawn even at the old width.
  last_width_ = -1;
}

void reporter::progress(const char* what, size_t done, size_t total) {
  if (!terminal_ || verbosity_ < 1 || total == 0) return;
  // Compares addresses, not text: pass the same pointer throughout a stage, since a new one
  // restarts the delay.
  if (stage_what_ != what) {
    stage_what_ = what;
    stage_start_ = std::chrono::steady_clock::now();
  }
  if (done >= total) {
    clear_bar();
    return;
  }
  if (std::chrono::steady_clock::now() - stage_start_ < bar_delay_) return;
  // Rounds down: 50 of 200 gives 10 marks. The count beside the bar also waits for the width to
  // change, which keeps writes few.
  const int width = int(done * BAR_WIDTH / total);
  if (width == last_width_) return;
  last_width_ = width;
  std::string bar(size_t(width), '#');
  bar.resize(BAR_WIDTH, '.');
  std::fprintf(out_, "\r%s [%s] %zu/%zu", what, bar.c_str(), done, total);
  std::fflush(out_);
  bar_shown_ = true;
}
