/*
 * Tests the classification of sprites into byte pictures, where two neighbouring pixels make one
 * byte and each byte gets a drawing class. Sprites are written as text grids, analysed through the
 * BytePictureTest fixture, and read back as one letter per byte or as a listing of the pattern
 * table. That table lives in a store shared by the whole process, so it is read after an analysis
 * and before the fixture frees the store. Fixed tables pin exact results, random sprites check
 * general rules, and the verbose tests compare the printed report and the GIF files written beside
 * the sprite's path.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "picture/picture.h"
#ifdef TAVIK_HAVE_GIFLIB
#include <gif_lib.h>
#endif
#include "support/sprite_grid.h"
#include "support/test_support.h"

namespace {

using tavik_test::grid_sprite;

// A line of a byte picture as one letter per byte: R O P Y B, "." for Background.
std::string class_letters(const picture& bytes, int y) {
  std::string letters;
  for (int c = 0; c < bytes.width; ++c) {
    switch (bytes.data[static_cast<size_t>(y) * bytes.width + c]) {
      case BYTE_PUSHED:
        letters += 'R';
        break;
      case BYTE_STORED_WORD:
        letters += 'O';
        break;
      case BYTE_MASKED_PAIR:
        letters += 'P';
        break;
      case BYTE_STORED_BYTE:
        letters += 'Y';
        break;
      case BYTE_MASKED_BYTE:
        letters += 'B';
        break;
      case BYTE_BACKGROUND:
        letters += '.';
        break;
      default:
        // An unknown class value becomes a letter that no expected string contains, so it shows up
        // in the comparison instead of being dropped and shifting the letters after it.
        letters += '?';
        break;
    }
  }
  return letters;
}

// The pattern table as "WORD:count" entries in table order.
std::string pattern_table() {
  int32_t nb = 0;
  store(STORE_GET_NB_PATTERN, &nb);
  std::string text;
  // Patterns are numbered from 1 to nb inclusive, and the number goes to the store by address. An
  // empty table leaves the text empty.
  for (int32_t n = 1; n <= nb; ++n) {
    pattern* entry = nullptr;
    store(STORE_GET_PATTERN, &n, &entry);
    // A separating space, four hex digits, the colon and the final zero take seven of the 16
    // bytes, which leaves nine for the count. snprintf cuts a longer item short instead of writing
    // past the end.
    char item[16];
    std::snprintf(item, sizeof item, "%s%04X:%d", text.empty() ? "" : " ", entry->word,
                  entry->count);
    text += item;
  }
  return text;
}

// Gives each test a freshly initialised store and frees it afterwards. Calls to the store carry no
// handle, so two analyses in one test work on the same store.
class BytePictureTest : public ::testing::Test {
 protected:
  void SetUp() override { store(STORE_INIT); }
  void TearDown() override { store(STORE_FREE); }

  outcome<picture> analyse(const std::vector<std::string>& rows, int verbose = 0,
                           const std::string& path = "sprite_001.gif") {
    // The sprite stays in the fixture so that a test can compare the returned classes with the
    // pixels they came from. A second call replaces it.
    sprite_ = grid_sprite(rows);
    return build_byte_picture(sprite_, path, verbose);
  }

  picture sprite_;
};

// Segments written as grids of the first classification: "11" is a solid (Red) byte, "1."
// or ".1" a half-transparent (Blue) byte. With one colour everywhere every word is the same,
// so both alignments of a segment always score the same; with distinct colours the extra
// rows preload a word that decides the alignment.
struct segment_case {
  // Also the source of the generated test's name, so it must remain unique after punctuation and
  // spaces have become underscores.
  const char* name;
  std::vector<std::string> rows;
  std::vector<std::string> classes;  // one line of class letters per row
};

// GoogleTest finds this function through the namespace of segment_case and prints the name when a
// case fails. Without it the parameter would appear as a dump of raw bytes.
void PrintTo(const segment_case& example, std::ostream* out) { *out << example.name; }

// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class SegmentPairing : public BytePictureTest,
                       public ::testing::WithParamInterface<segment_case> {};

TEST_P(SegmentPairing, GivesTheExpectedClasses) {
  const segment_case& example = GetParam();
  outcome<picture> bytes = analyse(example.rows);
  ASSERT_TRUE(bytes);
  // Only the lines listed in the case are compared, so a case must list its preload rows too if
  // their classes matter.
  for (size_t y = 0; y < example.classes.size(); ++y)
    EXPECT_EQ(class_letters(*bytes, static_cast<int>(y)), example.classes[y]) << "line " << y;
}

// In the preloaded cases, the run 12 34 56 can pair as 1234 with 56 left over, or as 3456 with 12
// left over. A second row holding 34 56 makes 3456 the more frequent word, so the result is YOO; a
// row holding 12 34 gives OOY. With Blue ends, .1 23 45 67 8. becomes BOOPP when 2345 is preloaded
// and PPOOB when 4567 is: the Red byte left outside the stored word joins the Blue byte next to
// it.
INSTANTIATE_TEST_SUITE_P(
    Table, SegmentPairing,
    ::testing::Values(
        // Scores equal.
        segment_case{"RRR", {"11 11 11"}, {"OOY"}},
        segment_case{"RRRRR", {"11 11 11 11 11"}, {"RRRRY"}},
        segment_case{"RRRR", {"11 11 11 11"}, {"RRRR"}}, segment_case{"RR", {"11 11"}, {"OO"}},
        segment_case{"R", {"11"}, {"Y"}}, segment_case{"B", {"1."}, {"B"}},
        segment_case{"BBB", {".1 1. 1."}, {"PPB"}}, segment_case{"BR", {".1 11"}, {"PP"}},
        segment_case{"RB", {"11 1."}, {"PP"}}, segment_case{"BRRRB", {".1 11 11 11 1."}, {"BOOPP"}},
        segment_case{"BRRRRB", {".1 11 11 11 11 1."}, {"PPOOPP"}},
        segment_case{"BRB", {".1 11 1."}, {"PPB"}}, segment_case{"BRRB", {".1 11 11 1."}, {"PPPP"}},
        segment_case{"BRRR", {".1 11 11 11"}, {"PPOO"}}, segment_case{"BRR", {".1 11 11"}, {"BOO"}},
        segment_case{"RRRB", {"11 11 11 1."}, {"OOPP"}}, segment_case{"RRB", {"11 11 1."}, {"OOB"}},
        segment_case{"BBRBB", {".1 .1 11 1. 1."}, {"PPYPP"}},
        // The walk.
        segment_case{"RBRR", {"11 1. 11 11"}, {"PPOO"}},
        segment_case{"RBBRR", {"11 1. .1 11 11"}, {"YPPOO"}},
        segment_case{"RRBRRBRR", {"11 11 1. 11 11 1. 11 11"}, {"OOBOOBOO"}},
        segment_case{"RRBRB", {"11 11 1. 11 1."}, {"OOBPP"}},
        segment_case{"RRBBR", {"11 11 1. 1. 11"}, {"OOPPY"}},
        segment_case{"RRRBR", {"11 11 11 1. 11"}, {"YOOPP"}},
        segment_case{"BRBRB", {".1 11 1. 11 1."}, {"BPPPP"}},
        segment_case{"BBRBR", {".1 1. 11 1. 11"}, {"PPYPP"}},
        segment_case{"RBRBR", {"11 1. 11 .1 11"}, {"YPPPP"}},
        segment_case{"BRBBR", {".1 11 1. 1. 11"}, {"PPPPY"}},
        // Segments of one line are paired on their own.
        segment_case{"two segments", {"11 11 11 .. 1. 11"}, {"OOY.PP"}},
        // Runs and segments longer than the eight bytes that the scans read at once.
        segment_case{"twelve R", {"11 11 11 11 11 11 11 11 11 11 11 11"}, {"RRRRRRRRRRRR"}},
        segment_case{"eleven R", {"11 11 11 11 11 11 11 11 11 11 11"}, {"RRRRRRRRRRY"}},
        segment_case{"B, nine R, B", {".1 11 11 11 11 11 11 11 11 11 1."}, {"BRRRRRRRRPP"}},
        segment_case{"B, ten R", {".1 11 11 11 11 11 11 11 11 11 11"}, {"BRRRRRRRRRR"}},
        segment_case{"ten R, nine R",
                     {"11 11 11 11 11 11 11 11 11 11 .. 11 11 11 11 11 11 11 11 11"},
                     {"RRRRRRRRRR.RRRRRRRRY"}},
        segment_case{"nine Background, RR", {".. .. .. .. .. .. .. .. .. 11 11"}, {".........OO"}},
        // Distinct words: the first count adds the words of the second alignment of an odd
        // run first, so with equal counts its words lead the table and win.
        segment_case{"RRR distinct words", {"12 34 56"}, {"OOY"}},
        segment_case{"RRRRR distinct words", {"12 34 56 78 9A"}, {"YRRRR"}},
        // Preloaded words deciding the alignment.
        segment_case{"RRR, right pair preloaded", {"12 34 56", "34 56 .."}, {"YOO", "OO."}},
        segment_case{"RRR, left pair preloaded", {"12 34 56", "12 34 .."}, {"OOY", "OO."}},
        segment_case{
            "BRRRB, left pair preloaded", {".1 23 45 67 8.", "23 45 .. .. .."}, {"BOOPP", "OO..."}},
        segment_case{"BRRRB, right pair preloaded",
                     {".1 23 45 67 8.", "45 67 .. .. .."},
                     {"PPOOB", "OO..."}},
        segment_case{"RRRRR, left words preloaded",
                     {"12 34 56 78 9A", "12 34 .. .. ..", "56 78 .. .. .."},
                     {"RRRRY", "OO...", "OO..."}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores here, so "B, ten R" becomes
      // "B__ten_R". The cast to unsigned char is needed because isalnum is undefined for negative
      // char values.
      std::string name;
      for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Checks what the drawing code relies on, for any sprite: each byte's class agrees with its
// pixels, and the runs have the lengths the encoders expect.
void expect_drawable(const picture& bytes, const picture& sprite) {
  for (int y = 0; y < bytes.height; ++y) {
    std::string letters = class_letters(bytes, y);
    SCOPED_TRACE("line " + std::to_string(y) + ": " + letters);
    for (int c = 0; c < bytes.width; ++c) {
      size_t at = static_cast<size_t>(y) * sprite.width + 2 * c;
      // Pixel value 255 is the background. The count of 0, 1 or 2 decides which letters are
      // possible for this byte.
      int nb_background = (sprite.data[at] == 255) + (sprite.data[at + 1] == 255);
      char letter = letters[c];
      if (nb_background == 2) {
        EXPECT_EQ(letter, '.') << "column " << c;
      } else if (nb_background == 1) {
        // A half-transparent byte is masked either alone or as half of a masked pair.
        EXPECT_TRUE(letter == 'B' || letter == 'P') << "column " << c;
      } else {
        // A solid byte may still be Purple, since the transparent pixel of its pair can lie in the
        // other byte: 11 1. gives PP.
        EXPECT_TRUE(letter != '.' && letter != 'B') << "column " << c;
      }
    }
    // Walks the line in runs of equal letters. The step is n, which is at least 1, so the loop
    // ends for every line.
    for (int c = 0; c < bytes.width;) {
      int n = 1;
      while (c + n < bytes.width && letters[c + n] == letters[c]) ++n;
      switch (letters[c]) {
        case 'R':
          // Pushed bytes go in whole words and in runs of at least two words. A lone solid word is
          // expected as Orange instead, as in 11 11 giving OO.
          EXPECT_TRUE(n % 2 == 0 && n >= 4) << "Red run at " << c;
          break;
        case 'O':
          // Exactly two, so two stored words may never touch: four solid bytes in a row have to be
          // Red, not OOOO.
          EXPECT_EQ(n, 2) << "Orange run at " << c;
          break;
        case 'P': {
          EXPECT_EQ(n % 2, 0) << "Purple run at " << c;
          // A masked pair needs a transparent pixel, or it would have been a solid pair.
          for (int pair = c; pair + 1 < c + n; pair += 2) {
            // A pair covers two bytes, hence the four pixels from here on. Adjacent pairs merge
            // into one run, so PPPP is checked as two separate pairs.
            size_t at = static_cast<size_t>(y) * sprite.width + 2 * pair;
            bool transparent = false;
            for (int i = 0; i < 4; ++i) transparent |= sprite.data[at + i] == 255;
            EXPECT_TRUE(transparent) << "Purple pair at " << pair;
          }
          break;
        }
        default:
          break;
      }
      c += n;
    }
  }
}

TEST_F(BytePictureTest, RandomSpritesGiveDrawableBytePictures) {
  // The fixed seed repeats the same sprites on each run with a given standard library. The
  // sequence may differ between libraries, because the standard leaves the algorithm of
  // uniform_int_distribution open.
  std::mt19937 random(2024);
  for (int round = 0; round < 300; ++round) {
    // The width counts pixels, so odd widths occur, and so does width 1, which leaves no whole
    // byte.
    int width = std::uniform_int_distribution<int>(1, 40)(random);
    int height = std::uniform_int_distribution<int>(1, 4)(random);
    // From sparse to dense: the share of background pixels varies from sprite to sprite.
    int background_share = std::uniform_int_distribution<int>(0, 100)(random);
    std::vector<std::string> rows(height);
    for (std::string& row : rows) {
      for (int x = 0; x < width; ++x) {
        // Draws from 0 to 99, so a share of 0 gives no background at all and a share of 100 gives
        // nothing else.
        bool background = std::uniform_int_distribution<int>(0, 99)(random) < background_share;
        // Just three colours are used, so that words repeat and their counts influence the
        // pairing.
        row +=
            background ? '.' : "0123456789ABCDEF"[std::uniform_int_distribution<int>(0, 2)(random)];
      }
    }
    outcome<picture> bytes = analyse(rows);
    ASSERT_TRUE(bytes);
    SCOPED_TRACE("sprite " + std::to_string(round));
    expect_drawable(*bytes, sprite_);
    // Stops at the first bad sprite, so the output describes one failure and not hundreds.
    if (HasFailure()) break;
  }
}

TEST_F(BytePictureTest, FirstClassificationIgnoresALastOddColumn) {
  // Seven pixels per row give 7 / 2 = 3 bytes. The solid 3 in the last column belongs to no byte
  // and leaves no trace in the classes.
  outcome<picture> bytes = analyse({"11 1. .. 3", ".. .1 .. 3"});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->width, 3);
  EXPECT_EQ(bytes->height, 2);
  EXPECT_EQ(bytes->nb_color, 256);
  EXPECT_EQ(class_letters(*bytes, 0), "PP.");
  EXPECT_EQ(class_letters(*bytes, 1), ".B.");
}

TEST_F(BytePictureTest, PaletteShowsEachClassInItsColour) {
  outcome<picture> bytes = analyse({"11"});
  ASSERT_TRUE(bytes);
  auto color = [&](int i) { return palette_color(*bytes, i); };
  EXPECT_EQ(color(BYTE_BACKGROUND), tavik_test::GRID_BACKGROUND);
  EXPECT_EQ(color(BYTE_PUSHED), 0xFF0000);
  EXPECT_EQ(color(BYTE_STORED_WORD), 0xFF7F00);
  EXPECT_EQ(color(BYTE_MASKED_PAIR), 0xFF00FF);
  EXPECT_EQ(color(BYTE_STORED_BYTE), 0xFFFF00);
  EXPECT_EQ(color(BYTE_MASKED_BYTE), 0x0000FF);
  EXPECT_EQ(color(BYTE_UNUSED_ENTRY), 0x00FF00);
  // Entries 0 and 0x42 stand for palette entries that belong to no class; these are black.
  EXPECT_EQ(color(0), 0);
  EXPECT_EQ(color(0x42), 0);
}

TEST_F(BytePictureTest, FinalCountHoldsEveryOverlappingRedWord) {
  // A run of four adds its three overlapping words; the pair of line 1 is counted before it
  // becomes Orange; a Blue byte adds nothing.
  outcome<picture> bytes = analyse({"12 34 12 34", "56 78 .. 9."});
  ASSERT_TRUE(bytes);
  // The first line gives 1234, 3412 and 1234. 3412 and 5678 are level at one, and 3412 comes first
  // because it was met first.
  EXPECT_EQ(pattern_table(), "1234:2 3412:1 5678:1");
  EXPECT_EQ(class_letters(*bytes, 0), "RRRR");
  EXPECT_EQ(class_letters(*bytes, 1), "OO.B");
}

TEST_F(BytePictureTest, FinalCountSortsEqualCountsInOrderOfAppearance) {
  outcome<picture> bytes = analyse({"12 34 56 78 9A BC", "9A BC 12 34 .. .."});
  ASSERT_TRUE(bytes);
  // The second line is also a run of four and adds 9ABC, BC12 and 1234. That lifts 1234 and 9ABC
  // to two, and they keep the order in which the first line introduced them.
  EXPECT_EQ(pattern_table(), "1234:2 9ABC:2 3456:1 5678:1 789A:1 BC12:1");
}

TEST_F(BytePictureTest, OnePixelWideSpriteGivesAnEmptyBytePicture) {
  // One pixel is half a byte, so the width rounds down to 0 while the height stays 2. This counts
  // as a success, not an error.
  outcome<picture> bytes = analyse({"1", "1"});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->width, 0);
  EXPECT_EQ(bytes->height, 2);
  EXPECT_TRUE(bytes->data.empty());
  EXPECT_EQ(pattern_table(), "");
}

TEST_F(BytePictureTest, RefusesAPictureWhosePixelsDoNotCoverIt) {
  picture broken = grid_sprite({"11 11"});
  // The grid supplies 4 pixels for one row, while three rows would need 12. The analysis must
  // return an error here instead of reading beyond the data.
  broken.height = 3;
  const outcome<picture> bytes = build_byte_picture(broken, "broken.gif", 0);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "the sprite's pixels do not cover its size");
}

TEST_F(BytePictureTest, ANewAnalysisStartsFromAnEmptyPatternTable) {
  ASSERT_TRUE(analyse({"12 34 12 34"}));
  // SetUp ran only once, so the words 1234 and 3412 of the first analysis would still be listed
  // here if the analysis itself did not clear the table.
  outcome<picture> bytes = analyse({"56 78 56 78 .."});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(pattern_table(), "5678:2 7856:1");
}

// -V: the statistics, the two listings and the two class pictures.
class VerboseAnalysis : public BytePictureTest {
 protected:
  // Capturing starts before the analysis, so the returned text holds whatever the analysis and the
  // report print. The report is printed only if the analysis succeeds.
  std::string run(const std::vector<std::string>& rows, const std::string& path) {
    ::testing::internal::CaptureStdout();
    sprite_ = grid_sprite(rows);
    byte_picture_report report;
    if (outcome<picture> made = build_byte_picture(sprite_, path, 1, report)) {
      bytes_ = std::make_unique<picture>(std::move(*made));
      print_byte_picture_report(report);
    }
    // Pushes text still held in the stdio buffer out to the capture before it is read.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  // Remains null when the analysis fails, so tests check it before they look at the classes.
  std::unique_ptr<picture> bytes_;
  tavik_test::temp_dir folder_;
};

TEST_F(VerboseAnalysis, PrintsStatisticsAndBothListings) {
  std::string out =
      run({"12 34 12 34 .1 11 11 11", "56 78 56 78 56 78 .. .."}, folder_.file("hero_012.gif"));
  EXPECT_EQ(out,
            "  - Sprite BYTE rb    : 8x2 Total=16, Red=13 (81%), Blue=1 (6%), Background=2 "
            "(12%).\n"
            "  - Nb Pattern   : 3\n"
            "    - Pattern[0] : 5678 (3)\n"
            "    - Pattern[1] : 1234 (2)\n"
            "    - Pattern[2] : 1111 (1)\n"
            "  - Sprite BYTE ropyb : 8x2 Total=16, Red=10 (62%), Orange=2 (12%), Purple=2 (12%), "
            "Yellow=0 (0%), Blue=0 (0%), Background=2 (12%).\n"
            "  - Nb Pattern   : 5\n"
            "    - Pattern[0] : 5678 (1)\n"
            "    - Pattern[1] : 1234 (1)\n"
            "    - Pattern[2] : 7856 (1)\n"
            "    - Pattern[3] : 3412 (0)\n");
}

TEST_F(VerboseAnalysis, EmptyBytePictureGivesZeroShares) {
  // A total of 0 bytes must print shares of 0% rather than divide by zero.
  std::string out = run({"1"}, folder_.file("thin_001.gif"));
  EXPECT_EQ(out,
            "  - Sprite BYTE rb    : 0x1 Total=0, Red=0 (0%), Blue=0 (0%), Background=0 (0%).\n"
            "  - Nb Pattern   : 0\n"
            "  - Sprite BYTE ropyb : 0x1 Total=0, Red=0 (0%), Orange=0 (0%), Purple=0 (0%), "
            "Yellow=0 (0%), Blue=0 (0%), Background=0 (0%).\n"
            "  - Nb Pattern   : 0\n");
  EXPECT_NE(bytes_, nullptr);
}

TEST_F(VerboseAnalysis, WritesBothClassPicturesInTheClassColours) {
  std::string path = folder_.file("hero_012.gif");
  // The first classification knows only Red, Blue and Background, so the rb file shows R B R R B.
  // Pairing then turns this into PPOOB for the ropyb file.
  run({"11 1. 22 22 .3"}, path);
  ASSERT_NE(bytes_, nullptr);
  struct expected_picture {
    const char* name;
    std::vector<int32_t> colors;  // one packed colour per byte
  };
  const int32_t red = 0xFF0000, blue = 0x0000FF, purple = 0xFF00FF, orange = 0xFF7F00;
  for (const expected_picture& expected :
       {expected_picture{"hero_012_B_rb.gif", {red, blue, red, red, blue}},
        expected_picture{"hero_012_B_ropyb.gif", {purple, purple, orange, orange, blue}}}) {
    SCOPED_TRACE(expected.name);
    outcome<gif_picture> image = load_gif(folder_.file(expected.name));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 5);
    ASSERT_EQ(image->height, 1);
    for (int c = 0; c < 5; ++c) {
      // The loaded image has three colour bytes per pixel, and one pixel stands for one byte of
      // the sprite, so a sprite 10 pixels wide gives an image of width 5.
      const uint8_t* rgb = &image->rgb[3 * c];
      EXPECT_EQ(packed_color(rgb[0], rgb[1], rgb[2]), expected.colors[c]) << "byte " << c;
    }
  }
}

// Another GIF reader sees the class values themselves as the pixels' palette indices.
TEST_F(VerboseAnalysis, ClassPicturesHoldTheClassValuesAsIndices) {
#ifndef TAVIK_HAVE_GIFLIB
  GTEST_SKIP() << "giflib is not installed";
#else
  std::string path = folder_.file("hero_012.gif");
  // Classed RBRRB.R at first and PPOOB.Y after pairing, so the two files together contain all six
  // class values.
  run({"11 1. 22 22 .3 .. 44"}, path);
  ASSERT_NE(bytes_, nullptr);
  struct expected_indices {
    const char* name;
    std::vector<uint8_t> indices;
  };
  for (const expected_indices& expected :
       {expected_indices{"hero_012_B_rb.gif",
                         {BYTE_PUSHED, BYTE_MASKED_BYTE, BYTE_PUSHED, BYTE_PUSHED, BYTE_MASKED_BYTE,
                          BYTE_BACKGROUND, BYTE_PUSHED}},
        expected_indices{"hero_012_B_ropyb.gif",
                         {BYTE_MASKED_PAIR, BYTE_MASKED_PAIR, BYTE_STORED_WORD, BYTE_STORED_WORD,
                          BYTE_MASKED_BYTE, BYTE_BACKGROUND, BYTE_STORED_BYTE}}}) {
    SCOPED_TRACE(expected.name);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(folder_.file(expected.name).c_str(), &error);
    ASSERT_NE(gif, nullptr);
    // Opening reads only the header; DGifSlurp then loads the images, and SavedImages is filled
    // only after it.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 1);
    const SavedImage& image = gif->SavedImages[0];
    ASSERT_EQ(image.ImageDesc.Width, 7);
    ASSERT_EQ(image.ImageDesc.Height, 1);
    // giflib stores one index per byte, so the seven bytes of the single row are copied straight
    // out for the comparison.
    std::vector<uint8_t> indices(image.RasterBits, image.RasterBits + 7);
    EXPECT_EQ(indices, expected.indices);
    ASSERT_NE(gif->SColorMap, nullptr);
    EXPECT_EQ(gif->SColorMap->ColorCount, 256);
    const GifColorType& orange = gif->SColorMap->Colors[BYTE_STORED_WORD];
    EXPECT_EQ(packed_color(orange.Red, orange.Green, orange.Blue), 0xFF7F00);
    // Closing frees the colour map and the saved images, so the references taken above must not be
    // used after this.
    DGifCloseFile(gif, &error);
  }
#endif
}

TEST_F(VerboseAnalysis, ReportsClassPicturesItCannotWriteAndGoesOn) {
  // The folder "missing" is never created, so neither class picture can be opened for writing.
  std::string path = folder_.file("missing/hero_012.gif");
  std::string out = run({"11 11"}, path);
  ASSERT_NE(bytes_, nullptr);
  EXPECT_EQ(class_letters(*bytes_, 0), "OO");
  std::string rb = folder_.file("missing/hero_012_B_rb.gif");
  std::string ropyb = folder_.file("missing/hero_012_B_ropyb.gif");
  // Position 0 means that the rb error comes before any statistics.
  EXPECT_EQ(out.find("  - Error : Can't create Sprite BYTE rb file '" + rb + "'.\n"), 0u);
  // The ropyb error follows the final listing, so the analysis went on after the first error. The
  // single word 1111 shows 0 because its count of 1 is halved.
  EXPECT_NE(out.find("(0%).\n  - Nb Pattern   : 1\n    - Pattern[0] : 1111 (0)\n"
                     "  - Error : Can't create Sprite BYTE ropyb file '" +
                     ropyb + "'.\n"),
            std::string::npos)
      << out;
}

}  // namespace
