// The load file NAME.omf read by the tests' own reader, which knows the format and not the
// writer: hand-made files load and relocate to the bytes the format gives and damaged ones are
// refused with their reason; then tavik-build's file for the example and for a batch over
// several banks is read, placed at chosen addresses, relocated and run form by form in the
// simulator against each bank's own entry code.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "build/build_fixtures.h"
#include "machine/simulator.h"
#include "support/long_call.h"
#include "support/omf_reader.h"
#include "support/routine_runner.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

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

// Where the real files are placed: the dispatch segment at an address no alignment gives, the
// bank segments from FIRST_BANK up in the reverse of the file's order; the same bank files
// loaded whole from REFERENCE_BANK up for the drawing through their own entry code.
constexpr uint32_t DISPATCH_AT = 0x031235;
constexpr uint8_t FIRST_BANK = 0x04;
constexpr uint8_t REFERENCE_BANK = 0x20;
constexpr uint8_t REFERENCE_ERASE_BANK = 0x40;
constexpr uint8_t ERASE_BACKGROUND = 0x7F;
constexpr uint32_t SCREEN_START = 0x012000;
constexpr uint32_t SCREEN_END = 0x01A000;

// A form as the manifest places it: its number, and its drawing's and its erasing's routines.
struct placed_form {
  int draw_number = 0;
  int bank = 0;
  int relative = 0;
  int erase_bank = 0;
  int erase_relative = 0;
};

std::vector<placed_form> manifest_forms(const nlohmann::json& manifest, bool erased) {
  std::map<int, placed_form> by_number;
  for (const nlohmann::json& form : manifest["forms"]) {
    placed_form placed{form["draw_number"], form["bank"], form["relative"]};
    if (erased) {
      placed.erase_bank = form["erase"]["bank"];
      placed.erase_relative = form["erase"]["relative"];
    }
    by_number[placed.draw_number] = placed;
  }
  std::vector<placed_form> forms;
  for (const auto& [number, form] : by_number) forms.push_back(form);
  return forms;
}

// A screen of repeatable noise that `seed` chooses.
bytes noise_screen(uint32_t seed) {
  bytes noise;
  for (uint32_t at = SCREEN_START; at < SCREEN_END; ++at) {
    seed = seed * 1103515245u + 12345u;
    noise.push_back(uint8_t(seed >> 16));
  }
  return noise;
}

bytes screen(const simulator& machine) {
  const memory_bank& screen_bank = *machine.bank(uint8_t(SCREEN_START >> 16));
  return bytes(screen_bank.begin() + (SCREEN_START & 0xFFFF),
               screen_bank.begin() + (SCREEN_END & 0xFFFF));
}

// A long call of a bank's own entry code, which leaves the data bank at the bank's.
void call_directly(simulator& machine, uint32_t target, uint16_t a, uint16_t y,
                   const std::string& what) {
  const run_outcome run = machine.call_long(target, a, y, 1'000'000);
  ASSERT_EQ(run.reason, stop_reason::reached_address) << what << ": " << describe(run);
}

// The header fields that tavik-build writes the same in every segment.
void expect_written_header(const tavik_test::omf_header& header, const std::string& name,
                           uint32_t align) {
  EXPECT_EQ(header.segname, name);
  EXPECT_EQ(header.align, align) << name;
  EXPECT_EQ(header.resspc, 0u) << name;
  EXPECT_EQ(header.lablen, 0) << name;
  EXPECT_EQ(header.banksize, 0x10000u) << name;
  EXPECT_EQ(header.kind, 0x0000) << name;
  EXPECT_EQ(header.org, 0u) << name;
  EXPECT_EQ(header.entry, 0u) << name;
  EXPECT_EQ(header.dispname, 0x30) << name;
  EXPECT_EQ(header.dispdata, 0x30 + 10 + 1 + name.size()) << name;
  EXPECT_EQ(header.temporg, 0u) << name;
  EXPECT_EQ(header.loadname, std::string(10, ' ')) << name;
  EXPECT_EQ(header.unused_0c + header.unused_16 + header.unused_21, 0) << name;
}

// tavik-build's folder `out` of build NAME "Sprites": its load file holds the dispatch and
// each bank file as the format and the build say, and, placed where no file order or alignment
// would put it, draws every form at `places` as its bank's own entry code does, and with
// `erased` erases it from bank $7F as the erase bank's entry code does.
void expect_load_file_draws_every_form(const fs::path& out, bool erased,
                                       const std::vector<uint16_t>& places) {
  const nlohmann::json manifest = build_test::read_manifest(out, "Sprites");
  const size_t banks = manifest["banks"].size();
  const size_t erase_banks = erased ? manifest["erase"]["banks"].size() : 0;
  std::vector<std::string> bank_files;
  for (size_t n = 0; n < banks + erase_banks; ++n) {
    const std::string number = (n < banks ? n : n - banks) < 10 ? "0" : "";
    bank_files.push_back(std::string(n < banks ? "Sprites" : "SpritesErase") + number +
                         std::to_string(n < banks ? n : n - banks));
  }

  const outcome<omf_file> read = read_omf(tavik_test::read_bytes(out / "Sprites.omf"));
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->segments.size(), 1 + banks + erase_banks);
  const tavik_test::omf_segment& dispatch = read->segments[0];
  expect_written_header(dispatch.header, "Sprites", 0);
  std::set<int> called;
  for (const tavik_test::omf_record& record : dispatch.records) {
    const tavik_test::omf_relocation& field = record.relocation;
    if (record.opcode == tavik_test::OMF_CRELOC) {
      EXPECT_EQ(field.count, 2) << "cRELOC at $" << hex_text(record.at, 6);
      EXPECT_EQ(field.shift, 0);
      EXPECT_LT(field.value, dispatch.header.length);
    } else if (record.opcode == tavik_test::OMF_CINTERSEG) {
      EXPECT_EQ(field.count, 3) << "cINTERSEG at $" << hex_text(record.at, 6);
      EXPECT_EQ(field.shift, 0);
      EXPECT_EQ(field.value, 0u);
      EXPECT_GE(field.segment, 2);
      ASSERT_GE(field.offset, 1u);
      EXPECT_EQ(dispatch.image[field.offset - 1], 0x22) << "a JSL's operand";
      called.insert(field.segment);
    } else {
      EXPECT_TRUE(record.opcode == tavik_test::OMF_LCONST || record.opcode == tavik_test::OMF_END)
          << "opcode $" << hex_text(record.opcode, 2);
    }
  }
  EXPECT_EQ(called.size(), banks + erase_banks) << "every bank segment is called";
  for (size_t n = 0; n < bank_files.size(); ++n) {
    const tavik_test::omf_segment& bank = read->segments[n + 1];
    expect_written_header(bank.header, bank_files[n], 0x10000);
    ASSERT_EQ(bank.records.size(), 2u) << bank_files[n];
    EXPECT_EQ(bank.records[0].opcode, tavik_test::OMF_LCONST);
    EXPECT_TRUE(bank.image == tavik_test::read_bytes(out / (bank_files[n] + ".bin")))
        << bank_files[n];
  }

  std::vector<uint32_t> addresses = {DISPATCH_AT};
  for (size_t n = 0; n < bank_files.size(); ++n) {
    addresses.push_back(uint32_t(FIRST_BANK + bank_files.size() - 1 - n) << 16);
  }
  simulator loaded;
  const outcome<void> load = tavik_test::load_omf(*read, addresses, loaded);
  ASSERT_TRUE(load) << load.error();
  simulator reference;
  for (size_t n = 0; n < bank_files.size(); ++n) {
    const uint8_t bank = uint8_t(n < banks ? REFERENCE_BANK + n : REFERENCE_ERASE_BANK + n - banks);
    ASSERT_TRUE(reference.load_file((out / (bank_files[n] + ".bin")).string(), bank));
  }
  for (simulator* machine : {&loaded, &reference}) {
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
      machine->poke(uint32_t(ERASE_BACKGROUND) << 16 | offset, uint8_t(offset * 7 + 3));
    }
  }

  const uint32_t draw_entry = DISPATCH_AT + dispatch.header.entry;
  const std::vector<placed_form> forms = manifest_forms(manifest, erased);
  std::vector<bytes> noise;
  for (const uint16_t place : places) noise.push_back(noise_screen(place));
  ASSERT_FALSE(forms.empty());
  for (const placed_form& form : forms) {
    for (size_t n = 0; n < places.size(); ++n) {
      const uint16_t place = places[n];
      const std::string what =
          "form " + std::to_string(form.draw_number) + " at $" + hex_text(place, 4);
      const bytes& before = noise[n];
      reference.load(SCREEN_START, before);
      call_directly(reference, uint32_t(REFERENCE_BANK + form.bank) << 16, uint16_t(form.relative),
                    place, what);
      loaded.load(SCREEN_START, before);
      tavik_test::expect_long_call_returns(loaded, draw_entry, uint16_t(form.draw_number), place,
                                           what);
      const bytes drawn = screen(reference);
      ASSERT_TRUE(screen(loaded) == drawn) << what << " drawn through DrawSpritesL";
      if (!erased) continue;

      call_directly(reference, uint32_t(REFERENCE_ERASE_BANK + form.erase_bank) << 16,
                    uint16_t(form.erase_relative), place, what);
      tavik_test::expect_long_call_returns(loaded, draw_entry + 8, uint16_t(form.draw_number),
                                           place, what);
      const bytes erased_screen = screen(loaded);
      ASSERT_TRUE(erased_screen == screen(reference)) << what << " erased through EraseSpritesL";
      int unrestored = 0;
      for (uint32_t at = 0; at < drawn.size(); ++at) {
        const uint8_t background =
            loaded.peek(uint32_t(ERASE_BACKGROUND) << 16 | ((SCREEN_START + at) & 0xFFFF));
        if (drawn[at] != before[at] && erased_screen[at] != background) ++unrestored;
      }
      EXPECT_EQ(unrestored, 0) << what << ": bytes the drawing changed and the erasing left";
    }
    if (::testing::Test::HasFailure()) return;  // one form's account is enough
  }
}

// Builds the example as the manual does, into `out` of a fresh folder, with `extra` options.
fs::path build_example(const tavik_test::temp_dir& folder, const std::vector<std::string>& extra) {
  const fs::path examples = fs::path(TAVIK_SOURCE_DIR) / "examples";
  fs::copy_file(examples / "sheet.gif", folder.path() / "sheet.gif");
  fs::copy_file(examples / "colors.txt", folder.path() / "colors.txt");
  std::vector<std::string> args = {"-q",         "-n",         "Sprites",    "--frame",
                                   "FF00FF",     "--variants", "mirror,odd", "-p",
                                   "colors.txt", "-o",         "out"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("sheet.gif");
  const auto run = tavik_test::run_build(args, folder.path());
  EXPECT_EQ(run.status, 0) << run.err;
  return folder.path() / "out";
}

// Builds 320 cells of 16 by 16 pixels of noise in 15 colours, which fill four banks (three
// more for their erasing), into `out` of a fresh folder.
fs::path build_batch(const tavik_test::temp_dir& folder, const std::vector<std::string>& extra) {
  build_test::write_noise_sheet(folder.path() / "batch.png", 20, 16, 16);
  std::vector<std::string> args = {"-q",         "-n",   "Sprites", "--grid", "16x16",
                                   "--variants", "none", "-o",      "out"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("batch.png");
  const auto run = tavik_test::run_build(args, folder.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const nlohmann::json manifest = build_test::read_manifest(folder.path() / "out", "Sprites");
  EXPECT_GE(manifest["forms"].size(), 300u);
  EXPECT_GE(manifest["banks"].size(), 3u);
  return folder.path() / "out";
}

// Two places on the screen: the first line's first byte and one inside.
const std::vector<uint16_t> TWO_PLACES = {0x2000, 0x2000 + 160 * 100 + 41};
const std::vector<uint16_t> ONE_PLACE = {0x2000 + 160 * 60 + 30};

TEST(OmfLoadFile, TheExamplesFileLoadsAnywhereAndDrawsEveryForm) {
  tavik_test::temp_dir folder;
  expect_load_file_draws_every_form(build_example(folder, {}), false, TWO_PLACES);
}

TEST(OmfLoadFile, TheExamplesFileCutShortOrWithAByteChangedNeverPassesUnchecked) {
  tavik_test::temp_dir folder;
  const bytes file = tavik_test::read_bytes(build_example(folder, {}) / "Sprites.omf");
  ASSERT_TRUE(read_omf(file));
  // Cut anywhere, the file is refused: no segment's BYTECNT or body ends there.
  for (size_t size = 0; size < file.size(); size += 3) {
    EXPECT_FALSE(read_omf(std::span(file.data(), size))) << "cut at " << size;
  }
  // A byte changed anywhere is read or refused, never a crash under the sanitizers; a read
  // file still places and relocates.
  tavik_test::dice dice(25);
  const uint32_t addresses_at[] = {DISPATCH_AT, 0x040000, 0x050000, 0x060000};
  for (int trial = 0; trial < 2000; ++trial) {
    bytes changed = file;
    changed[size_t(dice.roll(0, int(file.size()) - 1))] = uint8_t(dice.raw());
    const outcome<omf_file> read = read_omf(changed);
    if (!read) continue;
    const size_t segments = std::min(read->segments.size(), std::size(addresses_at));
    if (segments == read->segments.size()) {
      (void)relocate_omf(*read, std::span(addresses_at, segments));
    }
  }
}

TEST(OmfLoadFile, TheExamplesFileWithEraseDrawsAndErasesEveryForm) {
  tavik_test::temp_dir folder;
  expect_load_file_draws_every_form(build_example(folder, {"--erase", "7F"}), true, TWO_PLACES);
}

TEST(OmfLoadFile, ABatchOverSeveralBanksLoadsAnywhereAndDrawsEveryForm) {
  tavik_test::temp_dir folder;
  expect_load_file_draws_every_form(build_batch(folder, {}), false, ONE_PLACE);
}

TEST(OmfLoadFile, ABatchOverSeveralBanksWithEraseDrawsAndErasesEveryForm) {
  tavik_test::temp_dir folder;
  expect_load_file_draws_every_form(build_batch(folder, {"--erase", "7F"}), true, ONE_PLACE);
}

}  // namespace
