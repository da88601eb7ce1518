// The load file NAME.omf read by the tests' own reader, which knows the format and not the
// writer: hand-made files load and relocate to the bytes the format gives and damaged ones are
// refused with their reason; then tavik-build's file for the example and for a batch over
// several banks is read, placed at chosen addresses, relocated and run form by form in the
// simulator against each bank's own entry code.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/simulator.h"
#include "support/omf_reader.h"

namespace {

using tavik_test::omf_file;
using tavik_test::read_omf;
using tavik_test::relocate_omf;
using bytes = std::vector<uint8_t>;

// `value`'s low `size` bytes, little-endian.
bytes le(uint64_t value, int size) {
  bytes out;
  for (int n = 0; n < size; ++n) out.push_back(uint8_t(value >> (8 * n)));
  return out;
}

bytes operator+(bytes first, const bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

bytes lconst(const bytes& data) { return bytes{0xF2} + le(data.size(), 4) + data; }
bytes creloc(uint8_t count, uint8_t shift, uint16_t offset, uint16_t value) {
  return bytes{0xF5, count, shift} + le(offset, 2) + le(value, 2);
}
bytes cinterseg(uint8_t count, uint8_t shift, uint16_t offset, uint8_t segment, uint16_t value) {
  return bytes{0xF6, count, shift} + le(offset, 2) + bytes{segment} + le(value, 2);
}
bytes reloc(uint8_t count, uint8_t shift, uint32_t offset, uint32_t value) {
  return bytes{0xE2, count, shift} + le(offset, 4) + le(value, 4);
}
bytes interseg(uint8_t count, uint8_t shift, uint32_t offset, uint16_t file, uint16_t segment,
               uint32_t value) {
  return bytes{0xE3, count, shift} + le(offset, 4) + le(file, 2) + le(segment, 2) + le(value, 4);
}
bytes ds(uint32_t count) { return bytes{0xF1} + le(count, 4); }
const bytes END = {0x00};

// Offsets of the header's fields that the damaged files change.
constexpr size_t AT_BYTECNT = 0x00;
constexpr size_t AT_RESSPC = 0x04;
constexpr size_t AT_LENGTH = 0x08;
constexpr size_t AT_NUMLEN = 0x0E;
constexpr size_t AT_VERSION = 0x0F;
constexpr size_t AT_BANKSIZE = 0x10;
constexpr size_t AT_KIND = 0x14;
constexpr size_t AT_ALIGN = 0x1C;
constexpr size_t AT_NUMSEX = 0x20;
constexpr size_t AT_SEGNUM = 0x22;
constexpr size_t AT_ENTRY = 0x24;
constexpr size_t AT_DISPDATA = 0x2A;

// A segment as the format lays it out: a version 2.1 header with a length-prefixed name, then
// `body`; BYTECNT and DISPDATA follow from them.
bytes segment(const std::string& name, uint16_t number, uint32_t align, uint32_t length,
              const bytes& body, uint32_t resspc = 0) {
  const uint16_t dispdata = uint16_t(0x30 + 10 + 1 + name.size());
  bytes header = le(dispdata + body.size(), 4) + le(resspc, 4) + le(length, 4) + bytes{0, 0, 4, 2} +
                 le(0x10000, 4) + le(0, 2) + le(0, 2) + le(0, 4) + le(align, 4) + bytes{0, 0} +
                 le(number, 2) + le(0, 4) + le(0x30, 2) + le(dispdata, 2) + le(0, 4) +
                 bytes(10, ' ') + bytes{uint8_t(name.size())} + bytes(name.begin(), name.end());
  return header + body;
}

void put(bytes& into, size_t at, uint64_t value, int size) {
  for (int n = 0; n < size; ++n) into[at + size_t(n)] = uint8_t(value >> (8 * n));
}

// Where the hand-made file is placed.
constexpr uint32_t MAIN_AT = 0x031234;
constexpr uint32_t BANK_AT = 0x050000;

// The first segment: a JSL into the second, an RTL, a 16-bit address of its own RTL, its own
// bank byte, then two reserved bytes that take the second segment's address shifted right by
// 8; two bytes of RESSPC after them.
const bytes MAIN_CODE = {0x22, 0xAA, 0xAA, 0xAA, 0x6B, 0xAA, 0xAA, 0xAA};
const bytes MAIN_BODY = lconst(MAIN_CODE) + cinterseg(3, 0, 1, 2, 0x0010) +
                        creloc(2, 0, 5, 0x0004) + reloc(1, 0xF0, 7, 0) + ds(2) +
                        interseg(2, 0xF8, 8, 1, 2, 0x0010) + END;
// The second: sixteen NOPs, then LDA #$0042 and RTL at offset $10.
const bytes BANK_CODE = bytes(16, 0xEA) + bytes{0xA9, 0x42, 0x00, 0x6B};

std::vector<bytes> hand_made_segments() {
  return {segment("Main", 1, 0, 12, MAIN_BODY, 2),
          segment("Bank", 2, 0x10000, 20, lconst(BANK_CODE) + END)};
}

bytes joined(const std::vector<bytes>& segments) {
  bytes file;
  for (const bytes& one : segments) file = file + one;
  return file;
}

TEST(OmfLoad, AHandMadeFileReadsEveryFieldAndRelocatesToTheFormatsBytes) {
  const bytes file = joined(hand_made_segments());
  const outcome<omf_file> read = read_omf(file);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->segments.size(), 2u);
  const tavik_test::omf_header& main = read->segments[0].header;
  EXPECT_EQ(main.segname, "Main");
  EXPECT_EQ(main.loadname, std::string(10, ' '));
  EXPECT_EQ(main.length, 12u);
  EXPECT_EQ(main.resspc, 2u);
  EXPECT_EQ(main.dispdata, 0x30 + 10 + 1 + 4);
  EXPECT_EQ(main.bytecnt, main.dispdata + MAIN_BODY.size());
  EXPECT_EQ(read->segments[1].at, main.bytecnt);
  EXPECT_EQ(read->segments[1].header.segname, "Bank");
  EXPECT_EQ(read->segments[1].header.align, 0x10000u);
  EXPECT_EQ(read->segments[1].header.segnum, 2);
  ASSERT_EQ(read->segments[0].records.size(), 7u);
  EXPECT_EQ(read->segments[0].records[1].relocation.segment, 2);
  EXPECT_EQ(read->segments[0].records[3].relocation.shift, -16);

  const uint32_t addresses[] = {MAIN_AT, BANK_AT};
  const auto images = relocate_omf(*read, addresses);
  ASSERT_TRUE(images) << images.error();
  EXPECT_EQ((*images)[0],
            (bytes{0x22, 0x10, 0x00, 0x05, 0x6B, 0x38, 0x12, 0x03, 0x00, 0x05, 0x00, 0x00}));
  EXPECT_EQ((*images)[1], BANK_CODE);

  // Loaded, the first segment's JSL reaches the second where it was placed.
  simulator machine;
  ASSERT_TRUE(tavik_test::load_omf(*read, addresses, machine));
  const run_outcome run = machine.call_long(MAIN_AT, 0, 0, 1000);
  ASSERT_EQ(run.reason, stop_reason::reached_address) << describe(run);
  EXPECT_EQ(machine.registers.a, 0x0042);
}

TEST(OmfLoad, ANonZeroLablenGivesNamesOfThatLength) {
  // The second segment's name without its length byte, LABLEN 4 instead.
  std::vector<bytes> segments = hand_made_segments();
  bytes& bank = segments[1];
  bank.erase(bank.begin() + 0x3A);
  bank[0x0D] = 4;
  put(bank, AT_BYTECNT, bank.size(), 4);
  put(bank, AT_DISPDATA, 0x3E, 2);
  const outcome<omf_file> read = read_omf(joined(segments));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->segments[1].header.segname, "Bank");
  EXPECT_EQ(read->segments[1].image, BANK_CODE);
}

TEST(OmfLoad, APlaceThatBreaksASegmentsRuleIsRefused) {
  const outcome<omf_file> read = read_omf(joined(hand_made_segments()));
  ASSERT_TRUE(read) << read.error();
  const std::vector<std::pair<std::vector<uint32_t>, std::string>> cases = {
      {{MAIN_AT, 0x050100}, "breaks its ALIGN $010000"},
      {{0x03FFF8, BANK_AT}, "crosses a boundary of its BANKSIZE $010000"},
      {{0x050008, BANK_AT}, "overlaps segment 1"},
      {{MAIN_AT, 0xFF0000}, ""},  // the last bank is memory too
      {{0xFFFFF8, BANK_AT}, "leaves the memory"},
      {{MAIN_AT}, "1 addresses for 2 segments"},
  };
  for (const auto& [addresses, reason] : cases) {
    const auto images = relocate_omf(*read, addresses);
    if (reason.empty()) {
      EXPECT_TRUE(images) << images.error();
    } else {
      ASSERT_FALSE(images) << reason;
      EXPECT_NE(images.error().find(reason), std::string::npos) << images.error();
    }
  }
}

TEST(OmfLoad, ADamagedFileIsRefusedWithItsReason) {
  using damage = std::function<void(std::vector<bytes>&)>;
  const auto field = [](size_t segment_index, size_t at, uint64_t value, int size) -> damage {
    return [=](std::vector<bytes>& segments) { put(segments[segment_index], at, value, size); };
  };
  // The second segment with another body, its LENGTH that of BANK_CODE.
  const auto body = [](const bytes& records, uint32_t length = 20) -> damage {
    return [=](std::vector<bytes>& segments) {
      segments[1] = segment("Bank", 2, 0x10000, length, records);
    };
  };
  struct damaged {
    const char* what;
    damage change;
    std::string reason;
  };
  const std::vector<damaged> cases = {
      {"a header cut short", [](std::vector<bytes>& s) { s[1].resize(20); },
       "segment 2 at $7B: truncated header: 20 bytes"},
      {"an LCONST cut short", body(bytes{0xF2} + le(20, 4) + bytes(5, 0xEA)),
       "LCONST at $BA of $14 bytes passes BYTECNT ($05 bytes left)"},
      {"an LCONST's count cut short", body(bytes{0xF2, 20, 0}), "LCONST at $BA is truncated"},
      {"a cRELOC cut short", body(lconst(BANK_CODE) + bytes{0xF5, 2, 0, 1}),
       "cRELOC at $D3 is truncated"},
      {"VERSION 1", field(0, AT_VERSION, 1, 1), "segment 1 at $00: VERSION 1"},
      {"NUMLEN 2", field(1, AT_NUMLEN, 2, 1), "segment 2 at $7B: NUMLEN 2"},
      {"NUMSEX 1", field(0, AT_NUMSEX, 1, 1), "NUMSEX 1"},
      {"BANKSIZE $20000", field(1, AT_BANKSIZE, 0x20000, 4), "BANKSIZE $020000 over $010000"},
      {"ALIGN 3", field(1, AT_ALIGN, 3, 4), "ALIGN $03, not 0 nor a power of two"},
      {"ALIGN $20000", field(1, AT_ALIGN, 0x20000, 4), "ALIGN $020000"},
      {"BYTECNT past the file", field(1, AT_BYTECNT, 0x5A, 4),
       "BYTECNT $5A passes the end of the file ($59 bytes left)"},
      {"BYTECNT under the header", field(1, AT_BYTECNT, 0x2B, 4), "DISPDATA $3F past BYTECNT $2B"},
      {"DISPDATA past BYTECNT", field(1, AT_DISPDATA, 0x5A, 2), "DISPDATA $5A past BYTECNT $59"},
      {"DISPNAME inside the fixed fields", field(1, 0x28, 0x2A, 2),
       "DISPNAME $2A inside the header's fixed fields"},
      {"DISPDATA over LOADNAME", field(1, AT_DISPDATA, 0x38, 2),
       "LOADNAME at DISPNAME $30 passes DISPDATA $38"},
      {"a name past DISPDATA", field(1, AT_DISPDATA, 0x3E, 2), "SEGNAME of 4 bytes at $3B"},
      {"KIND of a library dictionary", field(1, AT_KIND, 0x08, 2), "type $08 is not a load"},
      {"SEGNUM out of order", field(1, AT_SEGNUM, 3, 2), "SEGNUM 3 in the file's place 2"},
      {"ENTRY past LENGTH", field(0, AT_ENTRY, 12, 4), "ENTRY $0C not within LENGTH $0C"},
      {"RESSPC over LENGTH", field(0, AT_RESSPC, 13, 4), "RESSPC $0D over LENGTH $0C"},
      {"LENGTH short of the loaded bytes", field(1, AT_LENGTH, 19, 4),
       "of $14 bytes loads past LENGTH $13"},
      {"LENGTH past the loaded bytes", field(1, AT_LENGTH, 21, 4),
       "loads $14 bytes where LENGTH $15 less RESSPC $00 is $15"},
      {"LENGTH of 4 GB", field(1, AT_LENGTH, 0xFFFFFFFF, 4), "over the machine's 16 MB"},
      {"an LCONST of 4 GB", body(bytes{0xF2} + le(0xFFFFFFFF, 4) + BANK_CODE + END),
       "LCONST at $BA of $FFFFFFFF bytes loads past LENGTH"},
      {"a DS of 4 GB", body(ds(0xFFFFFFFF) + END), "DS at $BA of $FFFFFFFF bytes loads past"},
      {"an object file's record", body(lconst(BANK_CODE) + bytes{0xE7} + END),
       "opcode $E7 at $D3 is not a load file's record"},
      {"a SUPER record", body(lconst(BANK_CODE) + bytes{0xF7, 1, 0, 0, 0, 0} + END),
       "SUPER at $D3: this reader does not take it"},
      {"a field past the loaded bytes", body(lconst(BANK_CODE) + creloc(2, 0, 19, 0) + END),
       "cRELOC at $D3: its field of 2 bytes at $13 passes the $14 bytes loaded"},
      {"a field before its bytes", body(creloc(2, 0, 0, 0) + lconst(BANK_CODE) + END),
       "passes the $00 bytes loaded before it"},
      {"a field of five bytes", body(lconst(BANK_CODE) + reloc(5, 0, 0, 0) + END),
       "a field of 5 bytes, not 1 to 4"},
      {"a cINTERSEG to a segment not there",
       body(lconst(BANK_CODE) + cinterseg(3, 0, 0, 3, 0) + END),
       "segment 2's cINTERSEG at $D3 names segment 3, which the file does not hold"},
      {"an INTERSEG to another file", body(lconst(BANK_CODE) + interseg(2, 0, 0, 2, 1, 0) + END),
       "INTERSEG at $D3 names load file 2"},
      {"a body without END", body(lconst(BANK_CODE)), "the body ends at $D3 without END"},
      {"bytes after END", body(lconst(BANK_CODE) + END + END), "leaves $01 bytes of BYTECNT"},
      {"no segment", [](std::vector<bytes>& s) { s.clear(); }, "the file holds no segment"},
  };
  for (const damaged& one : cases) {
    std::vector<bytes> segments = hand_made_segments();
    one.change(segments);
    const outcome<omf_file> read = read_omf(joined(segments));
    ASSERT_FALSE(read) << one.what;
    EXPECT_NE(read.error().find(one.reason), std::string::npos) << one.what << ": " << read.error();
  }
}

}  // namespace
