// The whole chain as `make demo` runs it, from the example sheet to the bank file, and
// then every sprite of the example drawn from that bank file by the 65C816 simulator and
// compared, pixel by pixel, with the sprite picture it was compiled from.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "machine/simulator.h"
#include "picture/picture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using tavik_test::read_text;
using tavik_test::run_program;
using tavik_test::temp_dir;

namespace {

// One line of the demo's closing table.
struct sprite_row {
  std::string name;
  int width = 0, height = 0;
  long bytes = 0, naive_bytes = 0, cycles = 0;
};

// The demo runs once for the whole suite: it is the slowest part, and every test reads
// what it wrote.
class Demo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new temp_dir();
    work_ = dir_->path() / "demo";
    std::string build = fs::path(tavik_test::tavik_binary()).parent_path().string();
    fs::path script = fs::path(TAVIK_SOURCE_DIR) / "examples" / "demo.sh";
    result_ = run_program({"/bin/sh", script.string(), build, work_.string()}, dir_->path());
    std::regex row(
        R"(   (sprite_\d{3}\.gif) +sheet_spr_\d{3}m?o?\.gif +(\d+)x(\d+) +(\d+) \((\d+)\) +(\d+) \((\d+)\))");
    std::istringstream lines(result_.out);
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (!std::regex_match(line, match, row)) continue;
      rows_.push_back({match[1], std::stoi(match[2]), std::stoi(match[3]), std::stol(match[4]),
                       std::stol(match[5]), std::stol(match[6])});
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static temp_dir* dir_;
  static fs::path work_;
  static tavik_test::run_result result_;
  static std::vector<sprite_row> rows_;
};

temp_dir* Demo::dir_ = nullptr;
fs::path Demo::work_;
tavik_test::run_result Demo::result_;
std::vector<sprite_row> Demo::rows_;

// The relative numbers of the dispatch source's table, in sprite order: four hexadecimal
// digits an item, low byte first.
std::vector<int> relative_numbers(const std::string& source) {
  std::vector<int> numbers;
  std::regex table_line(R"((?:SpritesNum)?\tHEX\t([0-9A-F,]+))");
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, table_line)) continue;
    std::istringstream items(match[1].str());
    for (std::string item; std::getline(items, item, ',');) {
      int swapped = std::stoi(item, nullptr, 16);
      numbers.push_back(((swapped & 0xFF) << 8) | (swapped >> 8));
    }
  }
  return numbers;
}

}  // namespace

TEST_F(Demo, RunsEveryStepWithoutAnError) {
  ASSERT_EQ(result_.status, 0) << result_.out;
  for (const char* step : {"== EXTRACT", "== MIRROR", "== ODD", "== UNIQUE", "== RENAME",
                           "== WALLPAPER", "== CODE", "== BANK", "== Done."}) {
    EXPECT_NE(result_.out.find(step), std::string::npos) << step;
  }
  EXPECT_EQ(result_.out.find("Error"), std::string::npos) << result_.out;
  EXPECT_TRUE(fs::exists(work_ / "overview" / "sprite_000_Wall.gif"));
  // The README shows this wallpaper: when the sheet tools change what they draw, copy the
  // demo's enlarged wallpaper over examples/wallpaper.png.
  EXPECT_EQ(tavik_test::read_bytes(work_ / "overview" / "sprite_000_Wall.png"),
            tavik_test::read_bytes(fs::path(TAVIK_SOURCE_DIR) / "examples" / "wallpaper.png"));
  EXPECT_NE(read_text(work_ / "SpritesSrc.txt").find("DrawSprites\tASL"), std::string::npos);
}

// CODE's summaries against BANK's file: a bank file is its 9-byte header, 2 bytes of entry
// table per routine, and the routines, each one byte shorter than CODE counts it, since
// the CLC of its labelled first line is not assembled.
TEST_F(Demo, BankFileHoldsTheRoutinesThatCodeCounted) {
  ASSERT_EQ(result_.status, 0) << result_.out;
  int sprite_files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(work_)) {
    if (std::regex_match(entry.path().filename().string(), std::regex(R"(sprite_\d{3}\.gif)"))) {
      ++sprite_files;
    }
  }
  ASSERT_GT(rows_.size(), 8u);
  EXPECT_EQ(static_cast<int>(rows_.size()), sprite_files);
  long routine_bytes = 0;
  for (const sprite_row& row : rows_) {
    EXPECT_EQ(row.width % 4, 0) << row.name;
    // Beside the routine, CODE counts the data and mask bytes that a naive loop reads.
    EXPECT_EQ(row.naive_bytes, row.width * row.height) << row.name;
    routine_bytes += row.bytes - 1;
  }
  EXPECT_FALSE(fs::exists(work_ / "Sprites01.bin"));
  EXPECT_EQ(static_cast<long>(fs::file_size(work_ / "Sprites00.bin")),
            9 + 2 * static_cast<long>(rows_.size()) + routine_bytes);
}

// Each sprite is drawn over a screen filled with a pattern, so that a pixel drawn where the
// sprite is transparent, or a mask that clears a neighbour's nibble, shows.
TEST_F(Demo, BankFileDrawsEverySpriteAsItsPictureShowsIt) {
  ASSERT_EQ(result_.status, 0) << result_.out;
  std::vector<int> relative = relative_numbers(read_text(work_ / "SpritesSrc.txt"));
  ASSERT_EQ(relative.size(), rows_.size());
  std::vector<int32_t> colors;
  std::istringstream color_lines(read_text(fs::path(TAVIK_SOURCE_DIR) / "examples" / "colors.txt"));
  for (std::string line; std::getline(color_lines, line);) {
    colors.push_back(std::stoi(line, nullptr, 16));
  }
  const int32_t background = colors.front();
  const uint8_t sprite_bank = 0x05;
  const int top = 40, left_byte = 30;
  const uint16_t corner = static_cast<uint16_t>(0x2000 + 160 * top + left_byte);
  auto fill = [](uint32_t offset) { return static_cast<uint8_t>(offset * 37 + 11); };

  for (size_t number = 0; number < rows_.size(); ++number) {
    const sprite_row& row = rows_[number];
    SCOPED_TRACE(row.name);
    outcome<gif_picture> image = load_gif((work_ / row.name).string());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, row.width);
    simulator machine;
    ASSERT_TRUE(machine.load_file((work_ / "Sprites00.bin").string(), sprite_bank));
    for (uint32_t offset = 0x2000; offset < 0xA000; ++offset) {
      machine.poke(0x010000 | offset, fill(offset));
      machine.poke(0xE10000 | offset, fill(offset));
    }
    machine.registers.p |= FLAG_I;
    run_outcome outcome =
        machine.call_long(uint32_t(sprite_bank) << 16, uint16_t(relative[number]), corner, 100000);
    ASSERT_EQ(outcome.reason, stop_reason::reached_address) << describe(outcome);
    // The routine's own cycles, as CODE claims them, less the CLC that is not assembled,
    // plus the bank's entry code: PHK 3, PLB 4, ASL A 2, TAX 2, JMP (a,X) 6.
    EXPECT_EQ(outcome.cycles, static_cast<uint64_t>(row.cycles - 2 + 17));
    EXPECT_EQ(machine.registers.s, 0x01FF);
    EXPECT_EQ(machine.registers.d, 0);
    EXPECT_EQ(machine.registers.p & FLAG_I, 0) << "interrupts must be on after the return";
    EXPECT_EQ(machine.state_register & (STATE_RAMRD | STATE_RAMWRT), 0);

    int wrong = 0;
    for (uint32_t offset = 0x2000; offset < 0xA000; ++offset) {
      int line = static_cast<int>(offset - 0x2000) / 160, column = (offset - 0x2000) % 160;
      uint8_t expected = fill(offset);
      for (int half = 0; half < 2; ++half) {
        int x = (column - left_byte) * 2 + half, y = line - top;
        if (x < 0 || y < 0 || x >= image->width || y >= image->height) continue;
        size_t at = (static_cast<size_t>(y) * image->width + x) * 3;
        int32_t rgb = packed_color(image->rgb[at], image->rgb[at + 1], image->rgb[at + 2]);
        if (rgb == background) continue;
        int shift = half == 0 ? 4 : 0;
        int color = static_cast<int>(std::find(colors.begin(), colors.end(), rgb) - colors.begin());
        expected = static_cast<uint8_t>((expected & ~(0xF << shift)) | (color << shift));
      }
      if (machine.peek(0xE10000 | offset) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "screen byte $" << std::hex << offset << " is "
                      << int(machine.peek(0xE10000 | offset)) << ", expected " << int(expected);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}
