// The adapter between tavik-build and the library, on its own: a routine compiled, packed
// and proved against its picture, and against a picture that differs by one pixel, and a
// hand-made routine that is wrong only at a corner of the screen; sheets that cannot be read.

#include <gtest/gtest.h>

#include "build/build_fixtures.h"
#include "build/library.h"
#include "preview/preview.h"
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
    outcome<compiled_routine> routine = compile_sprite(sprites[n], 0, int(n));
    ASSERT_TRUE(routine) << routine.error();
    EXPECT_EQ(routine->code_text.rfind("Spr_00" + std::to_string(n), 0), 0u);
    texts.push_back(routine->code_text);
  }
  outcome<packed_banks> packed =
      assemble_and_pack({texts.begin(), texts.end()}, dir.path().string(), "Try");
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(packed->bank_files, std::vector<std::string>{"Try00.bin"});
  EXPECT_EQ(packed->dispatch_file, "TrySrc.txt");
  for (size_t n = 0; n < texts.size(); ++n) {
    const outcome<int> size = assembled_size(texts[n]);
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(packed->sizes[n], *size);
  }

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

TEST(BuildLibrary, ProofPlacesAreTheCornersOfTheScreenAndOneInside) {
  // Two bytes wide and one line tall: the bottom-right corner is the last line's last word.
  const std::vector<screen_place> places = proof_places(2, 1);
  std::vector<uint16_t> addresses;
  for (const screen_place& place : places) addresses.push_back(place.address);
  EXPECT_EQ(addresses, (std::vector<uint16_t>{0x2000, 0x2000 + 158, 0x2000 + 160 * 199,
                                              0x2000 + 160 * 199 + 158, 0x2000 + 160 * 99 + 79}));
  EXPECT_STREQ(places[3].name, "bottom-right corner");
  // 16 bytes by 32 lines: the bottom-right corner starts at $2000 + 160 * (200 - 32) + 144.
  EXPECT_EQ(proof_places(16, 32)[3].address, 0x2000 + 160 * 168 + 144);
  // The whole screen has one place; a sprite larger than it has only its top-left corner.
  for (const screen_place& place : proof_places(160, 200)) EXPECT_EQ(place.address, 0x2000);
  EXPECT_EQ(proof_places(161, 1).size(), 1u);
  EXPECT_EQ(proof_places(1, 201).size(), 1u);
}

// TYX, LDA #$1234, STAL $010000,X: the pixels 3, 4, 1, 2 wherever Y points. Then CPX #$9CFE,
// BNE over STAL $010002,X: at the bottom-right corner alone it writes on past its sprite,
// into the first line controls below the screen. RTL.
const std::vector<uint8_t> WRONG_AT_A_CORNER = {0xBB, 0xA9, 0x34, 0x12, 0x9F, 0x00,
                                                0x00, 0x01, 0xE0, 0xFE, 0x9C, 0xD0,
                                                0x04, 0x9F, 0x02, 0x00, 0x01, 0x6B};

TEST(BuildLibrary, AProofFailsARoutineThatIsWrongOnlyAtACorner) {
  temp_dir dir;
  const std::vector<number_picture> sprites = {{4, 1, {3, 4, 1, 2}}};
  outcome<compiled_routine> routine = compile_sprite(sprites[0], 0, 0);
  ASSERT_TRUE(routine) << routine.error();
  const std::vector<std::string_view> texts = {routine->code_text};
  ASSERT_TRUE(assemble_and_pack(texts, dir.path().string(), "Try"));
  proof_report compiled = prove(dir.path().string(), "TrySrc.txt", sprites, {}, "sheet.gif");
  ASSERT_EQ(compiled.sprites.size(), 1u);
  EXPECT_TRUE(compiled.sprites[0].proved) << compiled.sprites[0].faults.front();

  // The bank file laid out as BANK lays it out: its entry code, one entry, the routine.
  std::vector<uint8_t> bank = {0x4B, 0xAB, 0x0A, 0xAA, 0x7C, 0x09, 0x00, 0x00, 0x00, 11, 0};
  bank.insert(bank.end(), WRONG_AT_A_CORNER.begin(), WRONG_AT_A_CORNER.end());
  tavik_test::write_bytes(dir.path() / "Try00.bin", bank);
  proof_report wrong = prove(dir.path().string(), "TrySrc.txt", sprites, {}, "sheet.gif");
  ASSERT_EQ(wrong.sprites.size(), 1u);
  ASSERT_FALSE(wrong.sprites[0].proved);
  // Right at the top-left corner, where it was once proved: the drawing is the picture's.
  EXPECT_EQ(wrong.sprites[0].drawn.pixels, sprites[0].pixels);
  const std::vector<std::string>& faults = wrong.sprites[0].faults;
  ASSERT_EQ(faults.size(), 2u);
  for (const std::string& fault : faults) {
    EXPECT_EQ(fault.rfind("drawn at the bottom-right corner ($9CFE): ", 0), 0u) << fault;
  }
  EXPECT_NE(faults[0].find("of bank $01 differ from the sprite drawn there, the first $01:9D00"),
            std::string::npos)
      << faults[0];
  // The branch not taken and the store cost 2 cycles and 6 more than the branch taken's 3.
  EXPECT_EQ(faults[1], "drawn at the bottom-right corner ($9CFE): it took " +
                           std::to_string(wrong.sprites[0].cycles + 5) + " cycles, not " +
                           std::to_string(wrong.sprites[0].cycles));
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
    const outcome<sheet_picture> sheet = load_sheet((dir.path() / file).string());
    ASSERT_FALSE(sheet) << file;
    EXPECT_NE(sheet.error().find(reason), std::string::npos) << sheet.error();
  }
  outcome<sheet_picture> whole = load_sheet((dir.path() / "whole.gif").string());
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->image.pixels, (std::vector<int32_t>{1, 2, 2, 1}));
  EXPECT_EQ(whole->own_table, (std::vector<int32_t>{1, 2}));
}

TEST(BuildLibrary, PicturesThatCannotBeWrittenSayWhy) {
  temp_dir dir;
  const number_picture sprite{4, 1, {1, 2, B, 3}};
  const std::string sprite_path = (dir.path() / "hero_000.gif").string();
  ASSERT_TRUE(save_number_picture(sprite_path, sprite, {0x112233, 0x445566, 0x778899}, 0));
  const outcome<void> unwritten =
      save_number_picture((dir.path() / "missing" / "x.gif").string(), sprite, {0x112233}, 0);
  ASSERT_FALSE(unwritten);
  EXPECT_EQ(unwritten.error(), "no temporary file can be made beside it");

  const std::string wall = (dir.path() / "wall.gif").string();
  ASSERT_TRUE(save_wallpaper({sprite_path}, 0, 0xFFFFFF, wall));
  EXPECT_TRUE(fs::exists(wall));
  const std::string absent = (dir.path() / "absent_000.gif").string();
  const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
      {{}, "there is no picture to draw"},
      {{absent}, "Can't create Wall picture: no file could be loaded"},
      {{sprite_path, absent}, "Can't load file '" + absent + "'"},
  };
  for (const auto& [list, reason] : refusals) {
    const outcome<void> drawn = save_wallpaper(list, 0, 0xFFFFFF, wall);
    ASSERT_FALSE(drawn) << reason;
    EXPECT_EQ(drawn.error(), reason);
  }
}

TEST(BuildLibrary, ALineThatFitsNoInstructionFailsTheRoutineAndNamesTheLine) {
  // BANK reports and skips such a line; the routine would then miss an instruction and draw
  // garbage, so tavik-build refuses it before anything is written.
  temp_dir dir;
  const std::string good = "Spr_000\tCLC\t\t; 4x1\n\tSEI\t\n\tCLI\t\n\tRTL\t\n";
  const std::string bad = "Spr_001\tCLC\t\t; 4x1\n\tSEI\t\n\tPEA\t#$1234\n\tCLI\t\n\tRTL\t\n";
  const outcome<int> size = assembled_size(good);
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(*size, 3);
  const outcome<int> refused = assembled_size(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "its line '\tPEA\t#$1234' fits no instruction form, so BANK would "
            "leave it out");

  const outcome<packed_banks> packed = assemble_and_pack({good, bad}, dir.path().string(), "Try");
  ASSERT_FALSE(packed);
  EXPECT_EQ(packed.error(),
            "routine 1: its line '\tPEA\t#$1234' fits no instruction form, so BANK would leave "
            "it out");
  EXPECT_TRUE(fs::is_empty(dir.path()));

  // Past a bank, the size counts every line, for the message that names it.
  std::string long_text = "Spr_000\tCLC\n";
  for (int i = 0; i < 20000; ++i) long_text += "\tSTAL\t$E1C068\n";
  const outcome<int> long_size = assembled_size(long_text);
  ASSERT_TRUE(long_size) << long_size.error();
  EXPECT_EQ(*long_size, 80000);
}

}  // namespace
