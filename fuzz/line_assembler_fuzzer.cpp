// Source lines of any bytes: the line assembler and its operand readers must
// neither crash nor give more bytes than an instruction has.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "bank/bank.h"

namespace {

// The opcodes of the assembler's table, the only first bytes it may give.
constexpr std::array<uint8_t, 34> OPCODES{0x18, 0x6B, 0x58, 0x78, 0x3B, 0x1B, 0xBA, 0x9A, 0x8A,
                                          0x98, 0x5B, 0x7B, 0x48, 0x0B, 0xDA, 0x5A, 0x2B, 0xE2,
                                          0xC2, 0xF4, 0x69, 0xA2, 0xA0, 0xA9, 0xA3, 0xAD, 0xAF,
                                          0x83, 0x8D, 0x8F, 0x29, 0xBB, 0xBF, 0x9F};

bool known_opcode(uint8_t byte) {
  if (byte == 0x09) return true;  // ORA immediate
  for (uint8_t opcode : OPCODES) {
    if (opcode == byte) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::array<uint8_t, MAX_LINE_BYTES> bytes{};
  const outcome<int> assembled = assemble_line(line, bytes);
  // Only a line of 3 or more characters with a leading TAB reaches the table to be rejected.
  if (!assembled && (line.size() < 3 || line[0] != '\t' || assembled.error().empty())) {
    std::abort();
  }
  int count = assembled ? *assembled : 0;
  if (count < 0 || count > static_cast<int>(MAX_LINE_BYTES)) std::abort();
  if (count > 0 && (line.size() < 3 || line[0] != '\t' || !known_opcode(bytes[0]))) std::abort();

  // A value comes only from a text of one of the reader's lengths.
  if (read_byte_value(line) && line.size() != 3 && line.size() != 4 && line.size() != 5) {
    std::abort();
  }
  if (read_word_value(line) && line.size() != 5 && line.size() != 6) std::abort();
  const outcome<uint32_t> address = read_long_value(line);
  if (address && (*address > 0xFFFFFF || line.size() != 7)) std::abort();
  return 0;
}
