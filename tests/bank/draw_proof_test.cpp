// The proof that compiled sprites draw right: routines run in the 65C816
// simulator through their bank's entry code, over a random screen, at several
// places, and every byte of memory and every cycle checked.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "machine/simulator.h"
#include "picture/picture.h"
#include "support/draw_harness.h"
#include "support/routine_text.h"
#include "support/test_support.h"

namespace {

using namespace draw_proof;
using bytes = std::vector<uint8_t>;
using tavik_test::bank_image;
using tavik_test::check_routine;
using tavik_test::joined;
using tavik_test::read_code_file;
using tavik_test::routine_under_test;

constexpr int SCREEN_LINE_BYTES = 160;
constexpr int SCREEN_LINES = 200;

// The code file of the 8 × 1 sprite 1, 2, 3, 4, 1, 2, 3, 4, as CODE writes it.
const std::string EIGHT_BY_ONE_CODE = tavik_test::eight_by_one_routine("Spr_000");

// Its machine code by hand, from the opcode table, without the CLC.
const bytes EIGHT_BY_ONE_MACHINE_CODE = {0x78, 0x0B, 0x3B, 0x8D, 0x07, 0x00, 0xAF, 0x68, 0xC0, 0xE1,
                                         0x09, 0x30, 0x00, 0x8F, 0x68, 0xC0, 0xE1, 0x98, 0x1B, 0xA2,
                                         0x12, 0x34, 0xA0, 0x34, 0x12,              // entry
                                         0x3B, 0x69, 0x03, 0x00, 0x1B, 0xDA, 0xDA,  // line 0
                                         0xAF, 0x68, 0xC0, 0xE1, 0x29, 0xCF, 0xFF, 0x8F, 0x68, 0xC0,
                                         0xE1, 0xAD, 0x07, 0x00, 0x1B, 0x2B, 0x58, 0x6B};  // exit

// A sprite narrower than two pixels draws nothing: the frame alone.
const std::string EMPTY_CODE =
    tavik_test::routine_text("Spr_001", "1x3, 38 bytes, 69 cycles", "", "");

const bytes EMPTY_MACHINE_CODE = {0x78, 0x0B, 0x3B, 0x8D, 0x07, 0x00, 0xAF, 0x68, 0xC0, 0xE1,
                                  0x09, 0x30, 0x00, 0x8F, 0x68, 0xC0, 0xE1, 0x98, 0x1B, 0xAF,
                                  0x68, 0xC0, 0xE1, 0x29, 0xCF, 0xFF, 0x8F, 0x68, 0xC0, 0xE1,
                                  0xAD, 0x07, 0x00, 0x1B, 0x2B, 0x58, 0x6B};

sprite_pixels pixels_of(int width, int height, const bytes& pixels) {
  return {width, height, pixels};
}

// The corners of the screen and one place chosen by the seed.
std::vector<std::pair<int, int>> places_for(const sprite_pixels& sprite, uint32_t seed) {
  int last_column = SCREEN_LINE_BYTES - (sprite.width + 1) / 2;
  int last_line = SCREEN_LINES - sprite.height;
  return {{0, 0},
          {last_column, last_line},
          {int(seed % uint32_t(last_column + 1)), int((seed / 7) % uint32_t(last_line + 1))}};
}

TEST(DrawHarness, HandMadeBankDrawsBothRoutinesRight) {
  const sprite_pixels eight = pixels_of(8, 1, {1, 2, 3, 4, 1, 2, 3, 4});
  const sprite_pixels narrow = pixels_of(1, 3, {5, 6, 7});
  const std::vector<bytes> banks = {bank_image({EIGHT_BY_ONE_MACHINE_CODE, EMPTY_MACHINE_CODE})};
  const routine_under_test routines[] = {
      {"Spr_000", &eight, 0, 0, read_code_file(EIGHT_BY_ONE_CODE), {}},
      {"Spr_001", &narrow, 0, 1, read_code_file(EMPTY_CODE), {}}};
  EXPECT_EQ(routines[0].code.claimed_cycles, 90);
  EXPECT_EQ(routines[0].code.instructions.size(), 24u);
  EXPECT_EQ(routines[1].code.instructions.size(), 17u);
  // The line assembler gives the bytes written by hand, as BANK would pack them.
  EXPECT_EQ(routines[0].code.machine_code, EIGHT_BY_ONE_MACHINE_CODE);
  EXPECT_EQ(routines[1].code.machine_code, EMPTY_MACHINE_CODE);
  for (const routine_under_test& routine : routines) {
    for (auto [column, line] : places_for(*routine.sprite, 12345)) {
      EXPECT_EQ(joined(check_routine(banks, routine, column, line, 77)), "");
    }
  }
}

// What a previewer does: a bank file loaded into a bank, a routine called by number with a
// screen address, the screen read back and the call's cycles.
TEST(DrawHarness, BankFileRunsThroughTheSimulatorsOwnCall) {
  tavik_test::temp_dir dir;
  tavik_test::write_bytes(dir.file("Spr00.bin"),
                          bank_image({EMPTY_MACHINE_CODE, EIGHT_BY_ONE_MACHINE_CODE}));
  simulator cpu;
  ASSERT_TRUE(cpu.load_file(dir.file("Spr00.bin"), 0x05));
  cpu.registers.s = 0x01F0;
  run_outcome outcome = cpu.call_long(0x050000, 1, 0x2000 + 160 * 3 + 2, 10000);
  ASSERT_EQ(outcome.reason, stop_reason::reached_address) << describe(outcome);
  EXPECT_EQ(outcome.cycles, 17u + 88u);  // the entry code, then the routine without its CLC
  const bytes drawn = {0x12, 0x34, 0x12, 0x34};
  for (size_t n = 0; n < drawn.size(); ++n) {
    EXPECT_EQ(cpu.peek(0xE10000 + 0x2000 + 160 * 3 + 2 + n), drawn[n]) << n;
  }
  EXPECT_EQ(cpu.peek(0xE10000 + 0x2000 + 160 * 3 + 6), 0x00);
  EXPECT_EQ(cpu.registers.s, 0x01F0);
}

// The harness must see each kind of fault that a wrong routine can have.
TEST(DrawHarness, CatchesWrongRoutines) {
  const sprite_pixels eight = pixels_of(8, 1, {1, 2, 3, 4, 1, 2, 3, 4});
  struct mutation {
    const char* what;
    size_t at;  // offset in the routine's machine code
    bytes replacement;
    long claimed_cycles;
    const char* expected;
  };
  const mutation mutations[] = {
      {"a stack move one byte too far", 27, {0x04}, 90, "outside the sprite"},
      {"a push of the wrong register", 31, {0x5A}, 90, "sprite line 0, pixels 0 and 1"},
      {"a wrong cycle total", 0, {0x78}, 92, "it ran in 88 cycles; its code file claims 92"},
      {"the state register left switched", 37, {0xFF}, 90, "the state register is"},
      {"no CLI", 48, {0xEA}, 90, "the interrupt flag is not restored"},
      {"a trap", 30, {0x00}, 90, "stopped by BRK ($00)"},
  };
  for (const mutation& change : mutations) {
    bytes code = EIGHT_BY_ONE_MACHINE_CODE;
    std::copy(change.replacement.begin(), change.replacement.end(), code.begin() + long(change.at));
    routine_under_test routine{"Spr_000", &eight, 0, 0, read_code_file(EIGHT_BY_ONE_CODE), {}};
    routine.code.claimed_cycles = change.claimed_cycles;
    std::string faults = joined(check_routine({bank_image({code})}, routine, 10, 20, 5));
    EXPECT_NE(faults.find(change.expected), std::string::npos) << change.what << ":\n" << faults;
  }
}

TEST(DrawHarness, ReadsTheDispatchTables) {
  const char* source =
      "DrawHero\tASL\t\t; A=Sprite Number ($0000-$0008)\n"
      "\tTAX\t\t; Y=Target Screen Address ($2000-$9D00)\n"
      "\tLDA\tHeroNum,X\t; Relative Sprite Number Table\n"
      "\tJMP\t(HeroBank,X)\t; Bank Number Table\n"
      "\n"
      "HeroNum\tHEX\t0000,0100,0200,0300,0400,0500,0600,0700\n"
      "\tHEX\t0201\n"
      "\n"
      "HeroBank\tDA\tHeroBank00,HeroBank00,HeroBank00,HeroBank00,HeroBank00,HeroBank00,"
      "HeroBank00,HeroBank01\n"
      "\tDA\tHeroBank-1\n"
      "\n";
  std::vector<dispatch_entry> entries = read_dispatch_tables(source, "Hero");
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[1].relative_number, 1);
  EXPECT_EQ(entries[8].relative_number, 258);
  EXPECT_EQ(entries[7].bank, 1);
  EXPECT_EQ(entries[8].bank, -1);
}

// ---- End to end: GIF files through CODE and BANK into the simulator ----

struct sprite_case {
  int width;
  int height;
  sprite_style style;
  uint32_t seed;
};

// Fixed seeds, so that every run proves the same sprites: the narrowest and widest sprites,
// odd widths, single lines, full height, and the widths around the reach of a one-byte
// stack-relative offset (96 bytes).
const sprite_case SPRITES[] = {
    {1, 1, sprite_style::noise, 101},    {2, 1, sprite_style::noise, 102},
    {3, 2, sprite_style::runs, 103},     {4, 1, sprite_style::tiles, 104},
    {5, 5, sprite_style::noise, 105},    {7, 3, sprite_style::blob, 106},
    {8, 8, sprite_style::tiles, 107},    {9, 64, sprite_style::runs, 108},
    {15, 15, sprite_style::blob, 109},   {16, 16, sprite_style::noise, 110},
    {17, 9, sprite_style::tiles, 111},   {24, 24, sprite_style::blob, 112},
    {31, 7, sprite_style::runs, 113},    {32, 32, sprite_style::tiles, 114},
    {33, 12, sprite_style::noise, 115},  {48, 20, sprite_style::runs, 116},
    {63, 40, sprite_style::blob, 117},   {64, 64, sprite_style::tiles, 118},
    {80, 10, sprite_style::noise, 119},  {97, 5, sprite_style::runs, 120},
    {127, 16, sprite_style::tiles, 121}, {160, 8, sprite_style::blob, 122},
    {191, 6, sprite_style::noise, 123},  {192, 4, sprite_style::runs, 124},
    {193, 9, sprite_style::tiles, 125},  {200, 12, sprite_style::runs, 126},
    {255, 3, sprite_style::noise, 127},  {256, 16, sprite_style::blob, 128},
    {319, 2, sprite_style::tiles, 129},  {320, 64, sprite_style::runs, 130},
    {320, 1, sprite_style::noise, 131},  {1, 64, sprite_style::noise, 132},
    {6, 64, sprite_style::tiles, 133},   {12, 6, sprite_style::blank, 134},
    {40, 30, sprite_style::noise, 135},  {41, 30, sprite_style::runs, 136},
    {100, 50, sprite_style::tiles, 137}, {150, 33, sprite_style::blob, 138},
    {2, 2, sprite_style::tiles, 139},    {11, 1, sprite_style::runs, 140},
};

// What one proven batch gave: the routines run and the bank files made.
struct batch_result {
  int runs = 0;
  size_t nb_bank = 0;
  bool overflow_bank_used = false;  // more bank files than the code's total size asks for
  std::set<std::string> forms;      // instruction forms the proven routines hold
};

// An instruction's form: its opcode, the shape of its operand with the digits as "h", and the
// accumulator width in force, which SEP and REP switch.
void add_forms(const tavik_test::routine_code& code, std::set<std::string>& forms) {
  bool wide = true;
  for (const tavik_test::code_instruction& instruction : code.instructions) {
    std::string shape = instruction.operand;
    if (shape != "StackAddress" && shape != "$E1C068") {
      for (char& c : shape) {
        if (std::isxdigit(uint8_t(c))) c = 'h';
      }
    }
    forms.insert(instruction.opcode + " " + shape + (wide ? " /16" : " /8"));
    if (instruction.opcode == "SEP") wide = false;
    if (instruction.opcode == "REP") wide = true;
  }
}

// The sprites as GIF files, through CODE and BANK in a fresh folder, each routine then run at
// three places on the screen.
void prove_batch(const std::vector<sprite_case>& cases, batch_result& result) {
  tavik_test::temp_dir dir;
  std::vector<sprite_pixels> sprites;
  for (const sprite_case& c : cases)
    sprites.push_back(random_sprite(c.seed, c.width, c.height, c.style));
  for (size_t n = 0; n < sprites.size(); ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "spr_%03zu.gif", n);
    // A sprite that cannot be written is a fault of the GIF writer, not a reason to prove less.
    ASSERT_TRUE(tavik_test::write_pixels_gif(dir.file(name), sprites[n])) << name;
  }

  std::vector<std::string> code_command = {"CODE", "*.gif"};
  for (const std::string& colour : tavik_test::grid_color_parameters()) {
    code_command.push_back(colour);
  }
  tavik_test::run_result code = tavik_test::run_tavik(code_command, dir.path());
  ASSERT_EQ(code.status, 0) << code.out;
  ASSERT_EQ(code.out.find("Error"), std::string::npos) << code.out;
  tavik_test::run_result bank = tavik_test::run_tavik({"BANK", "*.txt", "Spr"}, dir.path());
  ASSERT_EQ(bank.status, 0) << bank.out;
  ASSERT_EQ(bank.out.find("Error"), std::string::npos) << bank.out;

  std::vector<bytes> banks;
  for (int number = 0;; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "Spr%02d.bin", number);
    if (!std::filesystem::exists(dir.path() / name)) break;
    banks.push_back(tavik_test::read_bytes(dir.path() / name));
  }
  ASSERT_FALSE(banks.empty());
  result.nb_bank = banks.size();
  std::vector<dispatch_entry> entries =
      read_dispatch_tables(tavik_test::read_text(dir.path() / "SprSrc.txt"), "Spr");
  ASSERT_EQ(entries.size(), sprites.size());
  size_t code_total = 0;
  for (const bytes& file : banks) code_total += file.size() - 9;
  code_total -= 2 * entries.size();
  result.overflow_bank_used = banks.size() > code_total / 65536 + 1;

  for (size_t n = 0; n < sprites.size(); ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "spr_%03zu", n);
    routine_under_test routine{
        name,
        &sprites[n],
        entries[n].bank,
        entries[n].relative_number,
        read_code_file(tavik_test::read_text(dir.path() / (std::string(name) + ".txt"))),
        {}};
    ASSERT_GE(routine.bank, 0) << name << " is in no bank";
    add_forms(routine.code, result.forms);
    ASSERT_LT(size_t(routine.bank), banks.size()) << name;
    for (auto [column, line] : places_for(sprites[n], cases[n].seed * 2654435761u)) {
      EXPECT_EQ(
          joined(check_routine(banks, routine, column, line, cases[n].seed + 7 * result.runs)), "");
      ++result.runs;
    }
  }
}

TEST(DrawProof, EveryCompiledSpriteDrawsRightInTheCyclesItClaims) {
  batch_result result;
  ASSERT_NO_FATAL_FAILURE(
      prove_batch(std::vector<sprite_case>(std::begin(SPRITES), std::end(SPRITES)), result));
  EXPECT_EQ(result.runs, int(3 * std::size(SPRITES)));
  // Every instruction form that the compiler emits was proven, in the width it is emitted in.
  const char* const emitted[] = {"SEI  /16",
                                 "CLI  /16",
                                 "PHD  /16",
                                 "PLD  /16",
                                 "TSC  /16",
                                 "TCS  /16",
                                 "TYA  /16",
                                 "TXA  /16",
                                 "TDC  /16",
                                 "TCD  /16",
                                 "RTL  /16",
                                 "STA StackAddress /16",
                                 "LDA StackAddress /16",
                                 "LDAL $E1C068 /16",
                                 "STAL $E1C068 /16",
                                 "ORA #$hhhh /16",
                                 "AND #$hhhh /16",
                                 "LDX #$hhhh /16",
                                 "LDY #$hhhh /16",
                                 "LDA #$hhhh /16",
                                 "ADC #$hhhh /16",
                                 "LDA $hh,S /16",
                                 "STA $hh,S /16",
                                 "SEP #$hh /16",
                                 "REP #$hh /8",
                                 "LDA #$hh /8",
                                 "LDA $hh,S /8",
                                 "AND #$hh /8",
                                 "ORA #$hh /8",
                                 "STA $hh,S /8",
                                 "PHX  /16",
                                 "PHY  /16",
                                 "PHA  /16",
                                 "PEA $hhhh /16"};
  for (const char* form : emitted) EXPECT_EQ(result.forms.count(form), 1u) << form;
}

// Large sprites of random sizes fill several banks, so that routines are reached through
// every bank's own entry code and entry table, the overflow bank included.
TEST(DrawProof, SpritesSpreadOverSeveralBanksDrawRight) {
  // Three full-screen-wide noisy sprites of over 31,000 bytes each: two regular banks take two
  // of them, and the third goes to the overflow bank.
  std::vector<sprite_case> cases = {{320, 64, sprite_style::noise, 9001},
                                    {320, 64, sprite_style::noise, 9004},
                                    {320, 64, sprite_style::noise, 9005}};
  uint32_t seed = 9001;
  for (int n = 0; n < 12; ++n) {
    seed = seed * 1103515245u + 12345u;
    cases.push_back(
        {int(1 + (seed >> 8) % 120), int(1 + (seed >> 20) % 32), sprite_style(n % 4), seed});
  }
  batch_result result;
  ASSERT_NO_FATAL_FAILURE(prove_batch(cases, result));
  EXPECT_EQ(result.runs, int(3 * cases.size()));
  EXPECT_GE(result.nb_bank, 2u);
  EXPECT_TRUE(result.overflow_bank_used);
}

}  // namespace
