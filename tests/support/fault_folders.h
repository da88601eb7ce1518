#pragma once
// Folders that fail the way real ones do, for the fault tests: a folder that
// refuses every write, a small disk that is full, and a record of every file
// in a folder to show what a command changed.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tavik_test {

/// A folder made read-only for the life of the object. Permission bits stop nobody but a
/// plain user, so as root the folder is bind-mounted read-only over itself; made() is false,
/// with why(), where neither works.
class read_only_folder {
 public:
  explicit read_only_folder(const std::filesystem::path& folder) : folder_(folder) {
    if (geteuid() != 0) {
      std::filesystem::permissions(
          folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      made_ = by_permissions_ = true;
      return;
    }
    if (mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      why_ = std::string("cannot bind-mount a folder read-only: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    if (mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      why_ = std::string("cannot remount a folder read-only: ") + std::strerror(errno);
      return;
    }
    made_ = true;
  }
  ~read_only_folder() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    if (by_permissions_) {
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    }
  }
  read_only_folder(const read_only_folder&) = delete;
  read_only_folder& operator=(const read_only_folder&) = delete;

  bool made() const { return made_; }
  const std::string& why() const { return why_; }

 private:
  std::filesystem::path folder_;
  bool made_ = false;
  bool mounted_ = false;
  bool by_permissions_ = false;
  std::string why_;
};

/// A small memory disk mounted on a new folder for the life of the object; made() is false,
/// with why(), where the test may not mount one.
class small_disk {
 public:
  small_disk(const std::filesystem::path& folder, const std::string& size) : folder_(folder) {
    std::filesystem::create_directory(folder_);
    std::string options = "size=" + size;
    if (mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = std::string("cannot mount a small memory disk: ") + std::strerror(errno);
      return;
    }
    made_ = true;
  }
  ~small_disk() {
    if (made_) umount2(folder_.c_str(), MNT_DETACH);
  }
  small_disk(const small_disk&) = delete;
  small_disk& operator=(const small_disk&) = delete;

  bool made() const { return made_; }
  const std::string& why() const { return why_; }

  /// Fills the disk with one file until a write of a single byte fails, then gives back
  /// `room` bytes by shortening it; false when the disk never filled.
  bool fill(const std::string& name, size_t room = 0) const {
    std::string path = (folder_ / name).string();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<char> block(4096, 'f');
    off_t size = 0;
    for (size_t chunk : {block.size(), size_t{1}}) {
      while (true) {
        ssize_t wrote = write(fd, block.data(), chunk);
        if (wrote <= 0) break;
        size += wrote;
      }
    }
    bool full = errno == ENOSPC;
    if (full && room > 0)
      full = ftruncate(fd, size > static_cast<off_t>(room) ? size - room : 0) == 0;
    close(fd);
    return full;
  }

 private:
  std::filesystem::path folder_;
  bool made_ = false;
  std::string why_;
};

/// What a folder holds, by path relative to it: a file's bytes, "<folder>" for a folder
/// (whose contents are listed too), "<link> target" for a symbolic link.
inline std::map<std::string, std::string> folder_contents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::string name = std::filesystem::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      contents[name] = "<link> " + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      contents[name] = "<folder>";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      contents[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return contents;
}

}  // namespace tavik_test
