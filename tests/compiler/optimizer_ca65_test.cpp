// The optimiser's code files assembled by another assembler: cc65's ca65, which
// follows the accumulator's width from SEP and REP itself, so that an immediate
// written at the wrong width for its place differs from what BANK loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/optimizer.h"
#include "base/store.h"
#include "support/ca65_tools.h"
#include "support/draw_harness.h"
#include "support/routine_runner.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The instruction lines in ca65's syntax. The widths are left to ca65: it is told only what
// SEP and REP do. "StackAddress" is the absolute cell $0007, LDAL and STAL long forms.
std::string ca65_source(const std::string& code_file) {
  std::string source = ".p816\n.a16\n.i16\n";
  for (const std::string& line : tavik_test::text_lines(code_file)) {
    if (line.empty() || line[0] != '\t') continue;
    const std::vector<std::string> fields = tavik_test::split_text(line.substr(1), '\t');
    if (fields.empty() || fields[0].empty()) continue;
    std::string opcode = fields[0];
    std::string operand = fields.size() > 1 ? fields[1] : "";
    if (operand == "StackAddress") operand = "a:$0007";
    if (opcode == "LDAL" || opcode == "STAL") {
      opcode.pop_back();
      operand = "f:" + operand;
    }
    source += "\t" + opcode + " " + operand + "\n";
    if (opcode == "SEP" && operand == "#$20") source += ".a8\n";
    if (opcode == "REP" && (operand == "#$30" || operand == "#$34")) source += ".a16\n.i16\n";
  }
  return source;
}

class OptimizerAssemblerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ca65_ = tavik_test::find_program("ca65");
    ld65_ = tavik_test::find_program("ld65");
    if (ca65_.empty() || ld65_.empty()) {
      GTEST_SKIP() << "cc65's ca65 and ld65 are not installed: the assembler check is skipped";
    }
    store(STORE_INIT);
    tavik_test::write_text(dir_.path() / "flat.cfg",
                           "MEMORY { ALL: start = $0000, size = $10000, file = %O; }\n"
                           "SEGMENTS { CODE: load = ALL, type = ro; }\n");
  }
  void TearDown() override {
    if (!ca65_.empty() && !ld65_.empty()) store(STORE_FREE);
  }

  std::vector<uint8_t> ca65_bytes(const std::string& code_file, const std::string& stem) {
    tavik_test::write_text(dir_.path() / (stem + ".s"), ca65_source(code_file));
    const auto assembled =
        tavik_test::run_program({ca65_, "-o", stem + ".o", stem + ".s"}, dir_.path());
    EXPECT_EQ(assembled.status, 0) << assembled.out;
    const auto linked = tavik_test::run_program(
        {ld65_, "-C", "flat.cfg", "-o", stem + ".bin", stem + ".o"}, dir_.path());
    EXPECT_EQ(linked.status, 0) << linked.out;
    return tavik_test::read_bytes(dir_.path() / (stem + ".bin"));
  }

  tavik_test::temp_dir dir_;
  std::string ca65_;
  std::string ld65_;
};

// Routines of every style, with 8-bit stretches, masked words and register loads among them,
// pulled masked units and a last REP that enables interrupts too.
TEST_F(OptimizerAssemblerCheck, RoutinesAssembleToTheSameBytes) {
  using draw_proof::sprite_style;
  const sprite_style styles[] = {sprite_style::noise, sprite_style::blob, sprite_style::tiles,
                                 sprite_style::runs};
  int n = 0;
  std::string all_text;
  for (sprite_style style : styles) {
    for (int size : {6, 23, 40}) {
      const tavik_test::sprite_pixels pixels =
          draw_proof::random_sprite(uint32_t(300 + n), size, size / 2 + 3, style);
      picture sprite;
      sprite.width = pixels.width;
      sprite.height = pixels.height;
      sprite.data = pixels.pixels;
      const std::string text = generate_fast_routine(sprite, n).text;
      all_text += text;
      const std::string stem = "routine" + std::to_string(n++);
      EXPECT_EQ(ca65_bytes(text, stem), tavik_test::read_code_file(text).machine_code)
          << stem << "\n"
          << text;
    }
  }
  EXPECT_NE(all_text.find("\tPLA\t"), std::string::npos);
  EXPECT_NE(all_text.find("\tREP\t#$34"), std::string::npos);
}

}  // namespace
