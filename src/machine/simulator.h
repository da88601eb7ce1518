#pragma once
// A 65C816 processor in native mode on the part of the Apple IIgs memory map
// that compiled sprites rely on: the proof that bank files draw what they
// should, in the cycles they claim.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// Bits of the processor status register P.
enum status_flag : uint8_t {
  FLAG_C = 0x01,
  FLAG_Z = 0x02,
  FLAG_I = 0x04,
  FLAG_D = 0x08,
  FLAG_X = 0x10,
  FLAG_M = 0x20,
  FLAG_V = 0x40,
  FLAG_N = 0x80,
};

/// Bits of the Apple IIgs state register at $C068 that move bank 0 accesses into bank 1.
enum state_register_bit : uint8_t {
  STATE_RAMWRT = 0x10,
  STATE_RAMRD = 0x20,
  STATE_ALTZP = 0x80,
};

/// The programmer-visible registers of the 65C816 in native mode.
struct cpu_registers {
  uint16_t a = 0;  // C: B in the high byte, A in the low byte.
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t s = 0x01FF;
  uint16_t d = 0;
  uint8_t dbr = 0;
  uint8_t pbr = 0;
  uint16_t pc = 0;
  uint8_t p = FLAG_M | FLAG_X | FLAG_I;
};

/// Why a run stopped.
enum class stop_reason {
  none,              // the instruction ran; the run goes on
  reached_address,   // the program counter reached the run's stop address (a call returned)
  stop_instruction,  // BRK, COP, WDM, STP or WAI, which a drawing routine never holds
  unknown_opcode,    // an opcode the simulator does not model
  decimal_mode,      // ADC or SBC with the decimal flag set, which the simulator does not model
  cycle_bound,       // the next instruction would run past the run's cycle bound
};

/// How a run ended: the reason, where, and the cycles it took.
struct run_outcome {
  stop_reason reason = stop_reason::none;
  uint32_t address =
      0;  // 24-bit address of the instruction that stopped the run, or the stop address
  uint8_t opcode = 0;   // the opcode at `address` for the faults
  uint64_t cycles = 0;  // cycles of the instructions this run executed
};

/// A one-line account of a run's end, for test failures and tools.
std::string describe(const run_outcome& outcome);

/// The assembler mnemonic of an opcode, or "???" for one the simulator does not model.
std::string mnemonic_of(uint8_t opcode);

/// The low `digits` hexadecimal digits of `value` in upper case, for messages about
/// addresses, bytes and colours.
std::string hex_text(uint32_t value, int digits);

/// Address that `call_long` returns to; nothing is ever placed there.
constexpr uint32_t CALL_RETURN_ADDRESS = 0xFF0000;

/// One 64 KB bank of memory.
using memory_bank = std::array<uint8_t, 65536>;

/// The processor with its memory: 256 banks of 64 KB, allocated when first written.
///
/// Memory seen by the processor (`read`, `write`) follows the Apple IIgs where sprites need it:
/// the state register at $C068 of banks $00, $01, $E0 and $E1; with its RAMRD and RAMWRT bits
/// bank $00 from $0200 to $BFFF reads and writes bank $01, with ALTZP bank $00 below $0200
/// does; writes into bank $01 from $2000 to $9FFF are copied to bank $E1 (the Super Hi-Res
/// shadow). `peek` and `poke` reach the memory itself with no such rules.
class simulator {
 public:
  /// The registers, free to set before a run and to read after it.
  cpu_registers registers;
  /// The Apple IIgs state register ($C068).
  uint8_t state_register = 0;
  /// Whether writes into bank $01 from $2000 to $9FFF are copied to bank $E1.
  bool super_hires_shadow = true;

  /// The byte at a 24-bit address, without soft switches; 0 in a bank never written.
  uint8_t peek(uint32_t address) const;
  /// Stores a byte at a 24-bit address, without soft switches or shadowing.
  void poke(uint32_t address, uint8_t value);
  /// Copies bytes into memory from a 24-bit address on, wrapping at the end of memory.
  void load(uint32_t address, std::span<const uint8_t> bytes);
  /// Loads a bank file at offset 0 of `bank`; false when it cannot be read or passes 64 KB.
  bool load_file(const std::string& path, uint8_t bank);
  /// A bank's memory, or nothing when it was never written.
  const memory_bank* bank(uint8_t number) const { return banks_[number].get(); }

  /// The byte the processor reads at a 24-bit address.
  uint8_t read(uint32_t address) const;
  /// A byte written by the processor at a 24-bit address.
  void write(uint32_t address, uint8_t value);
  /// Pushes a byte onto the stack in bank 0.
  void push_byte(uint8_t value);
  /// Pulls a byte from the stack in bank 0.
  uint8_t pull_byte();

  /// Cycles counted since the simulator was made.
  uint64_t cycles() const { return cycles_; }

  /// Executes one instruction at PBR:PC; stop_reason::none when it ran.
  stop_reason step();
  /// Runs until the program counter reaches `stop_at`, a fault, or `cycle_bound` more cycles.
  run_outcome run(uint64_t cycle_bound, std::optional<uint32_t> stop_at = std::nullopt);
  /// Sets up a long call (JSL) of `target` that returns to CALL_RETURN_ADDRESS, with A and Y
  /// given and 16-bit registers, as a bank's entry code expects; the JSL's own cycles are not
  /// counted.
  void prepare_long_call(uint32_t target, uint16_t a, uint16_t y);
  /// A prepared long call run to its return; stop_reason::reached_address when it returned.
  run_outcome call_long(uint32_t target, uint16_t a, uint16_t y, uint64_t cycle_bound);

 private:
  uint32_t map_read(uint32_t address) const;
  uint32_t map_write(uint32_t address) const;

  std::array<std::unique_ptr<memory_bank>, 256> banks_;
  uint64_t cycles_ = 0;
};
