// The 65C816 simulator against the processor's data sheet: one instruction a
// case, with the registers, memory and cycles it must leave, in both widths.
#include "machine/simulator.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;
using memory_list = std::vector<std::pair<uint32_t, uint8_t>>;

// With only M set, the index registers stay 16 bits wide, so a row can show that the two widths
// are independent: TAX under M8 still moves all of 0x1234 into X.
constexpr uint8_t M8 = FLAG_M;            // 8-bit accumulator, 16-bit index registers
constexpr uint8_t MX8 = FLAG_M | FLAG_X;  // 8-bit accumulator and index registers
// Bank $02 differs from the data bank $03 on purpose. An access that uses the wrong bank register
// then reads or writes another address and fails its row, as in the JMP ($0009,X) case, which
// plants 0x55 at $03000B beside the real pointer at $02000B.
constexpr uint32_t CODE = 0x028000;       // where each case's instruction stands; DBR is $03

// One instruction run from fixed registers, and what it must leave behind.
struct cpu_case {
  // Also becomes part of the test's name through case_name, so it must point to a string that
  // outlives the table; the rows use string literals.
  const char* name;
  // Holds exactly one whole instruction. Its size is also the expected advance of PC when pc_after
  // is empty, so a surplus or lacking operand byte fails the row.
  bytes code;
  uint8_t p = 0;  // 16-bit accumulator and index registers unless set
  // The two bytes differ and neither is zero, so an 8-bit operation that disturbs the high byte
  // shows up: LDA #$1F with M=1 must leave 0x121F, not 0x001F.
  uint16_t a = 0x1234;
  // The high bytes of X and Y are not zero, so clearing them is visible: SEP #$30 must turn 0x0102
  // into 0x0002 and 0x0304 into 0x0004.
  uint16_t x = 0x0102;
  uint16_t y = 0x0304;
  // A push writes at S and then decrements; a pull increments first. From here PHA with a 16-bit
  // accumulator fills $01F0 and $01EF and leaves 0x01EE, while a 16-bit PLA reads $01F1 and $01F2
  // and leaves 0x01F2.
  uint16_t s = 0x01F0;
  // With D at zero a direct page operand is its own address in bank 0, and the extra cycle for a
  // nonzero low byte of D does not apply.
  uint16_t d = 0x0000;
  // Bytes placed before the step, by full 24-bit address; a short one such as 0x01F3 is in bank 0.
  // Several rows add a decoy where a wrong wrap would land: LDA abs at $FFFF takes its high byte
  // from $040000 and must not see the 0x99 at $030000.
  memory_list memory = {};
  // Compared in each row, unlike the optional results below, so a row that leaves the default of 0
  // fails as soon as its instruction runs.
  uint32_t cycles = 0;
  // An empty optional means the register is not compared, not that it must be unchanged. The
  // comparison covers all 16 bits even when M=1.
  std::optional<uint16_t> a_after = {};
  std::optional<uint16_t> x_after = {};
  std::optional<uint16_t> y_after = {};
  std::optional<uint16_t> s_after = {};
  std::optional<uint16_t> d_after = {};
  // Compared as a whole byte, so a row must list the width flags it started with as well as the
  // results. For 0x7FFF + 1 the value FLAG_N | FLAG_V also demands that carry and zero are clear.
  std::optional<uint8_t> p_after = {};
  std::optional<uint8_t> dbr_after = {};
  // The one optional whose absence still leads to a check: PC must then have moved past the
  // instruction. Set it for jumps, calls, returns and branches.
  std::optional<uint32_t> pc_after = {};  // PBR:PC
  // May also name bytes that must stay untouched. STA abs with M=1 expects 0x34 at $030007 and
  // still 0x00 at $030008, which relies on unwritten memory reading as zero.
  memory_list memory_after = {};
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// A row's position becomes the number in its test name, so inserting a row renames the tests after
// it; append or accept that when filtering tests by name.
const std::vector<cpu_case>& cases() {
  // Addresses in the rows are worked out by hand. STAL $017CA0,X with X=0x9C5F gives $0218FF, a
  // carry into the bank. JSL pushes the address of its own last byte, $028003, as 02, 80, 03; RTL
  // adds one to what it pulls, so $0512FF returns to $051300. Branches count from the next
  // instruction: BNE with 0x10 lands on CODE + 2 + 0x10, and BRA with 0xFE, which is -2, lands on
  // CODE again. SBC needs carry set to subtract without a borrow.
  static const std::vector<cpu_case> table = {
      // Flags.
      {.name = "CLC", .code = {0x18}, .p = FLAG_C, .cycles = 2, .p_after = 0},
      {.name = "SEI", .code = {0x78}, .cycles = 2, .p_after = FLAG_I},
      {.name = "CLI", .code = {0x58}, .p = FLAG_I, .cycles = 2, .p_after = 0},
      {.name = "SEP #$20", .code = {0xE2, 0x20}, .cycles = 3, .a_after = 0x1234, .p_after = M8},
      {.name = "SEP #$30 clears the index high bytes",
       .code = {0xE2, 0x30},
       .cycles = 3,
       .x_after = 0x0002,
       .y_after = 0x0004,
       .p_after = MX8},
      {.name = "REP #$30",
       .code = {0xC2, 0x30},
       .p = MX8 | FLAG_C,
       .x = 0x02,
       .y = 0x04,
       .cycles = 3,
       .p_after = FLAG_C},
      {.name = "NOP", .code = {0xEA}, .cycles = 2, .pc_after = CODE + 1},
      // Transfers.
      {.name = "TSC 16", .code = {0x3B}, .cycles = 2, .a_after = 0x01F0, .p_after = 0},
      {.name = "TSC moves 16 bits with M=1",
       .code = {0x3B},
       .p = M8,
       .cycles = 2,
       .a_after = 0x01F0},
      {.name = "TCS", .code = {0x1B}, .a = 0x2000, .cycles = 2, .s_after = 0x2000},
      {.name = "TCS ignores M",
       .code = {0x1B},
       .p = M8,
       .a = 0x2ABC,
       .cycles = 2,
       .s_after = 0x2ABC},
      {.name = "TYA 16", .code = {0x98}, .cycles = 2, .a_after = 0x0304},
      {.name = "TYA 8 keeps B",
       .code = {0x98},
       .p = M8,
       .y = 0x0384,
       .cycles = 2,
       .a_after = 0x1284,
       .p_after = M8 | FLAG_N},
      {.name = "TXA 16",
       .code = {0x8A},
       .x = 0x8000,
       .cycles = 2,
       .a_after = 0x8000,
       .p_after = FLAG_N},
      {.name = "TXA 8 keeps B",
       .code = {0x8A},
       .p = M8,
       .x = 0x0100,
       .cycles = 2,
       .a_after = 0x1200,
       .p_after = M8 | FLAG_Z},
      {.name = "TDC moves 16 bits with M=1",
       .code = {0x7B},
       .p = M8,
       .d = 0x5678,
       .cycles = 2,
       .a_after = 0x5678,
       .p_after = M8},
      {.name = "TCD",
       .code = {0x5B},
       .a = 0xABCD,
       .cycles = 2,
       .d_after = 0xABCD,
       .p_after = FLAG_N},
      {.name = "TAX 16", .code = {0xAA}, .cycles = 2, .x_after = 0x1234},
      {.name = "TAX 8-bit index",
       .code = {0xAA},
       .p = MX8,
       .x = 0x02,
       .cycles = 2,
       .x_after = 0x0034},
      {.name = "TAX 16-bit index takes B with M=1",
       .code = {0xAA},
       .p = M8,
       .cycles = 2,
       .x_after = 0x1234},
      {.name = "XBA", .code = {0xEB}, .a = 0x12F0, .cycles = 3, .a_after = 0xF012, .p_after = 0},
      // Immediates: the width of the operand follows M or X.
      {.name = "LDA #16",
       .code = {0xA9, 0x34, 0x12},
       .a = 0,
       .cycles = 3,
       .a_after = 0x1234,
       .pc_after = CODE + 3},
      {.name = "LDA #8",
       .code = {0xA9, 0x1F},
       .p = M8,
       .cycles = 2,
       .a_after = 0x121F,
       .pc_after = CODE + 2},
      {.name = "LDX #16", .code = {0xA2, 0x12, 0x34}, .cycles = 3, .x_after = 0x3412},
      {.name = "LDX #8",
       .code = {0xA2, 0x92},
       .p = MX8,
       .x = 0x02,
       .cycles = 2,
       .x_after = 0x0092,
       .p_after = MX8 | FLAG_N},
      {.name = "LDX #16 with M=1",
       .code = {0xA2, 0x12, 0x34},
       .p = M8,
       .cycles = 3,
       .x_after = 0x3412},
      {.name = "LDY #16", .code = {0xA0, 0x00, 0x00}, .cycles = 3, .y_after = 0, .p_after = FLAG_Z},
      {.name = "LDY #8", .code = {0xA0, 0x7F}, .p = MX8, .y = 0x04, .cycles = 2, .y_after = 0x007F},
      {.name = "ORA #16", .code = {0x09, 0x30, 0x00}, .a = 0x1204, .cycles = 3, .a_after = 0x1234},
      {.name = "ORA #8",
       .code = {0x09, 0x80},
       .p = M8,
       .a = 0x1204,
       .cycles = 2,
       .a_after = 0x1284,
       .p_after = M8 | FLAG_N},
      {.name = "AND #16", .code = {0x29, 0xCF, 0xFF}, .cycles = 3, .a_after = 0x1204},
      {.name = "AND #8 keeps B",
       .code = {0x29, 0x0F},
       .p = M8,
       .a = 0x12F0,
       .cycles = 2,
       .a_after = 0x1200,
       .p_after = M8 | FLAG_Z},
      {.name = "ADC #16",
       .code = {0x69, 0xA0, 0x00},
       .a = 0x2000,
       .cycles = 3,
       .a_after = 0x20A0,
       .p_after = 0},
      {.name = "ADC #16 adds the carry",
       .code = {0x69, 0xA0, 0x00},
       .p = FLAG_C,
       .a = 0x2000,
       .cycles = 3,
       .a_after = 0x20A1,
       .p_after = 0},
      {.name = "ADC #16 carries out",
       .code = {0x69, 0x01, 0x00},
       .a = 0xFFFF,
       .cycles = 3,
       .a_after = 0x0000,
       .p_after = FLAG_C | FLAG_Z},
      {.name = "ADC #16 overflows",
       .code = {0x69, 0x01, 0x00},
       .a = 0x7FFF,
       .cycles = 3,
       .a_after = 0x8000,
       .p_after = FLAG_N | FLAG_V},
      {.name = "ADC #8 carries out of the low byte only",
       .code = {0x69, 0x01},
       .p = M8,
       .a = 0x12FF,
       .cycles = 2,
       .a_after = 0x1200,
       .p_after = M8 | FLAG_C | FLAG_Z},
      {.name = "SBC #16",
       .code = {0xE9, 0x01, 0x00},
       .p = FLAG_C,
       .a = 0x0000,
       .cycles = 3,
       .a_after = 0xFFFF,
       .p_after = FLAG_N},
      {.name = "CMP #8",
       .code = {0xC9, 0x34},
       .p = M8,
       .cycles = 2,
       .a_after = 0x1234,
       .p_after = M8 | FLAG_Z | FLAG_C},
      // Absolute, in the data bank; StackAddress is $0007.
      {.name = "STA abs 16",
       .code = {0x8D, 0x07, 0x00},
       .cycles = 5,
       .memory_after = {{0x030007, 0x34}, {0x030008, 0x12}}},
      {.name = "STA abs 8",
       .code = {0x8D, 0x07, 0x00},
       .p = M8,
       .cycles = 4,
       .memory_after = {{0x030007, 0x34}, {0x030008, 0x00}}},
      {.name = "LDA abs 16",
       .code = {0xAD, 0x07, 0x00},
       .memory = {{0x030007, 0xCD}, {0x030008, 0xAB}},
       .cycles = 5,
       .a_after = 0xABCD,
       .p_after = FLAG_N},
      {.name = "LDA abs 8",
       .code = {0xAD, 0x07, 0x00},
       .p = M8,
       .memory = {{0x030007, 0xCD}, {0x030008, 0xAB}},
       .cycles = 4,
       .a_after = 0x12CD},
      {.name = "LDA abs 16 reads across the bank end",
       .code = {0xAD, 0xFF, 0xFF},
       .memory = {{0x03FFFF, 0x22}, {0x040000, 0x11}, {0x030000, 0x99}},
       .cycles = 5,
       .a_after = 0x1122},
      // Long.
      {.name = "LDAL 16",
       .code = {0xAF, 0x00, 0x10, 0x04},
       .memory = {{0x041000, 0x68}, {0x041001, 0xC0}},
       .cycles = 6,
       .a_after = 0xC068},
      {.name = "LDAL 8",
       .code = {0xAF, 0x00, 0x10, 0x04},
       .p = M8,
       .memory = {{0x041000, 0x68}, {0x041001, 0xC0}},
       .cycles = 5,
       .a_after = 0x1268},
      {.name = "STAL 16",
       .code = {0x8F, 0x00, 0x10, 0x04},
       .cycles = 6,
       .memory_after = {{0x041000, 0x34}, {0x041001, 0x12}}},
      {.name = "STAL 8",
       .code = {0x8F, 0x00, 0x10, 0x04},
       .p = M8,
       .cycles = 5,
       .memory_after = {{0x041000, 0x34}, {0x041001, 0x00}}},
      // Long indexed by X: the index carries into the bank, and no page crossing costs a cycle.
      {.name = "LDAL,X 16",
       .code = {0xBF, 0xFF, 0x00, 0x01},
       .x = 0x2001,
       .memory = {{0x012100, 0xCD}, {0x012101, 0xAB}},
       .cycles = 6,
       .a_after = 0xABCD},
      {.name = "LDAL,X 8",
       .code = {0xBF, 0xFF, 0x00, 0x01},
       .p = M8,
       .x = 0x2001,
       .memory = {{0x012100, 0xCD}, {0x012101, 0xAB}},
       .cycles = 5,
       .a_after = 0x12CD},
      {.name = "STAL,X 16",
       .code = {0x9F, 0xA0, 0x7C, 0x01},
       .x = 0x9C5F,
       .cycles = 6,
       .memory_after = {{0x0218FF, 0x34}, {0x021900, 0x12}}},
      {.name = "STAL,X 8",
       .code = {0x9F, 0x10, 0x00, 0x01},
       .p = M8,
       .x = 0x2000,
       .cycles = 5,
       .memory_after = {{0x012010, 0x34}, {0x012011, 0x00}}},
      {.name = "TYX 16",
       .code = {0xBB},
       .y = 0x9CFF,
       .cycles = 2,
       .x_after = 0x9CFF,
       .p_after = FLAG_N},
      {.name = "LDAL 16 wraps at the end of memory",
       .code = {0xAF, 0xFF, 0xFF, 0xFF},
       .memory = {{0xFFFFFF, 0x01}, {0x000000, 0x80}},
       .cycles = 6,
       .a_after = 0x8001},
      // Stack relative: always bank 0.
      {.name = "LDA d,S 16",
       .code = {0xA3, 0x03},
       .memory = {{0x01F3, 0xCD}, {0x01F4, 0xAB}},
       .cycles = 5,
       .a_after = 0xABCD},
      {.name = "LDA d,S 8",
       .code = {0xA3, 0x03},
       .p = M8,
       .memory = {{0x01F3, 0xCD}, {0x01F4, 0xAB}},
       .cycles = 4,
       .a_after = 0x12CD},
      {.name = "STA d,S 16",
       .code = {0x83, 0xA1},
       .s = 0x2002,
       .cycles = 5,
       .memory_after = {{0x20A3, 0x34}, {0x20A4, 0x12}}},
      {.name = "STA d,S 8",
       .code = {0x83, 0xA1},
       .p = M8,
       .s = 0x2002,
       .cycles = 4,
       .memory_after = {{0x20A3, 0x34}, {0x20A4, 0x00}}},
      {.name = "STA d,S wraps within bank 0",
       .code = {0x83, 0x10},
       .s = 0xFFFF,
       .cycles = 5,
       .memory_after = {{0x00000F, 0x34}, {0x000010, 0x12}, {0x01000F, 0x00}}},
      {.name = "LDA d,S 16 takes its high byte from $0000",
       .code = {0xA3, 0x0F},
       .s = 0xFFF0,
       .memory = {{0x00FFFF, 0x78}, {0x000000, 0x56}, {0x010000, 0x99}},
       .cycles = 5,
       .a_after = 0x5678},
      // Direct page: one more cycle when D is not on a page boundary; bank 0 wrapping.
      {.name = "LDA dp 16",
       .code = {0xA5, 0x10},
       .memory = {{0x10, 0x01}, {0x11, 0x02}},
       .cycles = 4,
       .a_after = 0x0201},
      {.name = "LDA dp 8",
       .code = {0xA5, 0x10},
       .p = M8,
       .memory = {{0x10, 0x01}},
       .cycles = 3,
       .a_after = 0x1201},
      {.name = "LDA dp 16 with DL not 0",
       .code = {0xA5, 0x10},
       .d = 0x0001,
       .memory = {{0x11, 0x01}, {0x12, 0x02}},
       .cycles = 5,
       .a_after = 0x0201},
      {.name = "LDA dp 8 with DL not 0",
       .code = {0xA5, 0x10},
       .p = M8,
       .d = 0x0001,
       .memory = {{0x11, 0x01}},
       .cycles = 4,
       .a_after = 0x1201},
      {.name = "LDA dp with DH only costs nothing",
       .code = {0xA5, 0x10},
       .d = 0x2000,
       .memory = {{0x2010, 0x01}, {0x2011, 0x02}},
       .cycles = 4,
       .a_after = 0x0201},
      {.name = "LDA dp wraps within bank 0",
       .code = {0xA5, 0x01},
       .d = 0xFFFF,
       .memory = {{0x000000, 0xCD}, {0x000001, 0xAB}, {0x010000, 0x99}},
       .cycles = 5,
       .a_after = 0xABCD},
      {.name = "LDA (dp),Y 16",
       .code = {0xB1, 0x20},
       .x = 0x0000,
       .y = 0x0010,
       .memory = {{0x20, 0x00}, {0x21, 0x40}, {0x034010, 0x11}, {0x034011, 0x22}},
       .cycles = 7,
       .a_after = 0x2211},
      {.name = "LDA [dp] 8",
       .code = {0xA7, 0x20},
       .p = MX8,
       .x = 0,
       .y = 0,
       .memory = {{0x20, 0x00}, {0x21, 0x40}, {0x22, 0x06}, {0x064000, 0x5A}},
       .cycles = 6,
       .a_after = 0x125A},
      // Indexed absolute: a read spends a cycle for 16-bit index registers or a page crossing.
      {.name = "LDA abs,X 16 with 16-bit X",
       .code = {0xBD, 0x00, 0x10},
       .x = 0x0000,
       .memory = {{0x031000, 0x01}, {0x031001, 0x02}},
       .cycles = 6,
       .a_after = 0x0201},
      {.name = "LDA abs,X 8 with 8-bit X",
       .code = {0xBD, 0x00, 0x10},
       .p = MX8,
       .x = 0x05,
       .memory = {{0x031005, 0x77}},
       .cycles = 4,
       .a_after = 0x1277},
      {.name = "LDA abs,X 8 with 8-bit X across a page",
       .code = {0xBD, 0xF0, 0x10},
       .p = MX8,
       .x = 0x20,
       .memory = {{0x031110, 0x77}},
       .cycles = 5,
       .a_after = 0x1277},
      {.name = "STA abs,X 16",
       .code = {0x9D, 0x00, 0x10},
       .x = 0x0001,
       .cycles = 6,
       .memory_after = {{0x031001, 0x34}, {0x031002, 0x12}}},
      {.name = "STA abs,X 8 with 8-bit X",
       .code = {0x9D, 0x00, 0x10},
       .p = MX8,
       .x = 0x01,
       .cycles = 5,
       .memory_after = {{0x031001, 0x34}, {0x031002, 0x00}}},
      // Shifts and read-modify-write.
      {.name = "ASL A 16",
       .code = {0x0A},
       .a = 0x8001,
       .cycles = 2,
       .a_after = 0x0002,
       .p_after = FLAG_C},
      {.name = "ASL A 8 keeps B",
       .code = {0x0A},
       .p = M8,
       .a = 0x1281,
       .cycles = 2,
       .a_after = 0x1202,
       .p_after = M8 | FLAG_C},
      {.name = "ASL A of a relative number clears the carry",
       .code = {0x0A},
       .p = FLAG_C,
       .a = 0x0003,
       .cycles = 2,
       .a_after = 0x0006,
       .p_after = 0},
      {.name = "INC abs 16",
       .code = {0xEE, 0x00, 0x10},
       .memory = {{0x031000, 0xFF}, {0x031001, 0x00}},
       .cycles = 8,
       .memory_after = {{0x031000, 0x00}, {0x031001, 0x01}}},
      {.name = "INC abs 8",
       .code = {0xEE, 0x00, 0x10},
       .p = M8,
       .memory = {{0x031000, 0xFF}},
       .cycles = 6,
       .p_after = M8 | FLAG_Z,
       .memory_after = {{0x031000, 0x00}, {0x031001, 0x00}}},
      // Pushes and pulls: bank 0, high byte first.
      {.name = "PHA 16",
       .code = {0x48},
       .cycles = 4,
       .s_after = 0x01EE,
       .memory_after = {{0x01F0, 0x12}, {0x01EF, 0x34}}},
      {.name = "PHA 8",
       .code = {0x48},
       .p = M8,
       .cycles = 3,
       .s_after = 0x01EF,
       .memory_after = {{0x01F0, 0x34}, {0x01EF, 0x00}}},
      {.name = "PHX 16",
       .code = {0xDA},
       .cycles = 4,
       .s_after = 0x01EE,
       .memory_after = {{0x01F0, 0x01}, {0x01EF, 0x02}}},
      {.name = "PHX 8",
       .code = {0xDA},
       .p = MX8,
       .x = 0x02,
       .cycles = 3,
       .s_after = 0x01EF,
       .memory_after = {{0x01F0, 0x02}}},
      {.name = "PHY 16",
       .code = {0x5A},
       .cycles = 4,
       .s_after = 0x01EE,
       .memory_after = {{0x01F0, 0x03}, {0x01EF, 0x04}}},
      {.name = "PHY 16 with M=1", .code = {0x5A}, .p = M8, .cycles = 4, .s_after = 0x01EE},
      {.name = "PHD",
       .code = {0x0B},
       .d = 0xBEEF,
       .cycles = 4,
       .s_after = 0x01EE,
       .memory_after = {{0x01F0, 0xBE}, {0x01EF, 0xEF}}},
      {.name = "PHD on the screen",
       .code = {0x0B},
       .s = 0x2003,
       .d = 0x3412,
       .cycles = 4,
       .s_after = 0x2001,
       .memory_after = {{0x2002, 0x12}, {0x2003, 0x34}}},
      {.name = "PEA",
       .code = {0xF4, 0x34, 0x12},
       .cycles = 5,
       .s_after = 0x01EE,
       .memory_after = {{0x01F0, 0x12}, {0x01EF, 0x34}}},
      {.name = "PEA 8 is still 16 bits",
       .code = {0xF4, 0x34, 0x12},
       .p = MX8,
       .x = 2,
       .y = 4,
       .cycles = 5,
       .s_after = 0x01EE},
      {.name = "PHK",
       .code = {0x4B},
       .cycles = 3,
       .s_after = 0x01EF,
       .memory_after = {{0x01F0, 0x02}}},
      {.name = "PHB",
       .code = {0x8B},
       .cycles = 3,
       .s_after = 0x01EF,
       .memory_after = {{0x01F0, 0x03}}},
      {.name = "PHP",
       .code = {0x08},
       .p = FLAG_C | FLAG_M,
       .cycles = 3,
       .s_after = 0x01EF,
       .memory_after = {{0x01F0, FLAG_C | FLAG_M}}},
      {.name = "PLB",
       .code = {0xAB},
       .memory = {{0x01F1, 0x80}},
       .cycles = 4,
       .s_after = 0x01F1,
       .p_after = FLAG_N,
       .dbr_after = 0x80},
      {.name = "PLD",
       .code = {0x2B},
       .memory = {{0x01F1, 0x34}, {0x01F2, 0x12}},
       .cycles = 5,
       .s_after = 0x01F2,
       .d_after = 0x1234,
       .p_after = 0},
      {.name = "PLP sets X and clears the index high bytes",
       .code = {0x28},
       .memory = {{0x01F1, FLAG_X | FLAG_C}},
       .cycles = 4,
       .x_after = 0x0002,
       .y_after = 0x0004,
       .s_after = 0x01F1,
       .p_after = FLAG_X | FLAG_C},
      {.name = "PLA 16",
       .code = {0x68},
       .memory = {{0x01F1, 0x00}, {0x01F2, 0x80}},
       .cycles = 5,
       .a_after = 0x8000,
       .s_after = 0x01F2,
       .p_after = FLAG_N},
      {.name = "PLA 8",
       .code = {0x68},
       .p = M8,
       .memory = {{0x01F1, 0x00}},
       .cycles = 4,
       .a_after = 0x1200,
       .s_after = 0x01F1,
       .p_after = M8 | FLAG_Z},
      // Jumps, calls and returns.
      {.name = "JMP ($0009,X) reads its pointer in the program bank",
       .code = {0x7C, 0x09, 0x00},
       .x = 0x0002,
       .memory = {{0x02000B, 0x00}, {0x02000C, 0x90}, {0x03000B, 0x55}},
       .cycles = 6,
       .pc_after = 0x029000},
      {.name = "JMP abs", .code = {0x4C, 0x00, 0x90}, .cycles = 3, .pc_after = 0x029000},
      {.name = "JSL",
       .code = {0x22, 0x00, 0x10, 0x05},
       .cycles = 8,
       .s_after = 0x01ED,
       .pc_after = 0x051000,
       .memory_after = {{0x01F0, 0x02}, {0x01EF, 0x80}, {0x01EE, 0x03}}},
      {.name = "RTL",
       .code = {0x6B},
       .memory = {{0x01F1, 0xFF}, {0x01F2, 0x12}, {0x01F3, 0x05}},
       .cycles = 6,
       .s_after = 0x01F3,
       .pc_after = 0x051300},
      {.name = "JSR",
       .code = {0x20, 0x00, 0x90},
       .cycles = 6,
       .s_after = 0x01EE,
       .pc_after = 0x029000,
       .memory_after = {{0x01F0, 0x80}, {0x01EF, 0x02}}},
      {.name = "RTS stays in the program bank",
       .code = {0x60},
       .memory = {{0x01F1, 0xFF}, {0x01F2, 0x12}, {0x01F3, 0x05}},
       .cycles = 6,
       .s_after = 0x01F2,
       .pc_after = 0x021300},
      {.name = "BNE taken", .code = {0xD0, 0x10}, .cycles = 3, .pc_after = CODE + 0x12},
      {.name = "BNE not taken",
       .code = {0xD0, 0x10},
       .p = FLAG_Z,
       .cycles = 2,
       .pc_after = CODE + 2},
      {.name = "BRA back", .code = {0x80, 0xFE}, .cycles = 3, .pc_after = CODE},
  };
  return table;
}

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const cpu_case& c, std::ostream* out) { *out << c.name; }

// Carries no state of its own; it only ties a cpu_case parameter to the test body below, and each
// row gets a fresh instance.
class InstructionTable : public testing::TestWithParam<cpu_case> {};

// Sets up memory and registers from the row, executes a single step, then compares what the row
// specifies. Cycles are compared for each row, PC through one of two branches, and the other
// registers only where the row gives a value.
TEST_P(InstructionTable, LeavesTheDataSheetResult) {
  const cpu_case& c = GetParam();
  // A new simulator for each row keeps memory and the cycle count from leaking between cases; rows
  // that expect 0x00 in untouched bytes depend on it.
  simulator cpu;
  // The code goes in before the row's memory, so a memory entry that overlapped the instruction
  // would replace its bytes.
  cpu.load(CODE, c.code);
  for (const auto& [address, value] : c.memory) cpu.poke(address, value);
  // Assigns the whole register set at once. The casts split CODE into bank 0x02 and offset 0x8000;
  // without the one to uint16_t the braces would reject the narrowing of 0x028000.
  cpu.registers = {.a = c.a,
                   .x = c.x,
                   .y = c.y,
                   .s = c.s,
                   .d = c.d,
                   .dbr = 0x03,
                   .pbr = uint8_t(CODE >> 16),
                   .pc = uint16_t(CODE),
                   .p = c.p};
  // An assertion rather than an expectation: after a fault the registers still hold their starting
  // values, and the comparisons below would only add misleading failures.
  ASSERT_EQ(cpu.step(), stop_reason::none);
  // Only one instruction has run on this simulator, so the total is that instruction's own cost.
  EXPECT_EQ(cpu.cycles(), c.cycles);
  const cpu_registers& r = cpu.registers;
  // Tests whether the row gives a value, not whether the value is nonzero. An expected zero is
  // still compared, as in the ADC row where 0xFFFF + 1 must leave 0x0000.
  if (c.a_after) {
    EXPECT_EQ(r.a, *c.a_after);
  }
  if (c.x_after) {
    EXPECT_EQ(r.x, *c.x_after);
  }
  if (c.y_after) {
    EXPECT_EQ(r.y, *c.y_after);
  }
  if (c.s_after) {
    EXPECT_EQ(r.s, *c.s_after);
  }
  if (c.d_after) {
    EXPECT_EQ(r.d, *c.d_after);
  }
  // Exact equality catches a flag that should have been cleared: CLC starts with FLAG_C and
  // expects 0.
  if (c.p_after) {
    EXPECT_EQ(r.p, *c.p_after);
  }
  if (c.dbr_after) {
    EXPECT_EQ(r.dbr, *c.dbr_after);
  }
  // Joins bank and offset into one 24-bit value, so a return that takes the wrong bank fails too.
  // RTS must give 0x021300 although 0x05 lies next on the stack, whereas RTL takes it and gives
  // 0x051300.
  if (c.pc_after) {
    EXPECT_EQ(uint32_t(r.pbr) << 16 | r.pc, *c.pc_after);
  }
  // The default for straight-line instructions: a three-byte LDA must leave PC at 0x8003. The bank
  // is not compared on this path.
  if (!c.pc_after) {
    EXPECT_EQ(r.pc, uint16_t(CODE + c.code.size()));
  }
  // Uses peek to look at the stored bytes directly. The address is printed because a row can list
  // several bytes and the values alone would not tell which one differs.
  for (const auto& [address, value] : c.memory_after) {
    EXPECT_EQ(cpu.peek(address), value) << "at $" << std::hex << address;
  }
}

// GoogleTest wants parameterized names to be unique and made of letters, digits and underscores.
// The index gives uniqueness even if two rows share a name, and the rest is for the reader: the
// fourth row, "SEP #$20", becomes "3_SEP___20".
std::string case_name(const testing::TestParamInfo<cpu_case>& info) {
  std::string name = std::to_string(info.index) + "_";
  // The cast matters because std::isalnum is undefined for negative arguments, which a plain char
  // outside ASCII may give. Each other character turns into one underscore, so runs of them are
  // kept.
  for (const char* c = info.param.name; *c; ++c) name += std::isalnum(uint8_t(*c)) ? *c : '_';
  return name;
}

// Expands the table into one test per row, so a failure names its instruction and the remaining
// rows still run. The full name has the form
// DataSheet/InstructionTable.LeavesTheDataSheetResult/0_CLC.
INSTANTIATE_TEST_SUITE_P(DataSheet, InstructionTable, testing::ValuesIn(cases()), case_name);

// Having a name is separate from being executable: MVN and XCE pass here, yet the fault test below
// expects step to refuse them.
TEST(Simulator, EveryOpcodeHasADecoderRow) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int opcode = 0; opcode < 256; ++opcode) {
    EXPECT_NE(mnemonic_of(uint8_t(opcode)), "???") << "opcode " << opcode;
  }
  // The loop would accept a decoder table whose rows were shifted or swapped, so a few fixed
  // opcodes pin names to their places.
  EXPECT_EQ(mnemonic_of(0x7C), "JMP");
  EXPECT_EQ(mnemonic_of(0x83), "STA");
  EXPECT_EQ(mnemonic_of(0x89), "BIT");
}

// Places a two-byte instruction across the end of bank $02, so that fetching its operand forces
// the wrap.
TEST(Simulator, ProgramCounterWrapsWithinItsBank) {
  simulator cpu;
  cpu.poke(0x02FFFF, 0xA9);  // LDA #$5A, its operand at $02:0000 and not $03:0000
  cpu.poke(0x020000, 0x5A);
  // A decoy in the following bank: if the fetch carried into the bank number, A would receive 0x99
  // instead of 0x5A.
  cpu.poke(0x030000, 0x99);
  // FLAG_M makes the immediate operand one byte long. With a 16-bit accumulator the instruction
  // would also consume $02:0001 and end at PC 0x0002.
  cpu.registers = {.pbr = 0x02, .pc = 0xFFFF, .p = FLAG_M};
  ASSERT_EQ(cpu.step(), stop_reason::none);
  // Only the low byte is loaded when M=1, so the mask leaves the high byte out of the comparison.
  EXPECT_EQ(cpu.registers.a & 0xFF, 0x5A);
  EXPECT_EQ(cpu.registers.pbr, 0x02);
  // 0xFFFF plus the two bytes consumed is 0x10001, and its low 16 bits are kept while PBR stays as
  // it was.
  EXPECT_EQ(cpu.registers.pc, 0x0001);
}

// The faults stop the run on the instruction itself and leave the registers as they were.
TEST(Simulator, FaultsStopWhereTheyStand) {
  // One instruction that must not execute, the reason expected for it and a fragment that describe
  // must include in its message.
  struct fault_case {
    bytes code;
    uint8_t p;
    stop_reason reason;
    const char* text;
  };
  // Three kinds of stop are covered: opcodes that have a name but no model, instructions that stop
  // the run by themselves, and ADC and SBC while FLAG_D is set. The same ADC and SBC bytes run
  // normally in the instruction table, where that flag is clear.
  const fault_case faults[] = {
      {{0x54, 0x01, 0x02}, 0, stop_reason::unknown_opcode, "opcode MVN ($54) is not modelled"},
      {{0xFB}, 0, stop_reason::unknown_opcode, "opcode XCE ($FB) is not modelled"},
      {{0x00, 0x00}, 0, stop_reason::stop_instruction, "stopped by BRK ($00)"},
      {{0xDB}, 0, stop_reason::stop_instruction, "stopped by STP ($DB)"},
      {{0x42, 0x00}, 0, stop_reason::stop_instruction, "stopped by WDM ($42)"},
      {{0x69, 0x01, 0x00}, FLAG_D, stop_reason::decimal_mode, "decimal mode ADC ($69)"},
      {{0xE9, 0x01, 0x00}, FLAG_D, stop_reason::decimal_mode, "decimal mode SBC ($E9)"},
  };
  for (const fault_case& fault : faults) {
    simulator cpu;
    cpu.load(CODE, fault.code);
    cpu.registers = {.a = 0x1111, .pbr = 0x02, .pc = 0x8000, .p = fault.p};
    // A copy taken before the run, since run works on cpu.registers in place.
    cpu_registers before = cpu.registers;
    // The bound is far above what one instruction costs, so a cycle_bound result cannot hide the
    // fault being tested.
    run_outcome outcome = cpu.run(1000);
    EXPECT_EQ(outcome.reason, fault.reason) << fault.text;
    // The outcome reports the faulting instruction's own 24-bit address, not the one after it, and
    // line by line with it PC must not have moved.
    EXPECT_EQ(outcome.address, CODE);
    // A refused instruction adds nothing to the count, even when its opcode byte has already been
    // examined.
    EXPECT_EQ(outcome.cycles, 0u);
    EXPECT_EQ(cpu.registers.pc, before.pc);
    EXPECT_EQ(cpu.registers.a, before.a);
    // An unchanged S shows that BRK is not carried out as an interrupt, which would push a return
    // address and the status.
    EXPECT_EQ(cpu.registers.s, before.s);
    // Searches for a fragment so that the rest of the message can change freely; the whole text is
    // printed on failure.
    EXPECT_NE(describe(outcome).find(fault.text), std::string::npos) << describe(outcome);
    EXPECT_NE(describe(outcome).find("$02:8000"), std::string::npos) << describe(outcome);
  }
}

TEST(Simulator, RunStopsAtItsCycleBound) {
  simulator cpu;
  cpu.load(CODE, bytes{0x80, 0xFE});  // BRA to itself: 3 cycles a turn, forever
  cpu.registers = {.pbr = 0x02, .pc = 0x8000};
  // At 3 cycles a turn the checks see 0, 3, 6 and 9, which are below 10, and then 12. The bound is
  // therefore a threshold and the total may pass it by part of the last instruction.
  run_outcome outcome = cpu.run(10);
  EXPECT_EQ(outcome.reason, stop_reason::cycle_bound);
  EXPECT_EQ(outcome.cycles, 12u);  // the bound is checked before each instruction
  // The outcome also carries the opcode at the point where the run stopped, here the BRA that
  // would have been next.
  EXPECT_EQ(outcome.opcode, 0x80);
}

// A routine that needs exactly its bound still returns.
TEST(Simulator, CallLongReturnsThroughRtl) {
  simulator cpu;
  cpu.load(0x051000, bytes{0xEA, 0x6B});  // NOP, RTL
  // Starts with 8-bit widths and carry set, so the checks at the end can tell that call_long
  // clears M and X but leaves carry alone. Neither NOP nor RTL changes a flag.
  cpu.registers = {.s = 0x01F0, .p = FLAG_M | FLAG_X | FLAG_C};
  // The values 0x0003 and 0x2000 arrive in A and Y. The bound of 8 is exactly NOP's 2 cycles plus
  // RTL's 6.
  run_outcome outcome = cpu.call_long(0x051000, 0x0003, 0x2000, 8);
  // When the total equals the bound and the return address is reached together, arrival must win;
  // testing the bound first would report cycle_bound for a routine that had finished.
  EXPECT_EQ(outcome.reason, stop_reason::reached_address) << describe(outcome);
  EXPECT_EQ(outcome.address, CALL_RETURN_ADDRESS);
  EXPECT_EQ(outcome.cycles, 8u);
  // RTL pulls three bytes, so S returns to its start only if the call set up a matching three-byte
  // return address.
  EXPECT_EQ(cpu.registers.s, 0x01F0);
  EXPECT_EQ(cpu.registers.a, 0x0003);
  EXPECT_EQ(cpu.registers.y, 0x2000);
  EXPECT_EQ(cpu.registers.p & (FLAG_M | FLAG_X), 0);  // the call uses 16-bit registers
  EXPECT_EQ(cpu.registers.p & FLAG_C, FLAG_C);
}

// The Apple IIgs memory rules that a sprite routine relies on.
TEST(Simulator, StateRegisterMovesBankZeroIntoBankOne) {
  simulator cpu;
  // The same offset holds different values in banks 0 and 1, so a read through address $002000
  // reveals which bank answered.
  cpu.poke(0x002000, 0x11);
  cpu.poke(0x012000, 0x22);
  EXPECT_EQ(cpu.read(0x002000), 0x11);

  // Both switches are turned on through the I/O address, not by assigning state_register, so the
  // write path itself is tested as well.
  cpu.write(0xE1C068, STATE_RAMRD | STATE_RAMWRT | 0x0C);
  EXPECT_EQ(cpu.state_register, STATE_RAMRD | STATE_RAMWRT | 0x0C);
  EXPECT_EQ(cpu.read(0x00C068), cpu.state_register);  // the same register in every I/O bank
  EXPECT_EQ(cpu.peek(0xE1C068), 0);                   // and no memory behind it
  // The address has not changed since the first read, but with STATE_RAMRD set it now yields bank
  // 1's 0x22.
  EXPECT_EQ(cpu.read(0x002000), 0x22);
  // With STATE_RAMWRT set the byte goes to $012001 and bank 0 keeps its zero. It is then copied on
  // to $E12001, so redirection has to come before shadowing.
  cpu.write(0x002001, 0x33);
  EXPECT_EQ(cpu.peek(0x002001), 0x00);
  EXPECT_EQ(cpu.peek(0x012001), 0x33);
  EXPECT_EQ(cpu.peek(0xE12001), 0x33);  // bank 1's screen memory is shadowed to bank $E1
  cpu.write(0x00C000 - 1, 0x44);        // the top of the switched range
  EXPECT_EQ(cpu.peek(0x01BFFF), 0x44);
  cpu.write(0x00C000, 0x55);  // I/O and above stay in bank 0
  EXPECT_EQ(cpu.peek(0x00C000), 0x55);
  cpu.write(0x0001F0, 0x66);  // the zero page and stack follow ALTZP, not RAMWRT
  EXPECT_EQ(cpu.peek(0x0001F0), 0x66);

  // Assigning the whole register also drops STATE_RAMRD and STATE_RAMWRT, so only the stack and
  // zero page switch is active from here on.
  cpu.state_register = STATE_ALTZP;
  cpu.registers.s = 0x01F0;
  // Bank 0 still holds 0x66 at this same offset from the write above. Pulling 0x77 back therefore
  // shows that both directions of stack access use bank 1.
  cpu.push_byte(0x77);
  EXPECT_EQ(cpu.peek(0x0101F0), 0x77);
  EXPECT_EQ(cpu.pull_byte(), 0x77);

  cpu.write(0x01A000, 0x88);  // past the shadowed screen memory
  EXPECT_EQ(cpu.peek(0xE1A000), 0x00);
  // Turning the shadow off affects later writes only through their copy: $012002 is still written,
  // while $E12002 must keep its zero.
  cpu.super_hires_shadow = false;
  cpu.write(0x012002, 0x99);
  EXPECT_EQ(cpu.peek(0xE12002), 0x00);
}

TEST(Simulator, LongAccessesReachTheStateRegister) {
  simulator cpu;
  cpu.state_register = 0x0C;
  // A 16-bit access at $E1C068 also covers $E1C069. The marker is loaded into the accumulator's
  // high byte, ORA #$0030 leaves it alone, and the store must put it back.
  cpu.poke(0xE1C069, 0x5A);
  // LDAL $E1C068; ORA #$0030; STAL $E1C068, as a routine's entry does with a 16-bit accumulator.
  cpu.load(CODE, bytes{0xAF, 0x68, 0xC0, 0xE1, 0x09, 0x30, 0x00, 0x8F, 0x68, 0xC0, 0xE1});
  cpu.registers = {.pbr = 0x02, .pc = 0x8000, .p = 0};
  // The end address is CODE plus 4 + 3 + 4 bytes, just past the last instruction; the run stops
  // there before executing what follows.
  run_outcome outcome = cpu.run(1000, CODE + 11);
  ASSERT_EQ(outcome.reason, stop_reason::reached_address) << describe(outcome);
  EXPECT_EQ(outcome.cycles, 6u + 3u + 6u);
  // 0x0C | 0x30 is 0x3C. Only the low byte of the 16-bit store reaches the register; the high byte
  // goes to the memory beside it.
  EXPECT_EQ(cpu.state_register, 0x3C);
  EXPECT_EQ(cpu.peek(0xE1C069), 0x5A);
}

// The refusals come first because they also check that bank 5 was not created, which could no
// longer be seen once a load had succeeded.
TEST(Simulator, LoadFileFillsABankAndRefusesMore) {
  tavik_test::temp_dir dir;
  simulator cpu;
  EXPECT_FALSE(cpu.load_file(dir.file("absent.bin"), 5));
  // A null pointer means that the bank has no memory yet, so a failed load must not leave an empty
  // one behind.
  EXPECT_EQ(cpu.bank(5), nullptr);

  // A folder opens as a stream but cannot be read.
  std::filesystem::create_directory(dir.path() / "folder.bin");
  EXPECT_FALSE(cpu.load_file(dir.file("folder.bin"), 5));
  EXPECT_EQ(cpu.bank(5), nullptr);

  // One byte more than the 65536 a bank holds. The file must be refused outright, not cut to fit
  // or continued in bank 6.
  tavik_test::write_bytes(dir.file("big.bin"), bytes(65537, 0xEA));
  EXPECT_FALSE(cpu.load_file(dir.file("big.bin"), 5));
  EXPECT_EQ(cpu.bank(5), nullptr);

  // The largest size that fits. Distinct first and last bytes expose a load that is shifted by one
  // or stops one byte short.
  bytes full(65536, 0xEA);
  full[0] = 0x4B;
  full[65535] = 0x6B;
  tavik_test::write_bytes(dir.file("full.bin"), full);
  ASSERT_TRUE(cpu.load_file(dir.file("full.bin"), 5));
  ASSERT_NE(cpu.bank(5), nullptr);
  EXPECT_EQ(cpu.peek(0x050000), 0x4B);
  EXPECT_EQ(cpu.peek(0x05FFFF), 0x6B);
  // The byte after the bank's last one still reads as zero, so nothing spilled into bank 6.
  EXPECT_EQ(cpu.peek(0x060000), 0x00);
}

}  // namespace
