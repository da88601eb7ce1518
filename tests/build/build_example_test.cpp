// The bundled example through tavik-build and through the chain of eight commands that the
// README walks: the bank files, the dispatch source and every code file are the same bytes,
// from the GIF sheet and from a PNG copy of it.

#include <gtest/gtest.h>

#include <filesystem>

#include "build/build_fixtures.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::temp_dir;

// Runs the example sheet through the step-by-step commands and through the single build command,
// and holds the results against each other and against recorded values. In the first test both
// share one temporary folder: run_chain fills it, the builds write into subfolders of it, and
// expect_chain_files pairs the files by name, so the chain has to run first. The later tests stand
// alone: one checks the README's enlarged picture pixel by pixel, one runs the command parsed out
// of the README, and one compares fingerprints of the outputs with constants.
const fs::path EXAMPLES = fs::path(TAVIK_SOURCE_DIR) / "examples";

// The order of the lines matters to run_chain: it takes the first colour as the background and the
// last as EXTRACT's frame colour. Blank lines are dropped, so a trailing one can't become the last
// colour.
std::vector<std::string> example_colors() {
  std::vector<std::string> colors;
  std::istringstream lines(tavik_test::read_text(EXAMPLES / "colors.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) colors.push_back(line);
  }
  return colors;
}

// The README's chain, as examples/demo.sh runs it, in `folder`.
void run_chain(const fs::path& folder) {
  const std::vector<std::string> colors = example_colors();
  const std::string background = colors.front();
  std::vector<std::vector<std::string>> steps = {
      {"EXTRACT", "sheet.gif", background, colors.back()},
      {"MIRROR", "sheet_spr_*.gif", background},
      {"ODD", "sheet_spr_*.gif", background},
      {"UNIQUE", "sheet_spr_*.gif"},
      {"RENAME", "sheet_spr_*.gif", "sprite"},
      {"CODE", "sprite_*.gif", background},
      {"BANK", "sprite_*.txt", "Sprites"},
  };
  // Index 5 is the CODE step, which takes the whole palette after the background; inserting a step
  // before it in the list means changing this index.
  steps[5].insert(steps[5].end(), colors.begin(), colors.end());
  // The steps work on the files the earlier ones left in the folder: RENAME turns sheet_spr_* into
  // sprite_*, and CODE and BANK find their input only under the new name.
  for (const std::vector<std::string>& step : steps) {
    tavik_test::run_result run = tavik_test::run_tavik(step, folder);
    ASSERT_EQ(run.status, 0) << step[0];
    // A zero status isn't taken as enough: a step that prints "Error" fails here too.
    ASSERT_EQ(run.out.find("Error"), std::string::npos) << run.out;
  }
}

// The walk goes over the chain's folder, so extra files of the build are ignored, while a file the
// build lacks is still looked up and compared.
void expect_chain_files(const fs::path& chain, const fs::path& built) {
  size_t code_files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(chain)) {
    const std::string name = entry.path().filename().string();
    bool compared = name == "Sprites00.bin" || name == "SpritesSrc.txt" ||
                    (name.starts_with("sprite_") && name.ends_with(".txt"));
    if (!compared) continue;
    code_files += name.ends_with(".txt") ? 1 : 0;
    EXPECT_EQ(tavik_test::read_bytes(entry.path()), tavik_test::read_bytes(built / name)) << name;
  }
  // Without this count, a chain that left no files would pass with nothing compared. Sprites00.bin
  // is compared but, not being a .txt, isn't counted.
  EXPECT_EQ(code_files, 31u);  // 30 code files and the dispatch source
}

TEST(BuildExample, EqualsTheChainByteForByteFromGifAndPng) {
  temp_dir dir;
  fs::copy_file(EXAMPLES / "sheet.gif", dir.path() / "sheet.gif");
  fs::copy_file(EXAMPLES / "colors.txt", dir.path() / "colors.txt");
  run_chain(dir.path());
  // EXTRACT's order, as the chain numbers the sprites.
  const std::vector<std::string> common{"-n",      "Sprites", "--frame",    "FF00FF",
                                        "--order", "extract", "--variants", "mirror,odd"};
  // The GIF's own table is the palette, in its order.
  std::vector<std::string> args = common;
  args.insert(args.end(), {"-o", "from_gif", "sheet.gif"});
  tavik_test::run_result run = tavik_test::run_build(args, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // 32 forms less 2 duplicates leave the 30 routines that the next line expects proved and that
  // expect_chain_files counts as code files.
  EXPECT_NE(run.err.find("32 forms, 2 duplicates"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("proved 30 of 30"), std::string::npos) << run.err;
  expect_chain_files(dir.path(), dir.path() / "from_gif");

  int width = 0, height = 0;
  // The PNG copy is written as plain RGBA and so carries no colour table; that is why the second
  // build is given colors.txt, which fixes the order of the palette.
  std::vector<uint8_t> rgba = build_test::read_rgba(dir.path() / "sheet.gif", width, height);
  build_test::write_png_rgba(dir.path() / "sheet.png", width, height, rgba);
  args = common;
  args.insert(args.end(), {"-p", "colors.txt", "-o", "from_png", "sheet.png"});
  run = tavik_test::run_build(args, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  expect_chain_files(dir.path(), dir.path() / "from_png");
}

TEST(BuildExample, TheReadmeEnlargementIsTheSheetFourTimesEnlarged) {
  int gif_width = 0, gif_height = 0, png_width = 0, png_height = 0;
  std::vector<uint8_t> gif = build_test::read_rgba(EXAMPLES / "sheet.gif", gif_width, gif_height);
  std::vector<uint8_t> png =
      build_test::read_rgba(EXAMPLES / "sheet_4x.png", png_width, png_height);
  ASSERT_EQ(png_width, 4 * gif_width);
  ASSERT_EQ(png_height, 4 * gif_height);
  size_t differing = 0;
  for (int y = 0; y < png_height; ++y) {
    for (int x = 0; x < png_width; ++x) {
      // Integer division maps each 4x4 block back to one pixel: (5, 9) in the enlargement comes
      // from (1, 2) in the sheet. The last factor 4 is the bytes per pixel.
      size_t from = (size_t(y / 4) * size_t(gif_width) + size_t(x / 4)) * 4;
      size_t to = (size_t(y) * size_t(png_width) + size_t(x)) * 4;
      // Mismatches are counted, alpha included, so that a wrong picture gives one failure with a
      // number instead of one for each pixel.
      differing += std::equal(&gif[from], &gif[from] + 4, &png[to]) ? 0 : 1;
    }
  }
  EXPECT_EQ(differing, 0u);
}

// The README's one command and what it prints, read from the README itself: the command line
// indented under "## One command", then its lines.
std::pair<std::vector<std::string>, std::string> readme_command() {
  std::istringstream readme(tavik_test::read_text(fs::path(TAVIK_SOURCE_DIR) / "README.md"));
  std::string line;
  while (std::getline(readme, line) && line != "## One command") {
  }
  while (std::getline(readme, line) && !line.starts_with("    tavik-build ")) {
  }
  std::vector<std::string> words;
  std::istringstream command(line);
  // Words are split at white space alone, so a quoted argument with a space in it would come apart
  // here.
  for (std::string word; command >> word;) words.push_back(word);
  std::string said;
  std::getline(readme, line);  // the blank line between the command and what it says
  while (std::getline(readme, line) && line.starts_with("    ")) said += line.substr(4) + "\n";
  // The program's name is dropped because run_build takes only the arguments.
  if (!words.empty()) words.erase(words.begin());
  return {words, said};
}

TEST(BuildExample, TheReadmeCommandRunsAsPrintedInACopyOfTheExamples) {
  temp_dir dir;
  for (const fs::directory_entry& entry : fs::directory_iterator(EXAMPLES)) {
    fs::copy(entry.path(), dir.path() / entry.path().filename());
  }
  const auto [args, said] = readme_command();
  ASSERT_FALSE(args.empty());
  // sheet.png is the sheet itself, not its enlargement for the README.
  int width = 0, height = 0;
  build_test::read_rgba(dir.path() / "sheet.png", width, height);
  EXPECT_EQ(width, 96);
  const tavik_test::run_result run = tavik_test::run_build(args, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The whole of standard error has to match, so changing a message means updating the README with
  // it.
  EXPECT_EQ(run.err, said);
  const nlohmann::json totals =
      build_test::read_manifest(dir.path() / "Sprites", "Sprites")["totals"];
  EXPECT_EQ(totals["bytes"], 8721);
  EXPECT_EQ(totals["cycles"], 14640);
}

TEST(BuildExample, GoldenFingerprints) {
  temp_dir dir;
  fs::copy_file(EXAMPLES / "sheet.gif", dir.path() / "sheet.gif");
  tavik_test::run_result run =
      tavik_test::run_build({"-n", "Sprites", "--frame", "FF00FF", "--order", "extract",
                             "--variants", "mirror,odd", "-o", "out", "sheet.gif"},
                            dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // A fingerprint covers every byte of its file, so any intended change of an output format needs
  // new numbers here.
  const std::map<std::string, uint64_t> golden = {
      {"Sprites.h", 10401242264038693976ull},
      {"Sprites.inc", 3602028893118690634ull},
      {"SpritesPalette.bin", 6752919457814238200ull},
      {"SpritesPalette.gpl", 1313281404899078295ull},
      {"Sprites.json", 3728662273862298626ull},
      {"Sprites00.bin", 12823308366157429783ull},
      {"SpritesPreview.gif", 6223499351754466718ull},
      {"SpritesSrc.txt", 10076544952296178804ull},
      {"SpritesWall.gif", 11995857044029545548ull},
      {"Sprites.s", 12303284663277926396ull},
      {"SpritesEntry.txt", 3377273630221079581ull},
      {"SpritesCut.png", 14178160878343468057ull},
      {"Sprites.omf", 9293660256577942791ull},
      {"sprite_000.gif", 12564522390694142503ull},
  };
  bool all_kept = true;
  for (const auto& [file, print] : golden) {
    const bool same = build_test::fingerprint(dir.path() / "out" / file) == print;
    // EXPECT rather than ASSERT, so that one run lists all the files that changed before the
    // outputs are kept.
    EXPECT_TRUE(same) << file << " changed";
    all_kept = all_kept && same;
  }
  if (!all_kept) {
    ADD_FAILURE() << "the outputs are in "
                  << tavik_test::keep_outputs("BuildExample", dir.path() / "out").string()
                  << "; compare them with those of the version before (diff -r)";
  }
}

}  // namespace
