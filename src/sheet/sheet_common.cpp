// The names of the files the sheet commands write.
#include "sheet/sheet_common.h"

#include <cstdio>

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

void print_load_failure(const std::string& path, const picture_file_info& info, bool name_format) {
  if (info.failure == picture_failure::partly_transparent) {
    std::printf("  Error : Can't load %s file '%s': pixel (%d, %d) is partly transparent.\n",
                format_name(info.format), path.c_str(), info.x, info.y);
  } else if (name_format) {
    std::printf("  Error : Can't load %s file '%s'.\n", format_name(info.format), path.c_str());
  } else {
    std::printf("  Error : Can't load file '%s'.\n", path.c_str());
  }
}
