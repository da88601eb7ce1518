/*
 * Models the part of a 65C816 that generated sprite routines use, and draws the reference picture
 * to compare with. run_routine feeds code lines to machine::step, which parses the operand,
 * carries out the instruction on the registers and the 64 KB bank, and checks the size and cycles
 * that the line records. The first fault stops the run and is the one reported; after an RTL
 * without fault, the state owed to the caller is checked too. draw_sprite puts the sprite straight
 * into its own copy of a bank, and noise_bank makes a repeatable starting bank.
 */
#include "routine_simulator.h"

#include <cstdio>
#include <optional>

namespace emitter_test {

namespace {

constexpr uint16_t CALLER_STACK = 0x01FF;
constexpr uint16_t CALLER_DIRECT_PAGE = 0x4321;
constexpr uint16_t STATE_REGISTER_START = 0x0008;
constexpr uint16_t SHADOW_BITS = 0x0030;

struct cpu {
  uint16_t a = 0, x = 0, y = 0, s = CALLER_STACK, d = CALLER_DIRECT_PAGE;
  bool carry = false;
  bool wide_a = true;  // M clear
  bool wide_index = true;
  bool interrupts_off = false;
  // The cell behind the StackAddress operand is kept apart from the memory bank, so saving S there
  // changes no byte of the returned memory.
  uint16_t stack_address_cell = 0;
  uint16_t state_register = STATE_REGISTER_START;
};

// Reads exactly `digits` upper-case hex digits; a text that is too short or any other character,
// lower case included, gives nullopt.
std::optional<unsigned> hex(const std::string& text, size_t from, size_t digits) {
  if (from + digits > text.size()) return std::nullopt;
  unsigned value = 0;
  for (size_t i = from; i < from + digits; ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

// Operand forms of the generated code.
struct operand_form {
  enum kind_t { none, immediate8, immediate16, stack_relative, absolute16, stack_cell, long_state };
  kind_t kind = none;
  unsigned value = 0;
};

std::optional<operand_form> parse_operand(const std::string& text) {
  operand_form form;
  if (text.empty()) return form;
  if (text == "StackAddress") {
    form.kind = operand_form::stack_cell;
    return form;
  }
  if (text == "$E1C068") {
    form.kind = operand_form::long_state;
    return form;
  }
  std::optional<unsigned> value;
  // Length and first characters choose the form: "#$12" is 8-bit, "#$3412" 16-bit, "$A0,S" stack
  // relative and "$3412" absolute. The ",S" test has to come before the plain five-character one,
  // which would otherwise take "$A0,S" and fail on the comma.
  if (text.size() == 4 && text.rfind("#$", 0) == 0) {
    form.kind = operand_form::immediate8;
    value = hex(text, 2, 2);
  } else if (text.size() == 6 && text.rfind("#$", 0) == 0) {
    form.kind = operand_form::immediate16;
    value = hex(text, 2, 4);
  } else if (text.size() == 5 && text[0] == '$' && text.substr(3) == ",S") {
    form.kind = operand_form::stack_relative;
    value = hex(text, 1, 2);
  } else if (text.size() == 5 && text[0] == '$') {
    form.kind = operand_form::absolute16;
    value = hex(text, 1, 4);
  }
  // Empty both when no form matched, as for "$1A0,S", and when a digit could not be read.
  if (!value) return std::nullopt;
  form.value = *value;
  return form;
}

class machine {
 public:
  // The bank must hold 65536 bytes, because read and write index it with any 16-bit address.
  machine(memory_bank memory, uint16_t screen_address) : memory_(std::move(memory)) {
    cpu_.y = screen_address;
  }

  // Runs one line; false once RTL has returned or a fault stops the run.
  bool step(const code_line& line, simulation& result);
  const cpu& state() const { return cpu_; }
  memory_bank& memory() { return memory_; }
  std::string fault;

 private:
  uint8_t read(uint16_t address) { return memory_[address]; }
  void write(uint16_t address, uint8_t value) {
    // Outside the caller's stack, memory is only written while bank 00 maps to the screen.
    if (address > CALLER_STACK && (cpu_.state_register & SHADOW_BITS) != SHADOW_BITS) {
      fail("write to bank 00 while the screen is not mapped");
    }
    memory_[address] = value;
  }
  // The high byte goes to S and the low byte below it, so words lie low byte first: pushing $3412
  // with S at $2003 puts $34 at $2003 and $12 at $2002, and leaves S at $2001, the next byte to be
  // written.
  void push16(uint16_t value) {
    write(cpu_.s, static_cast<uint8_t>(value >> 8));
    write(static_cast<uint16_t>(cpu_.s - 1), static_cast<uint8_t>(value));
    cpu_.s = static_cast<uint16_t>(cpu_.s - 2);
  }
  uint16_t pull16() {
    uint16_t low = read(static_cast<uint16_t>(cpu_.s + 1));
    uint16_t high = read(static_cast<uint16_t>(cpu_.s + 2));
    cpu_.s = static_cast<uint16_t>(cpu_.s + 2);
    return static_cast<uint16_t>(low | (high << 8));
  }
  // With an 8-bit accumulator the high byte of A survives: A = $1234 loaded with $56 becomes
  // $1256.
  uint16_t load_a(uint16_t value) {
    return cpu_.wide_a ? value : static_cast<uint16_t>((cpu_.a & 0xFF00) | (value & 0xFF));
  }
  void fail(const std::string& why) {
    // One instruction can raise several faults and the first is kept: a PHX with 8-bit index
    // registers that records 4 cycles would also fail the cycle check.
    if (fault.empty()) fault = why;
  }

  cpu cpu_;
  memory_bank memory_;
};

bool machine::step(const code_line& line, simulation& result) {
  const std::string text = line.opcode + " " + line.operand;
  std::optional<operand_form> parsed = parse_operand(line.operand);
  if (!parsed) {
    fail("unreadable operand: " + text);
    return false;
  }
  const operand_form op = *parsed;
  // Both widths are taken before the instruction runs; 1 stands for the extra byte or cycle of a
  // 16-bit operation.
  const int m16 = cpu_.wide_a ? 1 : 0;
  const int x16 = cpu_.wide_index ? 1 : 0;
  int size = 0;
  int cycles = 0;
  auto implied = [&](int c) {
    size = 1;
    cycles = c;
  };
  auto immediate_a = [&]() -> bool {
    if (op.kind != (cpu_.wide_a ? operand_form::immediate16 : operand_form::immediate8)) {
      fail("immediate width differs from the accumulator: " + text);
      return false;
    }
    size = 2 + m16;
    cycles = 2 + m16;
    return true;
  };
  const std::string& code = line.opcode;
  if (code == "SEI") {
    implied(2);
    cpu_.interrupts_off = true;
  } else if (code == "CLI") {
    implied(2);
    cpu_.interrupts_off = false;
  } else if (code == "CLC") {
    implied(2);
    cpu_.carry = false;
  } else if (code == "PHD") {
    implied(4);
    push16(cpu_.d);
  } else if (code == "PLD") {
    implied(5);
    cpu_.d = pull16();
  } else if (code == "TSC") {
    implied(2);
    // TSC, TCS, TCD and TDC move all 16 bits whatever the width of A, so they bypass load_a.
    cpu_.a = cpu_.s;
  } else if (code == "TCS") {
    implied(2);
    cpu_.s = cpu_.a;
  } else if (code == "TCD") {
    implied(2);
    cpu_.d = cpu_.a;
  } else if (code == "TDC") {
    implied(2);
    cpu_.a = cpu_.d;
  } else if (code == "TYA") {
    implied(2);
    cpu_.a = load_a(cpu_.y);
  } else if (code == "TXA") {
    implied(2);
    cpu_.a = load_a(cpu_.x);
  } else if (code == "PHX" || code == "PHY") {
    implied(3 + x16);
    if (!cpu_.wide_index) fail("8-bit index push: " + text);
    push16(code == "PHX" ? cpu_.x : cpu_.y);
  } else if (code == "PHA") {
    implied(3 + m16);
    if (!cpu_.wide_a) fail("8-bit accumulator push: " + text);
    push16(cpu_.a);
  } else if (code == "PEA" && op.kind == operand_form::absolute16) {
    size = 3;
    cycles = 5;
    push16(static_cast<uint16_t>(op.value));
  } else if (code == "RTL") {
    // No return address is pulled here: step returns false to end the run, and run_routine then
    // expects S at its starting value.
    implied(6);
  } else if (code == "SEP" || code == "REP") {
    if (op.kind != operand_form::immediate8) {
      fail("bad operand: " + text);
      return false;
    }
    size = 2;
    cycles = 3;
    // SEP sets status bits and REP clears them; a set width bit means 8 bits, so SEP #$20 narrows
    // A.
    const bool set = code == "SEP";
    if (op.value & 0x20) cpu_.wide_a = !set;
    if (op.value & 0x10) cpu_.wide_index = !set;
    if (op.value & 0x01) cpu_.carry = set;
  } else if ((code == "LDX" || code == "LDY") && op.kind == operand_form::immediate16) {
    if (!cpu_.wide_index) fail("immediate width differs from the index registers: " + text);
    size = 3;
    cycles = 3;
    (code == "LDX" ? cpu_.x : cpu_.y) = static_cast<uint16_t>(op.value);
  } else if ((code == "LDA" || code == "AND" || code == "ORA" || code == "ADC") &&
             (op.kind == operand_form::immediate8 || op.kind == operand_form::immediate16)) {
    if (!immediate_a()) return false;
    const uint16_t value = static_cast<uint16_t>(op.value);
    const uint16_t mask = cpu_.wide_a ? 0xFFFF : 0x00FF;
    if (code == "LDA") cpu_.a = load_a(value);
    // In 8-bit mode ~mask fills the high byte with ones, so that AND leaves it alone: $1234 AND
    // #$0F gives $1204.
    if (code == "AND") cpu_.a = static_cast<uint16_t>(cpu_.a & (value | ~mask));
    if (code == "ORA") cpu_.a = static_cast<uint16_t>(cpu_.a | value);
    if (code == "ADC") {
      if (cpu_.carry) fail("carry set before " + text);
      const unsigned sum = (cpu_.a & mask) + value + (cpu_.carry ? 1 : 0);
      // A sum past the mask leaves the carry set, and another ADC is then a fault unless something
      // clears it first. A sum within the mask leaves it clear, so stack moves can follow one
      // another without CLC.
      cpu_.carry = sum > mask;
      cpu_.a = load_a(static_cast<uint16_t>(sum));
    }
  } else if ((code == "LDA" || code == "STA") && op.kind == operand_form::stack_relative) {
    size = 2;
    cycles = 4 + m16;
    const uint16_t address = static_cast<uint16_t>(cpu_.s + op.value);
    if (code == "LDA") {
      uint16_t value = read(address);
      if (cpu_.wide_a)
        value |= static_cast<uint16_t>(read(static_cast<uint16_t>(address + 1)) << 8);
      cpu_.a = load_a(value);
    } else {
      write(address, static_cast<uint8_t>(cpu_.a));
      if (cpu_.wide_a) write(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(cpu_.a >> 8));
    }
  } else if ((code == "LDA" || code == "STA") && op.kind == operand_form::stack_cell) {
    size = 3;
    cycles = 4 + m16;
    if (!cpu_.wide_a) fail("8-bit access to the stack cell: " + text);
    if (code == "LDA")
      cpu_.a = cpu_.stack_address_cell;
    else
      cpu_.stack_address_cell = cpu_.a;
  } else if ((code == "LDAL" || code == "STAL") && op.kind == operand_form::long_state) {
    size = 4;
    cycles = 5 + m16;
    if (!cpu_.wide_a) fail("8-bit access to the state register: " + text);
    if (code == "LDAL")
      cpu_.a = cpu_.state_register;
    else
      cpu_.state_register = cpu_.a;
  } else {
    fail("unknown instruction: " + text);
    return false;
  }
  // Checked after the instruction has run, so a fault raised while running it takes precedence
  // over a wrong count.
  if (size != line.nb_byte || cycles != line.nb_cycle) {
    char why[160];
    std::snprintf(why, sizeof why,
                  "%s records %d bytes %d cycles, the processor %d bytes %d cycles", text.c_str(),
                  line.nb_byte, line.nb_cycle, size, cycles);
    fail(why);
  }
  result.bytes += size;
  result.cycles += cycles;
  ++result.executed_lines;
  return fault.empty() && code != "RTL";
}

}  // namespace

simulation run_routine(const std::vector<code_line>& lines, memory_bank memory,
                       uint16_t screen_address) {
  simulation result;
  machine m(std::move(memory), screen_address);
  bool returned = false;
  for (const code_line& line : lines) {
    // Labelled lines (the entry label, the separators) give no machine code.
    if (!line.label.empty() || line.opcode.empty()) continue;
    if (!m.step(line, result)) {
      // An RTL that raised a fault does not count as a return, and its own fault stays the one
      // reported.
      returned = line.opcode == "RTL" && m.fault.empty();
      break;
    }
  }
  const cpu& state = m.state();
  if (m.fault.empty() && !returned) m.fault = "the routine never reached RTL";
  // The values compared are those the cpu started with, and the first difference is reported. A,
  // X, Y and the carry may end with any value.
  if (m.fault.empty()) {
    if (state.s != CALLER_STACK)
      m.fault = "S not restored";
    else if (state.d != CALLER_DIRECT_PAGE)
      m.fault = "D not restored";
    else if (state.state_register != STATE_REGISTER_START)
      m.fault = "state register not restored";
    else if (!state.wide_a || !state.wide_index)
      m.fault = "registers not 16 bits wide at RTL";
    else if (state.interrupts_off)
      m.fault = "interrupts left off";
  }
  result.fault = m.fault;
  result.memory = std::move(m.memory());
  return result;
}

memory_bank draw_sprite(memory_bank memory, const picture& sprite, uint16_t screen_address) {
  const int bytes_per_line = sprite.width / 2;
  for (int y = 0; y < sprite.height; ++y) {
    for (int c = 0; c < bytes_per_line; ++c) {
      // A screen line is 160 bytes, so y = 1 and c = 3 give offset 163; the cast wraps the address
      // at 64 KB, as the model does.
      uint8_t& screen = memory[static_cast<uint16_t>(screen_address + 160 * y + c)];
      const uint8_t* pixel = sprite.data.data() + static_cast<size_t>(y) * sprite.width + 2 * c;
      // A background pixel keeps the screen's nibble: $AB under a background pixel and a 3 becomes
      // $A3. Colours must be 0 to 15, or the right pixel would spill into the left nibble.
      if (pixel[0] != BACKGROUND_PIXEL)
        screen = static_cast<uint8_t>((screen & 0x0F) | (pixel[0] << 4));
      if (pixel[1] != BACKGROUND_PIXEL) screen = static_cast<uint8_t>((screen & 0xF0) | pixel[1]);
    }
  }
  return memory;
}

memory_bank noise_bank(uint32_t seed) {
  memory_bank memory(65536);
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& byte : memory) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat quickly: with both
    // constants odd, the lowest bit merely alternates.
    byte = static_cast<uint8_t>(state >> 24);
  }
  return memory;
}

}  // namespace emitter_test
