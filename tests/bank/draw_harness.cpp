// The drawing proof's machinery: random sprites, the reading of code files and
// dispatch sources, and the check of one routine run in the simulator.
#include "draw_harness.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>

#include "bank/simulator.h"

namespace draw_proof {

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
// Far above the slowest routine a 320 × 64 sprite can give.
constexpr uint64_t ROUTINE_CYCLE_BOUND = 2'000'000;
// A routine with more faults than this is wrong enough; the rest would only bury the first.
constexpr size_t MAX_FAULTS = 12;

// Repeatable on every platform: the standard distributions are not.
class dice {
 public:
  explicit dice(uint32_t seed) : engine_(seed) {}
  int roll(int low, int high) { return low + int(engine_() % uint32_t(high - low + 1)); }
  bool chance(int percent) { return roll(0, 99) < percent; }
  uint32_t raw() { return engine_(); }

 private:
  std::mt19937 engine_;
};

std::vector<uint8_t> pick_colours(dice& random) {
  std::vector<uint8_t> numbers(16);
  for (int n = 0; n < 16; ++n) numbers[size_t(n)] = uint8_t(n);
  for (int n = 15; n > 0; --n) std::swap(numbers[size_t(n)], numbers[size_t(random.roll(0, n))]);
  numbers.resize(size_t(random.roll(1, 16)));
  return numbers;
}

std::string hex(uint32_t value, int digits) {
  std::string text(size_t(digits), '0');
  for (int place = digits - 1; place >= 0; --place, value >>= 4) {
    text[size_t(place)] = "0123456789ABCDEF"[value & 0xF];
  }
  return text;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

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

// The executed mnemonic of a code file opcode: the long forms are LDA and STA.
std::string executed_mnemonic(std::string opcode) {
  for (char& c : opcode) c = char(std::toupper(uint8_t(c)));
  if (opcode == "LDAL" || opcode == "STAL") opcode.pop_back();
  return opcode;
}

}  // namespace

sprite_pixels random_sprite(uint32_t seed, int width, int height, sprite_style style) {
  dice random(seed);
  sprite_pixels sprite{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
  const std::vector<uint8_t> colours = pick_colours(random);
  auto colour = [&]() { return colours[size_t(random.roll(0, int(colours.size()) - 1))]; };
  // Words of four pixels that repeat, so that preloaded registers and accumulator runs occur.
  std::array<std::array<uint8_t, 4>, 3> words;
  for (auto& word : words) {
    for (uint8_t& pixel : word) pixel = colour();
  }
  const int holes = std::array{0, 3, 10, 30, 60}[size_t(random.roll(0, 4))];
  for (int y = 0; y < height; ++y) {
    int run_left = 0;
    uint8_t run_colour = colour();
    bool run_solid = true;
    const auto& row_word = words[size_t(random.roll(0, 2))];
    for (int x = 0; x < width; ++x) {
      uint8_t& pixel = sprite.pixels[size_t(y) * size_t(width) + size_t(x)];
      switch (style) {
        case sprite_style::blank:
          pixel = BACKGROUND;
          break;
        case sprite_style::noise:
          pixel = random.chance(holes) ? BACKGROUND : colour();
          break;
        case sprite_style::blob: {
          // An ellipse in stripes of one colour, with the odd hole.
          double dx = (x + 0.5) / width - 0.5;
          double dy = (y + 0.5) / height - 0.5;
          bool inside = dx * dx + dy * dy <= 0.25;
          pixel = inside && !random.chance(holes / 4) ? colours[size_t(y / 3) % colours.size()]
                                                      : BACKGROUND;
          break;
        }
        case sprite_style::tiles:
          pixel = random.chance(holes / 3) ? BACKGROUND : row_word[size_t(x % 4)];
          break;
        case sprite_style::runs:
          // Alternating solid and transparent runs of any length, starting on either nibble.
          if (run_left == 0) {
            run_solid = !run_solid;
            run_left = run_solid ? random.roll(1, 40) : random.roll(1, 7);
            run_colour = colour();
          }
          --run_left;
          pixel =
              run_solid ? (run_left % 8 < 4 ? run_colour : words[0][size_t(x % 4)]) : BACKGROUND;
          break;
      }
    }
  }
  return sprite;
}

code_file_summary summarize_code_file(const std::string& text) {
  code_file_summary summary;
  std::vector<std::string> lines = text_lines(text);
  if (!lines.empty()) {
    size_t comment = lines[0].find("; ");
    int width = 0, height = 0, bytes = 0;
    long cycles = 0;
    if (comment != std::string::npos &&
        std::sscanf(lines[0].c_str() + comment, "; %dx%d, %d bytes, %ld cycles", &width, &height,
                    &bytes, &cycles) == 4) {
      summary.claimed_cycles = cycles;
    }
  }
  for (const std::string& line : lines) {
    // Labelled lines (the first, with its CLC) and separators give no code.
    if (line.empty() || line[0] != '\t') continue;
    std::vector<std::string> fields = split(line, '\t');
    if (fields.size() < 2 || fields[1].empty()) continue;
    summary.instructions.push_back({fields[1], fields.size() > 2 ? fields[2] : ""});
  }
  return summary;
}

std::vector<dispatch_entry> read_dispatch_tables(const std::string& text, const std::string& name) {
  std::vector<int> relatives;
  std::vector<int> banks;
  std::vector<int>* table = nullptr;
  const std::string bank_label = name + "Bank";
  for (const std::string& line : text_lines(text)) {
    std::string items;
    if (line.rfind(name + "Num\tHEX\t", 0) == 0 ||
        (table == &relatives && line.rfind("\tHEX\t", 0) == 0)) {
      table = &relatives;
      items = line.substr(line.find("HEX\t") + 4);
    } else if (line.rfind(bank_label + "\tDA\t", 0) == 0 ||
               (table == &banks && line.rfind("\tDA\t", 0) == 0)) {
      table = &banks;
      items = line.substr(line.find("DA\t") + 3);
    } else {
      table = nullptr;
      continue;
    }
    for (const std::string& item : split(items, ',')) {
      if (item.empty()) continue;
      if (table == &relatives) {
        // Each entry is written low byte first.
        unsigned value = unsigned(std::stoul(item, nullptr, 16));
        relatives.push_back(int((value >> 8) | (value & 0xFF) << 8));
      } else {
        banks.push_back(std::stoi(item.substr(bank_label.size())));
      }
    }
  }
  std::vector<dispatch_entry> entries(std::max(relatives.size(), banks.size()));
  for (size_t i = 0; i < relatives.size(); ++i) entries[i].relative_number = relatives[i];
  for (size_t i = 0; i < banks.size(); ++i) entries[i].bank = banks[i];
  return entries;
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
    while ((uint32_t(cpu_.registers.pbr) << 16 | cpu_.registers.pc) != back_in_stub) {
      uint32_t address = uint32_t(cpu_.registers.pbr) << 16 | cpu_.registers.pc;
      uint64_t before = cpu_.cycles();
      uint8_t opcode = cpu_.read(address);
      if (cycles_ >= ROUTINE_CYCLE_BOUND) {
        fault(std::string("no return within ") + std::to_string(ROUTINE_CYCLE_BOUND) + " cycles");
        return;
      }
      stop_reason reason = cpu_.step();
      if (reason != stop_reason::none) {
        fault(describe({reason, address, opcode, cycles_}) + ", after code line " +
              std::to_string(trace_.size()));
        return;
      }
      trace_.push_back({opcode, cpu_.cycles() - before});
      cycles_ += cpu_.cycles() - before;
    }
    run_outcome back = cpu_.run(100, caller_bank | CALLER_RETURN);
    if (back.reason != stop_reason::reached_address) {
      fault(std::string("the stub did not return: ") + describe(back));
      return;
    }
    returned_ = true;
  }

  void check_instructions() {
    const std::vector<code_instruction>& lines = routine_.code.instructions;
    for (size_t n = 0; n < std::max(lines.size(), trace_.size()); ++n) {
      std::string line = n < lines.size() ? lines[n].opcode + " " + lines[n].operand : "nothing";
      std::string ran = n < trace_.size() ? mnemonic_of(trace_[n].opcode) : "nothing";
      if (n >= lines.size() || n >= trace_.size() || executed_mnemonic(lines[n].opcode) != ran) {
        fault(std::string("instruction ") + std::to_string(n + 1) + ": the code file says '" +
              line + "' but the bank ran " + ran);
        return;
      }
    }
  }

  void check_cycles() {
    if (routine_.code.claimed_cycles < 0) {
      fault("its code file states no cycle total");
    } else if (long(cycles_) != routine_.code.claimed_cycles - 2) {
      fault(std::string("it ran in ") + std::to_string(cycles_) + " cycles; its code file claims " +
            std::to_string(routine_.code.claimed_cycles) + ", 2 of them for the CLC");
    }
  }

  void check_registers() {
    const cpu_registers& r = cpu_.registers;
    if (r.s != caller_.s)
      fault(std::string("S is $") + hex(r.s, 4) + ", was $" + hex(caller_.s, 4));
    if (r.d != caller_.d)
      fault(std::string("D is $") + hex(r.d, 4) + ", was $" + hex(caller_.d, 4));
    if (r.dbr != caller_.dbr) fault(std::string("the data bank is $") + hex(r.dbr, 2));
    if ((r.p & FLAG_I) != (caller_.p & FLAG_I)) fault("the interrupt flag is not restored");
    if ((r.p & (FLAG_M | FLAG_X)) != 0) fault("the registers are no longer 16 bits wide");
    if (cpu_.state_register != caller_state_) {
      fault(std::string("the state register is $") + hex(cpu_.state_register, 2) + ", was $" +
            hex(caller_state_, 2));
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
    for (uint32_t offset = SCREEN_START; offset < SCREEN_END; ++offset) {
      uint8_t now = memory ? (*memory)[offset] : 0;
      if (now == expected[offset]) continue;
      fault(std::string("$") + hex(number, 2) + ":" + hex(offset, 4) + " is $" + hex(now, 2) +
            ", should be $" + hex(expected[offset], 2) + " (" + sprite_place(offset) + ")");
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
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
      uint8_t was = before_[number] ? (*before_[number])[offset] : 0;
      if ((*memory)[offset] == was || may_change(number, offset)) continue;
      fault(std::string("$") + hex(number, 2) + ":" + hex(offset, 4) + " changed from $" +
            hex(was, 2) + " to $" + hex((*memory)[offset], 2));
    }
  }

  struct traced {
    uint8_t opcode;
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
    run.check_cycles();
    run.check_registers();
  }
  run.check_memory();
  return run.faults();
}

}  // namespace draw_proof
