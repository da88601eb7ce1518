// The names of the files the sheet commands write.
#include "sheet/sheet_common.h"

#include "front/platform.h"

std::string output_stem(const std::string& path) {
  // Only the file-name part may lose characters: a short name such as "gfx/a.g" must not
  // eat into its folder's name and send the output to the parent folder.
  const std::size_t name_start = folder_prefix(path).size();
  if (path.size() - name_start < 4) return path;
  return path.substr(0, path.size() - 4);
}

std::string output_name(const std::string& path, const std::string& suffix) {
  return output_stem(path) + suffix;
}
