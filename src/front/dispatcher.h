#pragma once
// The program's entry: the banner, the command recognised by its parameter
// count, the colour checks, the file list and the handler calls.

#include <string>

/// The extension RENAME gives every new name: the text after the last "." of the first
/// path's file name, or "gif" when the file name has none.
std::string rename_extension(const std::string& first_path);

/// Runs one command line and gives the process exit status (0, 1 or 2).
int dispatch(int argc, const char* const* argv);
