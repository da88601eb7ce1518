// POSIX side of the platform module: folder listing, renaming that never
// replaces a file, and deletion.

#include "base/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool is_folder_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

std::string folder_prefix(const std::string& path) {
  for (size_t at = path.size(); at > 0; --at) {
    if (is_folder_separator(path[at - 1])) return path.substr(0, at);
  }
  return std::string();
}

std::string derived_file_name(const std::string& path, const std::string& suffix) {
  // Only the file name's own characters are replaced, so a short name never reaches into
  // its folder's name and the file is always written beside its input.
  const size_t name_start = folder_prefix(path).size();
  if (path.size() - name_start < 4) return path + suffix;
  return path.substr(0, path.size() - 4) + suffix;
}

namespace {

// The type readdir gives is enough for most entries; a link (or a file system
// that does not say) is asked again with stat, which follows links, so a link
// to a folder counts as a folder. A link that leads nowhere is not a folder.
bool entry_is_directory(int folder_fd, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  if (fstatat(folder_fd, entry.d_name, &info, 0) != 0) return false;
  return S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<std::vector<folder_entry>> list_folder(const std::string& folder) {
  DIR* handle = opendir(folder.empty() ? "." : folder.c_str());
  if (handle == nullptr) return std::nullopt;
  std::vector<folder_entry> entries;
  int folder_fd = dirfd(handle);
  while (const dirent* entry = readdir(handle)) {
    entries.push_back({entry->d_name, entry_is_directory(folder_fd, *entry)});
  }
  closedir(handle);
  return entries;
}

bool rename_no_replace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only a file system (or kernel) that refuses the flag itself gets the
  // fallback; any other failure, above all EEXIST, is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  return rename_by_new_link(from, to);
}

bool rename_by_new_link(const std::string& from, const std::string& to) {
  // A hard link fails with EEXIST when the target exists, so the user's file
  // is never replaced; once the new name exists, the old one is dropped.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) != 0) {
    unlink(to.c_str());  // leave things as they were: only the old name
    return false;
  }
  return true;
}

bool delete_file(const std::string& path) { return unlink(path.c_str()) == 0; }
