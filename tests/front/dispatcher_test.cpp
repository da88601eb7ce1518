// The built program run in a scratch folder: its standard output compared byte
// for byte, and its exit status.

#include "front/dispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::run_result;
using tavik_test::run_tavik;
using tavik_test::temp_dir;
using tavik_test::write_text;

// Stands at the head of the expected output of all the runs compared here, so a table row holds
// only what follows it.
const std::string BANNER = "Tavik v1.0\n";

// Puts the name in by plain joining, so percent signs in it stay literal. The argument has to be
// word zero exactly as the program was started: the full binary path for run_tavik, "./" and the
// link name for the symlink test.
std::string usage(const std::string& program) {
  const std::string p = program;
  return "  Usage : " + p + " COMMAND   <param_1> <param_2> <param_3>...\n" + "          " + p +
         " EXTRACT   <sprite_file(s)_path> <background_color_RRGGBB> <frame_color_RRGGBB>.\n" +
         "          ----\n" + "          " + p +
         " MIRROR    <sprite_file(s)_path> <background_color_RRGGBB>.\n" + "          " + p +
         " FLIP      <sprite_file(s)_path> <background_color_RRGGBB>.\n" + "          " + p +
         " ODD       <sprite_file(s)_path> <background_color_RRGGBB>.\n" + "          ----\n" +
         "          " + p + " UNIQUE    <sprite_file(s)_path>.\n" + "          " + p +
         " RENAME    <file(s)_path>        <new_name>.\n" + "          " + p +
         " WALLPAPER <sprite_file(s)_path> <background_color_RRGGBB> <frame_color_RRGGBB>.\n" +
         "          ----\n" + "          " + p +
         " CODE [-V] <sprite_file(s)_path> <background_color_RRGGBB> <color_0_RRGGBB> "
         "<color_1_RRGGBB>...\n" +
         "          " + p + " BANK      <sprite_code(s)_path> <bank_object_name>.\n" +
         "          ----\n";
}

// Quotes the argument unchanged, whatever its length or bytes, so an empty argument gives a
// message with two quotes side by side.
std::string color_error(const std::string& text) {
  return "  Error : Can't convert color '" + text + "' into a valid 0xRRGGBB format.\n";
}
// Expected from EXTRACT and WALLPAPER, which take two colours at once and do not say which one
// failed. The commands checked with color_error name the offending text.
const std::string COLORS_ERROR = "  Error : Can't convert color into a valid 0xRRGGBB format.\n";
// Goes with exit status 2 in the table, where usage and colour errors go with status 1. The path
// is the pattern as typed, not an expanded or absolute one.
std::string list_error(const std::string& path) {
  return "  Error : Can't build file list from '" + path + "'.\n";
}
// The limit counts the colours after the background: "000000" plus 17 more is refused, while
// "000000" plus 16 gets as far as the file list.
const std::string TOO_MANY_COLORS = "  Error : Too many colors, at most 16 can be listed.\n";

// Takes the arguments by value and appends to that copy. Three words with nb 17 come back as 20
// arguments.
std::vector<std::string> with_colors(std::vector<std::string> args, int nb, const char* color) {
  for (int i = 0; i < nb; ++i) args.push_back(color);
  return args;
}

// Every file of a folder with its content, to see that a refused command touched nothing.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // A map sorts by path, so two snapshots compare equal whatever order the folder iterator
  // returned the entries in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders have no content to read, so they get a marker. A folder that was added or removed
    // still shows up as a difference.
    files[entry.path().string()] =
        entry.is_regular_file() ? tavik_test::read_text(entry.path()) : "<folder>";
  }
  return files;
}

struct run_case {
  std::vector<std::string> args;
  std::string out;  // after the banner; "<usage>" stands for the usage text
  int status;
};

// Commands that end before any handler runs: their whole output is the dispatcher's.
TEST(Dispatcher, PrintsItsOwnMessagesAndStatuses) {
  // All of it is valid hexadecimal, so only the length makes it wrong as a colour. It also serves
  // as a very long wildcard in the last row.
  const std::string long_text(100000, 'F');
  // A valid two-byte UTF-8 letter followed by bytes that are not valid UTF-8. The program has to
  // echo them untouched for the comparison to hold.
  const std::string high_bytes = "\xC3\xA9\xFF\x80\xFE\xC0";
  // Status 0 goes with the banner alone, 1 with the usage text or a colour refusal, and 2 with an
  // empty file list. Rows that pair a bad colour with "*.none" fix the order of the checks: the
  // colour error must win over the list error.
  const std::vector<run_case> cases = {
      {{}, "<usage>", 1},
      {{"EXTRACT"}, "<usage>", 1},
      {{"mirror"}, "<usage>", 1},
      {{"BANK", "*.txt"}, "<usage>", 1},
      // Unrecognised words and counts: the banner alone.
      {{"NOTHING", "a"}, "", 0},
      {{"EXTRACT", "a.gif", "000000"}, "", 0},
      {{"UNIQUE", "a.gif", "b.gif"}, "", 0},
      {{"CODE", "a.gif", "000000"}, "", 0},
      {{"RENAME", "a.gif"}, "", 0},
      {{"WALLPAPER", "a.gif", "000000", "000000", "000000"}, "", 0},
      {{"MIRRORS", "a.gif", "000000"}, "", 0},
      {{"%s%n%s", "%s%n"}, "", 0},
      {{"", ""}, "", 0},
      {{high_bytes, high_bytes}, "", 0},
      // Colours, case-insensitive words, colours checked before the file list.
      {{"MIRROR", "*.none", "00G000"}, color_error("00G000"), 1},
      {{"mirror", "*.none", "00G000"}, color_error("00G000"), 1},
      {{"Flip", "a.gif", "#00000"}, color_error("#00000"), 1},
      {{"odd", "a.gif", ""}, color_error(""), 1},
      {{"MIRROR", "a.gif", "%s%n%d"}, color_error("%s%n%d"), 1},
      {{"MIRROR", "a.gif", long_text}, color_error(long_text), 1},
      {{"MIRROR", "a.gif", high_bytes}, color_error(high_bytes), 1},
      {{"EXTRACT", "*.none", "00000G", "FF00FF"}, COLORS_ERROR, 1},
      {{"extract", "a.gif", "000000", "FF00F"}, COLORS_ERROR, 1},
      {{"WALLPAPER", "*.none", "xyz", "%s"}, COLORS_ERROR, 1},
      {{"CODE", "a.gif", "00000g", "FFFFFF"}, color_error("00000g"), 1},
      {{"CODE", "-v", "a.gif", "ZZ0000"}, color_error("ZZ0000"), 1},
      {{"CODE", "a.gif", "000000", "FFFFFF", "12345", "GGGGGG"}, color_error("12345"), 1},
      {{"CODE", "*.none", "000000", "FFFFFF", "%s%s"}, color_error("%s%s"), 1},
      {with_colors({"CODE", "*.none", "000000"}, 17, "FFFFFF"), TOO_MANY_COLORS, 1},
      {with_colors({"CODE", "-V", "*.none", "000000"}, 17, "FFFFFF"), TOO_MANY_COLORS, 1},
      // A wildcard that matches nothing, named as typed.
      {with_colors({"CODE", "*.none", "000000"}, 16, "FFFFFF"), list_error("*.none"), 2},
      {{"CODE", "-V", "*.none", "000000"}, list_error("*.none"), 2},
      {{"UNIQUE", "*.none"}, list_error("*.none"), 2},
      {{"RENAME", "*.none", "hero"}, list_error("*.none"), 2},
      {{"MIRROR", "*%s%n*", "000000"}, list_error("*%s%n*"), 2},
      {{"EXTRACT", "*.none", "000000", "FF00FF"}, list_error("*.none"), 2},
      {{"WALLPAPER", "sub/*.gif", "000000", "FF00FF"}, list_error("sub/*.gif"), 2},
      {{"BANK", "*.none", "bank", "extra", "ignored"}, list_error("*.none"), 2},
      {{"BANK", "nowhere/*", "bank"}, list_error("nowhere/*"), 2},
      {{"CODE", "*" + long_text, "000000", "FFFFFF"}, list_error("*" + long_text), 2},
  };
  temp_dir dir;
  write_text(dir.path() / "a.gif", "not a picture");
  fs::create_directory(dir.path() / "sub");
  fs::create_directory(dir.path() / "sub" / "folder.gif");
  // Taken once for the whole table. The rows share one folder, which works only as long as no
  // command in the table changes it.
  const auto before = snapshot(dir.path());
  for (const run_case& c : cases) {
    run_result result = run_tavik(c.args, dir.path());
    // The marker is swapped here and not in the table, because the usage text depends on the path
    // of the binary.
    std::string expected =
        BANNER + (c.out == "<usage>" ? usage(tavik_test::tavik_binary()) : c.out);
    // The first row has no arguments, so args[0] must not be read for it.
    std::string shown = c.args.empty() ? "" : c.args[0].substr(0, 40);
    EXPECT_EQ(result.out, expected) << shown;
    EXPECT_EQ(result.status, c.status) << shown;
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(Dispatcher, UsageNamesWordZeroEvenWithPercentSigns) {
  temp_dir dir;
  const std::string program = "%s%n%x tavik";
  // A link gives the binary a name with percent signs and a blank without copying it. Word zero is
  // then the link's name, which the usage text must show.
  fs::create_symlink(tavik_test::tavik_binary(), dir.path() / program);
  // Here the first element is word zero itself, unlike run_tavik, whose list starts with the
  // command word.
  run_result result = tavik_test::run_program({"./" + program}, dir.path());
  EXPECT_EQ(result.out, BANNER + usage("./" + program));
  EXPECT_EQ(result.status, 1);
}

// The dispatcher's own lines of a run that reached the handlers: the banner
// and the progress lines, without whatever the handlers printed.
std::string dispatcher_lines(const std::string& out) {
  std::istringstream lines(out);
  std::string kept, line;
  while (std::getline(lines, line)) {
    // Calling rfind with position 0 can match only at the start of the line, so a progress text in
    // the middle of a handler's message is not kept.
    if (line == "Tavik v1.0" || line.rfind("  - Processing file : ", 0) == 0 ||
        line.rfind("  - Loading source file : ", 0) == 0) {
      // getline drops the line end, so it is put back to make the result comparable with what
      // progress() builds.
      kept += line + "\n";
    }
  }
  return kept;
}

// Each lead already ends with the opening quote and this adds the closing one: "a.gif" with
// PROCESSING becomes "  - Processing file : 'a.gif'". An empty list would give the banner alone.
std::string progress(const std::vector<std::string>& paths, const char* lead) {
  std::string text = BANNER;
  for (const std::string& path : paths) text += std::string(lead) + path + "'\n";
  return text;
}
constexpr const char* PROCESSING = "  - Processing file : '";
constexpr const char* LOADING = "  - Loading source file : '";

TEST(Dispatcher, RunsHandlersOverTheSortedList) {
  temp_dir dir;
  fs::create_directories(dir.path() / "gfx");
  // Created out of order, with mixed case, an underscore and numbers of different lengths, so the
  // expected order can only come from sorting.
  for (const char* name : {"c.gif", "B.gif", "a.gif", "_x.gif", "s_10.gif", "s_9.gif"}) {
    write_text(dir.path() / "gfx" / name, "not a picture");
  }
  fs::create_directory(dir.path() / "gfx" / "d.gif");
  fs::create_directory_symlink("d.gif", dir.path() / "gfx" / "e.gif");
  // Code files: the first has no sprite number in its name, so it cannot load.
  fs::create_directories(dir.path() / "code");
  for (const char* name : {"b_1.txt", "a.txt", "c_2.txt"})
    write_text(dir.path() / "code" / name, "");
  // The order ignores case, with "B" between "a" and "c", and places the underscore before the
  // letters. Digits compare as characters, so "s_10" comes before "s_9".
  const std::vector<std::string> sorted = {"gfx/_x.gif", "gfx/a.gif",    "gfx/B.gif",
                                           "gfx/c.gif",  "gfx/s_10.gif", "gfx/s_9.gif"};
  struct handler_case {
    std::vector<std::string> args;
    std::string lines;
  };
  // In "gfx/?.gif*" the question mark stands for exactly one character, which leaves out "_x.gif".
  // Without a star, "gfx/?.gif" is taken as a plain path and listed as typed. WALLPAPER reaches
  // its handler without any progress line, so only the banner remains.
  const std::vector<handler_case> cases = {
      {{"EXTRACT", "gfx/*.gif", "000000", "FF00FF"}, progress(sorted, PROCESSING)},
      {{"mirror", "gfx/*.gif", "000000"}, progress(sorted, PROCESSING)},
      {{"FLIP", "gfx/?.gif*", "000000"},
       progress({"gfx/a.gif", "gfx/B.gif", "gfx/c.gif"}, PROCESSING)},
      {{"ODD", "gfx/s_*", "000000"}, progress({"gfx/s_10.gif", "gfx/s_9.gif"}, PROCESSING)},
      {{"CODE", "-V", "gfx/c*", "000000"}, progress({"gfx/c.gif"}, PROCESSING)},
      {with_colors({"CODE", "gfx/a*", "000000"}, 16, "ABCDEF"),
       progress({"gfx/a.gif"}, PROCESSING)},
      // A plain path is listed whether or not it exists.
      {{"MIRROR", "missing.gif", "000000"}, progress({"missing.gif"}, PROCESSING)},
      {{"CODE", "gfx/?.gif", "000000", "FFFFFF"}, progress({"gfx/?.gif"}, PROCESSING)},
      {{"WALLPAPER", "gfx/*.gif", "000000", "FF00FF"}, BANNER},
      // The first code file that fails to load ends the loading.
      {{"BANK", "code/*.txt", "bank", "ignored"}, progress({"code/a.txt"}, LOADING)},
      {{"BANK", "missing.txt", "bank"}, progress({"missing.txt"}, LOADING)},
  };
  for (const handler_case& c : cases) {
    run_result result = run_tavik(c.args, dir.path());
    EXPECT_EQ(dispatcher_lines(result.out), c.lines) << c.args[0] << " " << c.args[1];
    // The pictures are unreadable and some paths do not exist, yet the status stays 0: a handler's
    // failure on a file does not reach the exit status.
    EXPECT_EQ(result.status, 0) << c.args[0] << " " << c.args[1];
  }
}

TEST(Dispatcher, QuietRunsOfWholeListCommands) {
  temp_dir dir;
  write_text(dir.path() / "only.gif", "not a picture");
  // The first element spells out its type because the loop takes the element type of the braced
  // list from it; the second is converted to match.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"UNIQUE", "*.gif"}, {"RENAME", "missing", "hero"}}) {
    run_result result = run_tavik(args, dir.path());
    EXPECT_EQ(dispatcher_lines(result.out), BANNER) << args[0];
    EXPECT_EQ(result.status, 0) << args[0];
  }
}

TEST(RenameExtension, ComesFromTheFileNamePart) {
  // Only a dot after the last slash counts, and the last such dot wins: "a.b.c" gives "c", while
  // the dot in "old.v2/hero" is ignored. With no dot the result is "gif", but a trailing dot gives
  // an empty extension. The 300-letter row shows that nothing is cut.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hero_000.png", "png"},
      {"gfx/hero.", ""},
      {"hero", "gif"},
      {"old.v2/hero", "gif"},
      {"old.v2/hero.bmp", "bmp"},
      {"a.b.c", "c"},
      {".hidden", "hidden"},
      {"x." + std::string(300, 'e'), std::string(300, 'e')},
  };
  for (const auto& [path, extension] : cases) EXPECT_EQ(rename_extension(path), extension) << path;
}

}  // namespace
