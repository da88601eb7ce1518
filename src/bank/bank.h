#pragma once
// The bank builder: code files assembled back into machine code, packed into
// 64 KB bank files, and the dispatch source that draws any sprite by number.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front/store.h"

/// The assembled machine code of one code file and where the bank packer placed it.
struct sprite_code {
  int32_t sprite_index = 0;
  int32_t code_size = 0;
  std::array<uint8_t, 65536> code{};
  int32_t bank_number = 0;
  int32_t relative_number = 0;
};

/// Assembles the code file at `path` and adds its record to the store; 0 loaded, 1 failed.
int load_sprite_code(const std::string& path);

/// Packs the store's sprite code into bank files beside `path`; 0 when it ran through.
int build_banks(int* nb_bank, const std::string& path, const std::string& name);

/// Sort order of the packer: the largest routine first.
int compare_code_size(const sprite_code& a, const sprite_code& b);

/// Sort order of the dispatch source: the smallest sprite number first.
int compare_sprite_index(const sprite_code& a, const sprite_code& b);

/// Writes the dispatch source that draws any packed sprite by number.
int write_dispatch_source(const std::string& name, const std::string& path, int nb_bank);

/// The longest piece of a line that one read gives; a longer line arrives as several pieces.
constexpr size_t LINE_PIECE_LENGTH = 1022;

/// The kept lines of a text file without their line breaks, or nothing when it cannot be read.
std::optional<std::vector<std::string>> read_text_lines(const std::string& path);

/// The most machine code bytes that one source line assembles into.
constexpr size_t MAX_LINE_BYTES = 4;

/// Assembles one code file line into `bytes`; gives how many were written (0 to 4).
int assemble_line(std::string_view line, std::array<uint8_t, MAX_LINE_BYTES>& bytes);

/// The 8-bit value of an operand written $hh, #$hh or $hh,S; 0 for any other text.
uint8_t read_byte_value(std::string_view text);

/// The 16-bit value of an operand written $hhhh or #$hhhh; 0 for any other text.
uint16_t read_word_value(std::string_view text);

/// The 24-bit value of an operand written $hhhhhh; 0 for any other text.
uint32_t read_long_value(std::string_view text);

/// The sprite number after the last "_" of a code file's path; nothing without "_" and "." or
/// for a number below 0 or past 32 bits.
std::optional<int32_t> read_sprite_index(const std::string& path);

/// Size of a bank image: one 65C816 bank.
constexpr int32_t BANK_SIZE = 65536;

/// Bytes of the bank header: the entry code and the cell that "StackAddress" names.
constexpr int32_t BANK_HEADER_SIZE = 9;

/// The bank header: the entry code, reached by a JSL to offset 0 with the routine's relative
/// number in A and 16-bit registers, followed by the StackAddress cell.
constexpr std::array<uint8_t, BANK_HEADER_SIZE> BANK_HEADER{
    0x4B,              // PHK: the bank the JSL came into...
    0xAB,              // PLB: ...becomes the data bank, so StackAddress ($0007) is this bank's
    0x0A,              // ASL A: two bytes an entry; shifting a number below 32768 clears the
                       //   carry, which the routines' stack moves (ADC without CLC) rely on
    0xAA,              // TAX
    0x7C, 0x09, 0x00,  // JMP ($0009,X): through the entry table, in the program bank
    0x00, 0x00,        // the caller's stack pointer while a routine runs
};

/// Offset of the cell in which a running routine keeps its caller's stack pointer.
constexpr uint16_t STACK_ADDRESS_CELL = 0x0007;

/// The bank file name for bank `number`: folder of `path`, `name`, the number, ".bin".
std::string bank_file_name(const std::string& path, const std::string& name, int number);

/// The dispatch source name: folder of `path`, `name`, "Src.txt".
std::string dispatch_source_name(const std::string& path, const std::string& name);

/// Writes `size` bytes to a new file at `file_path`; false (and no file left) on any error.
bool write_whole_file(const std::string& file_path, const void* data, size_t size);
