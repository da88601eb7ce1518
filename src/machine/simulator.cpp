// The 65C816 in native mode: a decoder table of the 256 opcodes with their
// addressing modes and cycle counts, and the handlers that carry them out.
#include "machine/simulator.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// How an instruction finds its operand, with the processor's own wrapping rules.
enum class mode : uint8_t {
  implied,
  accumulator,
  immediate_m,     // one byte with an 8-bit accumulator, two with a 16-bit one
  immediate_x,     // one byte with 8-bit index registers, two with 16-bit ones
  immediate_byte,  // REP, SEP and the signature byte of BRK and COP
  immediate_word,  // PEA
  direct,
  direct_x,
  direct_y,
  direct_indirect,
  direct_indirect_long,
  direct_x_indirect,
  direct_indirect_y,
  direct_indirect_long_y,
  absolute,
  absolute_x,
  absolute_y,
  absolute_long,
  absolute_long_x,
  stack_relative,
  stack_relative_indirect_y,
  relative,
  relative_long,
  absolute_indirect,
  absolute_x_indirect,
  absolute_indirect_long,
};

// Which register width adds cycles: one for a 16-bit datum, two for a 16-bit read-modify-write.
enum class width : uint8_t { none, m, m_rmw, x };

// An operand once its mode has been resolved.
struct operand {
  // Copied from the table row by `decode`; `read_value` and `write_value` use it to choose between
  // register, immediate and memory, and `op_bit` to spot its immediate form.
  mode kind = mode::implied;
  uint32_t address = 0;    // 24-bit effective address of a memory operand
  bool bank_zero = false;  // direct page and stack data: a 16-bit datum wraps within bank 0
  uint32_t value = 0;      // immediate data, or the target of a branch or jump
  // Set by the indexed modes alone; `cycles_of` looks at it just for rows whose `index_penalty` is
  // set.
  bool page_crossed = false;
};

// What a handler adds to the table's count, or the fault that stops it before any change sticks.
struct effect {
  // Cycles known only once the handler has run, such as the one a taken branch costs.
  uint32_t extra_cycles = 0;
  stop_reason stop = stop_reason::none;
};

using handler = effect (*)(simulator&, const operand&);

// One row of the decoder table: the cycles are those of the data sheet with 8-bit registers,
// a direct page on a page boundary and no page crossing; `cycles_of` adds the rest.
struct instruction {
  const char* mnemonic = "???";
  mode kind = mode::implied;
  // For the branches this is the count when not taken; the handler returns the extra cycle.
  uint8_t cycles = 0;
  width penalty = width::none;
  bool index_penalty = false;  // reads through an index: one more cycle across a page or X=0
  // Marks the opcodes that end a run on purpose. `step` tests it before `run`, so such a row may
  // leave its handler null and still be told apart from an opcode that is not modelled.
  bool stops = false;
  // Null means that `step` refuses the opcode before it changes any register.
  handler run = nullptr;
};

// ---- Register and flag helpers ----

bool wide_accumulator(const simulator& cpu) { return (cpu.registers.p & FLAG_M) == 0; }
bool wide_index(const simulator& cpu) { return (cpu.registers.p & FLAG_X) == 0; }
uint32_t mask_of(bool wide) { return wide ? 0xFFFF : 0xFF; }
uint32_t sign_of(bool wide) { return wide ? 0x8000 : 0x80; }

// Writes P directly, without the index truncation of `set_status`, so it must not be used to turn
// on FLAG_X.
void set_flag(simulator& cpu, uint8_t flag, bool on) {
  cpu.registers.p = on ? (cpu.registers.p | flag) : (cpu.registers.p & ~flag);
}

// Masks the value itself, so callers may pass a result that has overflowed: an 8-bit $FF + 1
// arrives as $100 and sets Z, because its low byte is zero.
void set_nz(simulator& cpu, uint32_t value, bool wide) {
  set_flag(cpu, FLAG_Z, (value & mask_of(wide)) == 0);
  set_flag(cpu, FLAG_N, (value & sign_of(wide)) != 0);
}

// An 8-bit write leaves B, the accumulator's hidden high byte, as it was.
void set_accumulator(simulator& cpu, uint32_t value, bool wide) {
  uint16_t& a = cpu.registers.a;
  a = wide ? uint16_t(value) : uint16_t((a & 0xFF00) | (value & 0xFF));
}

// With 8-bit index registers their high bytes are always zero.
void set_index(uint16_t& index, uint32_t value, bool wide) {
  index = uint16_t(value & mask_of(wide));
}

// Setting X clears the index registers' high bytes, as the processor does.
void set_status(simulator& cpu, uint8_t p) {
  cpu.registers.p = p;
  if (p & FLAG_X) {
    cpu.registers.x &= 0xFF;
    cpu.registers.y &= 0xFF;
  }
}

// ---- Operand access ----

uint32_t following(const operand& o, uint32_t address) {
  // The high byte of a 16-bit datum at $00FFFF comes from $000000 for direct page and stack data,
  // but from $010000 for other operands. The outer mask wraps $FFFFFF to $000000.
  return o.bank_zero ? (address + 1) & 0xFFFF : (address + 1) & 0xFFFFFF;
}

// The accumulator is masked here so that a right shift in 8-bit mode cannot pull bits of B into
// the low byte. Immediates ignore `wide`, since `decode` has already fetched as many bytes as the
// mode calls for.
uint32_t read_value(simulator& cpu, const operand& o, bool wide) {
  switch (o.kind) {
    case mode::accumulator:
      return cpu.registers.a & mask_of(wide);
    case mode::immediate_m:
    case mode::immediate_x:
    case mode::immediate_byte:
    case mode::immediate_word:
      return o.value;
    default: {
      uint32_t low = cpu.read(o.address);
      return wide ? low | uint32_t(cpu.read(following(o, o.address))) << 8 : low;
    }
  }
}

// The value may carry bits above the operand's width; the byte casts here and `set_accumulator`
// drop them, so the handlers need not mask their results.
void write_value(simulator& cpu, const operand& o, bool wide, uint32_t value) {
  if (o.kind == mode::accumulator) {
    set_accumulator(cpu, value, wide);
    return;
  }
  cpu.write(o.address, uint8_t(value));
  if (wide) cpu.write(following(o, o.address), uint8_t(value >> 8));
}

// The high byte goes first because the stack grows downwards, which leaves the word little-endian
// in memory. With S = $01FF, pushing $1234 puts $12 at $01FF and $34 at $01FE, and S ends at
// $01FD.
void push_word(simulator& cpu, uint32_t value) {
  cpu.push_byte(uint8_t(value >> 8));
  cpu.push_byte(uint8_t(value));
}

uint16_t pull_word(simulator& cpu) {
  // The low byte needs a statement of its own: C++ does not fix the order in which the two sides
  // of `|` are evaluated, and each pull moves S.
  uint16_t low = cpu.pull_byte();
  return uint16_t(low | cpu.pull_byte() << 8);
}

// ---- Handlers: arithmetic and logic ----

effect logic(simulator& cpu, const operand& o, uint32_t (*combine)(uint32_t, uint32_t)) {
  bool wide = wide_accumulator(cpu);
  // `combine` receives the whole 16-bit accumulator, even in 8-bit mode. The surplus bits of the
  // result do no harm, as `set_accumulator` keeps B and `set_nz` masks.
  uint32_t result = combine(cpu.registers.a, read_value(cpu, o, wide));
  set_accumulator(cpu, result, wide);
  set_nz(cpu, result, wide);
  return {};
}

effect op_ora(simulator& cpu, const operand& o) {
  return logic(cpu, o, [](uint32_t a, uint32_t v) { return a | v; });
}
effect op_and(simulator& cpu, const operand& o) {
  return logic(cpu, o, [](uint32_t a, uint32_t v) { return a & v; });
}
effect op_eor(simulator& cpu, const operand& o) {
  return logic(cpu, o, [](uint32_t a, uint32_t v) { return a ^ v; });
}
effect op_lda(simulator& cpu, const operand& o) {
  return logic(cpu, o, [](uint32_t, uint32_t v) { return v; });
}

// Binary addition with carry; subtraction is the addition of the complement.
void add_with_carry(simulator& cpu, uint32_t operand_value, bool wide) {
  // Both inputs are cut to the operand's width first, so that any carry out shows up as a sum
  // above the mask. The complement that `op_sbc` passes has all its upper bits set and relies on
  // this.
  uint32_t mask = mask_of(wide);
  uint32_t a = cpu.registers.a & mask;
  uint32_t v = operand_value & mask;
  uint32_t sum = a + v + ((cpu.registers.p & FLAG_C) ? 1 : 0);
  set_flag(cpu, FLAG_C, sum > mask);
  // Overflow means that both inputs have the same sign and the sum has the other. In 8 bits, $7F +
  // $01 = $80: the inputs agree in bit 7 and the sum differs from them, so V is set while C stays
  // clear.
  set_flag(cpu, FLAG_V, (~(a ^ v) & (a ^ sum) & sign_of(wide)) != 0);
  set_accumulator(cpu, sum, wide);
  set_nz(cpu, sum, wide);
}

effect op_adc(simulator& cpu, const operand& o) {
  // The fault is returned before any register or memory changes, which `step` relies on when it
  // restores the registers.
  if (cpu.registers.p & FLAG_D) return {0, stop_reason::decimal_mode};
  bool wide = wide_accumulator(cpu);
  add_with_carry(cpu, read_value(cpu, o, wide), wide);
  return {};
}

effect op_sbc(simulator& cpu, const operand& o) {
  if (cpu.registers.p & FLAG_D) return {0, stop_reason::decimal_mode};
  bool wide = wide_accumulator(cpu);
  // With C set there is no borrow: 8-bit $05 - $03 becomes $05 + $FC + 1 = $102, which leaves $02
  // and sets C. With C clear the result is one less, $01.
  add_with_carry(cpu, ~read_value(cpu, o, wide), wide);
  return {};
}

// Unlike SBC, a comparison ignores the incoming carry and decimal mode and leaves V alone. C means
// "register not below operand", unsigned: 8-bit $10 against $20 clears C, and the difference $F0
// sets N.
void compare(simulator& cpu, uint32_t reg, uint32_t value, bool wide) {
  uint32_t mask = mask_of(wide);
  set_flag(cpu, FLAG_C, (reg & mask) >= (value & mask));
  set_nz(cpu, reg - value, wide);
}

effect op_cmp(simulator& cpu, const operand& o) {
  bool wide = wide_accumulator(cpu);
  compare(cpu, cpu.registers.a, read_value(cpu, o, wide), wide);
  return {};
}
effect op_cpx(simulator& cpu, const operand& o) {
  bool wide = wide_index(cpu);
  compare(cpu, cpu.registers.x, read_value(cpu, o, wide), wide);
  return {};
}
effect op_cpy(simulator& cpu, const operand& o) {
  bool wide = wide_index(cpu);
  compare(cpu, cpu.registers.y, read_value(cpu, o, wide), wide);
  return {};
}

// BIT with an immediate only tests; from memory it also copies the top two bits into N and V.
effect op_bit(simulator& cpu, const operand& o) {
  bool wide = wide_accumulator(cpu);
  uint32_t value = read_value(cpu, o, wide);
  set_flag(cpu, FLAG_Z, (cpu.registers.a & value & mask_of(wide)) == 0);
  if (o.kind != mode::immediate_m) {
    set_flag(cpu, FLAG_N, (value & sign_of(wide)) != 0);
    // Halving the sign bit gives the bit below it: bit 6 for an 8-bit operand, bit 14 for a 16-bit
    // one.
    set_flag(cpu, FLAG_V, (value & (sign_of(wide) >> 1)) != 0);
  }
  return {};
}

// Z reports whether the accumulator and the old memory value share any bits, so it must come from
// the value read and not from the one written back. N and V keep their state.
effect test_and_change(simulator& cpu, const operand& o, bool set) {
  bool wide = wide_accumulator(cpu);
  uint32_t value = read_value(cpu, o, wide);
  set_flag(cpu, FLAG_Z, (cpu.registers.a & value & mask_of(wide)) == 0);
  write_value(cpu, o, wide, set ? value | cpu.registers.a : value & ~uint32_t(cpu.registers.a));
  return {};
}
effect op_tsb(simulator& cpu, const operand& o) { return test_and_change(cpu, o, true); }
effect op_trb(simulator& cpu, const operand& o) { return test_and_change(cpu, o, false); }

// Read-modify-write on the accumulator or memory; `change` may set the carry.
effect modify(simulator& cpu, const operand& o, uint32_t (*change)(simulator&, uint32_t, bool)) {
  bool wide = wide_accumulator(cpu);
  // The whole read-modify-write uses one width, taken from M before the change. `change` sets C
  // where the operation needs it; N and Z are left to the common code below, and INC and DEC do
  // not touch C.
  uint32_t result = change(cpu, read_value(cpu, o, wide), wide);
  write_value(cpu, o, wide, result);
  set_nz(cpu, result, wide);
  return {};
}

uint32_t carry_in(const simulator& cpu) { return (cpu.registers.p & FLAG_C) ? 1 : 0; }

effect op_asl(simulator& cpu, const operand& o) {
  return modify(cpu, o, [](simulator& c, uint32_t v, bool wide) {
    // The bit about to be shifted out is the operand's top bit, so it depends on the width: bit 7
    // or bit 15.
    set_flag(c, FLAG_C, (v & sign_of(wide)) != 0);
    return v << 1;
  });
}
effect op_lsr(simulator& cpu, const operand& o) {
  return modify(cpu, o, [](simulator& c, uint32_t v, bool) {
    set_flag(c, FLAG_C, (v & 1) != 0);
    return v >> 1;
  });
}
effect op_rol(simulator& cpu, const operand& o) {
  return modify(cpu, o, [](simulator& c, uint32_t v, bool wide) {
    // The result is formed before C is overwritten, since the old carry enters at the bottom. In 8
    // bits, $80 with C set gives $101, stored as $01, and C is set again from bit 7.
    uint32_t result = (v << 1) | carry_in(c);
    set_flag(c, FLAG_C, (v & sign_of(wide)) != 0);
    return result;
  });
}
effect op_ror(simulator& cpu, const operand& o) {
  return modify(cpu, o, [](simulator& c, uint32_t v, bool wide) {
    // The old carry enters at the top bit of the current width, so it has to be read before the
    // next line replaces it: 8-bit $01 with C set becomes $80 and leaves C set.
    uint32_t result = (v >> 1) | (carry_in(c) ? sign_of(wide) : 0);
    set_flag(c, FLAG_C, (v & 1) != 0);
    return result;
  });
}
effect op_inc(simulator& cpu, const operand& o) {
  return modify(cpu, o, [](simulator&, uint32_t v, bool) { return v + 1; });
}
effect op_dec(simulator& cpu, const operand& o) {
  // Zero wraps through unsigned arithmetic to all ones, which is then cut to $FF or $FFFF by the
  // write and sets N.
  return modify(cpu, o, [](simulator&, uint32_t v, bool) { return v - 1; });
}

// ---- Handlers: loads, stores and transfers ----

effect op_sta(simulator& cpu, const operand& o) {
  write_value(cpu, o, wide_accumulator(cpu), cpu.registers.a);
  return {};
}
effect op_stz(simulator& cpu, const operand& o) {
  write_value(cpu, o, wide_accumulator(cpu), 0);
  return {};
}
// The width comes from X here and not from M, so STX and STA may store different numbers of bytes
// in the same routine.
effect op_stx(simulator& cpu, const operand& o) {
  write_value(cpu, o, wide_index(cpu), cpu.registers.x);
  return {};
}
effect op_sty(simulator& cpu, const operand& o) {
  write_value(cpu, o, wide_index(cpu), cpu.registers.y);
  return {};
}

// Common end of the loads, transfers, steps and pulls that target X or Y. The width is that of the
// destination: with 8-bit index registers, TAX from A = $1234 gives X = $34, and the flags follow
// $34.
effect load_index(simulator& cpu, uint16_t& index, uint32_t value) {
  bool wide = wide_index(cpu);
  set_index(index, value, wide);
  set_nz(cpu, index, wide);
  return {};
}
effect op_ldx(simulator& cpu, const operand& o) {
  return load_index(cpu, cpu.registers.x, read_value(cpu, o, wide_index(cpu)));
}
effect op_ldy(simulator& cpu, const operand& o) {
  return load_index(cpu, cpu.registers.y, read_value(cpu, o, wide_index(cpu)));
}
effect op_tax(simulator& cpu, const operand&) {
  return load_index(cpu, cpu.registers.x, cpu.registers.a);
}
effect op_tay(simulator& cpu, const operand&) {
  return load_index(cpu, cpu.registers.y, cpu.registers.a);
}
// With 8-bit index registers only the low byte of S survives, so a later TXS would not bring the
// old stack pointer back.
effect op_tsx(simulator& cpu, const operand&) {
  return load_index(cpu, cpu.registers.x, cpu.registers.s);
}
effect op_txy(simulator& cpu, const operand&) {
  return load_index(cpu, cpu.registers.y, cpu.registers.x);
}
effect op_tyx(simulator& cpu, const operand&) {
  return load_index(cpu, cpu.registers.x, cpu.registers.y);
}
// The `1u` makes the sum unsigned; `set_index` then wraps it at the register's width, so $FF
// becomes $00 with 8-bit registers and $0100 with 16-bit ones.
effect op_inx(simulator& cpu, const operand&) {
  return load_index(cpu, cpu.registers.x, cpu.registers.x + 1u);
}
effect op_iny(simulator& cpu, const operand&) {
  return load_index(cpu, cpu.registers.y, cpu.registers.y + 1u);
}
// Stepping below zero wraps to $FF or $FFFF by the same masking, which sets N; Z is set on the
// step from 1 to 0, as counting loops expect.
effect op_dex(simulator& cpu, const operand&) {
  return load_index(cpu, cpu.registers.x, cpu.registers.x - 1u);
}
effect op_dey(simulator& cpu, const operand&) {
  return load_index(cpu, cpu.registers.y, cpu.registers.y - 1u);
}

effect load_accumulator(simulator& cpu, uint32_t value, bool wide) {
  set_accumulator(cpu, value, wide);
  set_nz(cpu, value, wide);
  return {};
}
// M decides the width here, not X. In 8-bit mode B is kept; a 16-bit accumulator fed from an 8-bit
// X gets a zero high byte, because `set_status` and `set_index` keep that byte clear.
effect op_txa(simulator& cpu, const operand&) {
  return load_accumulator(cpu, cpu.registers.x, wide_accumulator(cpu));
}
effect op_tya(simulator& cpu, const operand&) {
  return load_accumulator(cpu, cpu.registers.y, wide_accumulator(cpu));
}
// The transfers with D and S always move all 16 bits, whatever M says.
effect op_tdc(simulator& cpu, const operand&) {
  return load_accumulator(cpu, cpu.registers.d, true);
}
effect op_tsc(simulator& cpu, const operand&) {
  return load_accumulator(cpu, cpu.registers.s, true);
}
effect op_tcd(simulator& cpu, const operand&) {
  cpu.registers.d = cpu.registers.a;
  set_nz(cpu, cpu.registers.d, true);
  return {};
}
// Sets no flags, unlike TCD above. All 16 bits move even when the accumulator is 8 bits wide, so B
// must hold the high byte of the new stack address.
effect op_tcs(simulator& cpu, const operand&) {
  cpu.registers.s = cpu.registers.a;
  return {};
}
// No flags change. With 8-bit index registers the high byte of X is zero, so the stack lands in
// page zero.
effect op_txs(simulator& cpu, const operand&) {
  cpu.registers.s = cpu.registers.x;
  return {};
}
// XBA sets N and Z from the new low byte whatever the accumulator's width.
effect op_xba(simulator& cpu, const operand&) {
  uint16_t a = cpu.registers.a;
  // The left shift leaves the old high byte in the low position once it is cut to 16 bits: $1234
  // becomes $3412, and the flags then follow $12.
  cpu.registers.a = uint16_t(a << 8 | a >> 8);
  set_nz(cpu, cpu.registers.a, false);
  return {};
}

// ---- Handlers: status register ----

template <uint8_t flag, bool on>
effect op_flag(simulator& cpu, const operand&) {
  // Going round `set_status` is right for the flags the table instantiates this with (C, I, V and
  // D), since none of them changes a register width.
  set_flag(cpu, flag, on);
  return {};
}
effect op_rep(simulator& cpu, const operand& o) {
  // The operand's one bits are the flags to clear. Clearing X widens the index registers with zero
  // high bytes; what they held before an earlier SEP is not brought back.
  set_status(cpu, uint8_t(cpu.registers.p & ~o.value));
  return {};
}
effect op_sep(simulator& cpu, const operand& o) {
  // Setting X through `set_status` cuts both index registers to their low bytes at once, while
  // setting M leaves B intact.
  set_status(cpu, uint8_t(cpu.registers.p | o.value));
  return {};
}
effect op_nop(simulator&, const operand&) { return {}; }

// ---- Handlers: stack ----

effect op_pha(simulator& cpu, const operand&) {
  if (wide_accumulator(cpu)) cpu.push_byte(uint8_t(cpu.registers.a >> 8));
  cpu.push_byte(uint8_t(cpu.registers.a));
  return {};
}
effect push_index(simulator& cpu, uint16_t index) {
  if (wide_index(cpu)) cpu.push_byte(uint8_t(index >> 8));
  cpu.push_byte(uint8_t(index));
  return {};
}
effect op_phx(simulator& cpu, const operand&) { return push_index(cpu, cpu.registers.x); }
effect op_phy(simulator& cpu, const operand&) { return push_index(cpu, cpu.registers.y); }
effect op_phb(simulator& cpu, const operand&) {
  cpu.push_byte(cpu.registers.dbr);
  return {};
}
effect op_phk(simulator& cpu, const operand&) {
  cpu.push_byte(cpu.registers.pbr);
  return {};
}
effect op_php(simulator& cpu, const operand&) {
  cpu.push_byte(cpu.registers.p);
  return {};
}
effect op_phd(simulator& cpu, const operand&) {
  push_word(cpu, cpu.registers.d);
  return {};
}
// The word pushed is the operand itself; no data memory is read, and neither M nor X alters the
// size.
effect op_pea(simulator& cpu, const operand& o) {
  push_word(cpu, o.value);
  return {};
}
// Pushes the 16-bit word stored on the direct page, two bytes even when the accumulator is 8 bits
// wide.
effect op_pei(simulator& cpu, const operand& o) {
  push_word(cpu, read_value(cpu, o, true));
  return {};
}
// `decode` has already added the offset to the address of the next instruction, so this pushes a
// position-independent address without reading through it.
effect op_per(simulator& cpu, const operand& o) {
  push_word(cpu, o.value);
  return {};
}

effect op_pla(simulator& cpu, const operand&) {
  // The width is read once and used for both the pull and the load, so the number of bytes taken
  // off the stack agrees with the part of A that changes.
  bool wide = wide_accumulator(cpu);
  return load_accumulator(cpu, wide ? pull_word(cpu) : cpu.pull_byte(), wide);
}
// The two arms pull a different number of bytes, so X must be in the same state as when the value
// was pushed.
effect pull_index(simulator& cpu, uint16_t& index) {
  return load_index(cpu, index, wide_index(cpu) ? pull_word(cpu) : cpu.pull_byte());
}
effect op_plx(simulator& cpu, const operand&) { return pull_index(cpu, cpu.registers.x); }
effect op_ply(simulator& cpu, const operand&) { return pull_index(cpu, cpu.registers.y); }
effect op_plb(simulator& cpu, const operand&) {
  // The new data bank takes effect from the next instruction's operand on. Unlike PHB, this sets N
  // and Z.
  cpu.registers.dbr = cpu.pull_byte();
  set_nz(cpu, cpu.registers.dbr, false);
  return {};
}
effect op_pld(simulator& cpu, const operand&) {
  cpu.registers.d = pull_word(cpu);
  set_nz(cpu, cpu.registers.d, true);
  return {};
}
effect op_plp(simulator& cpu, const operand&) {
  // Goes through `set_status` because the pulled byte may turn X on, which must clear the high
  // bytes of the index registers.
  set_status(cpu, cpu.pull_byte());
  return {};
}

// ---- Handlers: branches, jumps, calls and returns ----

template <uint8_t flag, bool when_set>
effect op_branch(simulator& cpu, const operand& o) {
  // `decode` has already moved PC past the offset, so a branch not taken has nothing to do and
  // costs no extra cycle.
  if (((cpu.registers.p & flag) != 0) != when_set) return {};
  cpu.registers.pc = uint16_t(o.value);
  return {1};  // native mode adds no cycle for crossing a page
}
effect op_bra(simulator& cpu, const operand& o) {
  cpu.registers.pc = uint16_t(o.value);
  // The table lists 2 cycles for BRA as for the conditional branches, so this makes it 3 each
  // time.
  return {1};
}
// Serves JMP in its direct and indirect forms and BRL as well, since `decode` leaves the target in
// `value` for all of them. The program bank stays as it is.
effect op_jmp(simulator& cpu, const operand& o) {
  cpu.registers.pc = uint16_t(o.value);
  return {};
}
effect op_jml(simulator& cpu, const operand& o) {
  // The target carries its bank in bits 16 to 23, whether it came from the instruction or from a
  // three-byte pointer.
  cpu.registers.pbr = uint8_t(o.value >> 16);
  cpu.registers.pc = uint16_t(o.value);
  return {};
}
// A call pushes the address of its own last byte; the return adds the missing 1.
effect op_jsr(simulator& cpu, const operand& o) {
  // PC already stands on the next instruction. For a three-byte JSR at $1000 it is $1003, so $1002
  // is pushed and RTS comes back to $1003.
  push_word(cpu, uint16_t(cpu.registers.pc - 1));
  cpu.registers.pc = uint16_t(o.value);
  return {};
}
effect op_jsl(simulator& cpu, const operand& o) {
  // The bank goes on the stack first and so comes off last, the order in which `op_rtl` pulls. It
  // has to be pushed before `op_jml` replaces it.
  cpu.push_byte(cpu.registers.pbr);
  push_word(cpu, uint16_t(cpu.registers.pc - 1));
  return op_jml(cpu, o);
}
effect op_rts(simulator& cpu, const operand&) {
  // The added 1 wraps within 16 bits, so a return never carries into the program bank.
  cpu.registers.pc = uint16_t(pull_word(cpu) + 1);
  return {};
}
effect op_rtl(simulator& cpu, const operand&) {
  cpu.registers.pc = uint16_t(pull_word(cpu) + 1);
  cpu.registers.pbr = cpu.pull_byte();
  return {};
}
effect op_rti(simulator& cpu, const operand&) {
  // The status lies on top, followed by PC and the bank. PC is used as pulled, without the 1 that
  // RTS and RTL add.
  set_status(cpu, cpu.pull_byte());
  cpu.registers.pc = pull_word(cpu);
  cpu.registers.pbr = cpu.pull_byte();
  return {};
}

// ---- The decoder table ----

void put(std::array<instruction, 256>& table, uint8_t opcode, instruction row) {
  // A later row for the same opcode silently replaces an earlier one, so the order of the calls in
  // `build_table` matters if two sources name one opcode.
  table[opcode] = row;
}

// Fills the table in three passes: the regular accumulator group, the read-modify-write group,
// then the single rows. Keeping the regular part as base plus offset leaves fewer cycle counts to
// keep in step by hand.
std::array<instruction, 256> build_table() {
  std::array<instruction, 256> table{};
  using m = mode;
  const width W = width::m;
  const width R = width::m_rmw;
  const width X = width::x;
  const width N = width::none;

  // The eight accumulator operations share fifteen addressing modes in the same columns.
  struct group_member {
    // The opcode is this base plus a mode's offset: LDA absolute is $A0 + $0D = $AD, and ADC (d),Y
    // is $60 + $11 = $71.
    uint8_t base;
    const char* mnemonic;
    handler run;
  };
  struct group_mode {
    uint8_t offset;
    mode kind;
    uint8_t cycles;
    bool index_penalty;
  };
  const group_member members[] = {
      {0x00, "ORA", op_ora}, {0x20, "AND", op_and}, {0x40, "EOR", op_eor}, {0x60, "ADC", op_adc},
      {0x80, "STA", op_sta}, {0xA0, "LDA", op_lda}, {0xC0, "CMP", op_cmp}, {0xE0, "SBC", op_sbc}};
  const group_mode modes[] = {{0x01, m::direct_x_indirect, 6, false},
                              {0x03, m::stack_relative, 4, false},
                              {0x05, m::direct, 3, false},
                              {0x07, m::direct_indirect_long, 6, false},
                              {0x09, m::immediate_m, 2, false},
                              {0x0D, m::absolute, 4, false},
                              {0x0F, m::absolute_long, 5, false},
                              {0x11, m::direct_indirect_y, 5, true},
                              {0x12, m::direct_indirect, 5, false},
                              {0x13, m::stack_relative_indirect_y, 7, false},
                              {0x15, m::direct_x, 4, false},
                              {0x17, m::direct_indirect_long_y, 6, false},
                              {0x19, m::absolute_y, 4, true},
                              {0x1D, m::absolute_x, 4, true},
                              {0x1F, m::absolute_long_x, 5, false}};
  // Eight members by fifteen modes, less the immediate store, give 119 opcodes.
  for (const group_member& member : members) {
    for (const group_mode& column : modes) {
      bool store = member.run == op_sta;
      if (store && column.kind == m::immediate_m) continue;  // $89 is BIT #
      // A store through an index always spends the cycle that a read spends only sometimes.
      uint8_t cycles = column.cycles + (store && column.index_penalty ? 1 : 0);
      // The penalty flag is cleared for stores because their cycle is already in the count;
      // leaving it on would charge it twice. STA a,X is 4 + 1 = 5, plus one from `cycles_of` with
      // a 16-bit accumulator.
      put(table, uint8_t(member.base + column.offset),
          {member.mnemonic, column.kind, cycles, W, column.index_penalty && !store, false,
           member.run});
    }
  }

  // Shifts, rotations, increments and decrements: accumulator and memory forms.
  struct rmw_member {
    const char* mnemonic;
    handler run;
    // The opcodes are spelled out because INC and DEC break the pattern: their accumulator forms,
    // $1A and $3A, do not lie near their memory forms.
    int direct, accumulator, absolute, direct_x, absolute_x;
  };
  const rmw_member rmw[] = {
      {"ASL", op_asl, 0x06, 0x0A, 0x0E, 0x16, 0x1E}, {"ROL", op_rol, 0x26, 0x2A, 0x2E, 0x36, 0x3E},
      {"LSR", op_lsr, 0x46, 0x4A, 0x4E, 0x56, 0x5E}, {"ROR", op_ror, 0x66, 0x6A, 0x6E, 0x76, 0x7E},
      {"INC", op_inc, 0xE6, 0x1A, 0xEE, 0xF6, 0xFE}, {"DEC", op_dec, 0xC6, 0x3A, 0xCE, 0xD6, 0xDE}};
  for (const rmw_member& row : rmw) {
    put(table, uint8_t(row.direct), {row.mnemonic, m::direct, 5, R, false, false, row.run});
    // No width penalty: the operand is a register, so a 16-bit shift of A needs no further memory
    // access.
    put(table, uint8_t(row.accumulator),
        {row.mnemonic, m::accumulator, 2, N, false, false, row.run});
    put(table, uint8_t(row.absolute), {row.mnemonic, m::absolute, 6, R, false, false, row.run});
    put(table, uint8_t(row.direct_x), {row.mnemonic, m::direct_x, 6, R, false, false, row.run});
    // The count already holds the indexing cycle, hence no index penalty. With a 16-bit
    // accumulator R adds two, for 9 in all.
    put(table, uint8_t(row.absolute_x), {row.mnemonic, m::absolute_x, 7, R, false, false, row.run});
  }

  // The fields of each row follow `instruction`: mnemonic, mode, cycles, width penalty, index
  // penalty, stops, handler. Jumps and calls may share data modes such as `absolute` because they
  // take the target from `value`, while data instructions use `address`.
  const struct {
    uint8_t opcode;
    instruction row;
  } rows[] = {
      {0x04, {"TSB", m::direct, 5, R, false, false, op_tsb}},
      {0x0C, {"TSB", m::absolute, 6, R, false, false, op_tsb}},
      {0x14, {"TRB", m::direct, 5, R, false, false, op_trb}},
      {0x1C, {"TRB", m::absolute, 6, R, false, false, op_trb}},
      {0x24, {"BIT", m::direct, 3, W, false, false, op_bit}},
      {0x2C, {"BIT", m::absolute, 4, W, false, false, op_bit}},
      {0x34, {"BIT", m::direct_x, 4, W, false, false, op_bit}},
      {0x3C, {"BIT", m::absolute_x, 4, W, true, false, op_bit}},
      {0x89, {"BIT", m::immediate_m, 2, W, false, false, op_bit}},
      {0x64, {"STZ", m::direct, 3, W, false, false, op_stz}},
      {0x74, {"STZ", m::direct_x, 4, W, false, false, op_stz}},
      {0x9C, {"STZ", m::absolute, 4, W, false, false, op_stz}},
      {0x9E, {"STZ", m::absolute_x, 5, W, false, false, op_stz}},
      {0xA0, {"LDY", m::immediate_x, 2, X, false, false, op_ldy}},
      {0xA4, {"LDY", m::direct, 3, X, false, false, op_ldy}},
      {0xAC, {"LDY", m::absolute, 4, X, false, false, op_ldy}},
      {0xB4, {"LDY", m::direct_x, 4, X, false, false, op_ldy}},
      {0xBC, {"LDY", m::absolute_x, 4, X, true, false, op_ldy}},
      {0xA2, {"LDX", m::immediate_x, 2, X, false, false, op_ldx}},
      {0xA6, {"LDX", m::direct, 3, X, false, false, op_ldx}},
      {0xAE, {"LDX", m::absolute, 4, X, false, false, op_ldx}},
      {0xB6, {"LDX", m::direct_y, 4, X, false, false, op_ldx}},
      {0xBE, {"LDX", m::absolute_y, 4, X, true, false, op_ldx}},
      {0x84, {"STY", m::direct, 3, X, false, false, op_sty}},
      {0x8C, {"STY", m::absolute, 4, X, false, false, op_sty}},
      {0x94, {"STY", m::direct_x, 4, X, false, false, op_sty}},
      {0x86, {"STX", m::direct, 3, X, false, false, op_stx}},
      {0x8E, {"STX", m::absolute, 4, X, false, false, op_stx}},
      {0x96, {"STX", m::direct_y, 4, X, false, false, op_stx}},
      {0xC0, {"CPY", m::immediate_x, 2, X, false, false, op_cpy}},
      {0xC4, {"CPY", m::direct, 3, X, false, false, op_cpy}},
      {0xCC, {"CPY", m::absolute, 4, X, false, false, op_cpy}},
      {0xE0, {"CPX", m::immediate_x, 2, X, false, false, op_cpx}},
      {0xE4, {"CPX", m::direct, 3, X, false, false, op_cpx}},
      {0xEC, {"CPX", m::absolute, 4, X, false, false, op_cpx}},
      // Branches: 2 cycles, one more when taken.
      {0x10, {"BPL", m::relative, 2, N, false, false, op_branch<FLAG_N, false>}},
      {0x30, {"BMI", m::relative, 2, N, false, false, op_branch<FLAG_N, true>}},
      {0x50, {"BVC", m::relative, 2, N, false, false, op_branch<FLAG_V, false>}},
      {0x70, {"BVS", m::relative, 2, N, false, false, op_branch<FLAG_V, true>}},
      {0x90, {"BCC", m::relative, 2, N, false, false, op_branch<FLAG_C, false>}},
      {0xB0, {"BCS", m::relative, 2, N, false, false, op_branch<FLAG_C, true>}},
      {0xD0, {"BNE", m::relative, 2, N, false, false, op_branch<FLAG_Z, false>}},
      {0xF0, {"BEQ", m::relative, 2, N, false, false, op_branch<FLAG_Z, true>}},
      {0x80, {"BRA", m::relative, 2, N, false, false, op_bra}},
      {0x82, {"BRL", m::relative_long, 4, N, false, false, op_jmp}},
      // Jumps, calls and returns.
      {0x4C, {"JMP", m::absolute, 3, N, false, false, op_jmp}},
      {0x6C, {"JMP", m::absolute_indirect, 5, N, false, false, op_jmp}},
      {0x7C, {"JMP", m::absolute_x_indirect, 6, N, false, false, op_jmp}},
      {0x5C, {"JML", m::absolute_long, 4, N, false, false, op_jml}},
      {0xDC, {"JML", m::absolute_indirect_long, 6, N, false, false, op_jml}},
      {0x20, {"JSR", m::absolute, 6, N, false, false, op_jsr}},
      {0xFC, {"JSR", m::absolute_x_indirect, 8, N, false, false, op_jsr}},
      {0x22, {"JSL", m::absolute_long, 8, N, false, false, op_jsl}},
      {0x40, {"RTI", m::implied, 7, N, false, false, op_rti}},
      {0x60, {"RTS", m::implied, 6, N, false, false, op_rts}},
      {0x6B, {"RTL", m::implied, 6, N, false, false, op_rtl}},
      // Stack.
      {0x08, {"PHP", m::implied, 3, N, false, false, op_php}},
      {0x0B, {"PHD", m::implied, 4, N, false, false, op_phd}},
      {0x28, {"PLP", m::implied, 4, N, false, false, op_plp}},
      {0x2B, {"PLD", m::implied, 5, N, false, false, op_pld}},
      {0x48, {"PHA", m::implied, 3, W, false, false, op_pha}},
      {0x4B, {"PHK", m::implied, 3, N, false, false, op_phk}},
      {0x5A, {"PHY", m::implied, 3, X, false, false, op_phy}},
      {0x68, {"PLA", m::implied, 4, W, false, false, op_pla}},
      {0x7A, {"PLY", m::implied, 4, X, false, false, op_ply}},
      {0x8B, {"PHB", m::implied, 3, N, false, false, op_phb}},
      {0xAB, {"PLB", m::implied, 4, N, false, false, op_plb}},
      {0xDA, {"PHX", m::implied, 3, X, false, false, op_phx}},
      {0xFA, {"PLX", m::implied, 4, X, false, false, op_plx}},
      {0xF4, {"PEA", m::immediate_word, 5, N, false, false, op_pea}},
      {0xD4, {"PEI", m::direct, 6, N, false, false, op_pei}},
      {0x62, {"PER", m::relative_long, 6, N, false, false, op_per}},
      // Status register.
      {0x18, {"CLC", m::implied, 2, N, false, false, op_flag<FLAG_C, false>}},
      {0x38, {"SEC", m::implied, 2, N, false, false, op_flag<FLAG_C, true>}},
      {0x58, {"CLI", m::implied, 2, N, false, false, op_flag<FLAG_I, false>}},
      {0x78, {"SEI", m::implied, 2, N, false, false, op_flag<FLAG_I, true>}},
      {0xB8, {"CLV", m::implied, 2, N, false, false, op_flag<FLAG_V, false>}},
      {0xD8, {"CLD", m::implied, 2, N, false, false, op_flag<FLAG_D, false>}},
      {0xF8, {"SED", m::implied, 2, N, false, false, op_flag<FLAG_D, true>}},
      {0xC2, {"REP", m::immediate_byte, 3, N, false, false, op_rep}},
      {0xE2, {"SEP", m::immediate_byte, 3, N, false, false, op_sep}},
      // Transfers and index arithmetic.
      {0xAA, {"TAX", m::implied, 2, N, false, false, op_tax}},
      {0xA8, {"TAY", m::implied, 2, N, false, false, op_tay}},
      {0x8A, {"TXA", m::implied, 2, N, false, false, op_txa}},
      {0x98, {"TYA", m::implied, 2, N, false, false, op_tya}},
      {0xBA, {"TSX", m::implied, 2, N, false, false, op_tsx}},
      {0x9A, {"TXS", m::implied, 2, N, false, false, op_txs}},
      {0x9B, {"TXY", m::implied, 2, N, false, false, op_txy}},
      {0xBB, {"TYX", m::implied, 2, N, false, false, op_tyx}},
      {0x5B, {"TCD", m::implied, 2, N, false, false, op_tcd}},
      {0x7B, {"TDC", m::implied, 2, N, false, false, op_tdc}},
      {0x1B, {"TCS", m::implied, 2, N, false, false, op_tcs}},
      {0x3B, {"TSC", m::implied, 2, N, false, false, op_tsc}},
      {0xE8, {"INX", m::implied, 2, N, false, false, op_inx}},
      {0xC8, {"INY", m::implied, 2, N, false, false, op_iny}},
      {0xCA, {"DEX", m::implied, 2, N, false, false, op_dex}},
      {0x88, {"DEY", m::implied, 2, N, false, false, op_dey}},
      {0xEB, {"XBA", m::implied, 3, N, false, false, op_xba}},
      {0xEA, {"NOP", m::implied, 2, N, false, false, op_nop}},
      // Traps: a drawing routine never holds them, so they end the run where they stand.
      {0x00, {"BRK", m::immediate_byte, 8, N, false, true, nullptr}},
      {0x02, {"COP", m::immediate_byte, 8, N, false, true, nullptr}},
      {0x42, {"WDM", m::immediate_byte, 2, N, false, true, nullptr}},
      {0xDB, {"STP", m::implied, 3, N, false, true, nullptr}},
      {0xCB, {"WAI", m::implied, 3, N, false, true, nullptr}},
      // Not modelled: block moves, and the switch to emulation mode.
      {0x44, {"MVP", m::implied, 7, N, false, false, nullptr}},
      {0x54, {"MVN", m::implied, 7, N, false, false, nullptr}},
      {0xFB, {"XCE", m::implied, 2, N, false, false, nullptr}},
  };
  for (const auto& entry : rows) put(table, entry.opcode, entry.row);
  return table;
}

const std::array<instruction, 256>& decoder_table() {
  // Built at the first call and kept until the program ends, so `step` can hold a reference to a
  // row while it runs.
  static const std::array<instruction, 256> table = build_table();
  return table;
}

// Decides which modes pay for an unaligned direct page in `cycles_of`. A new direct page mode has
// to be listed here, or that cycle goes uncounted.
bool is_direct_page(mode kind) {
  switch (kind) {
    case mode::direct:
    case mode::direct_x:
    case mode::direct_y:
    case mode::direct_indirect:
    case mode::direct_indirect_long:
    case mode::direct_x_indirect:
    case mode::direct_indirect_y:
    case mode::direct_indirect_long_y:
      return true;
    default:
      return false;
  }
}

// Reads the operand bytes behind the opcode (the program counter wraps within its bank) and
// resolves the effective address with each mode's own wrapping.
operand decode(simulator& cpu, mode kind) {
  // A reference, so each fetch advances the real PC. When `decode` returns, PC is at the next
  // instruction, the base that branches and calls count on; `step` holds the copy needed to undo
  // this.
  cpu_registers& r = cpu.registers;
  operand o;
  o.kind = kind;
  auto fetch = [&]() -> uint32_t {
    uint8_t byte = cpu.read(uint32_t(r.pbr) << 16 | r.pc);
    r.pc = uint16_t(r.pc + 1);
    return byte;
  };
  auto fetch_word = [&]() -> uint32_t {
    // Kept in its own statement because each fetch moves PC; both fetches in one expression could
    // swap the bytes.
    uint32_t low = fetch();
    return low | fetch() << 8;
  };
  // Pointers on the direct page, and those of JMP (a) and JML [a], lie in bank 0.
  auto bank_zero_word = [&](uint32_t at) -> uint32_t {
    // Masking each address separately makes a pointer at $FFFF take its high byte from $0000.
    // Callers may therefore pass an unmasked sum.
    return cpu.read(at & 0xFFFF) | uint32_t(cpu.read((at + 1) & 0xFFFF)) << 8;
  };
  auto bank_zero_long = [&](uint32_t at) -> uint32_t {
    return bank_zero_word(at) | uint32_t(cpu.read((at + 2) & 0xFFFF)) << 16;
  };
  // The bank is joined with OR, so the offset must fit in 16 bits; the callers pass a fetched word
  // or a bank 0 pointer, both of which do.
  auto data_bank = [&](uint32_t offset) -> uint32_t { return uint32_t(r.dbr) << 16 | offset; };
  // Indexing a data address carries into the bank byte: arrays may cross banks.
  auto index = [&](uint32_t base, uint16_t by) {
    // Base $01FFF0 plus $20 gives $020010, in the next bank, and counts as a page crossing. The
    // mask wraps the top of memory to zero.
    o.address = (base + by) & 0xFFFFFF;
    // The exclusive or leaves a bit above the low byte wherever page or bank differ: $2080 + $10
    // stays in page $20, while $20F8 + $10 moves to $21.
    o.page_crossed = ((base ^ o.address) & 0xFFFF00) != 0;
  };
  // The sum wraps within bank 0, index included: D = $FFF0 with offset $20 gives $0010.
  auto direct = [&](uint32_t offset) { return (r.d + offset) & 0xFFFF; };

  switch (kind) {
    case mode::implied:
    case mode::accumulator:
      break;
    case mode::immediate_m:
      // M sets the instruction's length as well as its value. If the simulated M differs from what
      // the code was assembled for, the following opcode is read from the wrong byte.
      o.value = wide_accumulator(cpu) ? fetch_word() : fetch();
      break;
    case mode::immediate_x:
      o.value = wide_index(cpu) ? fetch_word() : fetch();
      break;
    case mode::immediate_byte:
      o.value = fetch();
      break;
    case mode::immediate_word:
      o.value = fetch_word();
      break;
    case mode::direct:
      o.address = direct(fetch());
      o.bank_zero = true;
      break;
    case mode::direct_x:
      o.address = direct(fetch() + r.x);
      o.bank_zero = true;
      break;
    case mode::direct_y:
      o.address = direct(fetch() + r.y);
      o.bank_zero = true;
      break;
    case mode::direct_indirect:
      // The pointer comes from bank 0 but the data lies in the data bank, so `bank_zero` stays
      // false and a 16-bit datum may run on into the next bank.
      o.address = data_bank(bank_zero_word(direct(fetch())));
      break;
    case mode::direct_indirect_long:
      o.address = bank_zero_long(direct(fetch()));
      break;
    case mode::direct_x_indirect:
      // X is added before the pointer is fetched, choosing one from a table; the Y forms below add
      // the index to the pointer's contents instead.
      o.address = data_bank(bank_zero_word(direct(fetch() + r.x)));
      break;
    case mode::direct_indirect_y:
      index(data_bank(bank_zero_word(direct(fetch()))), r.y);
      break;
    case mode::direct_indirect_long_y:
      index(bank_zero_long(direct(fetch())), r.y);
      break;
    case mode::absolute:
      o.value = fetch_word();
      // Both fields are filled: data instructions use `address` in the data bank, while JMP and
      // JSR take `value` and stay in the program bank.
      o.address = data_bank(o.value);
      break;
    case mode::absolute_x:
      o.value = fetch_word();
      index(data_bank(o.value), r.x);
      break;
    case mode::absolute_y:
      o.value = fetch_word();
      index(data_bank(o.value), r.y);
      break;
    case mode::absolute_long:
      o.value = fetch_word();
      // A statement of its own, so that the bank byte is fetched after the two address bytes.
      o.value |= fetch() << 16;
      o.address = o.value;
      break;
    case mode::absolute_long_x:
      o.value = fetch_word();
      o.value |= fetch() << 16;
      index(o.value, r.x);
      break;
    case mode::stack_relative:
      // S points at the next free byte, so offset 1 is the byte pushed last. Marking the operand
      // as bank 0 makes a 16-bit datum wrap there too.
      o.address = (r.s + fetch()) & 0xFFFF;
      o.bank_zero = true;
      break;
    case mode::stack_relative_indirect_y:
      index(data_bank(bank_zero_word(r.s + fetch())), r.y);
      break;
    case mode::relative: {
      // The offset is signed and counts from the next instruction: at $1000, a branch with offset
      // $FE has PC = $1002 and goes to $1002 - 2 = $1000, itself.
      int8_t offset = int8_t(fetch());
      o.value = uint16_t(r.pc + offset);
      break;
    }
    case mode::relative_long: {
      uint32_t offset = fetch_word();
      // No sign extension is needed, since cutting the sum to 16 bits has the same effect: PC =
      // $1003 plus $FFFD gives $1000.
      o.value = uint16_t(r.pc + offset);
      break;
    }
    case mode::absolute_indirect:
      o.value = bank_zero_word(fetch_word());
      break;
    case mode::absolute_x_indirect: {
      // The pointer of JMP (a,X) is read from the program bank, wrapping within it.
      uint32_t at = (fetch_word() + r.x) & 0xFFFF;
      uint32_t bank = uint32_t(r.pbr) << 16;
      // This table is read from the bank of the running code, not from the data bank, and X has
      // already been added to its address.
      o.value = cpu.read(bank | at) | uint32_t(cpu.read(bank | ((at + 1) & 0xFFFF))) << 8;
      break;
    }
    case mode::absolute_indirect_long:
      o.value = bank_zero_long(fetch_word());
      break;
  }
  return o;
}

// Must see the registers as they were before the handler. LDA (d),Y with a 16-bit accumulator, D =
// $0001, 8-bit index registers and a page crossing costs 5 + 1 + 1 + 1 = 8.
uint32_t cycles_of(const simulator& cpu, const instruction& row, const operand& o) {
  uint32_t cycles = row.cycles;
  if (row.penalty == width::m && wide_accumulator(cpu)) cycles += 1;
  if (row.penalty == width::m_rmw && wide_accumulator(cpu)) cycles += 2;
  if (row.penalty == width::x && wide_index(cpu)) cycles += 1;
  // The direct page costs an extra cycle when it does not start on a page boundary.
  if (is_direct_page(row.kind) && (cpu.registers.d & 0xFF) != 0) cycles += 1;
  // The two conditions share a single cycle: wide index registers pay it on every such read, and a
  // page crossing adds nothing more.
  if (row.index_penalty && (wide_index(cpu) || o.page_crossed)) cycles += 1;
  return cycles;
}

// The register answers at the same offset in four banks. `read` and `write` ask this before
// mapping, so the register stays reachable whatever the bank switches say.
bool is_state_register(uint32_t address) {
  uint32_t bank = address >> 16;
  return (address & 0xFFFF) == 0xC068 &&
         (bank == 0x00 || bank == 0x01 || bank == 0xE0 || bank == 0xE1);
}

std::string where(const run_outcome& outcome) {
  return std::string("$") + hex_text(outcome.address >> 16, 2) + ":" +
         hex_text(outcome.address & 0xFFFF, 4);
}

}  // namespace

std::string mnemonic_of(uint8_t opcode) { return decoder_table()[opcode].mnemonic; }

std::string describe(const run_outcome& outcome) {
  std::string cycles = std::string(" after ") + std::to_string(outcome.cycles) + " cycles";
  // Built for all reasons but used only where an opcode caused the stop; `run` does not fill it in
  // when the target address is reached.
  std::string opcode = mnemonic_of(outcome.opcode) + " ($" + hex_text(outcome.opcode, 2) + ")";
  switch (outcome.reason) {
    case stop_reason::none:
      return std::string("still running at ") + where(outcome) + cycles;
    case stop_reason::reached_address:
      return std::string("reached ") + where(outcome) + cycles;
    case stop_reason::stop_instruction:
      return std::string("stopped by ") + opcode + " at " + where(outcome) + cycles;
    case stop_reason::unknown_opcode:
      return std::string("opcode ") + opcode + " is not modelled, at " + where(outcome) + cycles;
    case stop_reason::decimal_mode:
      return std::string("decimal mode ") + opcode + " is not modelled, at " + where(outcome) +
             cycles;
    case stop_reason::cycle_bound:
      return std::string("cycle bound reached at ") + where(outcome) + cycles;
  }
  return "unknown stop";
}

// Looks at the memory itself, without bank switching or the state register. A bank that was never
// written reads as zero and is not created, which lets this stay const.
uint8_t simulator::peek(uint32_t address) const {
  const memory_bank* memory = banks_[(address >> 16) & 0xFF].get();
  return memory ? (*memory)[address & 0xFFFF] : 0;
}

// Stores without bank switching or shadowing. The bank is created at its first write, so untouched
// banks take no memory.
void simulator::poke(uint32_t address, uint8_t value) {
  std::unique_ptr<memory_bank>& memory = banks_[(address >> 16) & 0xFF];
  if (!memory) memory = std::make_unique<memory_bank>();
  (*memory)[address & 0xFFFF] = value;
}

void simulator::load(uint32_t address, std::span<const uint8_t> bytes) {
  // A bank at a time: the proofs load whole screens many times over.
  while (!bytes.empty()) {
    std::unique_ptr<memory_bank>& memory = banks_[(address >> 16) & 0xFF];
    if (!memory) memory = std::make_unique<memory_bank>();
    const size_t offset = address & 0xFFFF;
    // Stops at the end of the bank: $200 bytes for $01FF00 put $100 in bank 1, and the next turn
    // puts the rest at $020000. Like `poke`, this goes round the switches and the shadow, so
    // loading bank 1 does not draw on the screen.
    const size_t part = std::min(bytes.size(), memory->size() - offset);
    std::copy_n(bytes.begin(), part, memory->begin() + std::ptrdiff_t(offset));
    bytes = bytes.subspan(part);
    address = (address + uint32_t(part)) & 0xFFFFFF;
  }
}

bool simulator::load_file(const std::string& path, uint8_t bank_number) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // A stream iterator throws on a read error (a folder opens but cannot be read); the
  // stream's own read reports it as a state. One byte past a bank tells a file too long.
  std::vector<uint8_t> bytes(65537);
  file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // A file shorter than the buffer sets the end and fail states, which is expected here; only
  // `bad` means a read error. Memory is untouched on each path that returns false.
  if (file.bad() || file.gcount() > 65536) return false;
  bytes.resize(size_t(file.gcount()));
  load(uint32_t(bank_number) << 16, bytes);
  return true;
}

// Bank 0 below $0200 follows ALTZP, the rest up to $BFFF follows RAMRD or RAMWRT: that is how
// a stack in bank 0 reaches the shadowed screen memory of bank 1.
uint32_t simulator::map_read(uint32_t address) const {
  // Only bank 0 addresses are switched; one that names bank 1 or any other bank passes unchanged.
  if ((address >> 16) != 0) return address;
  if (address < 0x0200) return (state_register & STATE_ALTZP) ? 0x010000 | address : address;
  if (address < 0xC000 && (state_register & STATE_RAMRD)) return 0x010000 | address;
  return address;
}

uint32_t simulator::map_write(uint32_t address) const {
  if ((address >> 16) != 0) return address;
  if (address < 0x0200) return (state_register & STATE_ALTZP) ? 0x010000 | address : address;
  // Apart from using RAMWRT this mirrors `map_read`. As the two switches are separate, code can
  // read bank 0 while writing bank 1 at the same offsets, below $0200 excepted, where ALTZP moves
  // both.
  if (address < 0xC000 && (state_register & STATE_RAMWRT)) return 0x010000 | address;
  return address;
}

// Instruction fetches, pointers, data and stack pulls all come through here, so a change to the
// state register affects each of them from the next access on.
uint8_t simulator::read(uint32_t address) const {
  address &= 0xFFFFFF;
  if (is_state_register(address)) return state_register;
  return peek(map_read(address));
}

void simulator::write(uint32_t address, uint8_t value) {
  address &= 0xFFFFFF;
  if (is_state_register(address)) {
    state_register = value;
    return;
  }
  uint32_t target = map_write(address);
  poke(target, value);
  uint32_t offset = target & 0xFFFF;
  // Tests the address after mapping, so a bank 0 write sent to bank 1 is shadowed as well: with
  // RAMWRT on and the shadow enabled, a push at $5000 lands in $015000 and $E15000. The range is
  // the 32 KB from $2000 to $9FFF.
  if (super_hires_shadow && (target >> 16) == 0x01 && offset >= 0x2000 && offset < 0xA000) {
    // The copy goes one way; writes made straight to bank $E1 do not change bank 1.
    poke(0xE10000 | offset, value);
  }
}

// The native-mode stack lives in bank 0 and wraps within it.
void simulator::push_byte(uint8_t value) {
  // Stored first and decremented afterwards, so S names the next free byte. Going through `write`
  // applies the bank switches and the shadow, which is what lets a push draw.
  write(registers.s, value);
  registers.s = uint16_t(registers.s - 1);
}

uint8_t simulator::pull_byte() {
  // Moves S before reading, the reverse of the push; the cast wraps $FFFF to $0000.
  registers.s = uint16_t(registers.s + 1);
  return read(registers.s);
}

stop_reason simulator::step() {
  const instruction& row = decoder_table()[read(uint32_t(registers.pbr) << 16 | registers.pc)];
  // Both refusals come before PC moves, so the caller finds it still on the opcode that ended the
  // run.
  if (row.stops) return stop_reason::stop_instruction;
  if (!row.run) return stop_reason::unknown_opcode;
  // Copied before `decode`, which advances PC through the operand bytes.
  cpu_registers before = registers;
  registers.pc = uint16_t(registers.pc + 1);
  operand o = decode(*this, row.kind);
  // Counted before the handler runs: REP, SEP and PLP take their time in the old widths.
  uint32_t cycles = cycles_of(*this, row, o);
  effect result = row.run(*this, o);
  if (result.stop != stop_reason::none) {
    // Only the registers are put back. That is enough while a handler reports its fault before
    // writing memory, as ADC and SBC do; one that wrote first would leave its change behind. The
    // cycles of the refused instruction are not counted either.
    registers = before;
    return result.stop;
  }
  cycles_ += cycles + result.extra_cycles;
  return stop_reason::none;
}

run_outcome simulator::run(uint64_t cycle_bound, std::optional<uint32_t> stop_at) {
  // The counter runs on across calls, so the bound and the reported count are taken relative to
  // this.
  uint64_t start = cycles_;
  for (;;) {
    run_outcome outcome;
    // Recorded before the step, so when an instruction is refused the outcome names its address
    // and the cycles spent before it.
    outcome.address = uint32_t(registers.pbr) << 16 | registers.pc;
    outcome.cycles = cycles_ - start;
    // Tested before the bound, so arriving just as the cycles run out still counts as arriving.
    // The instruction at that address is not executed, and a run that begins there ends at once
    // with 0 cycles.
    if (stop_at && outcome.address == (*stop_at & 0xFFFFFF)) {
      outcome.reason = stop_reason::reached_address;
      return outcome;
    }
    outcome.opcode = read(outcome.address);
    // Checked between instructions, so a run may overshoot: with a bound of 10, an instruction of
    // 5 cycles begun at 9 ends at 14. A bound of 0 executes nothing.
    if (outcome.cycles >= cycle_bound) {
      outcome.reason = stop_reason::cycle_bound;
      return outcome;
    }
    outcome.reason = step();
    if (outcome.reason != stop_reason::none) return outcome;
  }
}

void simulator::prepare_long_call(uint32_t target, uint16_t a, uint16_t y) {
  // Both widths become 16 bits so that the callee receives A and Y whole. X, D, S, the data bank
  // and the other flags stay as the caller left them, so they must be set beforehand.
  registers.p &= uint8_t(~(FLAG_M | FLAG_X));
  registers.a = a;
  registers.y = y;
  // What JSL pushes: the bank, then the address of its own last byte.
  push_byte(uint8_t(CALL_RETURN_ADDRESS >> 16));
  // RTL adds the 1 back and lands exactly on CALL_RETURN_ADDRESS. These pushes go through the
  // current bank switches, so the callee must return with the stack reads mapped to the same bank.
  push_word(*this, uint16_t(CALL_RETURN_ADDRESS - 1));
  registers.pbr = uint8_t(target >> 16);
  registers.pc = uint16_t(target);
}

// The call succeeds when the outcome is `reached_address`, which needs the routine to balance the
// stack and end in RTL. The cycles include that RTL but none for the JSL, which is imitated and
// not executed.
run_outcome simulator::call_long(uint32_t target, uint16_t a, uint16_t y, uint64_t cycle_bound) {
  prepare_long_call(target, a, y);
  return run(cycle_bound, CALL_RETURN_ADDRESS);
}

std::string hex_text(uint32_t value, int digits) {
  std::string text(size_t(digits), '0');
  // Fills from the right, padding with zeros and dropping digits that do not fit: $1234 in two
  // digits gives "34", so callers must mask or choose enough digits.
  for (int place = digits - 1; place >= 0; --place, value >>= 4) {
    text[size_t(place)] = "0123456789ABCDEF"[value & 0xF];
  }
  return text;
}
