// The atomic file writer: a file is replaced whole or left as it was, and nothing
// of the writer's own stays behind.

#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "base/platform.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::read_text;
using tavik_test::temp_dir;
using tavik_test::write_text;

// Counts what lies directly in the folder; the iterator leaves out "." and "..". A temporary file
// left behind by the writer would raise the count.
size_t entries(const fs::path& folder) {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The first content holds a NUL among its 9 bytes, so a writer that stopped at the NUL would leave
// only 5.
TEST(AtomicFile, WritesANewFileAndReplacesAnOldOneKeepingItsPermissions) {
  temp_dir dir;
  const std::string path = dir.file("out.bin");
  ASSERT_TRUE(write_file_atomically(path, std::string("first\0one", 9)));
  EXPECT_EQ(read_text(path), std::string("first\0one", 9));
  // Group read without read for others is unlike the common defaults, so finding it after the
  // second write shows that the mode came from the old file.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(write_file_atomically(path, "second"));
  EXPECT_EQ(read_text(path), "second");
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, ThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  temp_dir dir;
  write_text(dir.path() / "real.txt", "old");
  // The target is relative, so it must be resolved from the link's own folder and not from the
  // current one.
  fs::create_symlink("real.txt", dir.path() / "link.txt");
  ASSERT_TRUE(write_file_atomically(dir.file("link.txt"), "new"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ(read_text(dir.path() / "real.txt"), "new");
}

TEST(AtomicFile, RefusesWhatItCannotWriteWithTheReasonAndLeavesItAsItWas) {
  temp_dir dir;
  fs::create_directory(dir.path() / "folder");
  // The link leads to a character device, so the refusal must come from looking at the target.
  fs::create_symlink("/dev/full", dir.path() / "device");
  write_text(dir.path() / "locked.txt", "kept");
  fs::permissions(dir.path() / "locked.txt", fs::perms::owner_read);
  // Run with the rights to write anything, a file closed to writing still opens: that case
  // then says nothing.
  const bool privileged = std::unique_ptr<std::FILE, file_closer>(
                              std::fopen(dir.file("locked.txt").c_str(), "ab")) != nullptr;
  struct refusal {
    std::string name;
    // Compared word for word with the error, so rewording a message in the writer means changing
    // it here too.
    std::string reason;
  };
  const refusal refusals[] = {
      {"folder", "not a regular file"},
      {"device", "not a regular file"},
      {"missing/file", "no temporary file can be made beside it"},
      {"locked.txt", "the file is closed to writing"},
  };
  for (const refusal& refused : refusals) {
    // With such rights the write could succeed and replace "kept", which would also break the
    // content check after the loop.
    if (privileged && refused.name == "locked.txt") continue;
    const outcome<void> written = write_file_atomically(dir.file(refused.name), "bytes");
    ASSERT_FALSE(written) << refused.name;
    EXPECT_EQ(written.error(), refused.reason) << refused.name;
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  // Reads the link's stored target without following it, which shows that the link itself was not
  // replaced by a file.
  EXPECT_EQ(fs::read_symlink(dir.path() / "device"), "/dev/full");
  EXPECT_EQ(read_text(dir.path() / "locked.txt"), "kept");
  // The three are the folder, the link and the locked file: the refused writes left no temporary
  // file and did not create the folder "missing".
  EXPECT_EQ(entries(dir.path()), 3u);
}

}  // namespace
