// The proof against the sheet: the tracing of a form's pixels through its variant, held to
// MIRROR's, FLIP's and ODD's own builders; the counting of each cause on hand-made records;
// and the built program on a sheet whose sprite holds its frame colour.

#include <gtest/gtest.h>

#include <filesystem>

#include "build/build_fixtures.h"
#include "build/forms.h"
#include "build/sheet_proof.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::temp_dir;

constexpr uint8_t B = BACKGROUND_NUMBER;

TEST(SheetProof, FormPlacesFollowTheVariantBuilders) {
  // Asymmetric, with a padding column and content in the last column of one case, so that
  // the mirror's axis and the odd shift's widening both show.
  const std::vector<number_picture> sprites = {
      {4, 3, {1, 2, B, B, 3, B, B, B, 4, 5, 6, B}},
      {4, 2, {1, B, B, 2, B, 3, B, B}},
      {4, 1, {B, B, B, B}},
  };
  for (const number_picture& sprite : sprites) {
    for (unsigned kind = 0; kind < 8; ++kind) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", width " + std::to_string(sprite.width));
      number_picture placed;
      const std::vector<int64_t> places = form_places(sprite, kind, placed);
      EXPECT_EQ(placed, variant_picture(sprite, kind));
      ASSERT_EQ(places.size(), placed.pixels.size());
      for (size_t n = 0; n < places.size(); ++n) {
        const uint8_t traced = places[n] < 0 ? B : sprite.pixels[size_t(places[n])];
        EXPECT_EQ(traced, placed.pixels[n]) << "pixel " << n;
      }
    }
  }
}

constexpr int32_t RED = 0xFF0000;
constexpr int32_t GREEN = 0x00FF00;
constexpr int32_t BLACK = 0x000000;
constexpr int32_t GREY = 0xA8A8A8;
constexpr int32_t N = BACKGROUND_COLOR;

// One sprite of 4x1 pixels at (1, 0) of a sheet 6x1, with a second sprite's rectangle over
// the sheet's last column; a case gives the sheet's pixels under the first sprite, what the
// cut kept of them and what the routine drew.
struct count_case {
  const char* title;
  std::vector<int32_t> sheet;  // the 4 pixels under the sprite
  std::vector<int32_t> cut;
  std::vector<uint8_t> drawn;
  unsigned kind;
  size_t frame_erased, cut_with_other, moved, unexplained;
};

TEST(SheetProof, CountsEachCauseAndFailsWhatNothingExplains) {
  const count_case cases[] = {
      {"alike", {RED, GREEN, N, N}, {RED, GREEN, N, N}, {0, 1, B, B}, 0, 0, 0, 0, 0},
      {"alike, mirrored", {RED, GREEN, N, N}, {RED, GREEN, N, N}, {1, 0, B, B}, 1, 0, 0, 0, 0},
      {"alike, shifted", {RED, GREEN, N, N}, {RED, GREEN, N, N}, {B, 0, 1, B}, 4, 0, 0, 0, 0},
      {"frame colour erased", {RED, BLACK, BLACK, N}, {RED, N, N, N}, {0, B, B, B}, 0, 2, 0, 0, 0},
      {"frame colour erased, mirrored and shifted",
       {BLACK, RED, GREEN, N},
       {N, RED, GREEN, N},
       {B, 1, 0, B},
       5,
       1,
       0,
       0,
       0},
      {"in the other sprite's rectangle",
       {RED, N, N, GREEN},
       {RED, N, N, N},
       {0, B, B, B},
       0,
       0,
       1,
       0,
       0},
      {"moved by a colour option",
       {GREY, RED, N, N},
       {GREY, RED, N, N},
       {1, 0, B, B},
       0,
       0,
       0,
       1,
       0},
      {"a pixel the routine left out",
       {RED, GREEN, N, N},
       {RED, GREEN, N, N},
       {0, B, B, B},
       0,
       0,
       0,
       0,
       1},
      {"a colour the routine drew in another's place",
       {RED, GREEN, N, N},
       {RED, GREEN, N, N},
       {0, 0, B, B},
       0,
       0,
       0,
       0,
       1},
      {"a colour nothing moved",
       {GREEN, GREY, N, N},
       {GREEN, GREY, N, N},
       {1, 0, B, B},
       0,
       0,
       0,
       0,
       1},
  };
  for (const count_case& test : cases) {
    SCOPED_TRACE(test.title);
    build_record record;
    record.palette = {RED, GREEN};
    record.substitutions = {{GREY, 1, "--nearest"}};
    sheet_data sheet;
    sheet.image = {6, 1, {N, 0, 0, 0, 0, N}};
    std::copy(test.sheet.begin(), test.sheet.end(), sheet.image.pixels.begin() + 1);
    cut_sprite cut = build_test::cut_at(0, {1, 0, 4, 1}, {4, 1, test.cut});
    number_picture mapped{4, 1, std::vector<uint8_t>(4, B)};
    for (size_t n = 0; n < 4; ++n) {
      if (test.cut[n] == RED) mapped.pixels[n] = 0;
      if (test.cut[n] == GREEN || test.cut[n] == GREY) mapped.pixels[n] = 1;
    }
    record.sprites = {cut, build_test::cut_at(0, {4, 0, 2, 1}, {4, 1, {N, N, N, N}})};
    record.forms = {{"form", 0, test.kind, variant_picture(mapped, test.kind), 0, false}};
    record.routines.resize(1);
    record.routines[0].proved = true;
    const number_picture drawn{int(test.drawn.size()), 1, test.drawn};
    const std::vector<sheet_difference> found =
        compare_with_sheets(record, {sheet}, {mapped, {4, 1, {B, B, B, B}}}, BLACK, {drawn});
    const size_t total = test.frame_erased + test.cut_with_other + test.moved + test.unexplained;
    ASSERT_EQ(found.size(), total == 0 ? 0u : 1u);
    if (total == 0) continue;
    EXPECT_EQ(found[0].frame_erased, test.frame_erased);
    EXPECT_EQ(found[0].cut_with_other, test.cut_with_other);
    EXPECT_EQ(found[0].moved, std::vector<size_t>{test.moved});
    EXPECT_EQ(found[0].unexplained, test.unexplained);
    const std::string text = sheet_difference_text(record, found[0], BLACK);
    EXPECT_EQ(text.find("nothing explains") != std::string::npos, test.unexplained > 0) << text;
  }
}

TEST(SheetProof, TheTextNamesEachCauseAndTheFirstPixelNothingExplains) {
  build_record record;
  record.palette = {RED, GREEN};
  record.substitutions = {{GREY, 1, "--nearest"}};
  sheet_difference difference;
  difference.frame_erased = 2;
  difference.cut_with_other = 1;
  difference.moved = {3};
  difference.unexplained = 1;
  difference.first = unexplained_pixel{7, 9, RED, B};
  EXPECT_EQ(sheet_difference_text(record, difference, BLACK),
            "differs from the sheet in 7 pixels: 2 pixels of the frame colour 000000 erased by "
            "the cut; 1 pixel cut with another sprite whose rectangle holds them; 3 pixels of "
            "A8A8A8 drawn as 00FF00 (--nearest); 1 pixel that nothing explains, the first at (7, "
            "9) where the sheet shows FF0000 and the routine left it untouched");
}

TEST(SheetProof, TheTextNamesTheColoursMovedMostAndCountsTheRest) {
  // Ten colours moved, the n-th in n + 1 pixels: the eight moved most are named, most first.
  build_record record;
  record.palette = {RED, GREEN};
  sheet_difference difference;
  for (int n = 0; n < 10; ++n) {
    record.substitutions.push_back({0x101010 * n, 1, "--colors"});
    difference.moved.push_back(size_t(n + 1));
  }
  const std::string text = sheet_difference_text(record, difference, BLACK);
  EXPECT_EQ(text.rfind("differs from the sheet in 55 pixels: 10 pixels of 909090 drawn as 00FF00 "
                       "(--colors); 9 pixels of 808080",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("; 3 pixels of 202020 drawn as 00FF00 (--colors); 3 pixels of 2 other "
                      "colours moved alike"),
            std::string::npos)
      << text;
}

// A sprite drawn with a black line inside it: the line is too short for a frame, so a cut
// with --frame 000000 erases it, as EXTRACT does.
const build_test::text_sheet OUTLINED{{
                                          "..........",
                                          "..rrrr....",
                                          "..rkkr....",
                                          "..rrrr....",
                                          "..........",
                                      },
                                      {{'.', 0x102030}, {'r', 0xFF0000}, {'k', 0x000000}}};

TEST(BuildSheetProof, AFrameColourDrawnInsideASpriteIsReported) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "sheet.gif", OUTLINED);
  tavik_test::run_result plain =
      tavik_test::run_build({"--variants", "mirror,odd", "-o", "plain", "sheet.gif"}, dir.path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.err.find("matched the sheet: 4 forms\n"), std::string::npos) << plain.err;

  tavik_test::run_result framed = tavik_test::run_build(
      {"--frame", "000000", "--variants", "mirror,odd", "-o", "framed", "sheet.gif"}, dir.path());
  ASSERT_EQ(framed.status, 0) << framed.err;
  // One warning for the sprite, its mirrored and shifted forms saying the same.
  EXPECT_NE(framed.err.find("warning: sheet_000 (sheet.gif (2, 1) 4x3), and its 3 variants alike, "
                            "differs from the sheet in 2 pixels: 2 pixels of the frame colour "
                            "000000 erased by the cut\n"),
            std::string::npos)
      << framed.err;
  EXPECT_NE(framed.err.find("matched the sheet: 0 of 4 forms; 4 differ, each as warned above\n"),
            std::string::npos)
      << framed.err;
}

}  // namespace
