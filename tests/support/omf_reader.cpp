// The load file reader and loader of the tests.

#include "support/omf_reader.h"

#include <algorithm>

namespace tavik_test {

namespace {

// The 65C816's whole memory: no segment asks for more.
constexpr uint64_t MEMORY_SIZE = 0x1000000;

std::string hex(uint64_t value) {
  // Digits grow in pairs while higher bits remain, so 0x5 asks for 2 digits and 0x10000 for 6. The
  // cap of 8 matches the 32 bits passed on.
  int digits = 2;
  while (digits < 16 && value >> (4 * digits) != 0) digits += 2;
  return "$" + hex_text(uint32_t(value), std::min(digits, 8));
}

// Little-endian numbers read from a span that the caller has checked is long enough.
uint32_t number_at(std::span<const uint8_t> bytes, uint64_t at, int size) {
  uint32_t value = 0;
  // Goes from the last byte to the first, so the bytes 34 12 give 0x1234.
  for (int n = size - 1; n >= 0; --n) value = value << 8 | bytes[at + uint64_t(n)];
  return value;
}

// A cursor over a segment's body that refuses to pass the segment's end.
class body_cursor {
 public:
  // Both positions count from the start of the file, not of the segment, so messages can name file
  // offsets. `at` must not be past `end`, or left() would wrap to a huge number; read_header
  // ensures this by holding DISPDATA to BYTECNT.
  body_cursor(std::span<const uint8_t> bytes, uint64_t at, uint64_t end)
      : bytes_(bytes), at_(at), end_(end) {}

  uint64_t at() const { return at_; }
  uint64_t left() const { return end_ - at_; }
  bool has(uint64_t size) const { return size <= left(); }
  // Does not check the end itself: has() must have accepted the size first.
  uint32_t take(int size) {
    const uint32_t value = number_at(bytes_, at_, size);
    at_ += uint64_t(size);
    return value;
  }
  std::span<const uint8_t> take_bytes(uint64_t size) {
    const std::span<const uint8_t> taken = bytes_.subspan(at_, size);
    at_ += size;
    return taken;
  }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t at_;
  uint64_t end_;
};

bool load_file_type(uint16_t kind) {
  // Only the low five bits choose the type; the other bits of KIND are accepted whatever they are.
  switch (kind & 0x1F) {
    case 0x00:  // code
    case 0x01:  // data
    case 0x02:  // jump table
    case 0x04:  // pathname
    case 0x10:  // initialization
    case 0x12:  // direct page and stack
      return true;
    default:
      return false;
  }
}

// An opcode not listed is named CONST, so read_body rejects unknown opcodes before it asks for a
// name.
const char* record_name(uint8_t opcode) {
  switch (opcode) {
    case OMF_RELOC:
      return "RELOC";
    case OMF_INTERSEG:
      return "INTERSEG";
    case OMF_CRELOC:
      return "cRELOC";
    case OMF_CINTERSEG:
      return "cINTERSEG";
    case OMF_LCONST:
      return "LCONST";
    case OMF_DS:
      return "DS";
    default:
      return "CONST";
  }
}

// Reads and checks the header of the segment at `at`; `number` is its place in the file,
// from 1.
outcome<omf_header> read_header(std::span<const uint8_t> bytes, uint64_t at, int number) {
  const uint64_t left = bytes.size() - at;
  // number_at checks no bounds, so this test has to come before the fixed fields are read.
  if (left < OMF_FIXED_HEADER) {
    return fail("truncated header: " + std::to_string(left) + " bytes where a header takes " +
                hex(OMF_FIXED_HEADER) + " at least");
  }
  const auto field = [&](uint32_t offset, int size) { return number_at(bytes, at + offset, size); };
  omf_header header;
  header.bytecnt = field(0x00, 4);
  header.resspc = field(0x04, 4);
  header.length = field(0x08, 4);
  header.unused_0c = uint8_t(field(0x0C, 1));
  header.lablen = uint8_t(field(0x0D, 1));
  header.numlen = uint8_t(field(0x0E, 1));
  header.version = uint8_t(field(0x0F, 1));
  header.banksize = field(0x10, 4);
  header.kind = uint16_t(field(0x14, 2));
  header.unused_16 = uint16_t(field(0x16, 2));
  header.org = field(0x18, 4);
  header.align = field(0x1C, 4);
  header.numsex = uint8_t(field(0x20, 1));
  header.unused_21 = uint8_t(field(0x21, 1));
  header.segnum = uint16_t(field(0x22, 2));
  header.entry = field(0x24, 4);
  header.dispname = uint16_t(field(0x28, 2));
  header.dispdata = uint16_t(field(0x2A, 2));

  // VERSION first: the layout of every other field depends on it.
  if (header.version != 2) {
    return fail("VERSION " + std::to_string(header.version) + ", where a version 2 file has 2");
  }
  // First link of the chain that keeps the name reads inside the file: DISPNAME + 10 is at most
  // DISPDATA, which is at most BYTECNT, which is at most the bytes left. It also means that an
  // accepted BYTECNT is never 0, so read_omf moves forward with each segment.
  if (header.bytecnt > left) {
    return fail("BYTECNT " + hex(header.bytecnt) + " passes the end of the file (" + hex(left) +
                " bytes left)");
  }
  if (header.numlen != 4) {
    return fail("NUMLEN " + std::to_string(header.numlen) + ", where numbers take 4 bytes");
  }
  if (header.numsex != 0) {
    return fail("NUMSEX " + std::to_string(header.numsex) + ", where numbers are little-endian");
  }
  if (header.dispname < OMF_FIXED_HEADER) {
    return fail("DISPNAME " + hex(header.dispname) + " inside the header's fixed fields");
  }
  if (header.dispdata > header.bytecnt) {
    return fail("DISPDATA " + hex(header.dispdata) + " past BYTECNT " + hex(header.bytecnt));
  }
  if (uint32_t(header.dispname) + 10 > header.dispdata) {
    return fail("LOADNAME at DISPNAME " + hex(header.dispname) + " passes DISPDATA " +
                hex(header.dispdata));
  }
  // TEMPORG takes offsets 0x2C to 0x2F, so it can be there only when the names start at 0x30 or
  // later.
  if (header.dispname >= 0x30) header.temporg = field(0x2C, 4);
  header.loadname.assign(bytes.begin() + int64_t(at) + header.dispname,
                         bytes.begin() + int64_t(at) + header.dispname + 10);
  uint32_t name_at = uint32_t(header.dispname) + 10;
  uint32_t name_size = header.lablen;
  // A LABLEN of 0 means that the name carries its own length byte; otherwise the name is LABLEN
  // bytes wide. With LABLEN 0 and DISPNAME 0x2C, LOADNAME ends at 0x36, the length byte is there
  // and the name starts at 0x37.
  if (header.lablen == 0) {
    if (name_at + 1 > header.dispdata) {
      return fail("SEGNAME's length byte at " + hex(name_at) + " passes DISPDATA " +
                  hex(header.dispdata));
    }
    name_size = field(name_at, 1);
    ++name_at;
  }
  if (name_at + name_size > header.dispdata) {
    return fail("SEGNAME of " + std::to_string(name_size) + " bytes at " + hex(name_at) +
                " passes DISPDATA " + hex(header.dispdata));
  }
  header.segname.assign(bytes.begin() + int64_t(at) + name_at,
                        bytes.begin() + int64_t(at) + name_at + name_size);
  if (header.banksize > OMF_BANK) {
    return fail("BANKSIZE " + hex(header.banksize) + " over " + hex(OMF_BANK));
  }
  // A power of two shares no bit with the number below it: 0x100 & 0xFF is 0, but 0x300 & 0x2FF is
  // 0x200. An ALIGN of 0 passes too and asks for no alignment.
  if (header.align > OMF_BANK || (header.align & (header.align - 1)) != 0) {
    return fail("ALIGN " + hex(header.align) + ", not 0 nor a power of two up to " + hex(OMF_BANK));
  }
  if (!load_file_type(header.kind)) {
    return fail("KIND " + hex(header.kind) + ": type " + hex(header.kind & 0x1F) +
                " is not a load file's");
  }
  if (header.segnum != number) {
    return fail("SEGNUM " + std::to_string(header.segnum) + " in the file's place " +
                std::to_string(number));
  }
  // Also limits how much memory the body can make the reader allocate, as read_body holds each
  // image to LENGTH.
  if (header.length > MEMORY_SIZE) {
    return fail("LENGTH " + hex(header.length) + " over the machine's 16 MB");
  }
  // Keeps LENGTH less RESSPC in read_body from wrapping below zero.
  if (header.resspc > header.length) {
    return fail("RESSPC " + hex(header.resspc) + " over LENGTH " + hex(header.length));
  }
  // ENTRY is an offset into the segment, so it must be below LENGTH; an empty segment has no such
  // offset and may only have 0.
  if (header.entry >= header.length && !(header.entry == 0 && header.length == 0)) {
    return fail("ENTRY " + hex(header.entry) + " not within LENGTH " + hex(header.length));
  }
  if (header.banksize != 0 && header.length > header.banksize) {
    return fail("LENGTH " + hex(header.length) + " over BANKSIZE " + hex(header.banksize));
  }
  return header;
}

// Reads the body of `segment`, whose header is read, up to its END.
outcome<void> read_body(std::span<const uint8_t> bytes, omf_segment& segment) {
  const omf_header& header = segment.header;
  body_cursor body(bytes, uint64_t(segment.at) + header.dispdata,
                   uint64_t(segment.at) + header.bytecnt);
  // The records must supply exactly this many bytes. The RESSPC zeros are not in the body;
  // relocate_omf appends them.
  const uint64_t loadable = header.length - header.resspc;
  while (true) {
    if (!body.has(1)) return fail("the body ends at " + hex(body.at()) + " without END");
    omf_record record;
    record.at = uint32_t(body.at());
    record.opcode = uint8_t(body.take(1));
    const std::string where = " at " + hex(record.at);
    const uint8_t opcode = record.opcode;
    if (opcode == OMF_END) {
      // END must be the last byte that BYTECNT counts, because read_omf looks for the next segment
      // right after BYTECNT.
      if (body.left() != 0) {
        return fail("END" + where + " leaves " + hex(body.left()) + " bytes of BYTECNT after it");
      }
      if (segment.image.size() != loadable) {
        return fail("the body loads " + hex(segment.image.size()) + " bytes where LENGTH " +
                    hex(header.length) + " less RESSPC " + hex(header.resspc) + " is " +
                    hex(loadable));
      }
      segment.records.push_back(std::move(record));
      return {};
    }
    // For a CONST the opcode is itself the number of data bytes, while LCONST and DS have a 4-byte
    // count after it. END is opcode 0 in OMF and would pass as an empty CONST, so it is handled
    // before this.
    if (opcode <= OMF_CONST_LAST || opcode == OMF_LCONST || opcode == OMF_DS) {
      uint64_t count = opcode;
      if (opcode == OMF_LCONST || opcode == OMF_DS) {
        if (!body.has(4)) return fail(std::string(record_name(opcode)) + where + " is truncated");
        count = body.take(4);
      }
      // Tested before the image grows, so a DS with a huge count fails here instead of allocating
      // that much. The sum is 64 bits wide and cannot wrap.
      if (segment.image.size() + count > loadable) {
        return fail(std::string(record_name(opcode)) + where + " of " + hex(count) +
                    " bytes loads past LENGTH " + hex(header.length) + " (" +
                    hex(segment.image.size()) + " loaded)");
      }
      if (opcode == OMF_DS) {
        record.zeros = uint32_t(count);
        segment.image.resize(segment.image.size() + count, 0);
      } else {
        if (!body.has(count)) {
          return fail(std::string(record_name(opcode)) + where + " of " + hex(count) +
                      " bytes passes BYTECNT (" + hex(body.left()) + " bytes left)");
        }
        const std::span<const uint8_t> data = body.take_bytes(count);
        record.bytes.assign(data.begin(), data.end());
        segment.image.insert(segment.image.end(), data.begin(), data.end());
      }
      segment.records.push_back(std::move(record));
      continue;
    }
    if (opcode == OMF_SUPER) return fail("SUPER" + where + ": this reader does not take it");
    // Bytes after the opcode. RELOC has count 1, shift 1, offset 4 and value 4, which makes 10;
    // INTERSEG adds 2 for the file and 2 for the segment. The compact forms have 2-byte offsets
    // and values, and cINTERSEG adds a 1-byte segment: 7.
    const int size = opcode == OMF_RELOC       ? 10
                     : opcode == OMF_INTERSEG  ? 14
                     : opcode == OMF_CRELOC    ? 6
                     : opcode == OMF_CINTERSEG ? 7
                                               : 0;
    if (size == 0) return fail("opcode " + hex(opcode) + where + " is not a load file's record");
    if (!body.has(uint64_t(size))) {
      return fail(std::string(record_name(opcode)) + where + " is truncated");
    }
    const bool compact = opcode == OMF_CRELOC || opcode == OMF_CINTERSEG;
    omf_relocation& field = record.relocation;
    field.count = uint8_t(body.take(1));
    // Signed: a positive shift moves the value left and a negative one right, so the byte 0xF0 is
    // -16.
    field.shift = int8_t(body.take(1));
    field.offset = body.take(compact ? 2 : 4);
    if (opcode == OMF_INTERSEG) {
      field.file = uint16_t(body.take(2));
      field.segment = uint16_t(body.take(2));
    } else if (opcode == OMF_CINTERSEG) {
      field.segment = uint16_t(body.take(1));
    }
    field.value = body.take(compact ? 2 : 4);
    const std::string name = record_name(opcode) + where;
    if (field.count < 1 || field.count > 4) {
      return fail(name + ": a field of " + std::to_string(field.count) + " bytes, not 1 to 4");
    }
    // A relocation may only patch bytes that earlier records loaded. relocate_omf replays the
    // records in the same order and writes into the image without a check of its own, so it
    // depends on this one.
    if (uint64_t(field.offset) + field.count > segment.image.size()) {
      return fail(name + ": its field of " + std::to_string(field.count) + " bytes at " +
                  hex(field.offset) + " passes the " + hex(segment.image.size()) +
                  " bytes loaded before it");
    }
    // Only INTERSEG stores a file number; for the other records this compares the default that the
    // field was created with.
    if (field.file != 1) {
      return fail(name + " names load file " + std::to_string(field.file) +
                  ", and this reader takes the file's own segments only");
    }
    // relocate_omf takes segment 0 to mean the record's own segment, so a 0 let through here would
    // be patched against the wrong base without any error.
    if ((opcode == OMF_INTERSEG || opcode == OMF_CINTERSEG) && field.segment == 0) {
      return fail(name + " names segment 0");
    }
    segment.records.push_back(std::move(record));
  }
}

// The field's value once relocated against a segment loaded at `base`.
uint32_t relocated_value(const omf_relocation& field, uint32_t base) {
  // The address wraps to 32 bits before it is shifted, and the wider type then holds the shifted
  // bits. Base 0x030000 with value 0x1234 and shift -16 gives 0x03, the bank byte. Shifts of 32 or
  // more are answered with 0 directly.
  const uint64_t sum = uint32_t(base + field.value);
  if (field.shift >= 0) return field.shift >= 32 ? 0 : uint32_t(sum << field.shift);
  return -field.shift >= 32 ? 0 : uint32_t(sum >> -field.shift);
}

}  // namespace

// Segments are read one after another from the start, each found by adding the BYTECNT of the one
// before. The first fault ends the reading, and its message gets the segment's number and file
// offset in front.
outcome<omf_file> read_omf(std::span<const uint8_t> bytes) {
  omf_file file;
  uint64_t at = 0;
  while (at < bytes.size()) {
    const int number = int(file.segments.size()) + 1;
    const std::string where = "segment " + std::to_string(number) + " at " + hex(at) + ": ";
    outcome<omf_header> header = read_header(bytes, at, number);
    if (!header) return fail(where + header.error());
    omf_segment segment;
    segment.at = uint32_t(at);
    segment.header = std::move(*header);
    const outcome<void> body = read_body(bytes, segment);
    if (!body) return fail(where + body.error());
    at += segment.header.bytecnt;
    file.segments.push_back(std::move(segment));
  }
  if (file.segments.empty()) return fail("the file holds no segment");
  // Done only once all segments are read, because a record may name a segment that comes later in
  // the file. relocate_omf uses the number as an index into the addresses and relies on this
  // check.
  for (const omf_segment& segment : file.segments) {
    for (const omf_record& record : segment.records) {
      const uint16_t target = record.relocation.segment;
      if (target > file.segments.size()) {
        return fail("segment " + std::to_string(segment.header.segnum) + "'s " +
                    record_name(record.opcode) + " at " + hex(record.at) + " names segment " +
                    std::to_string(target) + ", which the file does not hold");
      }
    }
  }
  return file;
}

// `addresses` has one load address for each segment, in file order. All placements are checked
// before the first image is built, since a record may need the address of any segment. Each image
// returned is LENGTH bytes long.
outcome<std::vector<std::vector<uint8_t>>> relocate_omf(const omf_file& file,
                                                        std::span<const uint32_t> addresses) {
  if (addresses.size() != file.segments.size()) {
    return fail(std::to_string(addresses.size()) + " addresses for " +
                std::to_string(file.segments.size()) + " segments");
  }
  for (size_t n = 0; n < file.segments.size(); ++n) {
    const omf_header& header = file.segments[n].header;
    const uint64_t address = addresses[n];
    const std::string name = "segment " + std::to_string(n + 1) + " at " + hex(address);
    if (address + header.length > MEMORY_SIZE) return fail(name + " leaves the memory");
    // An ORG of 0 leaves the segment free to go anywhere; any other value fixes its address.
    if (header.org != 0 && address != header.org) {
      return fail(name + " where its ORG is " + hex(header.org));
    }
    if (header.align != 0 && address % header.align != 0) {
      return fail(name + " breaks its ALIGN " + hex(header.align));
    }
    // The first and last byte must lie in the same bank: 0x20 bytes at 0x02FFF0 end at 0x03000F,
    // which crosses for a BANKSIZE of 0x10000. An empty segment has no last byte, so it is left
    // out.
    if (header.banksize != 0 && header.length != 0 &&
        address / header.banksize != (address + header.length - 1) / header.banksize) {
      return fail(name + " crosses a boundary of its BANKSIZE " + hex(header.banksize));
    }
    for (size_t other = 0; other < n; ++other) {
      const uint64_t start = addresses[other];
      const uint64_t end = start + file.segments[other].header.length;
      // The ends are exclusive, so a segment may start right where another stops. An empty segment
      // strictly inside another counts as an overlap.
      if (address < end && start < address + header.length) {
        return fail(name + " overlaps segment " + std::to_string(other + 1));
      }
    }
  }
  std::vector<std::vector<uint8_t>> images;
  for (size_t n = 0; n < file.segments.size(); ++n) {
    const omf_segment& segment = file.segments[n];
    std::vector<uint8_t> image;
    image.reserve(segment.header.length);
    // Builds the image afresh from the records instead of copying segment.image, so the file's
    // data stays unpatched and can be relocated again to other addresses.
    for (const omf_record& record : segment.records) {
      if (record.opcode == OMF_END) break;
      if (record.opcode == OMF_DS) {
        image.resize(image.size() + record.zeros, 0);
      } else if (record.opcode == OMF_LCONST || record.opcode <= OMF_CONST_LAST) {
        image.insert(image.end(), record.bytes.begin(), record.bytes.end());
      } else {
        // A relocation patches bytes already loaded, as the reader checked.
        const omf_relocation& field = record.relocation;
        // Segment numbers in the file start at 1 and the address list at 0; 0 stands for the
        // segment that holds the record.
        const size_t target = field.segment == 0 ? n : size_t(field.segment) - 1;
        const uint32_t value = relocated_value(field, addresses[target]);
        for (int byte = 0; byte < field.count; ++byte) {
          // Writes the low byte first and drops what does not fit: 0x031234 in a 2-byte field
          // becomes 34 12.
          image[field.offset + uint32_t(byte)] = uint8_t(value >> (8 * byte));
        }
      }
    }
    image.resize(segment.header.length, 0);  // RESSPC's zeros
    images.push_back(std::move(image));
  }
  return images;
}

outcome<void> load_omf(const omf_file& file, std::span<const uint32_t> addresses,
                       simulator& machine) {
  // All images are made before the first is loaded, so a bad address leaves the machine's memory
  // as it was.
  outcome<std::vector<std::vector<uint8_t>>> images = relocate_omf(file, addresses);
  if (!images) return fail(images.error());
  for (size_t n = 0; n < images->size(); ++n) machine.load(addresses[n], (*images)[n]);
  return {};
}

}  // namespace tavik_test
