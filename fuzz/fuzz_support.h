#pragma once
// What the fuzz targets that work on files share: a stop on a broken rule, and one
// scratch folder for the whole process, removed when it ends.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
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
