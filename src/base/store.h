#pragma once
// The working store: the program's process-wide lists (the two pattern tables, the code
// lines, the assembled sprite code) and the pending comment, behind one entry point that
// takes a numbered operation. The compiler makes the code lines and BANK's loader the sprite
// code records; both hand them to the store, so they are defined here, below both rooms.

#include <cstdint>
#include <string>
#include <vector>

/// A 16-bit pixel word and how many times it was added; an entry of either pattern table.
struct pattern {
  uint16_t word = 0;
  int32_t count = 0;
};

/// One line of generated assembly source with the size and time of its machine code.
struct code_line {
  std::string label;
  std::string opcode;
  std::string operand;
  std::string comment;
  int32_t nb_byte = 0;
  int32_t nb_cycle = 0;
};

/// The assembled machine code of one code file and where the bank packer placed it.
struct sprite_code {
  int32_t sprite_index = 0;
  int32_t code_size = 0;      // the bytes of `code`, kept beside it for the packer's orders
  std::vector<uint8_t> code;  // the routine's bytes only
  int32_t bank_number = 0;
  int32_t relative_number = 0;
};

/// Orders two sprite code records for STORE_SORT_SPRITE_CODE: negative, zero or positive.
using sprite_code_compare = int (*)(const sprite_code& a, const sprite_code& b);

/// Operation codes of `store`.
enum store_operation : int {
  STORE_INIT = 1,
  STORE_FREE = 2,
  STORE_ADD_PATTERN = 10,
  STORE_GET_NB_PATTERN = 11,
  STORE_GET_PATTERN = 12,
  STORE_FIND_PATTERN = 13,
  STORE_SORT_PATTERN = 14,
  STORE_FREE_PATTERN = 15,
  STORE_ADD_CODE_LINE = 20,
  STORE_GET_NB_CODE_LINE = 21,
  STORE_GET_CODE_LINE = 22,
  STORE_DROP_LAST_CODE_LINE = 23,
  STORE_FREE_CODE_LINE = 25,
  STORE_ADD_RUN_PATTERN = 30,
  STORE_GET_RUN_PATTERN = 32,
  STORE_SORT_RUN_PATTERN = 34,
  STORE_FREE_RUN_PATTERN = 35,
  STORE_SET_COMMENT = 40,
  STORE_ADD_SPRITE_CODE = 50,
  STORE_GET_NB_SPRITE_CODE = 51,
  STORE_GET_SPRITE_CODE = 52,
  STORE_SORT_SPRITE_CODE = 53,
  STORE_FREE_SPRITE_CODE = 54,
};

/// The working store's single entry point. What `arg` and `result` point to depends on `op`:
///   ADD_PATTERN / ADD_RUN_PATTERN: arg -> uint16_t word.
///   GET_NB_*: arg -> int32_t that receives the count.
///   GET_* by position: arg -> int32_t position counted from 1; result -> pointer variable
///     (pattern** / code_line** / sprite_code**) that receives the record or nullptr.
///   FIND_PATTERN: arg -> uint16_t word; result -> int32_t count.
///   ADD_CODE_LINE: arg -> code_line* released to the store (a heap record made with new).
///   ADD_SPRITE_CODE: arg -> sprite_code* released to the store (a heap record made with new).
///   SET_COMMENT: arg -> const char* text (nullptr or "" clears it).
///   SORT_SPRITE_CODE: arg -> sprite_code_compare (the function pointer itself, cast to void*).
/// A record handed out by a lookup stays where it is until its list is released.
/// Codes outside 1 to 54, and codes inside that the list above does not name, do nothing.
void store(int op, void* arg = nullptr, void* result = nullptr);
