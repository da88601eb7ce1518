/*
 * Holds the file helpers to their effect on a real folder. Each test that touches the disk makes
 * its own temp_dir, calls a helper, and then checks both the returned result and what
 * std::filesystem finds there. Refused calls are checked as closely as successful ones, since they
 * must leave the files as they were.
 */
#include "base/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::read_text;
using tavik_test::temp_dir;
using tavik_test::write_text;

TEST(FolderPrefix, EndsAtTheLastSeparator) {
  // The prefix keeps its separator, so prefix plus file name gives the path again. A dot in a
  // folder's name plays no part: "old.v2/hero" gives "old.v2/".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hero.gif", ""},           {"gfx/hero.gif", "gfx/"}, {"a/b/c.gif", "a/b/"},
      {"/abs.gif", "/"},          {"gfx/", "gfx/"},         {"", ""},
      {"old.v2/hero", "old.v2/"},
  };
  for (const auto& [path, prefix] : cases) EXPECT_EQ(folder_prefix(path), prefix) << path;
}

// Both ways of renaming: the kernel's no-replace rename and the link fallback.
class RenameTest
    : public ::testing::TestWithParam<bool (*)(const std::string&, const std::string&)> {};

TEST_P(RenameTest, NeverReplacesAnExistingFile) {
  auto rename = GetParam();
  temp_dir dir;
  write_text(dir.path() / "old.gif", "old");
  write_text(dir.path() / "taken.gif", "user's file");
  // The refused rename has to leave old.gif in place, because the next step renames that same
  // file.
  EXPECT_FALSE(rename(dir.file("old.gif"), dir.file("taken.gif")));
  EXPECT_EQ(read_text(dir.path() / "old.gif"), "old");
  EXPECT_EQ(read_text(dir.path() / "taken.gif"), "user's file");

  EXPECT_TRUE(rename(dir.file("old.gif"), dir.file("new.gif")));
  EXPECT_FALSE(fs::exists(dir.path() / "old.gif"));
  EXPECT_EQ(read_text(dir.path() / "new.gif"), "old");

  EXPECT_FALSE(rename(dir.file("missing.gif"), dir.file("other.gif")));
  EXPECT_FALSE(fs::exists(dir.path() / "other.gif"));
}

// The test body runs once for each function, which GetParam() hands over as a plain pointer.
INSTANTIATE_TEST_SUITE_P(BothWays, RenameTest,
                         ::testing::Values(&rename_no_replace, &rename_by_new_link));

TEST(DeleteFile, RemovesAFileAndReportsAMissingOne) {
  temp_dir dir;
  write_text(dir.path() / "dup.gif", "x");
  EXPECT_TRUE(delete_file(dir.file("dup.gif")));
  EXPECT_FALSE(fs::exists(dir.path() / "dup.gif"));
  EXPECT_FALSE(delete_file(dir.file("dup.gif")));
  // An empty folder is the telling case: a call such as std::remove would delete it.
  fs::create_directory(dir.path() / "folder");
  EXPECT_FALSE(delete_file(dir.file("folder")));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
}

TEST(ListFolder, MarksFoldersAndLinksToFolders) {
  temp_dir dir;
  write_text(dir.path() / "file", "x");
  fs::create_directory(dir.path() / "sub");
  fs::create_directory_symlink(dir.path() / "sub", dir.path() / "link_to_sub");
  fs::create_symlink(dir.path() / "file", dir.path() / "link_to_file");
  auto entries = list_folder(dir.path().string());
  ASSERT_TRUE(entries.has_value());
  // Keyed by name, so the order in which the folder is listed does not matter.
  std::map<std::string, bool> seen;
  for (const folder_entry& entry : *entries) seen[entry.name] = entry.is_directory;
  EXPECT_EQ(seen, (std::map<std::string, bool>{{".", true},
                                               {"..", true},
                                               {"file", false},
                                               {"link_to_file", false},
                                               {"link_to_sub", true},
                                               {"sub", true}}));
  // A folder that cannot be listed gives no value, which differs from an empty list.
  EXPECT_FALSE(list_folder(dir.file("nowhere")).has_value());
}

}  // namespace
