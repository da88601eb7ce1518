// The batch tools when a file of the list is deleted after the list was made:
// it is reported, it takes nothing with it, and the rest of the batch is done.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/arguments.h"
#include "sheet/sheet.h"
#include "sheet_fixtures.h"
#include "support/test_support.h"

using namespace sheet_test;

namespace {

// Two pictures of the same size with different pixels: copies of SPRITE are duplicates of each
// other, and OTHER is a duplicate of neither.
const sketch SPRITE = {"....", ".ab.", ".ba.", "...."};
const sketch OTHER = {"....", ".aa.", ".ww.", "...."};

// Writes the sketches as a_0.gif, a_1.gif, ... and lists them; then deletes the file at
// `gone`, as another program might between the listing and the reading.
std::vector<std::string> list_then_delete(const tavik_test::temp_dir& dir,
                                          const std::vector<sketch>& sketches, size_t gone) {
  // The digit in the name puts the list in the order of `sketches`, so `gone` means the same file
  // in both.
  for (size_t i = 0; i < sketches.size(); ++i) {
    EXPECT_TRUE(write_sketch(dir.file("a_" + std::to_string(i) + ".gif"), sketches[i]));
  }
  auto list = build_file_list(dir.file("a_*.gif"));
  // The function returns a value, so gtest's ASSERT macros, which return nothing, can't be used
  // here.
  EXPECT_TRUE(list && list->size() == sketches.size());
  std::filesystem::remove(list->at(gone));
  return *list;
}

}  // namespace

// The file that vanishes lies between the two equal ones, so the later copy is recognised only if
// the first picture is still remembered after the failed load.
TEST(Faults, UniqueReportsAVanishedFileAndStillDeletesTheLaterDuplicate) {
  tavik_test::temp_dir dir;
  std::vector<std::string> list = list_then_delete(dir, {SPRITE, OTHER, SPRITE}, 1);
  std::string printed = capture_stdout([&] { remove_duplicates(list); });
  EXPECT_EQ(printed, "  Error : Can't load file '" + list[1] + "'.\n  - Delete duplicated file '" +
                         list[2] + "'.\n");
  EXPECT_EQ(file_names(dir.path().string()), std::vector<std::string>{"a_0.gif"});
}

// The number comes from the place in the list, not from a count of successes: the third file
// becomes "ship_002.gif" and 001 stays unused. The expected message ends without a line break.
TEST(Faults, RenameReportsAVanishedFileAndNumbersTheRestAsListed) {
  tavik_test::temp_dir dir;
  std::vector<std::string> list = list_then_delete(dir, {SPRITE, OTHER, SPRITE}, 1);
  std::string printed = capture_stdout([&] { rename_files("gif", list, "ship"); });
  EXPECT_EQ(printed, "  Error : Impossible to rename file '" + list[1] + "' as '" +
                         dir.file("ship_001.gif") + "'");
  EXPECT_EQ(file_names(dir.path().string()),
            (std::vector<std::string>{"ship_000.gif", "ship_002.gif"}));
}

// The wallpaper is still written, named after the list's common stem, though one of its three
// pictures is missing.
TEST(Faults, WallpaperReportsAVanishedFileAndDrawsTheOthers) {
  tavik_test::temp_dir dir;
  std::vector<std::string> list = list_then_delete(dir, {SPRITE, OTHER, SPRITE}, 1);
  std::string printed =
      capture_stdout([&] { make_wallpaper(list, BACKGROUND_COLOUR, FRAME_COLOUR); });
  EXPECT_EQ(printed, "  Error : Can't load file '" + list[1] + "'.\n");
  EXPECT_EQ(file_names(dir.path().string()),
            (std::vector<std::string>{"a_0.gif", "a_2.gif", "a_Wall.gif"}));
}

// The lambdas capture nothing, so they convert to plain function pointers and commands with
// different parameters can share one loop.
TEST(Faults, EveryPictureCommandReportsAVanishedFileAndWritesNothingForIt) {
  struct command {
    const char* name;
    int (*run)(const std::string&);
  };
  for (const command& each : {
           command{"mirror",
                   [](const std::string& p) { return mirror_sprite(p, BACKGROUND_COLOUR); }},
           command{"flip", [](const std::string& p) { return flip_sprite(p, BACKGROUND_COLOUR); }},
           command{"odd", [](const std::string& p) { return odd_sprite(p, BACKGROUND_COLOUR); }},
           command{"extract",
                   [](const std::string& p) {
                     return extract_sprites(p, BACKGROUND_COLOUR, FRAME_COLOUR);
                   }},
       }) {
    tavik_test::temp_dir dir;
    std::vector<std::string> list = list_then_delete(dir, {SPRITE}, 0);
    // The result is checked inside the captured call, and 1 is the code for a picture that can't
    // be loaded.
    std::string printed = capture_stdout([&] { EXPECT_EQ(each.run(list[0]), 1) << each.name; });
    EXPECT_EQ(printed, "  Error : Can't load GIF file '" + list[0] + "'.\n") << each.name;
    // The deleted sprite was the only file, so anything found in the folder now would be an
    // output.
    EXPECT_TRUE(file_names(dir.path().string()).empty()) << each.name;
  }
}
