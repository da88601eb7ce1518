// Any bytes as 65C816 code, registers and memory: the simulator must stop every
// run within its cycle bound with a named reason, and never step outside memory.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "machine/simulator.h"

namespace {

// Past the bound a run may go by one instruction at most; none takes 16 cycles.
constexpr uint64_t CYCLE_BOUND = 20000;
constexpr uint64_t LONGEST_INSTRUCTION = 16;
constexpr size_t REGISTER_BYTES = 14;

uint16_t word_at(const uint8_t* data, size_t at) { return uint16_t(data[at] | data[at + 1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < REGISTER_BYTES) return 0;
  simulator cpu;
  cpu.registers = {.a = word_at(data, 0),
                   .x = word_at(data, 2),
                   .y = word_at(data, 4),
                   .s = word_at(data, 6),
                   .d = word_at(data, 8),
                   .dbr = data[10],
                   .pbr = data[11],
                   .pc = uint16_t(data[12] << 8),
                   .p = data[13]};
  // Keep the register invariant of 8-bit index registers that the processor keeps.
  if (cpu.registers.p & FLAG_X) {
    cpu.registers.x &= 0xFF;
    cpu.registers.y &= 0xFF;
  }
  cpu.state_register = data[13] ^ data[12];
  std::span<const uint8_t> rest(data + REGISTER_BYTES, size - REGISTER_BYTES);
  // The same bytes as code and as the direct page, stack and pointers of bank 0.
  cpu.load(uint32_t(cpu.registers.pbr) << 16 | cpu.registers.pc, rest);
  cpu.load(0x000000, rest);

  run_outcome outcome = cpu.call_long(uint32_t(cpu.registers.pbr) << 16 | cpu.registers.pc,
                                      cpu.registers.a, cpu.registers.y, CYCLE_BOUND);
  if (outcome.reason == stop_reason::none) std::abort();
  if (outcome.cycles >= CYCLE_BOUND + LONGEST_INSTRUCTION) std::abort();
  if (outcome.reason != stop_reason::cycle_bound &&
      outcome.reason != stop_reason::reached_address && outcome.cycles >= CYCLE_BOUND) {
    std::abort();
  }
  if (outcome.address > 0xFFFFFF) std::abort();
  if ((cpu.registers.p & FLAG_X) && ((cpu.registers.x | cpu.registers.y) & 0xFF00)) std::abort();
  if (describe(outcome).empty()) std::abort();
  return 0;
}
