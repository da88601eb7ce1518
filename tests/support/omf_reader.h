#pragma once
// A reader and loader of version 2 load files, written from the format's reference and not
// from any writer, so that the tests hold tavik-build's load file to the format itself: every
// header field and body record is checked as it is read, a damaged file is refused with its
// reason, and a read file is placed, relocated and loaded into the simulator.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "machine/simulator.h"

namespace tavik_test {

/// The fixed part of a version 2 segment header ends here: DISPNAME's smallest value.
constexpr uint32_t OMF_FIXED_HEADER = 0x2C;
/// The largest BANKSIZE and ALIGN a segment may ask for.
constexpr uint32_t OMF_BANK = 0x10000;
/// END: the body's last record.
constexpr uint8_t OMF_END = 0x00;
/// CONST: opcodes $01 to this one are followed by that many bytes to load.
constexpr uint8_t OMF_CONST_LAST = 0xDF;
/// RELOC: a field of this segment receives an address in it (4-byte offset and value).
constexpr uint8_t OMF_RELOC = 0xE2;
/// INTERSEG: a field receives an address in another segment (file and segment numbers).
constexpr uint8_t OMF_INTERSEG = 0xE3;
/// DS: a 4-byte count of zero bytes to load.
constexpr uint8_t OMF_DS = 0xF1;
/// LCONST: a 4-byte count, then that many bytes to load.
constexpr uint8_t OMF_LCONST = 0xF2;
/// cRELOC: RELOC with a 2-byte offset and value.
constexpr uint8_t OMF_CRELOC = 0xF5;
/// cINTERSEG: INTERSEG with a 2-byte offset and value and a 1-byte segment number.
constexpr uint8_t OMF_CINTERSEG = 0xF6;
/// SUPER: packed relocations, which this reader refuses.
constexpr uint8_t OMF_SUPER = 0xF7;

/// Every field of a segment's header as the file holds it, with its two names.
struct omf_header {
  uint32_t bytecnt = 0;
  uint32_t resspc = 0;
  uint32_t length = 0;
  uint8_t unused_0c = 0;
  uint8_t lablen = 0;
  uint8_t numlen = 0;
  uint8_t version = 0;
  uint32_t banksize = 0;
  uint16_t kind = 0;
  uint16_t unused_16 = 0;
  uint32_t org = 0;
  uint32_t align = 0;
  uint8_t numsex = 0;
  uint8_t unused_21 = 0;
  uint16_t segnum = 0;
  uint32_t entry = 0;
  uint16_t dispname = 0;
  uint16_t dispdata = 0;
  uint32_t temporg = 0;  // read only when DISPNAME leaves room for it
  std::string loadname;
  std::string segname;
};

/// One relocation record of a body: the field it patches and what the field receives.
struct omf_relocation {
  uint8_t count = 0;     // bytes of the field
  int8_t shift = 0;      // positive shifts left, negative right
  uint32_t offset = 0;   // of the field, in its own segment
  uint16_t file = 1;     // the load file holding the referenced segment (INTERSEG names it)
  uint16_t segment = 0;  // the referenced segment's number; 0 for the field's own segment
  uint32_t value = 0;    // an offset in the referenced segment
};

/// One record of a body, in file order.
struct omf_record {
  uint8_t opcode = 0;
  uint32_t at = 0;             // the record's offset in the file
  std::vector<uint8_t> bytes;  // an LCONST's or CONST's bytes
  uint32_t zeros = 0;          // a DS's count
  omf_relocation relocation;   // a RELOC's, INTERSEG's, cRELOC's or cINTERSEG's fields
};

/// A segment: its header, its records, and the bytes its body loads before relocation.
struct omf_segment {
  uint32_t at = 0;  // the segment's offset in the file
  omf_header header;
  std::vector<omf_record> records;
  std::vector<uint8_t> image;  // LCONST, CONST and DS bytes in order, without RESSPC
};

/// A whole load file.
struct omf_file {
  std::vector<omf_segment> segments;
};

/// Reads a load file, checking every field and record; the reason names the segment, its
/// offset and the field that is wrong.
outcome<omf_file> read_omf(std::span<const uint8_t> bytes);

/// Each segment's memory placed at `addresses` (one per segment, 24-bit): its loaded bytes,
/// RESSPC's zeros, and every relocation applied; refused when an address breaks the segment's
/// ALIGN, ORG or BANKSIZE, leaves memory, or overlaps another segment.
outcome<std::vector<std::vector<uint8_t>>> relocate_omf(const omf_file& file,
                                                        std::span<const uint32_t> addresses);

/// Places and relocates the file's segments as `relocate_omf` does and loads them into
/// `machine`.
outcome<void> load_omf(const omf_file& file, std::span<const uint32_t> addresses,
                       simulator& machine);

}  // namespace tavik_test
