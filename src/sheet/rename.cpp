// RENAME: gives the files of a list one base name and running numbers, in list order.
#include <cstdio>
#include <string>

#include "base/number_text.h"
#include "base/platform.h"
#include "sheet/sheet.h"

int rename_files(const std::string& extension, const std::vector<std::string>& list,
                 const std::string& new_name) {
  if (list.empty()) return 0;
  // Every new name lies in the folder of the first file.
  const std::string folder = folder_prefix(list.front());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string target =
        folder + new_name + "_" + decimal_text(int64_t(i), 3) + "." + extension;
    // A taken name is never overwritten: that file keeps its old name.
    if (!rename_no_replace(list[i], target)) {
      std::printf("  Error : Impossible to rename file '%s' as '%s'", list[i].c_str(),
                  target.c_str());
    }
  }
  return 0;
}
