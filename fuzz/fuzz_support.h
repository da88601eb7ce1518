#pragma once
// What the fuzz targets that work on files share: a stop on a broken rule, one
// scratch folder for the whole process, removed when it ends, and a way to send
// what the commands print elsewhere.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

/// Stops the process, which the fuzzer reports as a finding, when a rule does not hold.
inline void check(bool holds) {
  if (!holds) std::abort();
}

/// A fresh folder under the system's temporary folder named from `name`, made at the first
/// call and removed with what it holds when the process ends.
inline const std::filesystem::path& scratch_folder(const char* name) {
  namespace fs = std::filesystem;
  // Kept on the heap for the whole process: the clean-up at exit must still find it.
  static const fs::path& folder = *new fs::path([name] {
    std::string made = (fs::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
    if (mkdtemp(made.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    });
    return fs::path(made);
  }());
  return folder;
}

/// Runs `action` with its standard output sent to the file `sink_path`, and its standard error
/// too when `with_errors`; gives what `action` gives.
template <typename action_type>
auto with_output_to(const std::string& sink_path, bool with_errors, action_type action) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(STDOUT_FILENO);
  const int saved_error = with_errors ? dup(STDERR_FILENO) : -1;
  std::FILE* sink = std::fopen(sink_path.c_str(), "w");
  check(saved_out >= 0 && (!with_errors || saved_error >= 0) && sink != nullptr);
  dup2(fileno(sink), STDOUT_FILENO);
  if (with_errors) dup2(fileno(sink), STDERR_FILENO);
  // Put back in a destructor, so that the output comes back whatever `action` gives.
  struct restore {
    int out, error;
    std::FILE* file;
    ~restore() {
      std::fflush(stdout);
      std::fflush(stderr);
      dup2(out, STDOUT_FILENO);
      close(out);
      if (error >= 0) {
        dup2(error, STDERR_FILENO);
        close(error);
      }
      std::fclose(file);
    }
  } restored{saved_out, saved_error, sink};
  return action();
}

/// The whole of the file at `path` as text; empty when it cannot be read.
inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
