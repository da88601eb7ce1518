// EXTRACT: framed and free sprites cut into numbered files, and the frame file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "base/platform.h"
#include "plain_extraction.h"
#include "sheet/sheet.h"
#include "sheet_fixtures.h"
#include "support/test_support.h"

#ifdef TAVIK_HAVE_GIFLIB
#include <gif_lib.h>
#endif

using namespace sheet_test;

namespace {

// Runs EXTRACT with the fixtures' two colours and hands back its result code. The result starts at
// -1, a value that no test here expects, and what the tool prints reaches the caller only when
// `printed` is given; a test that passes no pointer checks no messages.
int extract(const std::string& path, std::string* printed = nullptr) {
  int result = -1;
  const std::string out =
      capture_stdout([&] { result = extract_sprites(path, BACKGROUND_COLOUR, FRAME_COLOUR); });
  if (printed) *printed = out;
  return result;
}

// Three framed sprites whose corners lie on rows 1, 1 and 3, and one free sprite.
const sketch HERO_SHEET{
    "................................",  //
    ".#########.......######.........",  //
    ".#.......#.......#....#.........",  //
    ".#.aaaaa.#..####.#.bb.#.........",  //
    ".#.a...a.#..#..#.#.bb.#.....c...",  //
    ".#.aaaaa.#..#w.#.#....#.....cc..",  //
    ".#.......#..####.######.........",  //
    ".#########......................",  //
    "................................",  //
    "................................",  //
};

}  // namespace

// Rows are searched before columns, so the frame with its corner at (17, 1) comes before the one
// at (12, 3), although the latter lies further left. The free "c" gets its number after the framed
// sprites.
TEST(Extract, NumbersFramedSpritesByCornerThenFreeOnesAndWritesTheFrameFile) {
  tavik_test::temp_dir dir;
  const std::string sheet = dir.file("hero.gif");
  ASSERT_TRUE(write_sketch(sheet, HERO_SHEET));
  std::string printed;
  EXPECT_EQ(extract(sheet, &printed), 0);
  EXPECT_EQ(printed, "");
  // The 5 x 3 sprite is stored 8 pixels wide, its last three columns background.
  EXPECT_EQ(read_sketch(dir.file("hero_spr_000.gif")),
            (sketch{"aaaaa...", "a...a...", "aaaaa..."}));
  EXPECT_EQ(read_sketch(dir.file("hero_spr_001.gif")), (sketch{"bb..", "bb.."}));
  // The interior of this 4 x 4 frame is 2 x 2 with only "w" drawn, so it is trimmed to one pixel
  // and then padded to the stored width of 4.
  EXPECT_EQ(read_sketch(dir.file("hero_spr_002.gif")), (sketch{"w..."}));
  // Here "c" starts at column 28 and is stored 4 wide, so its new frame would run from column 27
  // to 32. The sheet ends at column 31, which is why the frame file below shows no right side.
  EXPECT_EQ(read_sketch(dir.file("hero_spr_003.gif")), (sketch{"c...", "cc.."}));
  // Old frames gone, a new frame around each stored width (clipped at the sheet's edge).
  EXPECT_EQ(read_sketch(dir.file("hero_frame.gif")), (sketch{
                                                         "................................",
                                                         "................................",
                                                         "..##########......######........",
                                                         "..#aaaaa...#......#bb..#...#####",
                                                         "..#a...a...########bb..#...#c...",
                                                         "..#aaaaa...##w...#######...#cc..",
                                                         "..################.........#####",
                                                         "................................",
                                                         "................................",
                                                         "................................",
                                                     }));
  // The whole listing is compared, so an extra or missing output fails the test as surely as a
  // misnamed one.
  EXPECT_EQ(file_names(dir.path().string()),
            (std::vector<std::string>{"hero.gif", "hero_frame.gif", "hero_spr_000.gif",
                                      "hero_spr_001.gif", "hero_spr_002.gif", "hero_spr_003.gif"}));
}

// The interior covers columns 1 to 5 and rows 1 to 4. Trimming must stop at columns 2 to 5 and
// rows 2 to 3: a row test that left out the last column would take the row of "a" for empty and
// cut it off.
TEST(Extract, TrimsMarginsButKeepsARowWhoseOnlyPixelIsInTheLastColumn) {
  tavik_test::temp_dir dir;
  const std::string sheet = dir.file("s.gif");
  ASSERT_TRUE(write_sketch(sheet, {
                                      "#######",
                                      "#.....#",
                                      "#....a#",
                                      "#.bb..#",
                                      "#.....#",
                                      "#######",
                                  }));
  EXPECT_EQ(extract(sheet), 0);
  EXPECT_EQ(read_sketch(dir.file("s_spr_000.gif")), (sketch{"...a", "bb.."}));
}

// Trimming moves the top and left edges first and stops when one row and one column are left, so
// the 3 x 2 interior shrinks to the single pixel (3, 2). An empty frame thus still gives a 1 x 1
// sprite, stored as four background pixels, and uses up a number.
TEST(Extract, AnEmptyFrameGivesItsInteriorsBottomRightPixel) {
  tavik_test::temp_dir dir;
  const std::string sheet = dir.file("s.gif");
  ASSERT_TRUE(write_sketch(sheet, {"#####", "#...#", "#...#", "#####", "....."}));
  EXPECT_EQ(extract(sheet), 0);
  EXPECT_EQ(read_sketch(dir.file("s_spr_000.gif")), (sketch{"...."}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("s_spr_001.gif")));
}

// How free shapes join: every diagonal neighbour of the growing box is looked at except
// the one below and to its right.
TEST(Extract, FreeSpriteGrowthLeavesTheBottomRightDiagonalAlone) {
  struct growth_case {
    const char* name;
    sketch sheet;
    std::vector<sketch> sprites;
  };
  const std::vector<growth_case> cases{
      {"bottom-right corner: two sprites", {".a...", "..b..", "....."}, {{"a..."}, {"b..."}}},
      {"bottom-left corner: one sprite", {"..a..", ".b...", "....."}, {{".a..", "b..."}}},
      {"bottom-right corner after growing down: two sprites",
       {".a...", ".a...", "..b..", "....."},
       {{"a...", "a..."}, {"b..."}}},
      {"a chain down to the left joins, the bottom-right pixel stays out",
       {"...a.", "..b..", ".b...", "....c"},
       {{"..a.", ".b..", "b..."}, {"c..."}}},
  };
  for (const growth_case& test : cases) {
    SCOPED_TRACE(test.name);
    tavik_test::temp_dir dir;
    const std::string sheet = dir.file("g.gif");
    ASSERT_TRUE(write_sketch(sheet, test.sheet));
    EXPECT_EQ(extract(sheet), 0);
    for (std::size_t i = 0; i < test.sprites.size(); ++i) {
      const std::string name = numbered_gif("g_spr_", i);
      EXPECT_EQ(read_sketch(dir.file(name)), test.sprites[i]) << name;
    }
    // The number after the last expected sprite must be unused; without this check, a shape split
    // into too many sprites could pass.
    EXPECT_FALSE(std::filesystem::exists(dir.file(numbered_gif("g_spr_", test.sprites.size()))));
  }
}

// A frame needs at least 3 pixels along its top and its left side, counted from its corner. The
// pixel at (0, 0), the pair at (10, 0), the bar at column 9 and the 2 x 2 block at (0, 4) all fall
// short. Of the block only the top row and left column go at first; the rest, (1, 5), is found as
// a new corner and dropped in turn.
TEST(Extract, FramesTooSmallToEncloseAnythingAreDroppedAndTheSearchGoesOn) {
  tavik_test::temp_dir dir;
  const std::string sheet = dir.file("s.gif");
  ASSERT_TRUE(write_sketch(sheet, {
                                      "#.........##",
                                      "..#####.....",
                                      "..#.a.#..#..",
                                      "..#####..#..",
                                      "##.......#..",
                                      "##......b...",
                                  }));
  std::string printed;
  EXPECT_EQ(extract(sheet, &printed), 0);
  // The bar's lowest pixel (9, 4) touches the free "b" at (8, 5) only corner to corner, and that
  // brings no warning about lost frame pixels.
  EXPECT_EQ(printed, "");
  EXPECT_EQ(read_sketch(dir.file("s_spr_000.gif")), (sketch{"a..."}));
  EXPECT_EQ(read_sketch(dir.file("s_spr_001.gif")), (sketch{"b..."}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("s_spr_002.gif")));
  // The stray frame pixels are gone from the frame file too.
  EXPECT_EQ(read_sketch(dir.file("s_frame.gif")), (sketch{
                                                      "............",
                                                      "...######...",
                                                      "...#a...#...",
                                                      "...######...",
                                                      ".......#####",
                                                      ".......#b...",
                                                  }));
}

// The new frames may run into each other: "a" is stored in columns 1 to 4, so its right side falls
// on column 5, while the left side of "b" falls on column 3, inside the padding of "a". Drawn
// sprite pixels stay visible here because no frame line crosses one.
TEST(Extract, ASheetWithoutTheFrameColourHasOnlyFreeSpritesAndGetsItInTheFrameFile) {
  tavik_test::temp_dir dir;
  const std::string sheet = dir.file("free.gif");
  ASSERT_TRUE(write_sketch(sheet, {"......", ".a..b.", "......", "..cc..", "......"}));
  EXPECT_EQ(extract(sheet), 0);
  EXPECT_EQ(read_sketch(dir.file("free_spr_000.gif")), (sketch{"a..."}));
  EXPECT_EQ(read_sketch(dir.file("free_spr_001.gif")), (sketch{"b..."}));
  EXPECT_EQ(read_sketch(dir.file("free_spr_002.gif")), (sketch{"cc.."}));
  EXPECT_EQ(read_sketch(dir.file("free_frame.gif")),
            (sketch{"######", "#a.#b#", "######", ".#cc..", ".#####"}));
}

#ifdef TAVIK_HAVE_GIFLIB
namespace {
// The first `count` entries of a GIF file's colour table, packed, read by giflib.
std::vector<int32_t> giflib_palette(const std::string& path, int count) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  std::vector<int32_t> colours;
  // An empty list can't equal the expected palette, so a file that giflib can't open fails the
  // comparison in the test.
  if (!gif) return colours;
  if (DGifSlurp(gif) == GIF_OK) {
    // A GIF may keep its colours in one table for the whole file or in a table of the image
    // itself; the shared one is taken when there is one.
    const ColorMapObject* map =
        gif->SColorMap ? gif->SColorMap : gif->SavedImages[0].ImageDesc.ColorMap;
    for (int i = 0; map && i < count && i < map->ColorCount; ++i) {
      colours.push_back(
          packed_color(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    }
  }
  // Closing frees the colour tables, so the entries have to be copied out before this.
  DGifCloseFile(gif, &error);
  return colours;
}
}  // namespace
#endif

TEST(Extract, EverySpriteFileCarriesTheSheetsWholePaletteInOneOrder) {
#ifndef TAVIK_HAVE_GIFLIB
  GTEST_SKIP() << "giflib is not installed: the palettes can't be read independently";
#else
  tavik_test::temp_dir dir;
  const std::string sheet = dir.file("p.gif");
  ASSERT_TRUE(
      write_sketch(sheet, {"#####.....", "#.a.#..w..", "#####....b", "..........", "...c......"}));
  // Six colours are in use, but a GIF colour table has a power of two entries, here at least 8.
  // Only the first six are therefore read and compared below.
  EXPECT_EQ(extract(sheet), 0);
  // The sheet's colours, sorted by packed value: the frame file adds nothing (the sheet
  // holds the frame colour), and every sprite lists the very same entries.
  const std::vector<int32_t> sorted{0x0000FF, 0x00FF00, 0x102030, 0xFF0000, 0xFF00FF, 0xFFFFFF};
  for (const char* name :
       {"p_spr_000.gif", "p_spr_001.gif", "p_spr_002.gif", "p_spr_003.gif", "p_frame.gif"}) {
    EXPECT_EQ(giflib_palette(dir.file(name), 6), sorted) << name;
  }
#endif
}

// Each case gets past the checks before the one it is meant for: the crowded sheet loads and holds
// its background, and fails only when the frame colour needs an entry. Results 1, 2 and 3 tell
// apart a file that can't be loaded, a missing background and an unusable frame colour.
TEST(Extract, RefusesBadSheetsAndColoursBeforeWritingAnything) {
  tavik_test::temp_dir dir;
  const std::string no_background = dir.file("nobg.gif");
  ASSERT_TRUE(write_sketch(no_background, {"aab", "#a#"},
                           {{'a', 0xFF0000}, {'b', 0x00FF00}, {'#', FRAME_COLOUR}}));
  const std::string broken = dir.file("broken.gif");
  tavik_test::write_text(broken, "GIF89a but nothing more");
  const std::string good = dir.file("good.gif");
  ASSERT_TRUE(write_sketch(good, {"....", ".a..", "...."}));
  // A sheet of 256 colours (entry 0x10 is the background) without the frame colour:
  // no palette entry is left for it.
  picture full;
  full.width = 16;
  full.height = 16;
  full.nb_color = 256;
  // Red runs through 0 to 255 with green and blue fixed, so all 256 colours differ. None is the
  // frame colour, whose green is 0, and each is used by one pixel, which leaves no idle entry to
  // reuse.
  for (int i = 0; i < 256; ++i) {
    full.red[i] = i;
    full.green[i] = 0x20;
    full.blue[i] = 0x30;
    full.data.push_back(static_cast<uint8_t>(i));
  }
  const std::string crowded = dir.file("crowded.gif");
  ASSERT_TRUE(save_gif(crowded, full));

  struct refusal {
    std::string path;
    int32_t background;
    int32_t frame;
    int result;
    std::string message;
  };
  const std::vector<refusal> cases{
      {no_background, BACKGROUND_COLOUR, FRAME_COLOUR, 2,
       "  Error : Can't find background color 102030 in palette.\n"},
      {broken, BACKGROUND_COLOUR, FRAME_COLOUR, 1,
       "  Error : Can't load GIF file '" + broken + "'.\n"},
      {dir.file("missing.gif"), BACKGROUND_COLOUR, FRAME_COLOUR, 1,
       "  Error : Can't load GIF file '" + dir.file("missing.gif") + "'.\n"},
      {good, BACKGROUND_COLOUR, BACKGROUND_COLOUR, 3,
       "  Error : Can't use color 102030 as both background and frame color.\n"},
      {crowded, BACKGROUND_COLOUR, FRAME_COLOUR, 3,
       "  Error : Can't add frame color FF00FF to a palette of 256 colors.\n"},
  };
  // The listing is taken after the input sheets are written, so any file a refused run leaves
  // behind shows up as a difference.
  const std::vector<std::string> before = file_names(dir.path().string());
  for (const refusal& test : cases) {
    SCOPED_TRACE(test.path);
    int result = -1;
    const std::string printed =
        capture_stdout([&] { result = extract_sprites(test.path, test.background, test.frame); });
    EXPECT_EQ(result, test.result);
    EXPECT_EQ(printed, test.message);
    EXPECT_EQ(file_names(dir.path().string()), before);
  }
}

// The stem is the path less its last four characters, whatever they are: "gfx/abcd" loses its
// entire name and becomes "gfx/", while the three characters of "a.g" are kept.
TEST(Extract, OutputNamesStayBesideTheSheet) {
  struct name_case {
    std::string path;
    std::string stem;
  };
  // A file-name part shorter than four characters keeps its whole name, so the outputs
  // never eat into the folder's name and land in the parent folder.
  const std::vector<name_case> cases{
      {"sheet.gif", "sheet"},
      {"gfx/hero.gif", "gfx/hero"},
      {"gfx/a.g", "gfx/a.g"},
      {"gfx/abc", "gfx/abc"},
      {"a.g", "a.g"},
      {"gfx/abcd", "gfx/"},
      {"my.gfx/x.gif", "my.gfx/x"},
  };
  for (const name_case& test : cases) {
    EXPECT_EQ(derived_file_name(test.path, ""), test.stem) << test.path;
  }
  tavik_test::temp_dir dir;
  std::filesystem::create_directory(dir.path() / "gfx");
  const std::string sheet = dir.file("gfx/a.g");
  ASSERT_TRUE(write_sketch(sheet, {"....", ".a..", "...."}));
  EXPECT_EQ(extract(sheet), 0);
  EXPECT_EQ(file_names(dir.file("gfx")),
            (std::vector<std::string>{"a.g", "a.g_frame.gif", "a.g_spr_000.gif"}));
  EXPECT_EQ(file_names(dir.path().string()), (std::vector<std::string>{"gfx"}));
}

TEST(Extract, ReportsASpriteOrFrameFileThatCantBeCreated) {
  tavik_test::temp_dir dir;
  const std::string sheet = dir.file("s.gif");
  ASSERT_TRUE(write_sketch(sheet, {"....", ".a..", "....", "..b."}));
  // A folder that already bears the sprite's name keeps a file from being created there. "a" is
  // written before the failure and stays; the frame file comes after the sprites, so it is not
  // reached.
  std::filesystem::create_directory(dir.file("s_spr_001.gif"));
  std::string printed;
  EXPECT_EQ(extract(sheet, &printed), 5);
  EXPECT_EQ(printed,
            "  Error : Can't create sprite picture '" + dir.file("s_spr_001.gif") + "'.\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("s_spr_000.gif")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("s_frame.gif")));

  std::filesystem::remove(dir.file("s_spr_001.gif"));
  std::filesystem::create_directory(dir.file("s_frame.gif"));
  // With the first folder gone both sprites can be written, over the earlier "s_spr_000.gif" too,
  // and the run gets as far as the frame file. The result is 5 in both situations; only the
  // message tells them apart.
  EXPECT_EQ(extract(sheet, &printed), 5);
  EXPECT_EQ(printed, "  Error : Can't create frame picture '" + dir.file("s_frame.gif") + "'.\n");
}

namespace {

// Draws up to six rectangles in the frame colour, then 5 to 40 wandering strokes over them.
// Rectangles may overlap, be too small to enclose anything, or run past the right or bottom edge
// and lose that side, so the search meets whole, broken and open frames.
sketch random_sheet(std::mt19937& random, int width, int height) {
  sketch sheet(height, std::string(width, '.'));
  const auto roll = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int frame = roll(0, 6); frame > 0; --frame) {
    const int w = roll(1, 12), h = roll(1, 10), x = roll(0, width - 1), y = roll(0, height - 1);
    for (int i = 0; i < w && x + i < width; ++i) {
      sheet[y][x + i] = '#';
      if (y + h - 1 < height) sheet[y + h - 1][x + i] = '#';
    }
    for (int j = 0; j < h && y + j < height; ++j) {
      sheet[y + j][x] = '#';
      if (x + w - 1 < width) sheet[y + j][x + w - 1] = '#';
    }
  }
  for (int blob = roll(5, 40); blob > 0; --blob) {
    // A stroke has the frame colour once in 16 times (1/4 x 1/4) and otherwise one of three
    // letters. The second and third rolls depend on the earlier ones, so changing this expression
    // shifts the random numbers that follow and thereby all later sheets.
    const char colour = "abc#"[roll(0, 3) == 3 && roll(0, 3) == 0 ? 3 : roll(0, 2)];
    int x = roll(0, width - 1), y = roll(0, height - 1);
    for (int step = roll(1, 12); step > 0; --step) {
      sheet[y][x] = colour;
      // Each step moves at most one pixel in each direction and is held inside the sheet, so the
      // pixels of one stroke touch at least at a corner, which exercises the diagonal rules of
      // growth.
      x = std::clamp(x + roll(-1, 1), 0, width - 1);
      y = std::clamp(y + roll(-1, 1), 0, height - 1);
    }
  }
  return sheet;
}

// The sprites find_sprites hands over, each cut from the work as it stands then and widened
// as EXTRACT widens it, read back as symbols through `symbol`.
template <typename Pixel, typename Symbol>
std::vector<sketch> found_sketches(std::vector<Pixel> pixels, int width, int height,
                                   Pixel background, Pixel frame, Symbol symbol) {
  std::vector<sketch> sprites;
  // The callback reads the same `pixels` that the search works on and erases from, so it has to
  // copy the sprite while it is being called. A copy made after the search would find the sprites
  // gone.
  const sprite_taken taken =
      find_sprites<Pixel>(pixels, width, height, background, frame, [&](const found_sprite& found) {
        const sprite_box& box = found.box;
        const int stored = stored_width(box.right - box.left + 1);
        sketch sprite;
        for (int y = box.top; y <= box.bottom; ++y) {
          std::string row(static_cast<std::size_t>(stored), '.');
          for (int x = box.left; x <= box.right; ++x) {
            row[static_cast<std::size_t>(x - box.left)] =
                symbol(pixels[static_cast<std::size_t>(y) * width + x], x, y);
          }
          sprite.push_back(row);
        }
        sprites.push_back(sprite);
        return sprite_taken{};
      });
  EXPECT_TRUE(taken);
  return sprites;
}

// The sheet as packed colours, every drawn pixel but the frame's of a colour of its own (far
// past 256), cut through the search tavik-build shares and read back as symbols.
std::vector<sketch> found_in_packed_colours(const sketch& sheet) {
  const int width = static_cast<int>(sheet[0].size());
  const int height = static_cast<int>(sheet.size());
  std::vector<int32_t> colors;
  for (const std::string& row : sheet) {
    for (const char c : row) {
      // A colour for each position means that neighbours of one letter still differ, so the search
      // can only go by "background or not". On a 40 x 30 sheet the values end at 0x1004AF, well
      // below the frame's 0x123456, so none is mistaken for it.
      const int32_t own = 0x100000 + static_cast<int32_t>(colors.size());
      colors.push_back(c == '.' ? -1 : c == '#' ? 0x123456 : own);
    }
  }
  const auto symbol = [&](int32_t value, int x, int y) {
    // The value decides first, since an erased pixel now holds -1 and must read as background even
    // where the sheet had a letter or a "#".
    return value == -1 ? '.' : sheet[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  };
  return found_sketches<int32_t>(colors, width, height, -1, 0x123456, symbol);
}

}  // namespace

// The files, and the search itself on packed colours as tavik-build runs it.
TEST(Extract, ResumedSearchesGiveTheSameFilesAsThePlainRules) {
  // The fixed seed repeats the same sheets on every run with a given standard library, so a
  // failing round can be run again; another library's distributions may draw other sheets.
  std::mt19937 random(20261230);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const sketch sheet = random_sheet(random, 40, 30);
    const plain_extraction expected = extract_plainly(sheet);
    tavik_test::temp_dir dir;
    ASSERT_TRUE(write_sketch(dir.file("r.gif"), sheet));
    ASSERT_EQ(extract(dir.file("r.gif")), 0);
    for (std::size_t i = 0; i < expected.sprites.size(); ++i) {
      const std::string name = numbered_gif("r_spr_", i);
      ASSERT_EQ(read_sketch(dir.file(name)), expected.sprites[i]) << name;
    }
    // The two files besides the sprites are the sheet itself and its frame file.
    EXPECT_EQ(file_names(dir.path().string()).size(), expected.sprites.size() + 2);
    EXPECT_EQ(read_sketch(dir.file("r_frame.gif")), expected.frame_file);
    EXPECT_EQ(found_in_packed_colours(sheet), expected.sprites);
  }
}

// Without a frame colour all shapes count as free. The 1 is accepted and erased, the 2 is refused
// with error 7, and that error comes back unchanged before the 3 is offered.
TEST(Extract, TheSharedSearchStopsAtTheFirstRefusal) {
  std::vector<uint8_t> pixels{1, 0, 2, 0, 3};
  int taken = 0;
  const sprite_taken result =
      find_sprites<uint8_t>(pixels, 5, 1, 0, std::nullopt, [&taken](const found_sprite&) {
        return ++taken == 2 ? sprite_taken(fail(7)) : sprite_taken();
      });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), 7);
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 0, 2, 0, 3}));  // the refused sprite stays
}

TEST(Extract, ThroughTheProgram) {
  tavik_test::temp_dir dir;
  ASSERT_TRUE(write_sketch(dir.file("hero.gif"), HERO_SHEET));
  ASSERT_TRUE(write_sketch(dir.file("bad.gif"), {"ab"}, {{'a', 0xFF0000}, {'b', 0x00FF00}}));
  // A sheet that is refused does not stop the batch: "bad.gif" is reported, "hero.gif" is still
  // cut, and the exit status stays 0.
  tavik_test::run_result run =
      tavik_test::run_tavik({"EXTRACT", "*.gif", "102030", "ff00ff"}, dir.path());
  EXPECT_EQ(run.out,
            "Tavik v1.0\n"
            "  - Processing file : 'bad.gif'\n"
            "  Error : Can't find background color 102030 in palette.\n"
            "  - Processing file : 'hero.gif'\n");
  EXPECT_EQ(run.status, 0);
  // Two input sheets, four sprites and one frame file make 7; "bad.gif" adds nothing.
  EXPECT_EQ(file_names(dir.path().string()).size(), 7u);
  EXPECT_EQ(read_sketch(dir.file("hero_spr_002.gif")), (sketch{"w..."}));

  run = tavik_test::run_tavik({"extract", "hero.gif", "102030", "102030"}, dir.path());
  EXPECT_EQ(run.out,
            "Tavik v1.0\n"
            "  - Processing file : 'hero.gif'\n"
            "  Error : Can't use color 102030 as both background and frame color.\n");
}

// The empty column and row between the pixels keep them from joining, even diagonally. The number
// is padded to at least three digits and grows beyond that, so 999 is followed by 1000.
TEST(Extract, NumbersPast999WithMoreDigits) {
  tavik_test::temp_dir dir;
  // 1,024 single-pixel sprites, one on every other column of every other row.
  sketch sheet(32, std::string(128, '.'));
  for (int y = 0; y < 32; y += 2) {
    for (int x = 0; x < 128; x += 2) sheet[y][x] = 'a';
  }
  ASSERT_TRUE(write_sketch(dir.file("many.gif"), sheet));
  EXPECT_EQ(extract(dir.file("many.gif")), 0);
  for (const char* name :
       {"many_spr_000.gif", "many_spr_999.gif", "many_spr_1000.gif", "many_spr_1023.gif"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
  }
  EXPECT_EQ(file_names(dir.path().string()).size(), 1026u);
}

// The sheet's name has 254 characters and the first sprite's 262, while common file systems allow
// 255. The single file left at the end shows that the run stopped without writing a sprite or a
// frame file.
TEST(Extract, ASpriteNameTooLongForTheFileSystemIsReported) {
  tavik_test::temp_dir dir;
  // The sheet's own name fits; its sprite names are 8 characters longer and don't.
  const std::string sheet = dir.file(std::string(250, 'x') + ".gif");
  ASSERT_TRUE(write_sketch(dir.file("short.gif"), {"....", ".a.."}));
  std::filesystem::rename(dir.file("short.gif"), sheet);
  std::string printed;
  EXPECT_EQ(extract(sheet, &printed), 5);
  EXPECT_EQ(printed, "  Error : Can't create sprite picture '" + dir.file(std::string(250, 'x')) +
                         "_spr_000.gif'.\n");
  EXPECT_EQ(file_names(dir.path().string()).size(), 1u);
}

TEST(Extract, WarnsOfEachSpriteThatLostPixelsOfTheFrameColour) {
  tavik_test::temp_dir dir;
  const std::string sheet = dir.file("s.gif");
  // A whole frame around "a" loses nothing; the outline of "b" drawn in the frame colour falls
  // apart and the search erases it; "c" stands far from any.
  ASSERT_TRUE(write_sketch(sheet, {
                                      "#####.........",
                                      "#.a.#..b#b....",
                                      "#####..###...c",
                                      ".......b#b....",
                                  }));
  std::string printed;
  // A warning does not change the result, and the sprites are still written.
  EXPECT_EQ(extract(sheet, &printed), 0);
  // Only pixels sharing a side are counted: the "b" at (7, 1) has lost pixels at (8, 1) and (7,
  // 2), and the one at (8, 2), which touches its corner, is left out of the 2.
  const auto warning = [&](int lost, int number) {
    return "  Warning : " + std::to_string(lost) + " pixel(s) of the frame color FF00FF in " +
           "sprite picture '" + dir.file(numbered_gif("s_spr_", size_t(number))) +
           "' are not part of a frame and were erased.\n";
  };
  // Each corner of "b" borders on two of the lost pixels, the middle one on none.
  EXPECT_EQ(printed, warning(2, 1) + warning(2, 2) + warning(2, 4) + warning(2, 5));
  EXPECT_EQ(read_sketch(dir.file("s_spr_000.gif")), (sketch{"a..."}));
  EXPECT_EQ(read_sketch(dir.file("s_spr_001.gif")), (sketch{"b..."}));
  EXPECT_EQ(read_sketch(dir.file("s_spr_003.gif")), (sketch{"c..."}));
}
