// MIRROR, FLIP and ODD: the variant pictures and their failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "sheet/sheet.h"
#include "sheet_fixtures.h"
#include "support/test_support.h"

using namespace sheet_test;

namespace {

using handler = int (*)(const std::string&, int32_t);

// Runs mirror_sprite, flip_sprite and odd_sprite on small GIF files and compares the written
// pictures, the return values and the printed text. The three handlers share one signature, so
// tables of cases hold them as function pointers and one loop serves them all. Each handler writes
// its result beside the source, under the source's name with a letter added, and the tests rebuild
// that name to read the picture back. The last test goes through the program instead, where the
// file pattern and the colour come as text.
struct variant_case {
  const char* name;
  handler command;
  // Stands between the source's name and its extension: 'm' turns hero_spr_003.gif into
  // hero_spr_003m.gif.
  char letter;
  sketch source;
  sketch variant;
};

}  // namespace

TEST(Variants, BuildTheirPicturesBesideTheSource) {
  // Mirror sends column x to last - x, where last is the rightmost column with content in any row:
  // with last 5, columns 2 to 5 land on 3 to 0. Odd moves everything one column right. When the
  // last column is free the width stays; otherwise it grows by 4, one column on the left and three
  // on the right, so 8 becomes 12 and 7 becomes 11.
  const std::vector<variant_case> cases{
      {"mirror of content in columns 0 to 5 keeps the padding right",
       mirror_sprite,
       'm',
       {"abcaw...", "a....b.."},
       {".wacba..", "b....a.."}},
      {"mirror of content in columns 2 to 5 moves it to 0 to 3",
       mirror_sprite,
       'm',
       {"..ab.c..", "...w...."},
       {"c.ba....", "..w....."}},
      {"mirror with content in the last column is the plain mirror",
       mirror_sprite,
       'm',
       {"a.b....c"},
       {"c....b.a"}},
      {"mirror of a 7-pixel picture keeps its width", mirror_sprite, 'm', {"ab....."}, {"ba....."}},
      {"flip turns the rows upside down",
       flip_sprite,
       'f',
       {"ab..", "..c.", "w..."},
       {"w...", "..c.", "ab.."}},
      {"flip of background only is background only",
       flip_sprite,
       'f',
       {"....", "...."},
       {"....", "...."}},
      {"odd with a background last column keeps the width",
       odd_sprite,
       'o',
       {"abcw...."},
       {".abcw..."}},
      {"odd with content in the last column widens by 4",
       odd_sprite,
       'o',
       {"a......b", "..c....."},
       {".a......b...", "...c........"}},
      {"odd of a 7-pixel picture gives 7 or 11 columns",
       odd_sprite,
       'o',
       {"a.....w"},
       {".a.....w..."}},
      {"odd of a 7-pixel picture with a free last column",
       odd_sprite,
       'o',
       {"a....w."},
       {".a....w"}},
      {"odd of background only is background only",
       odd_sprite,
       'o',
       {"....", "...."},
       {"....", "...."}},
  };
  for (const variant_case& test : cases) {
    SCOPED_TRACE(test.name);
    // A new folder for each case, so a variant left by an earlier case can't be read by mistake.
    tavik_test::temp_dir dir;
    const std::string source = dir.file("hero_spr_003.gif");
    ASSERT_TRUE(write_sketch(source, test.source));
    // No handler is expected to return -1, so a result that was never set shows up as a failure.
    int result = -1;
    const std::string printed =
        capture_stdout([&] { result = test.command(source, BACKGROUND_COLOUR); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "");
    // read_sketch gives an empty sketch for a file it can't read, so a missing variant fails here
    // as well.
    EXPECT_EQ(read_sketch(dir.file(std::string("hero_spr_003") + test.letter + ".gif")),
              test.variant);
    // The source must come through unchanged, as the variant is a separate file.
    EXPECT_EQ(read_sketch(source), test.source);
  }
}

TEST(Variants, FlipTwiceGivesBackTheSource) {
  tavik_test::temp_dir dir;
  const sketch source{"ab.c", "..w.", "c..a"};
  ASSERT_TRUE(write_sketch(dir.file("s.gif"), source));
  capture_stdout([&] {
    EXPECT_EQ(flip_sprite(dir.file("s.gif"), BACKGROUND_COLOUR), 0);
    // Depends on the call before it: sf.gif is the output of the first flip, and this one adds a
    // second f.
    EXPECT_EQ(flip_sprite(dir.file("sf.gif"), BACKGROUND_COLOUR), 0);
  });
  EXPECT_EQ(read_sketch(dir.file("sff.gif")), source);
}

TEST(Variants, ReportTheirFailures) {
  tavik_test::temp_dir dir;
  const std::string empty = dir.file("empty.gif");
  ASSERT_TRUE(write_sketch(empty, {"....", "...."}));
  const std::string no_background = dir.file("nobg.gif");
  // A key of its own, without BACKGROUND_COLOUR, so the file loads but the background search finds
  // nothing.
  ASSERT_TRUE(write_sketch(no_background, {"ab"}, {{'a', 0xFF0000}, {'b', 0x00FF00}}));
  const std::string broken = dir.file("broken.gif");
  // Just the six signature bytes: the screen description that must follow is absent, so loading
  // fails.
  tavik_test::write_text(broken, "GIF87a");
  // A folder where the variant file should go: the file can't be created.
  const std::string blocked = dir.file("blocked.gif");
  ASSERT_TRUE(write_sketch(blocked, {"a..."}));
  for (const char* name : {"blockedm.gif", "blockedf.gif", "blockedo.gif"}) {
    std::filesystem::create_directory(dir.file(name));
  }
  struct failure {
    handler command;
    std::string path;
    // 1 when the file can't be loaded, 2 when the background is not in the palette, 3 when there
    // is nothing to mirror, 5 when the variant can't be created.
    int result;
    std::string message;
  };
  const std::string missing = "  Error : Can't find background color 102030 in palette.\n";
  // Only mirror has a case for the empty picture: it needs a rightmost content column, while flip
  // and odd turn background into background, as the table of pictures above shows.
  const std::vector<failure> cases{
      {mirror_sprite, empty, 3, "  Error : Can't create mirror for empty picture.\n"},
      {mirror_sprite, no_background, 2, missing},
      {flip_sprite, no_background, 2, missing},
      {odd_sprite, no_background, 2, missing},
      {mirror_sprite, broken, 1, "  Error : Can't load GIF file '" + broken + "'.\n"},
      {flip_sprite, broken, 1, "  Error : Can't load GIF file '" + broken + "'.\n"},
      {odd_sprite, broken, 1, "  Error : Can't load GIF file '" + broken + "'.\n"},
      {mirror_sprite, blocked, 5,
       "  Error : Can't create mirror picture '" + dir.file("blockedm.gif") + "'.\n"},
      {flip_sprite, blocked, 5,
       "  Error : Can't create flip picture '" + dir.file("blockedf.gif") + "'.\n"},
      {odd_sprite, blocked, 5,
       "  Error : Can't create odd picture '" + dir.file("blockedo.gif") + "'.\n"},
  };
  // Taken after all the sources and blocking folders are in place, so that the comparison at the
  // end shows whether a failing command left a file behind.
  const std::vector<std::string> before = file_names(dir.path().string());
  for (const failure& test : cases) {
    SCOPED_TRACE(test.message);
    int result = -1;
    const std::string printed =
        capture_stdout([&] { result = test.command(test.path, BACKGROUND_COLOUR); });
    EXPECT_EQ(result, test.result);
    EXPECT_EQ(printed, test.message);
  }
  EXPECT_EQ(file_names(dir.path().string()), before);
}

// A 1 x 1 GIF whose global table lacks white, with a stray byte between that table and the
// graphic control extension, and a local table of blue and white, white transparent: the
// one pixel is blue.
const std::vector<uint8_t> STRAY_BYTE_GIF = {
    'G',  'I',  'F',  '8',  '9',  'a',  1, 0, 1, 0,    0x80, 0, 0,  // screen, a global table of 2
    0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00,                             // red, green
    0x00,                                                           // the stray byte
    0x21, 0xF9, 4,    0x01, 0,    0,    1, 0,                       // transparent entry 1
    0x2C, 0,    0,    0,    0,    1,    0, 1, 0, 0x80,              // the image, a local table of 2
    0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,                             // blue, white
    2,    2,    0x44, 0x01, 0,    0x3B};                            // clear, 0, end; the trailer

TEST(Variants, TakeTheBackgroundFromTheTableThePixelsWereDecodedWith) {
  tavik_test::temp_dir dir;
  const std::string path = dir.file("stray.gif");
  tavik_test::write_bytes(path, STRAY_BYTE_GIF);
  // White is asked for as the background although no pixel has it; it appears only in the local
  // table.
  const outcome<loaded_picture, picture_refusal> loaded = load_indexed_picture(path, 0xFFFFFF);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->info.complete);
  // Blue and white are the local table. Red and green here would mean that the global one had been
  // taken.
  EXPECT_EQ(loaded->info.table, (std::vector<int32_t>{0x0000FF, 0xFFFFFF}));
  // The transparent entry is number 1, which is white in the local table but green in the global
  // one.
  EXPECT_EQ(loaded->info.transparent_color, 0xFFFFFF);
  // The picture's own palette holds only the blue that its pixel uses, at index 0, so the
  // background can't be found there and has to come from info.table.
  EXPECT_EQ(loaded->image->nb_color, 1);
  EXPECT_EQ(find_color(*loaded->image, 0x0000FF), 0);

  // The sprite fills its rectangle, yet its table holds the background: every variant finds
  // it, and ODD fills the columns it adds with it.
  const colour_key key = {{'b', 0x0000FF}, {'w', 0xFFFFFF}};
  const std::vector<std::pair<handler, std::string>> commands = {
      {mirror_sprite, "straym.gif"}, {flip_sprite, "strayf.gif"}, {odd_sprite, "strayo.gif"}};
  for (const auto& [command, name] : commands) {
    SCOPED_TRACE(name);
    int result = -1;
    EXPECT_EQ(capture_stdout([&] { result = command(path, 0xFFFFFF); }), "");
    EXPECT_EQ(result, 0);
    // Mirror and flip leave a single pixel as it is. Odd finds content in the last column, so 1
    // column becomes 5: one white on the left, the blue, three white on the right.
    EXPECT_EQ(read_sketch(dir.file(name), key), (sketch{name == "strayo.gif" ? "wbwww" : "b"}));
  }
}

TEST(Variants, ThroughTheProgram) {
  tavik_test::temp_dir dir;
  ASSERT_TRUE(write_sketch(dir.file("a_000.gif"), {"....", "...."}));
  ASSERT_TRUE(write_sketch(dir.file("a_001.gif"), {"ab..", "..c."}));
  // The pattern matches both files. The first has nothing to mirror, and its error must not keep
  // the second from being processed.
  tavik_test::run_result run = tavik_test::run_tavik({"MIRROR", "a_*", "102030"}, dir.path());
  EXPECT_EQ(run.out,
            "Tavik v1.0\n"
            "  - Processing file : 'a_000.gif'\n"
            "  Error : Can't create mirror for empty picture.\n"
            "  - Processing file : 'a_001.gif'\n");
  // The rightmost content is the c in column 2, so a moves from 0 to 2, b stays in 1 and c goes to
  // 0.
  EXPECT_EQ(read_sketch(dir.file("a_001m.gif")), (sketch{".ba.", "c..."}));
  // Named in full, since a_001m.gif now lies in the folder too and a_* would match it.
  run = tavik_test::run_tavik({"ODD", "a_001.gif", "102030"}, dir.path());
  EXPECT_EQ(run.out, "Tavik v1.0\n  - Processing file : 'a_001.gif'\n");
  // Column 3 is free in both rows, so the picture moves right by one and stays 4 wide.
  EXPECT_EQ(read_sketch(dir.file("a_001o.gif")), (sketch{".ab.", "...c"}));
  // The command is accepted in small letters. The colour is one less than the white of
  // standard_key and is reported as not found, so a near match doesn't count.
  run = tavik_test::run_tavik({"flip", "a_001.gif", "FFFFFE"}, dir.path());
  EXPECT_EQ(run.out,
            "Tavik v1.0\n  - Processing file : 'a_001.gif'\n"
            "  Error : Can't find background color FFFFFE in palette.\n");
}
