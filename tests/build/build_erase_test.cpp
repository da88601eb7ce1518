// tavik-build --erase: the dirty spans of a picture, an erase routine's code for a tiny sprite,
// the proof that refuses an erase routine that misses a byte, and a build of the example whose
// drawing files stay as they are, whose manifest's spans are what the drawing changes, and whose
// ca65 source, linked by ld65, erases every form through EraseNAMEL in the simulator.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "build/build_fixtures.h"
#include "build/erase.h"
#include "build/library.h"
#include "machine/simulator.h"
#include "support/ca65_tools.h"
#include "support/long_call.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::read_bytes;
using tavik_test::read_text;
using tavik_test::run_program;
using tavik_test::temp_dir;
using tavik_test::write_text;

// The number of a pixel that is not drawn. In the pictures below, B is the only value that leaves
// a pixel clean; 0 is a drawn colour like the others.
constexpr uint8_t B = BACKGROUND_NUMBER;
// The bank the erase routines copy from. It must agree with the "06" given to --erase in the
// example's build and with the $06 in the expected code below.
constexpr int BACKGROUND_BANK = 0x06;

// Six pixels by two: a clean byte between two single ones, then a run of three bytes.
const number_picture TINY = {6, 2, {1, 2, B, B, 3, 3, 4, 4, 4, 4, 4, B}};

TEST(BuildErase, DirtySpansAreTheBytesWithADrawnPixel) {
  // A span is line, first byte, last byte, both ends included, with two pixels to a byte. TINY's
  // first line pairs up as (1,2) (B,B) (3,3), so bytes 0 and 2 are dirty and byte 1 splits them.
  // In the last case the third line is (0,B) (B,0): one drawn pixel is enough to make its byte
  // dirty.
  const std::vector<std::tuple<number_picture, std::vector<dirty_span>>> cases = {
      {TINY, {{0, 0, 0}, {0, 2, 2}, {1, 0, 2}}},
      {{4, 1, {B, B, B, B}}, {}},
      {{5, 1, {B, B, B, B, 7}}, {{0, 2, 2}}},  // an odd width's last byte holds one pixel
      {{4, 3, {B, 1, 1, B, B, B, B, B, 0, B, B, 0}}, {{0, 0, 1}, {2, 0, 1}}},
  };
  for (const auto& [picture, spans] : cases) EXPECT_EQ(dirty_spans(picture), spans);
}

TEST(BuildErase, ATinySpritesEraseRoutineIsHeldToItsCode) {
  // A line is 160 bytes, so the second line starts at $A0. Its three bytes take two word moves, at
  // $A0 and $A1, which overlap in byte $A1; that does no harm, as both copy the same background.
  // The single bytes 0 and 2 need the 8-bit accumulator, since a word move there would also write
  // a clean neighbour. Grouping them keeps it to one SEP and one REP.
  const compiled_routine routine = erase_routine(dirty_spans(TINY), BACKGROUND_BANK, 0);
  EXPECT_EQ(routine.code_text,
            "Erase0\t\t\t; restores what Draw number 0 changes\n"
            "\tTYX\t\n"
            "\tLDAL\t$0600A0,X\n"
            "\tSTAL\t$0100A0,X\n"
            "\tLDAL\t$0600A1,X\n"
            "\tSTAL\t$0100A1,X\n"
            "\tSEP\t#$20\n"
            "\tLDAL\t$060000,X\n"
            "\tSTAL\t$010000,X\n"
            "\tLDAL\t$060002,X\n"
            "\tSTAL\t$010002,X\n"
            "\tREP\t#$20\n"
            "\tCLI\t\n"
            "\tRTL\t\n");
  // TYX, CLI and RTL take 1 byte each, SEP and REP 2 each, and the eight long moves 4 each: 3 + 4
  // + 32 = 39.
  EXPECT_EQ(routine.bytes, 39);
  // In the order of the code: TYX, four word moves at 6 cycles, SEP, four byte moves at 5, REP,
  // CLI, RTL, which makes 60.
  EXPECT_EQ(routine.cycles, 2 + 4 * 6 + 3 + 4 * 5 + 3 + 2 + 6);

  temp_dir dir;
  const outcome<packed_banks> packed =
      assemble_and_pack({routine.code_text}, dir.path().string(), "TryErase");
  ASSERT_TRUE(packed) << packed.error();
  const std::vector<uint8_t> bank = read_bytes(dir.path() / "TryErase00.bin");
  ASSERT_EQ(bank.size(), 9u + 2u + 39u);
  // The routine is the end of the bank file, after the 9 + 2 = 11 bytes that packing puts ahead of
  // it.
  const std::vector<uint8_t> code(bank.begin() + 11, bank.end());
  // Long addresses are stored low byte first, so BF A0 00 06 is LDAL $0600A0,X and 9F A0 00 01 is
  // STAL $0100A0,X.
  EXPECT_EQ(code, (std::vector<uint8_t>{0xBB, 0xBF, 0xA0, 0x00, 0x06, 0x9F, 0xA0, 0x00, 0x01, 0xBF,
                                        0xA1, 0x00, 0x06, 0x9F, 0xA1, 0x00, 0x01, 0xE2, 0x20, 0xBF,
                                        0x00, 0x00, 0x06, 0x9F, 0x00, 0x00, 0x01, 0xBF, 0x02, 0x00,
                                        0x06, 0x9F, 0x02, 0x00, 0x01, 0xC2, 0x20, 0x58, 0x6B}));
}

TEST(BuildErase, TheProofPassesAWholeEraseAndRefusesOneThatMissesAByte) {
  temp_dir dir;
  const std::vector<number_picture> sprites = {TINY, {8, 3, std::vector<uint8_t>(24, 9)}};
  std::vector<std::string> draw_texts;
  std::vector<std::vector<dirty_span>> spans;
  for (size_t n = 0; n < sprites.size(); ++n) {
    outcome<compiled_routine> routine = compile_sprite(sprites[n], 0, int(n));
    ASSERT_TRUE(routine) << routine.error();
    draw_texts.push_back(routine->code_text);
    spans.push_back(dirty_spans(sprites[n]));
  }
  // Draw code and erase code are packed into the same folder under different names, "Try" and
  // "TryErase", so that the prover finds both sets of files.
  const outcome<packed_banks> draw =
      assemble_and_pack({draw_texts.begin(), draw_texts.end()}, dir.path().string(), "Try");
  ASSERT_TRUE(draw) << draw.error();
  // The second round packs over the first round's TryErase files, so each proof has to run before
  // the next packing.
  for (const bool whole : {true, false}) {
    // Only this copy is shortened. The prover is still given the full spans, and that is how it
    // can tell that something was left out.
    std::vector<std::vector<dirty_span>> erased = spans;
    if (!whole) erased[0].pop_back();  // the second line's three bytes stay drawn
    std::vector<compiled_routine> routines;
    std::vector<std::string_view> texts;
    for (size_t n = 0; n < erased.size(); ++n) {
      routines.push_back(erase_routine(erased[n], BACKGROUND_BANK, int(n)));
    }
    // The texts are views into the routines' own strings, so they are taken only once the vector
    // has stopped growing; a later push_back could move the strings and leave the views dangling.
    for (const compiled_routine& routine : routines) texts.push_back(routine.code_text);
    const outcome<packed_banks> erase = assemble_and_pack(texts, dir.path().string(), "TryErase");
    ASSERT_TRUE(erase) << erase.error();
    const std::vector<erase_proof> proofs =
        prove_erasing(dir.path().string(), *draw, *erase, spans, BACKGROUND_BANK);
    ASSERT_EQ(proofs.size(), 2u);
    // The second sprite's routine is whole in both rounds, so a fault in one routine must not
    // spoil the proof of another.
    EXPECT_TRUE(proofs[1].proved);
    // The cycles measured while the routine runs must equal those counted when it was generated.
    EXPECT_EQ(proofs[1].routine_cycles, uint64_t(routines[1].cycles));
    EXPECT_EQ(proofs[0].proved, whole);
    if (whole) {
      EXPECT_EQ(proofs[0].routine_cycles, uint64_t(routines[0].cycles));
    } else {
      ASSERT_FALSE(proofs[0].faults.empty());
      EXPECT_NE(proofs[0].faults[0].find("not the background's"), std::string::npos)
          << proofs[0].faults[0];
    }
  }
}

TEST(BuildErase, AnEraseBankOutsideTheRamBanksIsABadCommandLine) {
  temp_dir dir;
  // The routines write to bank $01, so it cannot hold the background as well. The last three are
  // malformed rather than out of range: one digit, three digits, and a digit that is not
  // hexadecimal.
  for (const char* bank : {"00", "01", "80", "E1", "6", "106", "G2"}) {
    const auto run = tavik_test::run_build({"--erase", bank, "sheet.png"}, dir.path());
    // Status 2 stands for a bad command line, as against the 1 of a build that fails on its sheet
    // in the next test.
    EXPECT_EQ(run.status, 2) << bank;
  }
}

TEST(BuildErase, AFormWhoseEraseRoutineFitsNoBankFailsTheBuildAndWritesNothing) {
  temp_dir dir;
  // 300 by 120 pixels of one colour: 18,000 changed bytes, more than 4 bytes of code each.
  std::vector<std::string> rows(122, std::string(302, '.'));
  // One pixel of background is left on every side. A line of 150 changed bytes takes 75 word moves
  // of 8 code bytes, so 120 lines need 72,000 bytes, more than the 65,536 of a bank.
  for (size_t row = 1; row <= 120; ++row) rows[row].replace(1, 300, 300, 'a');
  build_test::write_png_sheet(dir.path() / "wide.png", {rows, {{'.', 0x000000}, {'a', 0xFF0000}}});
  const auto run = tavik_test::run_build(
      {"-q", "--erase", "10", "--variants", "none", "-o", "out", "wide.png"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the erase routine of wide_000 is "), std::string::npos) << run.err;
  // Not even the output folder may exist after the failure.
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
  // Without --erase the same sheet builds.
  EXPECT_EQ(tavik_test::run_build({"-q", "--variants", "none", "-o", "out", "wide.png"}, dir.path())
                .status,
            0);
}

// Where the linked example is placed in the simulator: the dispatch code, then the drawing's
// bank files, then the erase bank files.
constexpr uint8_t CODE_BANK = 0x03;
constexpr uint8_t FIRST_BANK_FILE = 0x08;
constexpr uint16_t SCREEN_PLACE = 0x2000 + 160 * 60 + 30;

// Builds the example once with --erase and once without, and shares both results among the tests
// of the suite. Tests may add files to the erased folder, but must not change the ones the build
// wrote, since the other tests read them in whatever order they run.
class BuildEraseExample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new temp_dir;
    const fs::path examples = fs::path(TAVIK_SOURCE_DIR) / "examples";
    fs::copy_file(examples / "sheet.gif", folder_->path() / "sheet.gif");
    const std::vector<std::string> options = {"-q",     "-n",         "Sprites",    "--frame",
                                              "FF00FF", "--variants", "mirror,odd", "sheet.gif"};
    std::vector<std::string> erased = options;
    // The extra options go in front because the sheet's name ends the list. Apart from --erase and
    // the output folder both builds get the same options, so a difference in their files comes
    // from erasing.
    erased.insert(erased.begin(), {"--erase", "06", "-o", "erased"});
    std::vector<std::string> plain = options;
    plain.insert(plain.begin(), {"-o", "plain"});
    erased_ = tavik_test::run_build(erased, folder_->path());
    plain_ = tavik_test::run_build(plain, folder_->path());
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  // The builds' results are checked here and not in the suite's set-up, so that after a failed
  // build each test stops with the build's own error text.
  void SetUp() override {
    ASSERT_EQ(erased_.status, 0) << erased_.err;
    ASSERT_EQ(plain_.status, 0) << plain_.err;
  }
  static fs::path out() { return folder_->path() / "erased"; }

  static inline temp_dir* folder_ = nullptr;
  static inline tavik_test::run_result erased_;
  static inline tavik_test::run_result plain_;
};

TEST_F(BuildEraseExample, TheDrawingsFilesStayAsTheyAreWithErase) {
  const auto plain = build_test::folder_files(folder_->path() / "plain");
  const auto erased = build_test::folder_files(out());
  for (const auto& [file, bytes] : plain) {
    // The manifest, the ca65 source and the load file hold the erasing beside the drawing.
    if (file == "Sprites.json" || file == "Sprites.s" || file == "Sprites.omf") continue;
    // This has to stop the test, because at() below throws for a file that is not there.
    ASSERT_TRUE(erased.count(file)) << file;
    // Compared inside EXPECT_TRUE so that a failure names the file without printing its bytes.
    EXPECT_TRUE(erased.at(file) == bytes) << file;
  }
  for (const char* file : {"SpritesErase00.bin", "SpritesEraseSrc.txt"}) {
    EXPECT_TRUE(erased.count(file)) << file;
  }
  EXPECT_FALSE(erased.count("DrawSpritesEraseSrc.txt"));
  const std::string source = read_text(out() / "SpritesEraseSrc.txt");
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // test for a prefix.
  EXPECT_EQ(source.rfind("EraseSprites\tASL", 0), 0u);
  EXPECT_NE(source.find("\nEraseSpritesL\tPHB"), std::string::npos);
}

// The bytes a Draw number changes, seen in the simulator: those that differ after drawing
// over a screen of $00 or over one of $FF, as spans from the upper-left corner.
std::set<std::tuple<int, int>> changed_bytes(const std::vector<uint8_t>& bank, int relative) {
  std::set<std::tuple<int, int>> changed;
  // One fill is not enough: a pixel of colour 0 drawn over $00 changes nothing, but over $FF it
  // does. The union of both runs catches every value a routine can store.
  for (const uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
    simulator machine;
    machine.load(uint32_t(FIRST_BANK_FILE) << 16, bank);
    for (uint32_t at = 0x012000; at < 0x01A000; ++at) machine.poke(at, fill);
    // Calls the start of the bank file directly with the routine's relative address, and draws at
    // $2000, so that offsets from $012000 are offsets from the sprite's corner.
    const run_outcome run =
        machine.call_long(uint32_t(FIRST_BANK_FILE) << 16, uint16_t(relative), 0x2000, 1'000'000);
    EXPECT_EQ(run.reason, stop_reason::reached_address) << describe(run);
    for (uint32_t at = 0x012000; at < 0x01A000; ++at) {
      if (machine.peek(at) != fill) {
        changed.insert({int(at - 0x012000) / 160, int(at - 0x012000) % 160});
      }
    }
  }
  return changed;
}

TEST_F(BuildEraseExample, TheManifestsSpansAreTheBytesTheDrawingChanges) {
  const nlohmann::json manifest = build_test::read_manifest(out(), "Sprites");
  EXPECT_EQ(manifest["erase"]["background_bank"], BACKGROUND_BANK);
  // One bank each is required because only Sprites00.bin is read below; with more banks a form's
  // relative address would not say which file it belongs to.
  ASSERT_EQ(manifest["erase"]["banks"].size(), 1u);
  ASSERT_EQ(manifest["banks"].size(), 1u);
  const std::vector<uint8_t> bank = read_bytes(out() / "Sprites00.bin");
  for (const nlohmann::json& form : manifest["forms"]) {
    std::set<std::tuple<int, int>> listed;
    for (const nlohmann::json& span : form["erase"]["dirty_spans"]) {
      for (int byte = span["first"]; byte <= span["last"].get<int>(); ++byte) {
        listed.insert({span["line"].get<int>(), byte});
      }
    }
    // Equality of the sets works both ways: a changed byte missing from the spans fails, and so
    // does a listed byte that drawing leaves alone.
    EXPECT_EQ(listed, changed_bytes(bank, form["relative"])) << form["name"];
    EXPECT_GT(form["erase"]["cycles"].get<int>(), 0);
  }
}

// How many bytes of bank $01 differ from what erasing form `form` at SCREEN_PLACE must leave,
// on a machine that holds the code: the form drawn by `draw` (number, then screen address),
// then erased through `erase` with the caller's data bank set, over random screen and
// background; the registers the caller keeps are checked too.
template <typename draw_fn>
int erase_faults(simulator& machine, const nlohmann::json& form, draw_fn draw, uint32_t erase) {
  // A fixed seed gives the same noise on every run. Screen and background take different bits of
  // each step, so the two banks differ and a byte that was not restored shows up.
  uint32_t noise = 4321;
  for (uint32_t offset = 0; offset < 0x10000; ++offset) {
    noise = noise * 1103515245u + 12345u;
    machine.poke(0x010000 | offset, uint8_t(noise >> 16));
    machine.poke(uint32_t(BACKGROUND_BANK) << 16 | offset, uint8_t(noise >> 8));
  }
  // Taken before the drawing, so that the final comparison also notices a byte the drawing changed
  // outside the spans.
  std::vector<uint8_t> before;
  for (uint32_t offset = 0; offset < 0x10000; ++offset) {
    before.push_back(machine.peek(0x010000 | offset));
  }
  const uint16_t number = form["draw_number"].get<uint16_t>();
  draw(machine, number);
  tavik_test::expect_long_call_returns(machine, erase, number, SCREEN_PLACE,
                                       "erasing " + form["name"].get<std::string>());
  EXPECT_EQ(machine.registers.y, SCREEN_PLACE);
  std::set<uint32_t> dirty;
  for (const nlohmann::json& span : form["erase"]["dirty_spans"]) {
    for (int byte = span["first"]; byte <= span["last"].get<int>(); ++byte) {
      // Manifest spans count from the form's corner; this turns them into offsets in bank $01, 160
      // to a line.
      dirty.insert(SCREEN_PLACE + uint32_t(span["line"].get<int>()) * 160 + uint32_t(byte));
    }
  }
  int wrong = 0;
  for (uint32_t offset = 0; offset < 0x10000; ++offset) {
    // A dirty byte must now hold the background's byte at the same offset, not what was on the
    // screen before. Any other byte of the bank must be as it was, so an erase that reaches too
    // far is counted too.
    const uint8_t wanted = dirty.count(offset)
                               ? machine.peek(uint32_t(BACKGROUND_BANK) << 16 | offset)
                               : before[offset];
    wrong += machine.peek(0x010000 | offset) != wanted ? 1 : 0;
  }
  return wrong;
}

TEST_F(BuildEraseExample, TheEraseSourceAssemblesAloneAndErasesEveryForm) {
  const std::string ca65 = tavik_test::find_program("ca65");
  const std::string ld65 = tavik_test::find_program("ld65");
  if (ca65.empty() || ld65.empty()) GTEST_SKIP() << "cc65's ca65 and ld65 are not installed";
  write_text(out() / "erase.s",
             tavik_test::dispatch_syntax_to_ca65(read_text(out() / "SpritesEraseSrc.txt")));
  // Everything is linked at $0000, so a label's address is also its offset in erase.bin. The patch
  // of the stub below relies on this.
  write_text(out() / "alone.cfg",
             "MEMORY { ALL: start = $0000, size = $10000, file = %O; }\n"
             "SEGMENTS { CODE: load = ALL, type = ro; }\n");
  const auto assembled = run_program({ca65, "-g", "-o", "erase.o", "erase.s"}, out());
  ASSERT_EQ(assembled.status, 0) << assembled.out;
  const auto linked = run_program(
      {ld65, "-C", "alone.cfg", "-o", "erase.bin", "-Ln", "erase.txt", "erase.o"}, out());
  ASSERT_EQ(linked.status, 0) << linked.out;
  std::vector<uint8_t> code = read_bytes(out() / "erase.bin");
  const std::string labels = read_text(out() / "erase.txt");
  const uint32_t stub = tavik_test::label_address(labels, "SpritesEraseBank00");
  ASSERT_EQ(code.at(stub), 0x22);  // JSL $AA0000: its fourth byte takes the bank
  // The JSL is stored as opcode, low, high, bank. The bank is filled in by hand here, as a loader
  // would, with the one where SpritesErase00.bin is placed below.
  code[stub + 3] = uint8_t(FIRST_BANK_FILE + 1);
  // The label holds only the offset within the bank, so the bank the code is loaded into is added.
  const uint32_t erase =
      uint32_t(CODE_BANK) << 16 | tavik_test::label_address(labels, "EraseSpritesL");

  const nlohmann::json manifest = build_test::read_manifest(out(), "Sprites");
  for (const nlohmann::json& form : manifest["forms"]) {
    simulator machine;
    machine.load(uint32_t(CODE_BANK) << 16, code);
    machine.load(uint32_t(FIRST_BANK_FILE) << 16, read_bytes(out() / "Sprites00.bin"));
    machine.load(uint32_t(FIRST_BANK_FILE + 1) << 16, read_bytes(out() / "SpritesErase00.bin"));
    const int relative = form["relative"];
    // Draws straight from the bank file by relative address and ignores the number, so that only
    // the erase source is assembled for this test. A failed ASSERT leaves just this lambda;
    // erase_faults carries on.
    const auto draw = [relative](simulator& cpu, uint16_t) {
      ASSERT_EQ(cpu.call_long(uint32_t(FIRST_BANK_FILE) << 16, uint16_t(relative), SCREEN_PLACE,
                              1'000'000)
                    .reason,
                stop_reason::reached_address);
    };
    EXPECT_EQ(erase_faults(machine, form, draw, erase), 0) << form["name"];
  }
}

TEST_F(BuildEraseExample, TheCa65SourceErasesEveryFormThroughTheLongEntry) {
  const std::string ca65 = tavik_test::find_program("ca65");
  const std::string ld65 = tavik_test::find_program("ld65");
  if (ca65.empty() || ld65.empty()) GTEST_SKIP() << "cc65's ca65 and ld65 are not installed";
  const std::string code_bank = "$" + hex_text(uint32_t(CODE_BANK) << 16, 6);
  // Each segment gets a 64K area and an output file of its own: code at $030000, drawing at
  // $080000, erasing at $090000. The linker thus fills in the real banks, and nothing needs
  // patching as it does when the erase source is linked alone.
  const std::string config =
      "MEMORY {\n  MAIN: start = " + code_bank + ", size = $10000, file = \"main.bin\";\n" +
      "  B0: start = $" + hex_text(uint32_t(FIRST_BANK_FILE) << 16, 6) +
      ", size = $10000, file = \"b0.bin\";\n  E0: start = $" +
      hex_text(uint32_t(FIRST_BANK_FILE + 1) << 16, 6) +
      ", size = $10000, file = \"e0.bin\";\n}\nSEGMENTS {\n  CODE: load = MAIN, type = ro;\n"
      "  Sprites00: load = B0, type = ro;\n  SpritesErase00: load = E0, type = ro;\n}\n";
  write_text(out() / "link.cfg", config);
  const auto assembled = run_program({ca65, "-g", "-o", "game.o", "Sprites.s"}, out());
  ASSERT_EQ(assembled.status, 0) << assembled.out;
  const auto linked =
      run_program({ld65, "-C", "link.cfg", "-o", "game.bin", "-Ln", "labels.txt", "game.o"}, out());
  ASSERT_EQ(linked.status, 0) << linked.out;
  // The ca65 source must carry the same erase code, byte for byte, as the bank file written by the
  // build.
  EXPECT_EQ(read_bytes(out() / "e0.bin"), read_bytes(out() / "SpritesErase00.bin"));
  const std::string labels = read_text(out() / "labels.txt");
  const uint32_t draw = tavik_test::label_address(labels, "DrawSpritesL");
  const uint32_t erase = tavik_test::label_address(labels, "EraseSpritesL");
  // Labels are full 24-bit addresses in this link, so they are called as they are, with no bank
  // added.
  ASSERT_EQ(erase >> 16, CODE_BANK);

  const nlohmann::json manifest = build_test::read_manifest(out(), "Sprites");
  for (const nlohmann::json& form : manifest["forms"]) {
    simulator machine;
    machine.load(uint32_t(CODE_BANK) << 16, read_bytes(out() / "main.bin"));
    machine.load(uint32_t(FIRST_BANK_FILE) << 16, read_bytes(out() / "b0.bin"));
    machine.load(uint32_t(FIRST_BANK_FILE + 1) << 16, read_bytes(out() / "e0.bin"));
    // Here drawing goes through the dispatcher too, so DrawSpritesL and EraseSpritesL must both
    // take the same draw number to the same form.
    const auto through_draw = [draw](simulator& cpu, uint16_t number) {
      ASSERT_EQ(cpu.call_long(draw, number, SCREEN_PLACE, 1'000'000).reason,
                stop_reason::reached_address);
    };
    EXPECT_EQ(erase_faults(machine, form, through_draw, erase), 0) << form["name"];
  }
}

}  // namespace
