// A batch of 320 large forms over several banks, built with --erase: its ca65 source, linked
// by ld65 with every bank where the configuration puts it, draws every form through
// DrawNAMEL as the form's own bank draws it, and erases every one through EraseNAMEL back to
// the background, in the simulator.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "build/build_fixtures.h"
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

// Where the linked batch is placed: the dispatch code, then the drawing's bank files, then
// the erase bank files, each in a bank of its own; the caller's data bank is none of them.
constexpr uint8_t CODE_BANK = 0x03;
constexpr uint8_t FIRST_BANK_FILE = 0x10;
constexpr uint8_t BACKGROUND_BANK = 0x7F;
constexpr uint16_t SCREEN_PLACE = 0x2000 + 160 * 90 + 61;

class GameBatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new temp_dir;
    build_test::write_noise_sheet(folder_->path() / "batch.png", 20, 16, 16);
    build_ = tavik_test::run_build({"-q", "-n", "Sprites", "--grid", "16x16", "--variants", "none",
                                    "--erase", "7F", "-o", "out", "batch.png"},
                                   folder_->path());
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(build_.status, 0) << build_.err; }

  static fs::path out() { return folder_->path() / "out"; }

  static inline temp_dir* folder_ = nullptr;
  static inline tavik_test::run_result build_;
};

// Sixty-four kilobytes of repeatable noise.
std::vector<uint8_t> noise_bank(uint32_t seed) {
  std::vector<uint8_t> bytes(0x10000);
  for (uint8_t& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = uint8_t(seed >> 16);
  }
  return bytes;
}

TEST_F(GameBatch, TheCa65SourceDrawsAndErasesEveryFormOverSeveralBanks) {
  const std::string ca65 = tavik_test::find_program("ca65");
  const std::string ld65 = tavik_test::find_program("ld65");
  if (ca65.empty() || ld65.empty()) GTEST_SKIP() << "cc65's ca65 and ld65 are not installed";
  const nlohmann::json manifest = build_test::read_manifest(out(), "Sprites");
  ASSERT_EQ(manifest["forms"].size(), 320u);
  std::vector<std::string> files;
  for (const char* list : {"banks", "erase"}) {
    const nlohmann::json& banks =
        std::string(list) == "banks" ? manifest["banks"] : manifest["erase"]["banks"];
    ASSERT_GE(banks.size(), 2u) << list;
    for (const nlohmann::json& bank : banks) files.push_back(bank["file"]);
  }

  // Every bank file's segment (its file's name without .bin) in a bank of its own.
  std::string memory = "MEMORY {\n  MAIN: start = $" + hex_text(uint32_t(CODE_BANK) << 16, 6) +
                       ", size = $10000, file = \"main.bin\";\n";
  std::string segments = "SEGMENTS {\n  CODE: load = MAIN, type = ro;\n";
  for (size_t n = 0; n < files.size(); ++n) {
    const std::string segment = fs::path(files[n]).stem().string();
    memory += "  M" + std::to_string(n) + ": start = $" +
              hex_text(uint32_t(FIRST_BANK_FILE + n) << 16, 6) + ", size = $10000, file = \"" +
              "linked_" + files[n] + "\";\n";
    segments += "  " + segment + ": load = M" + std::to_string(n) + ", type = ro;\n";
  }
  write_text(out() / "link.cfg", memory + "}\n" + segments + "}\n");
  const auto assembled = run_program({ca65, "-o", "game.o", "Sprites.s"}, out());
  ASSERT_EQ(assembled.status, 0) << assembled.out;
  const auto linked =
      run_program({ld65, "-C", "link.cfg", "-o", "game.bin", "-Ln", "labels.txt", "game.o"}, out());
  ASSERT_EQ(linked.status, 0) << linked.out;
  const std::string labels = read_text(out() / "labels.txt");
  const uint32_t draw = tavik_test::label_address(labels, "DrawSpritesL");
  const uint32_t erase = tavik_test::label_address(labels, "EraseSpritesL");
  ASSERT_EQ(draw >> 16, CODE_BANK);
  ASSERT_EQ(erase >> 16, CODE_BANK);

  std::vector<std::vector<uint8_t>> banks;
  for (const std::string& file : files) {
    banks.push_back(read_bytes(out() / file));
    ASSERT_EQ(read_bytes(out() / ("linked_" + file)), banks.back()) << file;
  }
  const std::vector<uint8_t> code = read_bytes(out() / "main.bin");
  const std::vector<uint8_t> screen = noise_bank(1);
  const std::vector<uint8_t> background = noise_bank(2);
  // A machine holding what the linker placed, over a screen and a background of noise.
  const auto loaded = [&] {
    auto machine = std::make_unique<simulator>();
    machine->load(uint32_t(CODE_BANK) << 16, code);
    for (size_t n = 0; n < banks.size(); ++n) {
      machine->load(uint32_t(FIRST_BANK_FILE + n) << 16, banks[n]);
    }
    machine->load(uint32_t(BACKGROUND_BANK) << 16, background);
    machine->load(0x010000, screen);
    return machine;
  };

  for (const nlohmann::json& form : manifest["forms"]) {
    const uint16_t number = form["draw_number"];
    const std::string name = form["name"];
    // The form drawn by its bank's own entry code: what the long entry must draw.
    const std::unique_ptr<simulator> reference = loaded();
    const uint32_t bank = uint32_t(FIRST_BANK_FILE + form["bank"].get<uint32_t>()) << 16;
    ASSERT_EQ(reference->call_long(bank, form["relative"].get<uint16_t>(), SCREEN_PLACE, 1'000'000)
                  .reason,
              stop_reason::reached_address)
        << name;

    const std::unique_ptr<simulator> machine_made = loaded();
    simulator& machine = *machine_made;
    tavik_test::expect_long_call_returns(machine, draw, number, SCREEN_PLACE, name);
    if (HasFatalFailure()) return;
    int drawn_wrong = 0;
    for (uint32_t at = 0x012000; at < 0x01A000; ++at) {
      drawn_wrong += machine.peek(at) != reference->peek(at) ? 1 : 0;
    }
    EXPECT_EQ(drawn_wrong, 0) << name;

    // Erasing restores every byte of the form's dirty spans from the background, and only
    // those; the spans hold every byte the drawing changed.
    std::vector<bool> dirty(0x10000);
    for (const nlohmann::json& span : form["erase"]["dirty_spans"]) {
      for (int byte = span["first"]; byte <= span["last"].get<int>(); ++byte) {
        dirty[SCREEN_PLACE + span["line"].get<uint32_t>() * 160 + uint32_t(byte)] = true;
      }
    }
    tavik_test::expect_long_call_returns(machine, erase, number, SCREEN_PLACE, name);
    if (HasFatalFailure()) return;
    int erased_wrong = 0;
    int changed_outside = 0;
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
      const uint8_t wanted = dirty[offset] ? background[offset] : screen[offset];
      erased_wrong += machine.peek(0x010000 | offset) != wanted ? 1 : 0;
      changed_outside += !dirty[offset] && reference->peek(0x010000 | offset) != screen[offset];
    }
    EXPECT_EQ(erased_wrong, 0) << name;
    EXPECT_EQ(changed_outside, 0) << name;
  }
}

}  // namespace
