// tavik-preview on a folder that tavik-build wrote: the manifest gives the dispatch source,
// the palette, the background and the names, and nothing is written into the folder unless
// a sheet is asked for by name.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::run_preview;
using tavik_test::run_result;
using tavik_test::temp_dir;

const fs::path EXAMPLE_SHEET = fs::path(TAVIK_SOURCE_DIR) / "examples" / "sheet.gif";

// Every file of a folder with its bytes and time of change, by name.
std::map<std::string, std::pair<std::vector<uint8_t>, fs::file_time_type>> snapshot(
    const fs::path& folder) {
  std::map<std::string, std::pair<std::vector<uint8_t>, fs::file_time_type>> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = {tavik_test::read_bytes(entry.path()),
                                               fs::last_write_time(entry.path())};
  }
  return files;
}

// The example built with tavik-build into `dir`/Sprites.
fs::path built_example(const temp_dir& dir) {
  fs::copy_file(EXAMPLE_SHEET, dir.path() / "sheet.gif");
  const run_result built = tavik_test::run_build(
      {"-n", "Sprites", "--frame", "FF00FF", "--variants", "mirror,odd", "sheet.gif"}, dir.path());
  EXPECT_EQ(built.status, 0) << built.err;
  return dir.path() / "Sprites";
}

TEST(PreviewBuildFolder, ProvesTheFolderFromItsManifestAndWritesNothingInIt) {
  temp_dir dir;
  const fs::path folder = built_example(dir);
  const auto before = snapshot(folder);
  // From beside the folder, from inside it, and by its dispatch source inside it.
  const std::vector<std::pair<std::vector<std::string>, fs::path>> runs = {
      {{"Sprites"}, dir.path()}, {{"."}, folder}, {{"SpritesSrc.txt"}, folder}};
  for (const auto& [args, cwd] : runs) {
    SCOPED_TRACE(args[0]);
    const run_result run = run_preview(args, cwd);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_NE(run.out.find("Sheet: not written in the tavik-build folder"), std::string::npos)
        << run.out;
    EXPECT_EQ(snapshot(folder), before);
  }
  const run_result named = run_preview({"Sprites"}, dir.path());
  // The names of the forms close the lines of the table; the totals are the manifest's.
  EXPECT_NE(named.out.find("  Names\n"), std::string::npos) << named.out;
  EXPECT_NE(named.out.find("1.18%  Sprites_000\n"), std::string::npos) << named.out;
  // A Draw number that two forms share names both.
  EXPECT_TRUE(std::regex_search(named.out, std::regex("%  Sprites_\\w+ Sprites_\\w+\n")))
      << named.out;
  EXPECT_NE(named.out.find("All 30 sprites match their pictures.\n"), std::string::npos);
  EXPECT_NE(named.out.find(" 8721    510    14130    14640 "), std::string::npos) << named.out;
}

TEST(PreviewBuildFolder, WritesTheSheetOnlyWhereAskedAndFindsAPictureThatDiffers) {
  temp_dir dir;
  const fs::path folder = built_example(dir);
  const run_result asked = run_preview({"--sheet", "preview.gif", "Sprites"}, dir.path());
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "preview.gif"));
  EXPECT_EQ(tavik_test::read_bytes(dir.path() / "preview.gif"),
            tavik_test::read_bytes(folder / "SpritesPreview.gif"));

  fs::copy_file(folder / "sprite_001.gif", folder / "sprite_000.gif",
                fs::copy_options::overwrite_existing);
  const run_result differs = run_preview({"Sprites"}, dir.path());
  EXPECT_EQ(differs.status, 1);
  EXPECT_NE(
      differs.err.find("sprite 0 (SpritesBank00, routine 11) against 'Sprites/sprite_000.gif'"),
      std::string::npos)
      << differs.err;
}

TEST(PreviewBuildFolder, RefusesColoursAPictureListAndAFolderWithoutAManifest) {
  temp_dir dir;
  const fs::path folder = built_example(dir);
  fs::create_directory(dir.path() / "empty");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"Sprites", "000000"}, "a build folder's manifest gives its colours"},
      {{"--sprites", "x.gif", "--background", "000000", "Sprites"}, "gives its pictures"},
      {{"empty"}, "'empty' holds no manifest of tavik-build"},
  };
  for (const auto& [args, said] : cases) {
    const run_result run = run_preview(args, dir.path());
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  }
}

}  // namespace
