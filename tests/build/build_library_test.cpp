// The adapter between tavik-build and the library, on its own: a routine compiled, packed
// and proved against its picture, and against a picture that differs by one pixel; sheets
// that cannot be read.

#include <gtest/gtest.h>

#include "build/build_fixtures.h"
#include "build/library.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::temp_dir;

constexpr uint8_t B = BACKGROUND_NUMBER;

TEST(BuildLibrary, AProofFailsOnOnePixelThatDiffers) {
  temp_dir dir;
  const std::vector<number_picture> sprites = {
      {4, 2, {1, 2, B, B, 3, 3, 3, B}},
      {8, 1, {B, 5, 5, 5, 5, 5, 5, B}},
  };
  std::vector<std::string> texts;
  for (size_t n = 0; n < sprites.size(); ++n) {
    std::string error;
    std::optional<compiled_routine> routine = compile_sprite(sprites[n], 0, int(n), error);
    ASSERT_TRUE(routine) << error;
    EXPECT_EQ(routine->code_text.rfind("Spr_00" + std::to_string(n), 0), 0u);
    texts.push_back(routine->code_text);
  }
  std::string error;
  std::optional<packed_banks> packed = assemble_and_pack(texts, dir.path().string(), "Try", error);
  ASSERT_TRUE(packed) << error;
  EXPECT_EQ(packed->bank_files, std::vector<std::string>{"Try00.bin"});
  EXPECT_EQ(packed->dispatch_file, "TrySrc.txt");
  EXPECT_EQ(packed->sizes[0], assembled_size(texts[0]));

  proof_report fine = prove(dir.path().string(), "TrySrc.txt", sprites, {}, "sheet.gif");
  ASSERT_EQ(fine.sprites.size(), 2u);
  EXPECT_TRUE(fine.sprites[0].proved && fine.sprites[1].proved) << fine.error;
  EXPECT_TRUE(fs::exists(dir.path() / "sheet.gif"));

  std::vector<number_picture> changed = sprites;
  changed[1].pixels[3] = 6;
  proof_report wrong = prove(dir.path().string(), "TrySrc.txt", changed, {}, "sheet.gif");
  EXPECT_TRUE(wrong.sprites[0].proved);
  ASSERT_FALSE(wrong.sprites[1].proved);
  ASSERT_EQ(wrong.sprites[1].faults.size(), 1u);
  EXPECT_NE(wrong.sprites[1].faults[0].find("(3, 0)"), std::string::npos)
      << wrong.sprites[1].faults[0];
}

TEST(BuildLibrary, SheetsThatCannotBeRead) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "whole.gif", {{"ab", "ba"}, {{'a', 1}, {'b', 2}}});
  std::vector<uint8_t> bytes = tavik_test::read_bytes(dir.path() / "whole.gif");
  bytes.resize(bytes.size() - 4);
  tavik_test::write_bytes(dir.path() / "cut.gif", bytes);
  tavik_test::write_bytes(dir.path() / "bad.png", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"cut.gif", "is damaged"},
      {"bad.png", "cannot read"},
      {".", "is a folder"},
  };
  for (const auto& [file, reason] : cases) {
    std::string error;
    EXPECT_FALSE(load_sheet((dir.path() / file).string(), error)) << file;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  std::string error;
  std::optional<sheet_picture> whole = load_sheet((dir.path() / "whole.gif").string(), error);
  ASSERT_TRUE(whole) << error;
  EXPECT_EQ(whole->image.pixels, (std::vector<int32_t>{1, 2, 2, 1}));
  EXPECT_EQ(whole->own_table, (std::vector<int32_t>{1, 2}));
}

}  // namespace
