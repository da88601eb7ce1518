// Placeholders until the sheet tools land.
#include "sheet/sheet.h"

// Every command here returns 0 without touching a file, so callers see success; extract.cpp,
// variants.cpp, duplicates.cpp and rename.cpp define the same signatures, so linking them together
// with these gives duplicate symbols.
int extract_sprites(const std::string&, int32_t, int32_t) { return 0; }
int mirror_sprite(const std::string&, int32_t) { return 0; }
int flip_sprite(const std::string&, int32_t) { return 0; }
int odd_sprite(const std::string&, int32_t) { return 0; }
int remove_duplicates(const std::vector<std::string>&) { return 0; }
int rename_files(const std::string&, const std::vector<std::string>&, const std::string&) {
  return 0;
}
int make_wallpaper(const std::vector<std::string>&, int32_t, int32_t) { return 0; }
