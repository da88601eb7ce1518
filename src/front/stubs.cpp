// Placeholders until the front lands.
#include "front/dispatcher.h"
#include "front/platform.h"
#include "front/store.h"

// Nothing here touches the disk: listing returns nullopt, rename and delete return false, and only
// the two path helpers look at their input.
int dispatch(int, const char* const*) { return 0; }
bool is_folder_separator(char c) { return c == '/'; }
std::string folder_prefix(const std::string& path) {
  // The cut keeps the last slash: "a/b.txt" gives "a/", while "b.txt" gives an empty string.
  auto at = path.find_last_of('/');
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}
std::optional<std::vector<folder_entry>> list_folder(const std::string&) { return std::nullopt; }
bool rename_no_replace(const std::string&, const std::string&) { return false; }
bool delete_file(const std::string&) { return false; }
