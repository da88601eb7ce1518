#pragma once
// What tavik-build tells the user on standard error: a line a stage, warnings and errors,
// and a progress bar on a terminal for the stages that take more than a moment.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

/// A number with a comma between every three digits: 42,843.
std::string with_commas(long long number);

/// A count and its noun, made plural unless the count is 1: "1 bank", "2 banks".
std::string count_text(long long count, const std::string& noun);

/// The messages of one run, said as loudly as the verbosity asks.
class reporter {
 public:
  /// 0 says only what went wrong, 1 a line a stage, 2 a line a form as well; on standard
  /// error, with a bar when it is a terminal.
  explicit reporter(int verbosity);
  /// The same on `out`, a bar shown when `terminal` once a stage has run for `bar_delay`.
  reporter(int verbosity, std::FILE* out, bool terminal, std::chrono::milliseconds bar_delay);

  /// A stage's line, such as "2 banks".
  void stage(const std::string& line);
  /// A line about one form, said only when verbose.
  void detail(const std::string& line);
  /// Something the user should know that does not stop the build.
  void warning(const std::string& line);
  /// Something that fails the build.
  void error(const std::string& line);
  /// Shows `done` of `total` for the stage `what` on a terminal; the bar appears only once a
  /// stage has taken more than a moment, and goes at the next line.
  void progress(const char* what, size_t done, size_t total);

  /// How many errors were said.
  int errors() const { return errors_; }

 private:
  void clear_bar();
  void say(const std::string& line);

  int verbosity_;
  std::FILE* out_;
  bool terminal_;
  std::chrono::milliseconds bar_delay_;
  bool bar_shown_ = false;
  int last_width_ = -1;
  int errors_ = 0;
  std::chrono::steady_clock::time_point stage_start_;
  const char* stage_what_ = nullptr;
};
