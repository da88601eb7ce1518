#pragma once
// Everything that touches the operating system's folders and files, kept in one
// small module so that another platform needs only another platform file.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// True for a character that ends the folder prefix of a path.
bool is_folder_separator(char c);

/// The text of `path` up to and including its last folder separator; empty when there is none.
std::string folder_prefix(const std::string& path);

/// The name of a file written beside `path`: its last four characters (normally ".gif")
/// replaced by `suffix`, or `suffix` appended when the file name part is shorter than four
/// characters, so that a name never reaches into its folder's.
std::string derived_file_name(const std::string& path, const std::string& suffix);

/// One entry of a folder listing.
struct folder_entry {
  std::string name;
  bool is_directory = false;  // links to directories count as directories
};

/// The entries of `folder` (the current folder when empty), or nothing when it cannot be read.
std::optional<std::vector<folder_entry>> list_folder(const std::string& folder);

/// Renames `from` to `to`, failing and changing nothing when `to` already exists.
bool rename_no_replace(const std::string& from, const std::string& to);

/// The fallback of rename_no_replace: makes the new name, then drops the old one; never replaces.
bool rename_by_new_link(const std::string& from, const std::string& to);

/// Deletes the file at `path`; false when the platform refuses.
bool delete_file(const std::string& path);

/// Closes a file opened with std::fopen when its owner lets it go, on every path.
struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
