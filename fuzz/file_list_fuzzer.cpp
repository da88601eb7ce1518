// Wildcard paths of any bytes over a scratch folder of awkward names: the file
// list must hold only files of the pattern's own folder, sorted, each once, and
// agree with the C library's own pattern expansion.

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/arguments.h"
#include "base/platform.h"

namespace {

// The scratch folder, made once per process: files whose names hold blanks, quotes, "%",
// bytes above 127 and leading dots, two folders (one named like a picture), links to a
// folder, to a file and to nothing.
const std::string& scratch_folder() {
  // Kept on the heap for the whole process: the clean-up at exit must still find it.
  static const std::string& folder = *new std::string([] {
    std::string made = (std::filesystem::temp_directory_path() / "tavik_file_list_XXXXXX").string();
    if (mkdtemp(made.data()) == nullptr) std::abort();
    std::filesystem::path root(made);
    for (const char* name : {"a.gif", "B.GIF", "b_001.gif", "b_01.gif", "c d.gif", ".hidden.gif",
                             "quote'\".gif", "per%cent.gif", "\xC3\xA9t\xC3\xA9.gif", "noext",
                             "star*.gif", "q?.gif", "br[a].gif", "back\\slash.gif"}) {
      std::ofstream(root / name) << "x";
    }
    std::filesystem::create_directory(root / "sub");
    std::filesystem::create_directory(root / "dir.gif");
    std::ofstream(root / "sub" / "x.gif") << "x";
    std::filesystem::create_directory_symlink(root / "sub", root / "link.gif");
    std::filesystem::create_symlink(root / "a.gif", root / "file_link.gif");
    std::filesystem::create_symlink(root / "missing", root / "gone.gif");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return made;
  }());
  return folder;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists_as_entry(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// What the C library's glob makes of the same pattern, folders left out; only asked when the
// folder part holds no pattern character, since the file list expands the file name alone.
std::set<std::string> glob_files(const std::string& pattern) {
  std::set<std::string> files;
  glob_t found{};
  if (glob(pattern.c_str(), GLOB_PERIOD, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      std::string path = found.gl_pathv[i];
      if (!is_directory(path)) files.insert(path);
    }
  }
  globfree(&found);
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string tail(reinterpret_cast<const char*>(data), size);
  // A command-line word cannot hold a NUL byte, and ".." would walk out of the scratch folder.
  if (tail.find('\0') != std::string::npos || tail.find("..") != std::string::npos) return 0;
  std::string pattern = scratch_folder() + "/" + tail;

  auto list = build_file_list(pattern);
  if (pattern.find('*') == std::string::npos) {
    // Without a wildcard the path is taken as it is, existing or not.
    if (!list || list->size() != 1 || (*list)[0] != pattern) std::abort();
    return 0;
  }

  std::string prefix = folder_prefix(pattern);
  std::set<std::string> listed;
  if (list) {
    if (list->empty()) std::abort();
    for (size_t i = 0; i < list->size(); ++i) {
      const std::string& path = (*list)[i];
      if (path.compare(0, prefix.size(), prefix) != 0) std::abort();
      if (path.find('/', prefix.size()) != std::string::npos) std::abort();
      if (!exists_as_entry(path) || is_directory(path)) std::abort();
      if (i > 0 && compare_file_names((*list)[i - 1], path) > 0) std::abort();
      if (!listed.insert(path).second) std::abort();
    }
  }

  if (prefix.find_first_of("*?[\\") == std::string::npos && glob_files(pattern) != listed) {
    std::abort();
  }
  return 0;
}
