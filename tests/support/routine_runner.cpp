// Compiled routines run in the simulator as a bank holds them, and every
// fault of what they drew, how long they took and what they left behind.

// By its own name from beside it, so that fuzz targets can build this file in as it stands.
#include "routine_runner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>

#include "bank/bank.h"
#include "machine/simulator.h"

namespace tavik_test {

namespace {

constexpr uint8_t BACKGROUND = 255;
constexpr int SCREEN_LINE_BYTES = 160;
constexpr uint32_t SCREEN_START = 0x2000;
constexpr uint32_t SCREEN_END = 0xA000;  // the shadowed range of bank $01
constexpr uint16_t CALLER_STACK = 0x01F0;
constexpr uint16_t ENTRY_TABLE = 0x0009;
// Where the caller's code stands in its bank: the stub, and where the stub returns to.
constexpr uint16_t STUB = 0x1000;
constexpr uint16_t STUB_JSL_SIZE = 4;
constexpr uint16_t CALLER_RETURN = 0x2000;
// JSL 8, then the entry code: PHK 3, PLB 4, ASL A 2, TAX 2, JMP ($0009,X) 6.
constexpr uint64_t STUB_CALL_CYCLES = 8 + 17;
// Far above the slowest routine that a sprite as large as the screen can give.
constexpr uint64_t ROUTINE_CYCLE_BOUND = 2'000'000;
// A routine with more faults than this is wrong enough; the rest would only bury the first.
constexpr size_t MAX_FAULTS = 12;
constexpr uint8_t ADC_IMMEDIATE = 0x69;
constexpr uint8_t RTL = 0x6B;

// The executed mnemonic of a code file opcode: the long forms are LDA and STA.
std::string executed_mnemonic(std::string opcode) {
  for (char& c : opcode) c = char(std::toupper(uint8_t(c)));
  if (opcode == "LDAL" || opcode == "STAL") opcode.pop_back();
  return opcode;
}

// One line of code, assembled as BANK assembles it. Labelled lines (the first, with its CLC,
// and the separators) give no code, nor do lines with no opcode.
void add_line(routine_code& code, const std::string& text, int nb_byte, int nb_cycle) {
  if (text.empty() || text[0] != '\t') return;
  std::vector<std::string> fields = split_text(text, '\t');
  if (fields.size() < 2 || fields[1].empty()) return;
  std::array<uint8_t, MAX_LINE_BYTES> bytes{};
  const outcome<int> assembled = assemble_line(text, bytes);
  const int size = assembled ? *assembled : 0;
  code.instructions.push_back(
      {fields[1], fields.size() > 2 ? fields[2] : "", size, nb_byte, nb_cycle});
  code.machine_code.insert(code.machine_code.end(), bytes.begin(), bytes.begin() + size);
}

}  // namespace

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream stream(text);
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> split_text(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

sprite_pixels pixels_of(const picture& sprite) {
  return {sprite.width, sprite.height, sprite.data};
}

routine_code read_code_file(const std::string& text) {
  routine_code code;
  std::vector<std::string> lines = text_lines(text);
  if (!lines.empty()) {
    size_t comment = lines[0].find("; ");
    int width = 0, height = 0;
    long bytes = 0, cycles = 0;
    if (comment != std::string::npos &&
        std::sscanf(lines[0].c_str() + comment, "; %dx%d, %ld bytes, %ld cycles", &width, &height,
                    &bytes, &cycles) == 4) {
      code.claimed_bytes = bytes;
      code.claimed_cycles = cycles;
    }
  }
  for (const std::string& line : lines) add_line(code, line, -1, -1);
  return code;
}

routine_code read_code_lines(const std::vector<code_line>& lines) {
  routine_code code;
  code.claimed_bytes = 0;
  code.claimed_cycles = 0;
  for (const code_line& line : lines) {
    code.claimed_bytes += line.nb_byte;
    code.claimed_cycles += line.nb_cycle;
    std::string text = code_line_text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    add_line(code, text, line.nb_byte, line.nb_cycle);
  }
  return code;
}

std::vector<uint8_t> bank_image(const std::vector<std::vector<uint8_t>>& routines) {
  // PHK, PLB, ASL A, TAX, JMP ($0009,X), then the two bytes of the stack pointer cell.
  std::vector<uint8_t> bank = {0x4B, 0xAB, 0x0A, 0xAA, 0x7C, 0x09, 0x00, 0x00, 0x00};
  size_t offset = bank.size() + 2 * routines.size();
  for (const std::vector<uint8_t>& routine : routines) {
    bank.push_back(uint8_t(offset));
    bank.push_back(uint8_t(offset >> 8));
    offset += routine.size();
  }
  for (const std::vector<uint8_t>& routine : routines) {
    bank.insert(bank.end(), routine.begin(), routine.end());
  }
  return bank;
}

std::string joined(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += fault + "\n";
  return text;
}

namespace {

// One run of a routine: its setting, what it did, and the faults found so far.
class routine_run {
 public:
  routine_run(const routine_under_test& routine, int column, int line)
      : routine_(routine),
        screen_address_(uint16_t(SCREEN_START + uint32_t(line * SCREEN_LINE_BYTES + column))) {
    where_ = routine.name + " (" + std::to_string(routine.sprite->width) + "x" +
             std::to_string(routine.sprite->height) + ") at column " + std::to_string(column) +
             ", line " + std::to_string(line) + ": ";
  }

  void fault(const std::string& text) {
    if (faults_.size() < MAX_FAULTS) faults_.push_back(where_ + text);
  }

  void set_up(const std::vector<std::vector<uint8_t>>& banks, uint32_t seed) {
    for (size_t k = 0; k < banks.size(); ++k) {
      cpu_.load(uint32_t(FIRST_BANK + k) << 16, banks[k]);
    }
    dice random(seed);
    // The shadow keeps bank $01 equal to the screen in bank $E1; bank $00 holds other bytes,
    // so that a routine reading or writing the wrong bank shows.
    for (uint32_t offset = SCREEN_START; offset < SCREEN_END; ++offset) {
      uint8_t shown = uint8_t(random.raw());
      cpu_.poke(0x010000 | offset, shown);
      cpu_.poke(0xE10000 | offset, shown);
      cpu_.poke(offset, uint8_t(random.raw()));
    }
    // Any machine state but the bits the routine switches, and ALTZP, which would move the
    // caller's own stack.
    cpu_.state_register = uint8_t(random.raw() & ~(STATE_RAMRD | STATE_RAMWRT | STATE_ALTZP));
    cpu_.poke(0xE1C069, uint8_t(random.raw()));
    // The caller's program bank is its data bank, as the stub's PHK and PLB assume.
    const uint8_t caller_bank = uint8_t(0x40 + random.roll(0, 0x3F));
    const uint8_t code_bank = uint8_t(FIRST_BANK + routine_.bank);
    const uint8_t stub[] = {0x22, 0x00, 0x00, code_bank, 0x4B, 0xAB, 0x60};
    cpu_.load(uint32_t(caller_bank) << 16 | STUB, stub);
    cpu_.registers = {.a = 0,
                      .x = uint16_t(random.raw()),
                      .y = 0,
                      .s = CALLER_STACK,
                      .d = uint16_t(random.raw()),
                      .dbr = caller_bank,
                      .pbr = caller_bank,
                      .pc = STUB,
                      .p = uint8_t(random.raw() & (FLAG_C | FLAG_V | FLAG_N | FLAG_Z))};
    caller_ = cpu_.registers;
    caller_state_ = cpu_.state_register;
    for (int number = 0; number < 256; ++number) {
      if (const memory_bank* memory = cpu_.bank(uint8_t(number))) {
        before_[size_t(number)] = std::make_unique<memory_bank>(*memory);
      }
    }
  }

  // The dispatch source's stub for the routine's bank (JSL to the entry code, then PHK, PLB,
  // RTS), called by JSR with the relative number in A and the screen address in Y; the
  // routine itself is run one instruction at a time, from its first byte to its RTL.
  void run() {
    const uint32_t caller_bank = uint32_t(caller_.pbr) << 16;
    const uint8_t code_bank = uint8_t(FIRST_BANK + routine_.bank);
    const uint32_t entry = uint32_t(code_bank) << 16;
    const uint32_t cell = entry | (ENTRY_TABLE + 2 * uint32_t(routine_.relative_number));
    const uint32_t start = entry | cpu_.peek(cell) | uint32_t(cpu_.peek(cell + 1)) << 8;
    cpu_.registers.a = uint16_t(routine_.relative_number);
    cpu_.registers.y = screen_address_;
    cpu_.push_byte(uint8_t((CALLER_RETURN - 1) >> 8));  // what the JSR to the stub pushed
    cpu_.push_byte(uint8_t(CALLER_RETURN - 1));
    run_outcome reached = cpu_.run(1000, start);
    if (reached.reason != stop_reason::reached_address) {
      fault(std::string("the entry code did not reach the routine: ") + describe(reached));
      return;
    }
    if (reached.cycles != STUB_CALL_CYCLES) {
      fault(std::string("the stub's JSL and the entry code took ") +
            std::to_string(reached.cycles) + " cycles, not " + std::to_string(STUB_CALL_CYCLES));
    }
    const uint32_t back_in_stub = caller_bank | (STUB + STUB_JSL_SIZE);
    // A routine too long for its bank is there up to its first part's end; each later part is
    // put in its place when the processor gets to the end of the one before.
    size_t later_size = 0;
    for (const std::vector<uint8_t>& part : routine_.later_parts) later_size += part.size();
    uint32_t part_end = start + uint32_t(routine_.code.machine_code.size() - later_size);
    uint32_t part_offset = 0;  // of the part in the processor's memory, from the routine's start
    size_t next_part = 0;
    while ((uint32_t(cpu_.registers.pbr) << 16 | cpu_.registers.pc) != back_in_stub) {
      uint32_t address = uint32_t(cpu_.registers.pbr) << 16 | cpu_.registers.pc;
      if (next_part < routine_.later_parts.size() && address == part_end) {
        const std::vector<uint8_t>& part = routine_.later_parts[next_part++];
        part_offset += part_end - start;
        part_end = start + uint32_t(part.size());
        cpu_.load(start, part);
        std::copy(part.begin(), part.end(), before_[code_bank]->begin() + (start & 0xFFFF));
        cpu_.registers.pc = uint16_t(start);
        address = start;
      }
      uint64_t before = cpu_.cycles();
      uint8_t opcode = cpu_.read(address);
      uint8_t p = cpu_.registers.p;
      if (cycles_ >= ROUTINE_CYCLE_BOUND) {
        fault(std::string("no return within ") + std::to_string(ROUTINE_CYCLE_BOUND) + " cycles");
        return;
      }
      stop_reason reason = cpu_.step();
      // An instruction that stops the run is traced too, so that the one before it can be
      // measured: an operand of the wrong width often makes the processor run into a BRK.
      trace_.push_back({part_offset + address - start, opcode, p, cpu_.cycles() - before});
      if (reason != stop_reason::none) {
        fault(describe({reason, address, opcode, cycles_}) + ", after code line " +
              std::to_string(trace_.size() - 1));
        return;
      }
      cycles_ += cpu_.cycles() - before;
    }
    run_outcome back = cpu_.run(100, caller_bank | CALLER_RETURN);
    if (back.reason != stop_reason::reached_address) {
      fault(std::string("the stub did not return: ") + describe(back));
      return;
    }
    returned_ = true;
  }

  // Each instruction the processor ran is the next line of the code: the same mnemonic, as many
  // bytes as the line assembler gives it (an operand of the wrong width for its register makes
  // the processor read another length), and the bytes and cycles that the line claims.
  void check_instructions() {
    const std::vector<code_instruction>& lines = routine_.code.instructions;
    for (size_t n = 0; n < std::max(lines.size(), trace_.size()); ++n) {
      std::string line = n < lines.size() ? lines[n].opcode + " " + lines[n].operand : "nothing";
      std::string ran = n < trace_.size() ? mnemonic_of(trace_[n].opcode) : "nothing";
      if (n < lines.size() && lines[n].assembled_bytes == 0) {
        fault(std::string("instruction ") + std::to_string(n + 1) + " '" + line +
              "' does not assemble");
        return;
      }
      if (n >= lines.size() || n >= trace_.size() || executed_mnemonic(lines[n].opcode) != ran) {
        fault(std::string("instruction ") + std::to_string(n + 1) + ": the code file says '" +
              line + "' but the bank ran " + ran);
        return;
      }
      const code_instruction& code = lines[n];
      const traced& step = trace_[n];
      const std::string what = std::string("instruction ") + std::to_string(n + 1) + " '" + line;
      // The straight-line code's next instruction starts where the processor's reading ended;
      // only the RTL goes elsewhere.
      if (n + 1 < trace_.size() && step.opcode != RTL) {
        const long length = long(trace_[n + 1].offset) - long(step.offset);
        if (length != code.assembled_bytes) {
          fault(what + "' assembles to " + std::to_string(code.assembled_bytes) +
                " bytes but the processor ran it as " + std::to_string(length) +
                " (an operand of the wrong width for its register)");
          return;
        }
      }
      if (code.nb_byte >= 0 && code.nb_byte != code.assembled_bytes) {
        fault(what + "' claims " + std::to_string(code.nb_byte) + " bytes and assembles to " +
              std::to_string(code.assembled_bytes));
      }
      if (code.nb_cycle >= 0 && uint64_t(code.nb_cycle) != step.cycles) {
        fault(what + "' claims " + std::to_string(code.nb_cycle) + " cycles, the processor took " +
              std::to_string(step.cycles));
      }
      // The stack moves add with no CLC of their own: a set carry moves S one byte too far.
      if (step.opcode == ADC_IMMEDIATE && (step.p & FLAG_C) != 0) {
        fault(what + "' runs with the carry set");
      }
    }
  }

  // The totals the code claims, less the first line's CLC (1 byte, 2 cycles) that BANK leaves
  // to the entry code.
  void check_totals() {
    if (routine_.code.claimed_cycles < 0) {
      fault("its code file states no cycle total");
    } else if (long(cycles_) != routine_.code.claimed_cycles - 2) {
      fault(std::string("it ran in ") + std::to_string(cycles_) + " cycles; its code file claims " +
            std::to_string(routine_.code.claimed_cycles) + ", 2 of them for the CLC");
    }
    // What the processor ran, from the first byte to the RTL's.
    const long length = trace_.empty() ? 0 : long(trace_.back().offset + 1 - trace_[0].offset);
    if (routine_.code.claimed_bytes >= 0 && length != routine_.code.claimed_bytes - 1) {
      fault(std::string("it ran ") + std::to_string(length) + " bytes; its code file claims " +
            std::to_string(routine_.code.claimed_bytes) + ", 1 of them for the CLC");
    }
  }

  void check_registers() {
    const cpu_registers& r = cpu_.registers;
    if (r.s != caller_.s)
      fault(std::string("S is $") + hex_text(r.s, 4) + ", was $" + hex_text(caller_.s, 4));
    if (r.d != caller_.d)
      fault(std::string("D is $") + hex_text(r.d, 4) + ", was $" + hex_text(caller_.d, 4));
    if (r.dbr != caller_.dbr) fault(std::string("the data bank is $") + hex_text(r.dbr, 2));
    if ((r.p & FLAG_I) != (caller_.p & FLAG_I)) fault("the interrupt flag is not restored");
    if ((r.p & (FLAG_M | FLAG_X)) != 0) fault("the registers are no longer 16 bits wide");
    if (cpu_.state_register != caller_state_) {
      fault(std::string("the state register is $") + hex_text(cpu_.state_register, 2) + ", was $" +
            hex_text(caller_state_, 2));
    }
  }

  // Every solid pixel takes its colour number; everything else keeps its byte.
  void check_memory() {
    const sprite_pixels& sprite = *routine_.sprite;
    memory_bank expected = *before_[0xE1];
    for (int y = 0; y < sprite.height; ++y) {
      // A last odd column is never drawn.
      for (int x = 0; x < (sprite.width & ~1); ++x) {
        uint8_t colour = sprite.at(x, y);
        if (colour == BACKGROUND) continue;
        uint8_t& byte = expected[screen_address_ + size_t(y * SCREEN_LINE_BYTES + x / 2)];
        byte =
            (x % 2 == 0) ? uint8_t((byte & 0x0F) | colour << 4) : uint8_t((byte & 0xF0) | colour);
      }
    }
    check_screen(0xE1, expected);
    check_screen(0x01, expected);
    for (int number = 0; number < 256; ++number) check_other_memory(uint8_t(number));
  }

  std::vector<std::string> faults() const { return faults_; }
  bool returned() const { return returned_; }

 private:
  void check_screen(uint8_t number, const memory_bank& expected) {
    const memory_bank* memory = cpu_.bank(number);
    const uint8_t* bytes = memory ? memory->data() : nullptr;
    for (uint32_t offset = SCREEN_START; offset < SCREEN_END; ++offset) {
      uint8_t now = bytes ? bytes[offset] : 0;
      if (now == expected[offset]) continue;
      fault(std::string("$") + hex_text(number, 2) + ":" + hex_text(offset, 4) + " is $" +
            hex_text(now, 2) + ", should be $" + hex_text(expected[offset], 2) + " (" +
            sprite_place(offset) + ")");
    }
  }

  std::string sprite_place(uint32_t offset) const {
    long distance = long(offset) - long(screen_address_);
    long line = distance >= 0 ? distance / SCREEN_LINE_BYTES : -1;
    long byte = distance >= 0 ? distance % SCREEN_LINE_BYTES : -1;
    if (line >= 0 && line < routine_.sprite->height && byte < (routine_.sprite->width + 1) / 2) {
      return std::string("sprite line ") + std::to_string(line) + ", pixels " +
             std::to_string(2 * byte) + " and " + std::to_string(2 * byte + 1);
    }
    return "outside the sprite";
  }

  // The screen is checked on its own; the caller's stack below S and the routine's cell for
  // the stack pointer may change.
  bool may_change(uint8_t number, uint32_t offset) const {
    if ((number == 0xE1 || number == 0x01) && offset >= SCREEN_START && offset < SCREEN_END) {
      return true;
    }
    if (number == 0x00 && offset >= CALLER_STACK - 0x10 && offset <= CALLER_STACK) return true;
    return number == FIRST_BANK + routine_.bank && (offset == 7 || offset == 8);
  }

  void check_other_memory(uint8_t number) {
    const memory_bank* memory = cpu_.bank(number);
    if (!memory) return;
    // Plain pointers: hundreds of thousands of bytes a run, in unoptimised test builds too.
    const uint8_t* now = memory->data();
    const uint8_t* before = before_[number] ? before_[number]->data() : nullptr;
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
      uint8_t was = before ? before[offset] : 0;
      if (now[offset] == was || may_change(number, offset)) continue;
      fault(std::string("$") + hex_text(number, 2) + ":" + hex_text(offset, 4) + " changed from $" +
            hex_text(was, 2) + " to $" + hex_text(now[offset], 2));
    }
  }

  struct traced {
    uint32_t offset;  // from the routine's first byte, over all its parts
    uint8_t opcode;
    uint8_t p;  // the status before the instruction
    uint64_t cycles;
  };

  const routine_under_test& routine_;
  const uint16_t screen_address_;
  std::string where_;
  simulator cpu_;
  cpu_registers caller_;
  uint8_t caller_state_ = 0;
  std::array<std::unique_ptr<memory_bank>, 256> before_;
  std::vector<traced> trace_;
  uint64_t cycles_ = 0;
  bool returned_ = false;
  std::vector<std::string> faults_;
};

}  // namespace

std::vector<std::string> check_routine(const std::vector<std::vector<uint8_t>>& banks,
                                       const routine_under_test& routine, int column, int line,
                                       uint32_t seed) {
  routine_run run(routine, column, line);
  run.set_up(banks, seed);
  run.run();
  run.check_instructions();
  if (run.returned()) {
    run.check_totals();
    run.check_registers();
  }
  run.check_memory();
  return run.faults();
}

namespace {

// The routine alone in one bank, as BANK would pack it: a bank holds the routine after its
// header and its one entry, up to $FFFF so that the program counter reaches the part's end
// before it wraps; whatever passes that is cut, between two instructions, into later parts
// of at most that size.
std::vector<std::string> check_alone_in_a_bank(routine_under_test routine, int column, int line,
                                               uint32_t seed) {
  const size_t room = size_t(BANK_SIZE - BANK_HEADER_SIZE - 2 - 1);
  std::vector<std::vector<uint8_t>> parts(1);
  auto byte = routine.code.machine_code.begin();
  for (const code_instruction& instruction : routine.code.instructions) {
    if (parts.back().size() + size_t(instruction.assembled_bytes) > room) parts.emplace_back();
    parts.back().insert(parts.back().end(), byte, byte + instruction.assembled_bytes);
    byte += instruction.assembled_bytes;
  }
  routine.later_parts.assign(parts.begin() + 1, parts.end());
  return check_routine({bank_image({parts[0]})}, routine, column, line, seed);
}

}  // namespace

std::vector<std::string> check_code_lines(const std::vector<code_line>& lines,
                                          const sprite_pixels& sprite, int column, int line,
                                          uint32_t seed) {
  return check_alone_in_a_bank(
      {lines.empty() ? "" : lines[0].label, &sprite, 0, 0, read_code_lines(lines), {}}, column,
      line, seed);
}

std::vector<std::string> check_code_text(const std::string& text, const sprite_pixels& sprite,
                                         int column, int line, uint32_t seed) {
  return check_alone_in_a_bank({"routine", &sprite, 0, 0, read_code_file(text), {}}, column, line,
                               seed);
}

}  // namespace tavik_test
