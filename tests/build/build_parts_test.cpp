// The parts of tavik-build that take outside text or decide numbers, tested on their own:
// the option values, the palette readers, the variant order and the cutting.

#include <gtest/gtest.h>

#include <array>

#include "build/forms.h"
#include "build/layout.h"
#include "build/options.h"
#include "build/palette.h"
#include "build/progress.h"

namespace {

TEST(BuildParts, OptionValues) {
  EXPECT_EQ(parse_color_value("1C2038"), 0x1C2038);
  EXPECT_EQ(parse_color_value("#ff00Ff"), 0xFF00FF);
  // After at most one leading #, exactly six hex digits must remain. "0x1234" is six characters
  // long, so a check of the length alone would let it through.
  for (const char* bad : {"", "#", "12345", "1234567", "GG0000", "##123456", " 123456", "0x1234"}) {
    EXPECT_FALSE(parse_color_value(bad)) << bad;
  }
  EXPECT_EQ(parse_pair_value("16x8", 'x'), std::pair(16, 8));
  EXPECT_EQ(parse_pair_value("0,3", ','), std::pair(0, 3));
  // "-0x4" and "4x-0" give plain zeros once converted, so a range check on the numbers would miss
  // them; the sign has to be refused in the text. "9999999999x1" does not fit a 32-bit int.
  for (const char* bad : {"16", "x8", "16x", "-1x4", "-0x4", "4x-0", "+4x4", "4x4x4", "1e3x4",
                          "9999999999x1", " 4x4"}) {
    EXPECT_FALSE(parse_pair_value(bad, 'x')) << bad;
  }
  const std::optional<sheet_rect> region = parse_rect_value("2,1,60,33");
  ASSERT_TRUE(region);
  // The outer parentheses are needed: the preprocessor does not see braces as grouping and would
  // split the macro's arguments at their commas.
  EXPECT_EQ((std::array{region->x, region->y, region->width, region->height}),
            (std::array{2, 1, 60, 33}));
  for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,2,0,4", "1,2,4,0", "-0,1,6,122", "1,,3,4",
                          "1,2,3,4,", " 1,2,3,4", "1,2,3,4 "}) {
    EXPECT_FALSE(parse_rect_value(bad)) << bad;
  }
  EXPECT_EQ(parse_variants_value("none"), 0u);
  EXPECT_EQ(parse_variants_value("odd,mirror"), VARIANT_MIRROR | VARIANT_ODD);
  EXPECT_EQ(parse_variants_value("mirror,flip,odd"), VARIANT_MIRROR | VARIANT_FLIP | VARIANT_ODD);
  // An empty item, a repeated name and a capital letter are each refused, though the names may
  // come in another order, as "odd,mirror" shows.
  for (const char* bad : {"", ",", "odd,", "Mirror", "none,none", "flip,flip"}) {
    EXPECT_FALSE(parse_variants_value(bad)) << bad;
  }
  EXPECT_EQ(label_from("ld24"), "ld24");
  EXPECT_EQ(label_from("my sheet-2"), "my_sheet_2");
  // A label may not begin with a digit, so an S goes in front, where a blank or a hyphen is
  // replaced one for one by an underscore.
  EXPECT_EQ(label_from("24hours"), "S24hours");
  EXPECT_TRUE(is_valid_label("HERO_WALK1"));
  EXPECT_FALSE(is_valid_label("2COOL"));
  EXPECT_TRUE(is_valid_label(std::string(64, 'a')));
  EXPECT_FALSE(is_valid_label(std::string(65, 'a')));
}

// An empty colors list sends the case to the error branch, where error needs to be just a part of
// the message.
struct palette_case {
  const char* title;
  const char* text;
  std::vector<int32_t> colors;  // empty: refused
  const char* error;
};

TEST(BuildParts, PaletteReaders) {
  const std::vector<palette_case> cases = {
      {"colour lines",
       "# game\n1C2038\n#ff00ff  # frame\n\n  000000\r\n",
       {0x1C2038, 0xFF00FF, 0},
       ""},
      {"a word that is no colour", "1C2038\nblue\n", {}, "line 2: 'blue' is not a colour RRGGBB"},
      {"a colour with text after it", "1C2038 blue\n", {}, "line 1"},
      {"GIMP",
       "GIMP Palette\nName: game\nColumns: 4\n# c\n 28  32  56\tdark\n255 0 255 frame\n",
       {0x1C2038, 0xFF00FF},
       ""},
      {"GIMP out of range", "GIMP Palette\n256 0 0\n", {}, "line 2"},
      {"JASC", "JASC-PAL\r\n0100\r\n2\r\n28 32 56\r\n255 0 255\r\n", {0x1C2038, 0xFF00FF}, ""},
      {"JASC short", "JASC-PAL\n0100\n3\n1 2 3\n", {}, "colour 1 is not three numbers"},
      {"JASC bad count", "JASC-PAL\n0100\nmany\n", {}, "line 3"},
      {"empty", "# nothing\n", {}, "it holds no colour"},
  };
  for (const palette_case& test : cases) {
    SCOPED_TRACE(test.title);
    const outcome<std::vector<int32_t>> colors =
        read_palette_text(test.text, palette_format_of(test.text));
    if (test.colors.empty()) {
      ASSERT_FALSE(colors);
      EXPECT_NE(colors.error().find(test.error), std::string::npos) << colors.error();
    } else {
      ASSERT_TRUE(colors) << colors.error();
      EXPECT_EQ(*colors, test.colors);
    }
  }
}

TEST(BuildParts, VariantKindsFollowTheSortedNamesOfTheChain) {
  // sprite, m, mo, o: the order in which RENAME numbers MIRROR's and ODD's files.
  EXPECT_EQ(form_kinds(VARIANT_MIRROR | VARIANT_ODD),
            (std::vector<unsigned>{0, VARIANT_MIRROR, VARIANT_MIRROR | VARIANT_ODD, VARIANT_ODD}));
  // The combined form sorts between the two single ones, since FO comes after F and before O.
  EXPECT_EQ(form_kinds(VARIANT_FLIP | VARIANT_ODD),
            (std::vector<unsigned>{0, VARIANT_FLIP, VARIANT_FLIP | VARIANT_ODD, VARIANT_ODD}));
  // Kind 0, the sprite itself, is there even when no variant is asked for.
  EXPECT_EQ(form_kinds(0), std::vector<unsigned>{0});
  EXPECT_EQ(variant_suffix(VARIANT_MIRROR | VARIANT_ODD), "_MO");
  EXPECT_EQ(variant_word(VARIANT_FLIP | VARIANT_ODD), "flip+odd");
}

TEST(BuildParts, OddGrowsOnlyWhenTheLastColumnIsUsed) {
  const uint8_t B = BACKGROUND_NUMBER;
  number_picture narrow{4, 1, {1, 2, B, B}};
  EXPECT_EQ(variant_picture(narrow, VARIANT_ODD), (number_picture{4, 1, {B, 1, 2, B}}));
  // The 3 in the last column would be pushed out by the shift. Five columns are then needed and
  // the picture goes from 4 to 8 wide, the three left over filled with background.
  number_picture full{4, 1, {1, B, B, 3}};
  EXPECT_EQ(variant_picture(full, VARIANT_ODD), (number_picture{8, 1, {B, 1, B, B, 3, B, B, B}}));
  // The mirror turns about the content, the padding staying on the right.
  EXPECT_EQ(variant_picture(narrow, VARIANT_MIRROR), (number_picture{4, 1, {2, 1, B, B}}));
}

TEST(BuildParts, GridCellsAtTheEdgeAndEmptyCells) {
  // Five columns hold two whole cells of width 2, columns 0 to 3. Cell 1 stays all background and
  // is skipped, so one sprite is left.
  color_picture sheet{5, 2, std::vector<int32_t>(10, BACKGROUND_COLOR)};
  sheet.pixels[1] = 7;  // cell 0
  sheet.pixels[4] = 7;  // beyond the last whole cell: not cut
  grid_layout grid;
  grid.cell_width = 2;
  grid.cell_height = 2;
  std::vector<cut_sprite> cut = cut_grid_layout(sheet, grid, false, 0);
  ASSERT_EQ(cut.size(), 1u);
  // The cell is 2 wide but its picture is padded to 4; pixel 1 is still column 1 of the top row.
  EXPECT_EQ(cut[0].image.width, 4);
  EXPECT_EQ(cut[0].image.pixels[1], 7);
}

}  // namespace

namespace {

// What a reporter wrote on a temporary file.
std::string reported(std::FILE* file) {
  // The reporter leaves the position at the end of what it wrote; without the rewind the first
  // read would meet the end of the file.
  std::rewind(file);
  std::string text;
  // c is an int so that EOF stays distinct from a byte of value 0xFF.
  for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
  // Closing a tmpfile also deletes it, so a file can be read back here once and the reporter must
  // not write to it afterwards.
  std::fclose(file);
  return text;
}

TEST(BuildParts, TheProgressBarShowsOnATerminalAndGoesAtTheNextLine) {
  std::FILE* terminal = std::tmpfile();
  reporter bar(1, terminal, true, std::chrono::milliseconds(0));
  for (size_t done = 0; done <= 4; ++done) bar.progress("compiling", done, 4);
  bar.stage("compiled 4 routines");
  const std::string shown = reported(terminal);
  // The bar has 40 places: 1 of 4 fills 10 of them.
  EXPECT_NE(shown.find("\rcompiling [##########..............................] 1/4"),
            std::string::npos)
      << shown;
  // The bar is wiped with 80 blanks between two returns, so that no part of it shows behind a
  // shorter line.
  EXPECT_TRUE(shown.ends_with("\r" + std::string(80, ' ') + "\rcompiled 4 routines\n")) << shown;

  std::FILE* file = std::tmpfile();
  // The third argument says whether the file is a terminal. With false the progress calls write
  // nothing, and at level 1 a detail is dropped while a warning passes.
  reporter plain(1, file, false, std::chrono::milliseconds(0));
  for (size_t done = 0; done <= 4; ++done) plain.progress("compiling", done, 4);
  plain.stage("compiled 4 routines");
  plain.detail("not said");
  plain.warning("said");
  EXPECT_EQ(reported(file), "compiled 4 routines\nwarning: said\n");

  std::FILE* quiet_file = std::tmpfile();
  // Level 0 silences the bar even on a terminal, and the stage lines too; an error is still
  // written and counted.
  reporter quiet(0, quiet_file, true, std::chrono::milliseconds(0));
  quiet.progress("compiling", 1, 4);
  quiet.stage("not said");
  quiet.error("said");
  EXPECT_EQ(quiet.errors(), 1);
  EXPECT_EQ(reported(quiet_file), "error: said\n");
  EXPECT_EQ(with_commas(42843), "42,843");
  EXPECT_EQ(count_text(1, "bank"), "1 bank");
}

}  // namespace
