// UNIQUE: deletes every file whose decoded picture repeats the picture of a file
// earlier in the list.
//
// Pictures are grouped by a hash of their size and colour bytes and confirmed by
// comparing the bytes, so the work is linear in the batch. Of every group of
// identical pictures the first in list order survives, and the groups are handled
// in the order of their survivors, each deleting its later members in list order:
// the announcements come in the order of a comparison of every pair.
#include <cstdio>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/hash.h"
#include "base/platform.h"
#include "picture/picture.h"
#include "sheet/sheet.h"

namespace {

uint64_t picture_hash(const rgb_image& image) {
  // FNV-1a over the dimensions and the colour bytes.
  fnv1a hash;
  for (int shift = 0; shift < 32; shift += 8) {
    hash.add(static_cast<uint8_t>(image.width >> shift));
    hash.add(static_cast<uint8_t>(image.height >> shift));
  }
  hash.add(image.rgb);
  return hash.value();
}

// A PNG's transparent pixels count apart from any colour, whatever colour they were read as.
bool same_picture(const loaded_rgb& a, const loaded_rgb& b) {
  return a.image->width == b.image->width && a.image->height == b.image->height &&
         a.image->rgb == b.image->rgb && a.info.transparent == b.info.transparent;
}

// One set of identical pictures: the slot of its first file and the later ones.
struct duplicate_group {
  std::size_t survivor = 0;
  std::vector<std::size_t> duplicates;
};

// Loads every file; a slot stays empty when its file can't be read, and also when its
// image data was damaged or cut short: the black pixels that stand in for the missing
// ones say nothing certain about the file, so it is neither deleted nor compared.
std::vector<loaded_rgb> load_pictures(const std::vector<std::string>& list) {
  std::vector<loaded_rgb> picture_tab(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Without a background colour, a PNG's transparent pixels are read as black and told
    // apart by the file's record of which pixels were transparent.
    outcome<loaded_rgb, picture_refusal> loaded = load_rgb_picture(list[i], -1);
    if (!loaded) {
      std::fputs(load_failure_message(list[i], loaded.error(), false).c_str(), stdout);
    } else if (!loaded->info.complete) {
      std::printf("  Error : File '%s' is damaged: it is kept and not compared.\n",
                  list[i].c_str());
    } else {
      picture_tab[i] = std::move(*loaded);
    }
  }
  return picture_tab;
}

std::vector<duplicate_group> group_pictures(const std::vector<loaded_rgb>& picture_tab) {
  std::vector<duplicate_group> groups;
  std::unordered_map<uint64_t, std::vector<std::size_t>> groups_by_hash;
  for (std::size_t i = 0; i < picture_tab.size(); ++i) {
    if (!picture_tab[i].image) continue;
    std::vector<std::size_t>& candidates = groups_by_hash[picture_hash(*picture_tab[i].image)];
    bool found = false;
    for (std::size_t group : candidates) {
      if (same_picture(picture_tab[groups[group].survivor], picture_tab[i])) {
        groups[group].duplicates.push_back(i);
        found = true;
        break;
      }
    }
    if (!found) {
      candidates.push_back(groups.size());
      groups.push_back({i, {}});
    }
  }
  return groups;
}

}  // namespace

int remove_duplicates(const std::vector<std::string>& list) {
  std::vector<loaded_rgb> picture_tab;
  std::vector<duplicate_group> groups;
  try {
    picture_tab = load_pictures(list);
    groups = group_pictures(picture_tab);
  } catch (const std::bad_alloc&) {
    std::printf("  Error : Can't allocate memory for table picture_tab.\n");
    return 1;
  }
  for (const duplicate_group& group : groups) {
    for (std::size_t slot : group.duplicates) {
      picture_tab[slot].image.reset();
      std::printf("  - Delete duplicated file '%s'.\n", list[slot].c_str());
      if (!delete_file(list[slot])) {
        std::printf("  Error : Can't delete file '%s'.\n", list[slot].c_str());
      }
    }
  }
  return 0;
}
