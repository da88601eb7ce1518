// One sprite run as the Draw routine runs it on the machine: a long call to
// offset 0 of the bank with the relative number in A and the screen address in
// Y, the entry code, then the routine until its RTL comes back. It runs twice,
// over a screen of colour 0 and a screen of colour 15: a pixel that ends equal
// in both was drawn, one that kept each screen's colour was left alone. The
// proof at other places runs it again over random screens and their complements.

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "bank/bank.h"
#include "base/number_text.h"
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
  return "$" + hex_digits(address >> 16 & 0xFF, 2) + ":" + hex_digits(address & 0xFFFF, 4);
}

// What one run leaves behind: bank $01 and the run's own account.
struct single_run {
  bool returned = false;
  uint64_t entry_cycles = 0;
  uint64_t routine_cycles = 0;
  std::vector<uint8_t> memory;  // the whole of bank $01
  uint64_t cycles() const { return entry_cycles + routine_cycles; }
};

class bank_call {
 public:
  bank_call(const bank_image& bank, int relative_number, uint16_t screen_address,
            const std::vector<uint8_t>& fill, std::vector<std::string>& faults)
      : bank_(bank),
        relative_number_(relative_number),
        screen_address_(screen_address),
        fill_(fill),
        faults_(faults) {}

  single_run run() {
    set_up();
    single_run result;
    result.returned = execute(result);
    if (result.returned) check_registers();
    check_other_memory();
    const memory_bank* screen = cpu_.bank(0x01);
    result.memory.assign(screen->begin(), screen->end());
    return result;
  }

 private:
  void set_up() {
    cpu_.load(0x010000, fill_);
    cpu_.load(uint32_t(CODE_BANK) << 16, bank_.bytes);
    cpu_.state_register = CALLER_STATE;
    cpu_.registers = {
        .a = 0, .x = 0, .y = 0, .s = CALLER_STACK, .d = 0, .dbr = 0, .pbr = 0, .pc = 0, .p = 0};
    cpu_.prepare_long_call(uint32_t(CODE_BANK) << 16, uint16_t(relative_number_), screen_address_);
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

  // Bank $00 above the caller's stack is not the routine's to write, nor is its own
  // code; what it did to bank $01 its caller judges.
  void check_other_memory() {
    if (const memory_bank* low = cpu_.bank(0x00)) {
      static const std::array<uint8_t, 0xC000> ZEROS{};
      // A byte to name is searched for only once memcmp has found one.
      if (!std::equal(low->begin() + 0x0200, low->begin() + 0xC000, ZEROS.begin())) {
        const auto written = std::find_if(low->begin() + 0x0200, low->begin() + 0xC000,
                                          [](uint8_t byte) { return byte != 0; });
        fault("it wrote " + address_text(uint32_t(written - low->begin())) +
              " in bank $00, not on the screen");
        return;
      }
    }
    const memory_bank* code = cpu_.bank(CODE_BANK);
    // The cell that StackAddress names holds the caller's stack pointer meanwhile.
    const size_t cell = STACK_ADDRESS_CELL, after_cell = std::min(cell + 2, bank_.bytes.size());
    const bool same = std::equal(bank_.bytes.begin(), bank_.bytes.begin() + std::ptrdiff_t(cell),
                                 code->begin()) &&
                      std::equal(bank_.bytes.begin() + std::ptrdiff_t(after_cell),
                                 bank_.bytes.end(), code->begin() + std::ptrdiff_t(after_cell));
    for (size_t offset = 0; !same && offset < bank_.bytes.size(); ++offset) {
      if (offset == cell || offset == cell + 1u) continue;
      if ((*code)[offset] != bank_.bytes[offset]) {
        fault("it wrote into its own bank at " + address_text(uint32_t(CODE_BANK) << 16 | offset));
        return;
      }
    }
  }

  const bank_image& bank_;
  const int relative_number_;
  const uint16_t screen_address_;
  const std::vector<uint8_t>& fill_;
  std::vector<std::string>& faults_;
  simulator cpu_;
};

// The screen is the routine's to draw on from its corner on; bank $01 outside it is not.
void check_off_screen(const single_run& run, uint8_t fill, std::vector<std::string>& faults) {
  for (uint32_t offset = 0; offset < 0x10000; ++offset) {
    if (offset >= SCREEN_ADDRESS && offset < SCREEN_END) continue;
    if (run.memory[offset] != fill) {
      std::string text = "it wrote " + address_text(0x010000 | offset) + ", outside the screen";
      // Both runs write the same byte; one account of it is enough.
      if (std::find(faults.begin(), faults.end(), text) == faults.end()) faults.push_back(text);
      return;
    }
  }
}

uint8_t nibble(const std::vector<uint8_t>& memory, int x, int y) {
  uint8_t byte = memory[SCREEN_ADDRESS + size_t(y) * SCREEN_LINE_BYTES + size_t(x / 2)];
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
      uint8_t on_dark = nibble(dark.memory, x, y);
      uint8_t on_light = nibble(light.memory, x, y);
      if (on_dark == 0x0 && on_light == 0xF) continue;
      uint8_t& pixel = pixels[size_t(y) * SCREEN_PIXELS_ACROSS + size_t(x)];
      pixel = on_dark == on_light ? on_dark : MIXED_PIXEL;
      if (pixel == MIXED_PIXEL && mixed++ == 0) {
        first_mixed = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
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
  const std::vector<uint8_t> dark_screen(0x10000, 0x00), light_screen(0x10000, 0xFF);
  single_run dark =
      bank_call(bank, relative_number, SCREEN_ADDRESS, dark_screen, result.faults).run();
  single_run light =
      bank_call(bank, relative_number, SCREEN_ADDRESS, light_screen, result.faults).run();
  check_off_screen(dark, 0x00, result.faults);
  check_off_screen(light, 0xFF, result.faults);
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

std::vector<screen_place> proof_places(int width_bytes, int height) {
  std::vector<screen_place> places{{"top-left corner", SCREEN_ADDRESS}};
  const int spare_bytes = SCREEN_LINE_BYTES - width_bytes;
  const int spare_lines = SUPER_HIRES_LINES - height;
  if (spare_bytes < 0 || spare_lines < 0) return places;
  auto at = [](int line, int byte) {
    return uint16_t(SCREEN_ADDRESS + line * SCREEN_LINE_BYTES + byte);
  };
  places.push_back({"top-right corner", at(0, spare_bytes)});
  places.push_back({"bottom-left corner", at(spare_lines, 0)});
  places.push_back({"bottom-right corner", at(spare_lines, spare_bytes)});
  // An odd line and an odd byte where there is room for them, so that no address is even.
  places.push_back({"middle", at(spare_lines / 2 | (spare_lines > 0 ? 1 : 0),
                                 spare_bytes / 2 | (spare_bytes > 0 ? 1 : 0))});
  return places;
}

namespace {

// Bank $01 as the routine should leave it when drawn at `address` over `fill`: the fill with
// the reference's drawn pixels laid over it.
std::vector<uint8_t> expected_memory(const std::vector<uint8_t>& fill, const drawn_sprite& drawn,
                                     uint16_t address) {
  std::vector<uint8_t> memory = fill;
  for (int y = 0; y < drawn.height; ++y) {
    for (int x = 0; x < drawn.width; ++x) {
      const uint8_t pixel = drawn.at(x, y);
      if (pixel > 0x0F) continue;
      const size_t offset = address + size_t(y) * SCREEN_LINE_BYTES + size_t(x / 2);
      if (offset >= memory.size()) continue;
      uint8_t& byte = memory[offset];
      byte = x % 2 == 0 ? uint8_t((byte & 0x0F) | pixel << 4) : uint8_t((byte & 0xF0) | pixel);
    }
  }
  return memory;
}

// The bytes of bank $01 where a run differs from what was expected, the first one named.
void compare_memory(const single_run& run, const std::vector<uint8_t>& expected,
                    std::vector<std::string>& faults) {
  if (run.memory == expected) return;
  size_t differing = 0, first = 0;
  for (size_t offset = 0; offset < expected.size(); ++offset) {
    if (run.memory[offset] == expected[offset]) continue;
    if (differing++ == 0) first = offset;
  }
  std::string text = std::to_string(differing) + " byte" + (differing == 1 ? "" : "s") +
                     " of bank $01 differ from the sprite drawn there, the first " +
                     address_text(0x010000 | uint32_t(first)) + " ($" +
                     hex_text(run.memory[first], 2) + ", not $" + hex_text(expected[first], 2) +
                     ")";
  if (std::find(faults.begin(), faults.end(), text) == faults.end()) faults.push_back(text);
}

// Random screens, the same in every proof, so that a failure can be run again.
constexpr uint32_t PLACE_SCREEN_SEED = 0x7A51C;

// Bank $01 filled at random for each proof place, each followed by its complement, so that
// every bit of the screen is seen both ways; made once, as they are the same for every routine.
const std::vector<std::vector<uint8_t>>& place_screens() {
  static const std::vector<std::vector<uint8_t>> screens = [] {
    std::mt19937 random(PLACE_SCREEN_SEED);
    std::vector<std::vector<uint8_t>> made;
    for (size_t place = 0; place < proof_places(1, 1).size(); ++place) {
      std::vector<uint8_t> screen(0x10000), complement(0x10000);
      for (size_t n = 0; n < screen.size(); ++n) {
        screen[n] = uint8_t(random());
        complement[n] = uint8_t(~screen[n]);
      }
      made.push_back(std::move(screen));
      made.push_back(std::move(complement));
    }
    return made;
  }();
  return screens;
}

}  // namespace

std::vector<std::string> prove_at_places(const bank_image& bank, int relative_number,
                                         const sprite_run& reference, int width_bytes, int height) {
  std::vector<std::string> faults;
  const std::vector<std::vector<uint8_t>>& screens = place_screens();
  const std::vector<screen_place> places = proof_places(width_bytes, height);
  for (size_t n = 0; n < places.size(); ++n) {
    const screen_place& place = places[n];
    std::vector<std::string> found;
    for (const std::vector<uint8_t>* fill : {&screens[2 * n], &screens[2 * n + 1]}) {
      const single_run run = bank_call(bank, relative_number, place.address, *fill, found).run();
      if (!run.returned) break;
      compare_memory(run, expected_memory(*fill, reference.drawn, place.address), found);
      if (run.cycles() != reference.entry_cycles + reference.routine_cycles) {
        const std::string text = "it took " + std::to_string(run.cycles()) + " cycles, not " +
                                 std::to_string(reference.entry_cycles + reference.routine_cycles);
        if (std::find(found.begin(), found.end(), text) == found.end()) found.push_back(text);
      }
      // The complement would tell the same faults over again with other bytes.
      if (!found.empty()) break;
    }
    for (const std::string& text : found) {
      faults.push_back("drawn at the " + std::string(place.name) + " ($" +
                       hex_text(place.address, 4) + "): " + text);
    }
  }
  return faults;
}
