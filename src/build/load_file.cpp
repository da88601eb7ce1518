// The load file: the same dispatch code as the ca65 source's, assembled here byte by byte,
// with a relocation record for every field that holds an address, so that the loader may put
// the dispatch segment anywhere in a bank and each bank segment in any bank.

#include "build/load_file.h"

#include <algorithm>
#include <initializer_list>
#include <map>

#include "build/progress.h"

namespace {

// Record opcodes of a load file's body.
constexpr uint8_t OP_END = 0x00;
constexpr uint8_t OP_LCONST = 0xF2;
constexpr uint8_t OP_INTERSEG = 0xE3;
constexpr uint8_t OP_CRELOC = 0xF5;
constexpr uint8_t OP_CINTERSEG = 0xF6;

// A segment may take at most a bank, and a bank segment starts at offset $0000 of one.
constexpr uint32_t BANK_BYTES = 0x10000;
// The header's fixed fields end at $30 in version 2.1 (TEMPORG is the last); the ten bytes of
// LOADNAME follow, then SEGNAME as a length byte and its letters.
constexpr uint16_t LOADNAME_AT = 0x30;
constexpr size_t LOADNAME_BYTES = 10;
constexpr uint8_t OMF_VERSION = 2;
constexpr uint8_t NUMBER_BYTES = 4;
constexpr uint16_t KIND_STATIC_CODE = 0x0000;
// cINTERSEG names its segment in one byte; past that the long INTERSEG record serves.
constexpr uint16_t LAST_SHORT_SEGMENT = 0xFF;

// The 65C816 instructions of the dispatch code.
constexpr uint8_t ASL_A = 0x0A;
constexpr uint8_t JSR_ABS = 0x20;
constexpr uint8_t JSL_LONG = 0x22;
constexpr uint8_t PHK = 0x4B;
constexpr uint8_t RTS = 0x60;
constexpr uint8_t RTL = 0x6B;
constexpr uint8_t JMP_ABS_X_INDIRECT = 0x7C;
constexpr uint8_t PHB = 0x8B;
constexpr uint8_t TAX = 0xAA;
constexpr uint8_t PLB = 0xAB;
constexpr uint8_t LDA_ABS_X = 0xBD;

void put_word(std::string& out, uint32_t value) {
  out += char(value & 0xFF);
  out += char(value >> 8 & 0xFF);
}

void put_long(std::string& out, uint32_t value) {
  put_word(out, value & 0xFFFF);
  put_word(out, value >> 16);
}

// A field of a segment that the loader fills with an address: `target` in the segment itself
// (segment 0) or in another segment of the file.
struct relocation {
  uint16_t at = 0;
  uint8_t bytes = 0;
  uint16_t segment = 0;
  uint16_t target = 0;
};

// The dispatch segment as it is assembled: its bytes, its labels, and the fields that name a
// label (resolved once every label is known) or another segment.
class dispatch_assembly {
 public:
  void code(std::initializer_list<uint8_t> bytes) {
    for (const uint8_t byte : bytes) bytes_ += char(byte);
  }
  void word(uint16_t value) { put_word(bytes_, value); }
  void label(const std::string& name) { labels_[name] = bytes_.size(); }
  size_t size() const { return bytes_.size(); }

  // The 16-bit address of a label, which the loader makes from the segment's place.
  void address_of(const std::string& name) {
    pending_.push_back({bytes_.size(), name});
    word(0);
  }

  // A JSL to the start of another segment.
  void long_call(uint16_t segment) {
    code({JSL_LONG});
    relocations_.push_back({uint16_t(bytes_.size()), 3, segment, 0});
    bytes_ += std::string(3, '\0');
  }

  // The bytes, with every label's offset written where it is named (the loader overwrites
  // it with the address), and the relocations. Called once the code fits a bank.
  std::pair<std::string, std::vector<relocation>> finish() {
    for (const auto& [at, name] : pending_) {
      const uint16_t offset = uint16_t(labels_.at(name));
      bytes_[at] = char(offset & 0xFF);
      bytes_[at + 1] = char(offset >> 8);
      relocations_.push_back({uint16_t(at), 2, 0, offset});
    }
    std::stable_sort(relocations_.begin(), relocations_.end(),
                     [](const relocation& a, const relocation& b) { return a.at < b.at; });
    return {std::move(bytes_), std::move(relocations_)};
  }

 private:
  std::string bytes_;
  std::map<std::string, size_t> labels_;
  std::vector<std::pair<size_t, std::string>> pending_;
  std::vector<relocation> relocations_;
};

// A long entry: JSL here from any bank with any data bank; the routine reads its tables
// through the data bank, so it is set to this segment's bank for the call.
void long_entry(dispatch_assembly& code, const std::string& routine) {
  code.code({PHB, PHK, PLB, JSR_ABS});
  code.address_of(routine);
  code.code({PLB, RTL});
}

// A dispatch routine as the ca65 source has it: the form's relative number by its Draw number
// into A, then through the stub of its bank, whose long call reaches the bank's entry code.
void dispatch(dispatch_assembly& code, const std::string& routine,
              const std::vector<std::pair<int, int>>& placed, uint16_t first_segment,
              size_t banks) {
  code.label(routine);
  code.code({ASL_A, TAX, LDA_ABS_X});
  code.address_of(routine + "Num");
  code.code({JMP_ABS_X_INDIRECT});
  code.address_of(routine + "Bank");
  code.label(routine + "Num");
  for (const auto& placement : placed) code.word(uint16_t(placement.second));
  code.label(routine + "Bank");
  for (const auto& placement : placed) {
    code.address_of(routine + "Bank" + std::to_string(placement.first));
  }
  for (size_t bank = 0; bank < banks; ++bank) {
    code.label(routine + "Bank" + std::to_string(bank));
    code.long_call(uint16_t(first_segment + bank));
    code.code({PHK, PLB, RTS});
  }
}

// One segment: the v2.1 header, then its bytes in one LCONST, its relocation records and END.
std::string segment(const std::string& name, uint16_t number, uint32_t align,
                    const std::string& bytes, const std::vector<relocation>& relocations) {
  std::string body;
  body += char(OP_LCONST);
  put_long(body, uint32_t(bytes.size()));
  body += bytes;
  for (const relocation& field : relocations) {
    if (field.segment == 0) {
      body += char(OP_CRELOC);
      body += char(field.bytes);
      body += char(0);  // no shift
      put_word(body, field.at);
      put_word(body, field.target);
    } else if (field.segment <= LAST_SHORT_SEGMENT) {
      body += char(OP_CINTERSEG);
      body += char(field.bytes);
      body += char(0);
      put_word(body, field.at);
      body += char(field.segment);
      put_word(body, field.target);
    } else {
      body += char(OP_INTERSEG);
      body += char(field.bytes);
      body += char(0);
      put_long(body, field.at);
      put_word(body, 1);  // this file
      put_word(body, field.segment);
      put_long(body, field.target);
    }
  }
  body += char(OP_END);

  const uint16_t data_at = uint16_t(LOADNAME_AT + LOADNAME_BYTES + 1 + name.size());
  std::string header;
  put_long(header, uint32_t(data_at + body.size()));  // BYTECNT
  put_long(header, 0);                                // RESSPC
  put_long(header, uint32_t(bytes.size()));           // LENGTH
  header += char(0);
  header += char(0);  // LABLEN: names carry their length
  header += char(NUMBER_BYTES);
  header += char(OMF_VERSION);
  put_long(header, BANK_BYTES);  // BANKSIZE: no segment crosses a bank
  put_word(header, KIND_STATIC_CODE);
  put_word(header, 0);
  put_long(header, 0);  // ORG: relocatable
  put_long(header, align);
  header += char(0);  // NUMSEX: little-endian
  header += char(0);
  put_word(header, number);
  put_long(header, DRAW_ENTRY_OFFSET);  // ENTRY, which only the first segment's gives
  put_word(header, LOADNAME_AT);
  put_word(header, data_at);
  put_long(header, 0);  // TEMPORG
  header += std::string(LOADNAME_BYTES, ' ');
  header += char(name.size());
  header += name;
  return header + body;
}

}  // namespace

std::string load_file_name(const build_record& record) { return record.name + ".omf"; }

outcome<load_file> make_load_file(const build_record& record, const std::vector<load_bank>& banks) {
  const std::string& name = record.name;
  std::vector<std::pair<int, int>> drawn;
  std::vector<std::pair<int, int>> erased;
  for (const routine_result& routine : record.routines) {
    drawn.emplace_back(routine.bank, routine.relative);
    erased.emplace_back(routine.erase_bank, routine.erase_relative);
  }

  // A Draw number the packer did not place would leave its table entry naming no stub.
  for (size_t number = 0; number < drawn.size(); ++number) {
    if (drawn[number].first < 0 || size_t(drawn[number].first) >= record.banks.size() ||
        (record.erase_bank &&
         (erased[number].first < 0 || size_t(erased[number].first) >= record.erase_banks.size()))) {
      return fail("Draw number " + std::to_string(number) + " is in no bank file");
    }
  }
  if (banks.size() != record.banks.size() + record.erase_banks.size()) {
    return fail("it is given " + std::to_string(banks.size()) + " bank files for " +
                std::to_string(record.banks.size() + record.erase_banks.size()));
  }
  for (const load_bank& bank : banks) {
    if (bank.bytes.size() > BANK_BYTES) return fail(bank.name + " is larger than a bank");
  }

  dispatch_assembly code;
  long_entry(code, "Draw" + name);
  if (record.erase_bank) long_entry(code, "Erase" + name);
  // The bank segments follow the dispatch segment, which is number 1.
  dispatch(code, "Draw" + name, drawn, 2, record.banks.size());
  if (record.erase_bank) {
    dispatch(code, "Erase" + name, erased, uint16_t(2 + record.banks.size()),
             record.erase_banks.size());
  }
  if (code.size() > BANK_BYTES) {
    return fail("its dispatch code and tables take " + with_commas(long(code.size())) +
                " bytes, more than the 65,536 of a bank");
  }
  if (banks.size() + 1 > UINT16_MAX) return fail("it would have more segments than 65,535");

  auto [bytes, relocations] = code.finish();
  load_file file{segment(name, 1, 0, bytes, relocations), bytes.size()};
  for (size_t bank = 0; bank < banks.size(); ++bank) {
    file.bytes += segment(banks[bank].name, uint16_t(bank + 2), BANK_BYTES, banks[bank].bytes, {});
  }
  return file;
}
