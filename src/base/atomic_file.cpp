// The atomic file writer. The temporary file is created beside the target, in the
// same folder, so that the final rename never crosses file systems and replaces
// the target in one step.

#include "base/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "base/platform.h"

namespace {

namespace fs = std::filesystem;

/// Where the bytes go, and the permissions of the file they replace, if any.
struct write_target {
  std::string path;
  std::optional<fs::perms> permissions;
};

/// The file that writing `path` would replace or create, or the reason it cannot be written:
/// an existing file closed to writing, or something that is not a file.
outcome<write_target> resolve_target(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return write_target{path, std::nullopt};
  if (error || !fs::is_regular_file(status)) return fail("not a regular file");
  write_target target{path, status.permissions()};
  // Through a link, the file it names is the one replaced; the link itself stays.
  if (fs::is_symlink(fs::symlink_status(path, error))) {
    const fs::path resolved = fs::canonical(path, error);
    if (error) return fail("the link cannot be followed");
    target.path = resolved.string();
  }
  // Appending opens for writing without changing a byte of the file.
  if (!std::unique_ptr<std::FILE, file_closer>(std::fopen(target.path.c_str(), "ab")))
    return fail("the file is closed to writing");
  return target;
}

/// A new file beside `path` that no other file already holds, with its name.
std::unique_ptr<std::FILE, file_closer> create_temporary(const std::string& path,
                                                         std::string& temporary) {
  // A short name of its own rather than the target's name with a suffix: a target whose
  // name is near the file system's length limit must still be writable.
  const std::string folder = folder_prefix(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + ".tavik" + std::to_string(attempt) + ".tmp";
    // "x": fail rather than overwrite a file that happens to bear the name.
    if (std::FILE* file = std::fopen(name.c_str(), "wbx")) {
      // Named only once it is ours, so that a failure never removes another file.
      temporary = std::move(name);
      return std::unique_ptr<std::FILE, file_closer>(file);
    }
    if (errno != EEXIST) break;
  }
  return nullptr;
}

/// Writes and closes `file`; true only when the library flushed every byte to it.
bool write_and_close(std::unique_ptr<std::FILE, file_closer> file, std::string_view bytes) {
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  written = std::fflush(file.get()) == 0 && written;
  written = std::fclose(file.release()) == 0 && written;
  return written;
}

}  // namespace

outcome<void> write_file_atomically(const std::string& path, std::string_view bytes) {
  const outcome<write_target> target = resolve_target(path);
  if (!target) return fail(target.error());
  std::string temporary;
  auto file = create_temporary(target->path, temporary);
  if (!file) return fail("no temporary file can be made beside it");
  if (!write_and_close(std::move(file), bytes)) {
    std::remove(temporary.c_str());
    return fail("not every byte could be written");
  }
  std::error_code error;
  // The new file keeps what the old one allowed, no more and no less.
  if (target->permissions) fs::permissions(temporary, *target->permissions, error);
  if (std::rename(temporary.c_str(), target->path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return fail("the written file cannot take its name");
  }
  return {};
}
