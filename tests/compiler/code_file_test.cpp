// Whole code files: small sprites compiled by code_sprite_file and by the built
// program, compared line for line with the routines they must give.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/platform.h"
#include "compiler/compiler.h"
#include "support/routine_text.h"
#include "support/sprite_grid.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using tavik_test::routine_text;

// One sprite and all that compiling it must give. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores; the file name matters too, because
// the routine's label takes its number from it.
struct code_file_case {
  const char* name;
  const char* file_name;
  std::vector<std::string> rows;
  std::string code;
  // The whole of stdout for the run, so an extra warning fails the case as surely as a wrong
  // figure.
  std::string summary;
};

// gtest finds this overload by the argument's type and uses it to show the parameter. Without it,
// gtest would print the raw bytes of the struct.
void PrintTo(const code_file_case& example, std::ostream* out) { *out << example.name; }

class CodeFile : public ::testing::TestWithParam<code_file_case> {
 protected:
  void SetUp() override { store(STORE_INIT); }
  void TearDown() override { store(STORE_FREE); }
  tavik_test::temp_dir folder_;
};

TEST_P(CodeFile, HoldsTheSpriteRoutine) {
  const code_file_case& example = GetParam();
  std::string path = folder_.file(example.file_name);
  ASSERT_TRUE(tavik_test::write_grid_gif(path, example.rows));
  ::testing::internal::CaptureStdout();
  // All sixteen grid colours are listed and verbose is 0, so nothing but the summary line may be
  // printed.
  int result =
      code_sprite_file(path, tavik_test::GRID_BACKGROUND, 16, tavik_test::grid_colors(), 0);
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, example.summary);
  std::string code_path = derived_file_name(path, ".txt");
  EXPECT_EQ(tavik_test::read_text(code_path), example.code);
}

// The last two cases draw nothing and cost the same 38 bytes and 69 cycles, though their sizes
// differ. A sprite one pixel wide has no whole byte: its summary says 0*3 while its routine
// comment says 1x3, and its bracketed cycles are 3*43+4 = 133. Its file name has no underscore,
// hence Spr_000.
INSTANTIATE_TEST_SUITE_P(
    Sprites, CodeFile,
    ::testing::Values(
        // Four solid bytes pushed from X: the word $1234 twice and $3412 once.
        code_file_case{"four_solid_bytes",
                       "hero_012.gif",
                       {"12 34 12 34"},
                       tavik_test::eight_by_one_routine("Spr_012"),
                       "     => 8*1 pixels, 51 bytes (8), 90 cycles (109).\n"},
        code_file_case{"no_solid_pixel",
                       "empty_003.gif",
                       {"....", "...."},
                       routine_text("Spr_003", "4x2, 38 bytes, 69 cycles", "", ""),
                       "     => 4*2 pixels, 38 bytes (8), 69 cycles (152).\n"},
        code_file_case{"one_pixel_wide",
                       "thin.gif",
                       {"1", "2", "3"},
                       routine_text("Spr_000", "1x3, 38 bytes, 69 cycles", "", ""),
                       "     => 0*3 pixels, 38 bytes (0), 69 cycles (133).\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sprites of a batch, each compiled on its own and all at once by the built program.
TEST(CodeBatch, GivesTheSameCodeFilesAsOneFileAtATime) {
  // The sprites differ in width, height and patterns and end with a single pixel, so anything
  // carried over from one file of the batch to the next is likely to change a later routine.
  const std::vector<std::vector<std::string>> sprites = {
      {"12 34 12 34 .1", "1. 56 56 56 .."},
      {"77 77 77 .. 8. .9", ".. AB AB AB AB .."},
      {"FF .F 0. 00 11", "00 00 00 .. ..", ".. .. .. .. ..", "12 21 12 21 33"},
      {"1"},
  };
  tavik_test::temp_dir batch;
  // Separate folders keep the two sets of code files apart, since both runs derive the same names.
  tavik_test::temp_dir single;
  std::vector<std::string> colors = tavik_test::grid_color_parameters();
  for (size_t i = 0; i < sprites.size(); ++i) {
    std::string name = "sprite_00" + std::to_string(i) + ".gif";
    ASSERT_TRUE(tavik_test::write_grid_gif(batch.file(name), sprites[i]));
    ASSERT_TRUE(tavik_test::write_grid_gif(single.file(name), sprites[i]));
    std::vector<std::string> args{"CODE", name};
    args.insert(args.end(), colors.begin(), colors.end());
    // Each file gets a process of its own, so these results cannot depend on the sprites before
    // them and can serve as the reference.
    EXPECT_EQ(tavik_test::run_tavik(args, single.path()).status, 0);
  }
  std::vector<std::string> args{"CODE", "*.gif"};
  args.insert(args.end(), colors.begin(), colors.end());
  tavik_test::run_result run = tavik_test::run_tavik(args, batch.path());
  EXPECT_EQ(run.status, 0);
  for (size_t i = 0; i < sprites.size(); ++i) {
    std::string name = "sprite_00" + std::to_string(i) + ".txt";
    // The reference file must exist before the texts are compared, so that the check rests on code
    // that was really written.
    ASSERT_TRUE(fs::exists(single.file(name))) << name;
    EXPECT_EQ(tavik_test::read_text(batch.file(name)), tavik_test::read_text(single.file(name)))
        << name;
  }
}

// The built program with -V on a batch of two: everything it prints, in order, and every file.
TEST(CodeCommandLine, PrintsTheAnalysisAndTheSummaryOfEachFile) {
  tavik_test::temp_dir folder;
  ASSERT_TRUE(tavik_test::write_grid_gif(folder.file("hero_001.gif"), {"12 34 12 34 1."}));
  ASSERT_TRUE(tavik_test::write_grid_gif(folder.file("hero_002.gif"), {"5", "."}));
  // The pictures this run writes, such as hero_001_B_rb.gif, also match the pattern, yet the
  // expected output names only the two sources. The list of files must therefore not grow while
  // they are being processed.
  std::vector<std::string> args{"CODE", "-v", "hero_*.gif"};
  std::vector<std::string> colors = tavik_test::grid_color_parameters(6);
  args.insert(args.end(), colors.begin(), colors.end());
  tavik_test::run_result run = tavik_test::run_tavik(args, folder.path());
  EXPECT_EQ(run.status, 0);
  // In the first sprite 12 34 12 34 gives four Red bytes, and the half-empty 1. gives the one Blue
  // byte: 80% and 20% of five. The second sprite is one pixel wide, so its total is 0 and each
  // share must print as 0% rather than divide by zero.
  EXPECT_EQ(run.out,
            "Tavik v1.0\n"
            "  - Processing file : 'hero_001.gif'\n"
            "  - Sprite BYTE rb    : 5x1 Total=5, Red=4 (80%), Blue=1 (20%), Background=0 (0%).\n"
            "  - Nb Pattern   : 1\n"
            "    - Pattern[0] : 1234 (2)\n"
            "  - Sprite BYTE ropyb : 5x1 Total=5, Red=4 (80%), Orange=0 (0%), Purple=0 (0%), "
            "Yellow=0 (0%), Blue=1 (20%), Background=0 (0%).\n"
            "  - Nb Pattern   : 2\n"
            "    - Pattern[0] : 1234 (1)\n"
            "    - Pattern[1] : 3412 (0)\n"
            "     => 10*1 pixels, 63 bytes (10), 108 cycles (109).\n"
            "  - Processing file : 'hero_002.gif'\n"
            "  - Sprite BYTE rb    : 0x2 Total=0, Red=0 (0%), Blue=0 (0%), Background=0 (0%).\n"
            "  - Nb Pattern   : 0\n"
            "  - Sprite BYTE ropyb : 0x2 Total=0, Red=0 (0%), Orange=0 (0%), Purple=0 (0%), "
            "Yellow=0 (0%), Blue=0 (0%), Background=0 (0%).\n"
            "  - Nb Pattern   : 0\n"
            "     => 0*2 pixels, 38 bytes (0), 69 cycles (90).\n");
  // Each sprite leaves three files here: its code and one picture for each of the two analyses.
  // The sprite without a whole byte is no exception.
  for (const char* name : {"hero_001.txt", "hero_001_B_rb.gif", "hero_001_B_ropyb.gif",
                           "hero_002.txt", "hero_002_B_rb.gif", "hero_002_B_ropyb.gif"})
    EXPECT_TRUE(fs::exists(folder.file(name))) << name;
}

}  // namespace
