// The sources a game assembles beside the bank files, assembled by cc65's ca65 and linked by
// ld65, then run in the simulator: every form drawn through the long entry must leave the
// screen as the bank's own entry code leaves it, and return to its caller's data bank.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

const fs::path EXAMPLES = fs::path(TAVIK_SOURCE_DIR) / "examples";

// Where the test places what it links: the dispatch code, the first bank file (the others
// follow it) and the caller, each in a bank of its own; the caller's data bank is none of them.
constexpr uint8_t CODE_BANK = 0x03;
constexpr uint8_t FIRST_BANK_FILE = 0x04;

// Screen addresses the forms are drawn at: the first line's first byte and one inside.
constexpr uint16_t SCREEN_PLACES[] = {0x2000, 0x2000 + 160 * 100 + 40};

// A form as the manifest places it.
struct placed_form {
  int draw_number = 0;
  int bank = 0;
  int relative = 0;
};

class GameSources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new temp_dir;
    fs::copy_file(EXAMPLES / "sheet.gif", folder_->path() / "sheet.gif");
    fs::copy_file(EXAMPLES / "colors.txt", folder_->path() / "colors.txt");
    build_ = tavik_test::run_build({"-q", "-n", "Sprites", "--frame", "FF00FF", "--variants",
                                    "mirror,odd", "-p", "colors.txt", "-o", "out", "sheet.gif"},
                                   folder_->path());
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(build_.status, 0) << build_.err;
    ca65_ = tavik_test::find_program("ca65");
    ld65_ = tavik_test::find_program("ld65");
    if (ca65_.empty() || ld65_.empty()) {
      GTEST_SKIP() << "cc65's ca65 and ld65 are not installed: the game sources are not checked";
    }
  }

  static fs::path out() { return folder_->path() / "out"; }

  static std::vector<placed_form> forms() {
    const nlohmann::json manifest = nlohmann::json::parse(read_text(out() / "Sprites.json"));
    std::map<int, placed_form> by_number;
    for (const nlohmann::json& form : manifest["forms"]) {
      const int number = form["draw_number"];
      by_number[number] = {number, form["bank"], form["relative"]};
    }
    std::vector<placed_form> placed;
    for (const auto& [number, form] : by_number) placed.push_back(form);
    return placed;
  }

  static int bank_count() {
    int banks = 0;
    while (fs::exists(out() / ("Sprites0" + std::to_string(banks) + ".bin"))) ++banks;
    return banks;
  }

  // Runs ca65 on `source` in the output folder and links it with `config`; true when both ran.
  bool assemble_and_link(const std::string& source, const std::string& config) {
    write_text(out() / "link.cfg", config);
    const auto assembled = run_program({ca65_, "-g", "-o", "game.o", source}, out());
    EXPECT_EQ(assembled.status, 0) << assembled.out;
    const auto linked = run_program({ld65_, "-C", "link.cfg", "-o", "game.bin", "game.o"}, out());
    EXPECT_EQ(linked.status, 0) << linked.out;
    return assembled.status == 0 && linked.status == 0;
  }

  // A simulator holding the bank files at their banks, over a screen of repeatable noise.
  static simulator machine_with_banks() {
    simulator machine;
    for (int bank = 0; bank < bank_count(); ++bank) {
      const std::vector<uint8_t> bytes =
          read_bytes(out() / ("Sprites0" + std::to_string(bank) + ".bin"));
      machine.load(uint32_t(FIRST_BANK_FILE + bank) << 16, bytes);
    }
    uint32_t noise = 12345;
    for (uint32_t at = 0x012000; at < 0x01A000; ++at) {
      noise = noise * 1103515245u + 12345u;
      machine.poke(at, uint8_t(noise >> 16));
    }
    return machine;
  }

  static std::vector<uint8_t> screen(const simulator& machine) {
    std::vector<uint8_t> bytes;
    for (uint32_t at = 0x012000; at < 0x01A000; ++at) bytes.push_back(machine.peek(at));
    return bytes;
  }

  // Draws every form at every place through `entry` of a machine that `prepare` has loaded,
  // and holds it to the same form drawn through its bank's entry code.
  template <typename prepare_fn>
  void expect_every_form_drawn_through(uint32_t entry, prepare_fn prepare) {
    const std::vector<placed_form> placed = forms();
    ASSERT_FALSE(placed.empty());
    for (const placed_form& form : placed) {
      for (const uint16_t place : SCREEN_PLACES) {
        simulator reference = machine_with_banks();
        const run_outcome direct = reference.call_long(uint32_t(FIRST_BANK_FILE + form.bank) << 16,
                                                       uint16_t(form.relative), place, 1'000'000);
        ASSERT_EQ(direct.reason, stop_reason::reached_address) << describe(direct);

        simulator machine = machine_with_banks();
        prepare(machine);
        const std::string what = "form " + std::to_string(form.draw_number);
        tavik_test::expect_long_call_returns(machine, entry, uint16_t(form.draw_number), place,
                                             what);
        if (HasFatalFailure()) return;
        EXPECT_EQ(machine.registers.p & FLAG_I, reference.registers.p & FLAG_I)
            << "form " << form.draw_number;
        EXPECT_TRUE(screen(machine) == screen(reference))
            << "form " << form.draw_number << " at $" << hex_text(place, 4);
      }
    }
  }

  static inline temp_dir* folder_ = nullptr;
  static inline tavik_test::run_result build_;
  std::string ca65_;
  std::string ld65_;
};

TEST_F(GameSources, TheCa65SourceLinksItsBanksAndDrawsEveryFormThroughTheLongEntry) {
  std::string config = "MEMORY {\n  MAIN: start = $" + hex_text(uint32_t(CODE_BANK) << 16, 6) +
                       ", size = $10000, file = \"main.bin\";\n";
  std::string segments = "SEGMENTS {\n  CODE: load = MAIN, type = ro;\n";
  for (int bank = 0; bank < bank_count(); ++bank) {
    const std::string number = "0" + std::to_string(bank);
    config += "  B" + number + ": start = $" + hex_text(uint32_t(FIRST_BANK_FILE + bank) << 16, 6) +
              ", size = $10000, file = \"linked" + number + ".bin\";\n";
    segments += "  Sprites" + number + ": load = B" + number + ", type = ro;\n";
  }
  ASSERT_TRUE(assemble_and_link("Sprites.s", config + "}\n" + segments + "}\n"));
  // The linker placed each bank file whole where its segment says.
  for (int bank = 0; bank < bank_count(); ++bank) {
    const std::string number = "0" + std::to_string(bank);
    EXPECT_EQ(read_bytes(out() / ("linked" + number + ".bin")),
              read_bytes(out() / ("Sprites" + number + ".bin")));
  }
  const std::vector<uint8_t> code = read_bytes(out() / "main.bin");
  const auto labels = run_program(
      {ld65_, "-C", "link.cfg", "-o", "game.bin", "-Ln", "labels.txt", "game.o"}, out());
  ASSERT_EQ(labels.status, 0);
  const uint32_t entry = tavik_test::label_address(read_text(out() / "labels.txt"), "DrawSpritesL");
  ASSERT_EQ(entry >> 16, CODE_BANK);

  expect_every_form_drawn_through(
      entry, [&code](simulator& machine) { machine.load(uint32_t(CODE_BANK) << 16, code); });
}

TEST_F(GameSources, TheLongEntryAssemblesBesideTheDispatchSourceAndDrawsEveryForm) {
  // The dispatch source's syntax in ca65's, both files in one bank from offset 0, as a program
  // would assemble them; the stubs' bank bytes then patched as a program's loader does.
  write_text(out() / "entry.s",
             tavik_test::dispatch_syntax_to_ca65(read_text(out() / "SpritesSrc.txt") +
                                                 read_text(out() / "SpritesEntry.txt")));
  ASSERT_TRUE(assemble_and_link("entry.s",
                                "MEMORY { ALL: start = $0000, size = $10000, file = %O; }\n"
                                "SEGMENTS { CODE: load = ALL, type = ro; }\n"));
  std::vector<uint8_t> code = read_bytes(out() / "game.bin");
  const auto labels = run_program(
      {ld65_, "-C", "link.cfg", "-o", "game.bin", "-Ln", "labels.txt", "game.o"}, out());
  ASSERT_EQ(labels.status, 0);
  const std::string label_text = read_text(out() / "labels.txt");
  for (int bank = 0; bank < bank_count(); ++bank) {
    const uint32_t stub =
        tavik_test::label_address(label_text, "SpritesBank0" + std::to_string(bank));
    ASSERT_NE(stub, 0u);
    ASSERT_EQ(code[stub], 0x22);  // JSL $AA0000: its fourth byte takes the bank
    code[stub + 3] = uint8_t(FIRST_BANK_FILE + bank);
  }
  const uint32_t entry =
      uint32_t(CODE_BANK) << 16 | tavik_test::label_address(label_text, "DrawSpritesL");

  expect_every_form_drawn_through(
      entry, [&code](simulator& machine) { machine.load(uint32_t(CODE_BANK) << 16, code); });
}

}  // namespace
