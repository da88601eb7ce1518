// One sprite run as the Draw routine runs it on the machine: a long call to
// offset 0 of the bank with the relative number in A and the screen address in
// Y, the entry code, then the routine until its RTL comes back. It runs twice,
// over a screen of colour 0 and a screen of colour 15: a pixel that ends equal
// in both was drawn, one that kept each screen's colour was left alone.

#include <array>
#include <cstdio>

#include "bank/bank.h"
#include "machine/screen.h"
#include "machine/simulator.h"
#include "preview/preview.h"

namespace {

// Where the bank is loaded; any bank below the I/O banks would do.
constexpr uint8_t CODE_BANK = 0x02;
// The sprite's upper-left corner: the first byte of the screen, so that the whole
// of bank $01 up to the I/O space shows what the routine drew.
constexpr uint16_t SCREEN_ADDRESS = 0x2000;
constexpr uint32_t SCREEN_END = 0xC000;
constexpr uint16_t CALLER_STACK = 0x01FF;
// What the routine must find back in place: with RAMRD or RAMWRT still set, the
// caller's next access to bank $00 would land in bank $01.
constexpr uint8_t CALLER_STATE = 0;

std::string address_text(uint32_t address) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "$%02X:%04X", unsigned(address >> 16 & 0xFF),
                unsigned(address & 0xFFFF));
  return text.data();
}

// What one run leaves behind: the screen bytes and the run's own account.
struct single_run {
  bool returned = false;
  uint64_t entry_cycles = 0;
  uint64_t routine_cycles = 0;
  std::vector<uint8_t> screen;  // bank $01 from SCREEN_ADDRESS to SCREEN_END
};

class bank_call {
 public:
  bank_call(const bank_image& bank, int relative_number, uint8_t fill,
            std::vector<std::string>& faults)
      : bank_(bank), relative_number_(relative_number), fill_(fill), faults_(faults) {}

  single_run run() {
    set_up();
    single_run result;
    result.returned = execute(result);
    if (result.returned) check_registers();
    check_other_memory();
    const memory_bank* screen = cpu_.bank(0x01);
    result.screen.assign(screen->begin() + SCREEN_ADDRESS, screen->begin() + SCREEN_END);
    return result;
  }

 private:
  void set_up() {
    for (uint32_t offset = 0; offset < 0x10000; ++offset) cpu_.poke(0x010000 | offset, fill_);
    cpu_.load(uint32_t(CODE_BANK) << 16, bank_.bytes);
    cpu_.state_register = CALLER_STATE;
    cpu_.registers = {
        .a = 0, .x = 0, .y = 0, .s = CALLER_STACK, .d = 0, .dbr = 0, .pbr = 0, .pc = 0, .p = 0};
    cpu_.prepare_long_call(uint32_t(CODE_BANK) << 16, uint16_t(relative_number_), SCREEN_ADDRESS);
  }

  void fault(const std::string& text) {
    // Both runs find the same faults of the code; one account of them is enough.
    for (const std::string& known : faults_) {
      if (known == text) return;
    }
    faults_.push_back(text);
  }

  // Steps one instruction at a time so that the program counter is watched:
  // first inside the entry code, then inside the routine's own bytes.
  bool execute(single_run& result) {
    const uint16_t start = bank_.entries[size_t(relative_number_)];
    const uint16_t end = bank_.ends[size_t(relative_number_)];
    bool in_routine = false;
    for (;;) {
      const uint32_t address = uint32_t(cpu_.registers.pbr) << 16 | cpu_.registers.pc;
      const uint16_t pc = cpu_.registers.pc;
      if (!in_routine && address == (uint32_t(CODE_BANK) << 16 | start)) {
        in_routine = true;
        result.entry_cycles = cpu_.cycles();
      }
      if (in_routine && address == CALL_RETURN_ADDRESS) {
        result.routine_cycles = cpu_.cycles() - result.entry_cycles;
        return true;
      }
      if (cpu_.registers.pbr != CODE_BANK) {
        fault("it left its bank, for " + address_text(address));
        return false;
      }
      if (!in_routine && pc >= BANK_HEADER_SIZE) {
        fault("the entry code went to offset $" + hex_text(pc, 4) + ", not to the routine at $" +
              hex_text(start, 4));
        return false;
      }
      if (in_routine && (pc < start || pc >= end)) {
        fault("it ran off its code (offsets $" + hex_text(start, 4) + " to $" +
              hex_text(end - 1u, 4) + " of its bank), to offset $" + hex_text(pc, 4) + " after " +
              std::to_string(cpu_.cycles()) + " cycles");
        return false;
      }
      if (cpu_.cycles() >= PREVIEW_CYCLE_BOUND) {
        fault("it did not return within " + std::to_string(PREVIEW_CYCLE_BOUND) + " cycles");
        return false;
      }
      const uint8_t opcode = cpu_.read(address);
      stop_reason reason = cpu_.step();
      if (reason != stop_reason::none) {
        fault(describe({reason, address, opcode, cpu_.cycles()}));
        return false;
      }
    }
  }

  void check_registers() {
    const cpu_registers& r = cpu_.registers;
    if (r.s != CALLER_STACK) {
      fault("it returned with S = $" + hex_text(r.s, 4) + ", not the caller's $" +
            hex_text(CALLER_STACK, 4));
    }
    if (r.d != 0) fault("it returned with the direct page register D = $" + hex_text(r.d, 4));
    if ((r.p & (FLAG_M | FLAG_X)) != 0) fault("it returned with 8-bit registers");
    if (cpu_.state_register != CALLER_STATE) {
      fault("it left the state register at $" + hex_text(cpu_.state_register, 2) + ", not $" +
            hex_text(CALLER_STATE, 2));
    }
  }

  // The screen is the routine's to draw on; bank $00 above the caller's stack and
  // bank $01 outside the screen are not, nor is its own code.
  void check_other_memory() {
    const memory_bank* shown = cpu_.bank(0x01);
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
      if (offset >= SCREEN_ADDRESS && offset < SCREEN_END) continue;
      if ((*shown)[offset] != fill_) {
        fault("it wrote " + address_text(0x010000 | offset) + ", outside the screen");
        return;
      }
    }
    if (const memory_bank* low = cpu_.bank(0x00)) {
      for (uint32_t offset = 0x0200; offset < 0xC000; ++offset) {
        if ((*low)[offset] != 0) {
          fault("it wrote " + address_text(offset) + " in bank $00, not on the screen");
          return;
        }
      }
    }
    const memory_bank* code = cpu_.bank(CODE_BANK);
    for (size_t offset = 0; offset < bank_.bytes.size(); ++offset) {
      // The cell that StackAddress names holds the caller's stack pointer meanwhile.
      if (offset == STACK_ADDRESS_CELL || offset == STACK_ADDRESS_CELL + 1u) continue;
      if ((*code)[offset] != bank_.bytes[offset]) {
        fault("it wrote into its own bank at " + address_text(uint32_t(CODE_BANK) << 16 | offset));
        return;
      }
    }
  }

  const bank_image& bank_;
  const int relative_number_;
  const uint8_t fill_;
  std::vector<std::string>& faults_;
  simulator cpu_;
};

uint8_t nibble(const std::vector<uint8_t>& screen, int x, int y) {
  uint8_t byte = screen[size_t(y) * SCREEN_LINE_BYTES + size_t(x / 2)];
  // The left pixel of a screen byte is its top nibble.
  return x % 2 == 0 ? uint8_t(byte >> 4) : uint8_t(byte & 0x0F);
}

// The pixels of the two screens side by side, cut to what the routine changed.
drawn_sprite compare_screens(const single_run& dark, const single_run& light,
                             std::vector<std::string>& faults) {
  std::vector<uint8_t> pixels(size_t(SCREEN_PIXELS_ACROSS) * PREVIEW_LINES, UNTOUCHED_PIXEL);
  int width = 0, height = 0, mixed = 0;
  std::string first_mixed;
  for (int y = 0; y < PREVIEW_LINES; ++y) {
    for (int x = 0; x < SCREEN_PIXELS_ACROSS; ++x) {
      uint8_t on_dark = nibble(dark.screen, x, y);
      uint8_t on_light = nibble(light.screen, x, y);
      if (on_dark == 0x0 && on_light == 0xF) continue;
      uint8_t& pixel = pixels[size_t(y) * SCREEN_PIXELS_ACROSS + size_t(x)];
      pixel = on_dark == on_light ? on_dark : MIXED_PIXEL;
      if (pixel == MIXED_PIXEL && mixed++ == 0) {
        std::array<char, 32> place{};
        std::snprintf(place.data(), place.size(), "(%d, %d)", x, y);
        first_mixed = place.data();
      }
      width = std::max(width, x + 1);
      height = std::max(height, y + 1);
    }
  }
  if (mixed > 0) {
    faults.push_back(std::to_string(mixed) + " pixel" + (mixed == 1 ? "" : "s") +
                     " took a colour that depends on what the screen held, the first at " +
                     first_mixed);
  }
  drawn_sprite drawn{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      drawn.pixels[size_t(y) * size_t(width) + size_t(x)] =
          pixels[size_t(y) * SCREEN_PIXELS_ACROSS + size_t(x)];
    }
  }
  return drawn;
}

}  // namespace

sprite_run run_sprite(const bank_image& bank, int relative_number) {
  sprite_run result;
  if (relative_number < 0 || size_t(relative_number) >= bank.entries.size()) {
    result.faults.push_back("its bank holds " + std::to_string(bank.entries.size()) +
                            " routines, so there is no routine " + std::to_string(relative_number));
    return result;
  }
  result.bytes = bank.ends[size_t(relative_number)] - bank.entries[size_t(relative_number)];
  single_run dark = bank_call(bank, relative_number, 0x00, result.faults).run();
  single_run light = bank_call(bank, relative_number, 0xFF, result.faults).run();
  if (!dark.returned || !light.returned) return result;
  result.returned = true;
  result.entry_cycles = dark.entry_cycles;
  result.routine_cycles = dark.routine_cycles;
  if (light.entry_cycles + light.routine_cycles != dark.entry_cycles + dark.routine_cycles) {
    result.faults.push_back("it took " + std::to_string(dark.entry_cycles + dark.routine_cycles) +
                            " cycles over one screen and " +
                            std::to_string(light.entry_cycles + light.routine_cycles) +
                            " over another");
  }
  result.drawn = compare_screens(dark, light, result.faults);
  return result;
}
