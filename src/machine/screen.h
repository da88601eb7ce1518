#pragma once
// The Super Hi-Res screen and the switches that the generated routines set to draw on it.

#include <cstdint>

/// Distance in bytes between two screen lines: 320 pixels of 4 bits.
constexpr int SCREEN_LINE_BYTES = 160;

/// The largest offset of a stack-relative operand, which holds one byte: S + $FF is as far
/// as a store through S reaches.
constexpr int MAX_STACK_OFFSET = 0xFF;

/// The long address of the state register, whose bits choose the banks that reads and
/// writes of bank 00 go to.
constexpr uint32_t STATE_REGISTER = 0xE1C068;

/// Bits 4 and 5 of the state register: set, they send bank 00 reads and writes (the direct
/// page and the stack among them) to bank 01, which is shadowed onto the screen.
constexpr uint16_t STATE_BANK_01_BITS = 0x0030;
