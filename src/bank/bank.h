#pragma once
// The bank builder: code files assembled back into machine code, packed into
// 64 KB bank files, and the dispatch source that draws any sprite by number.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/store.h"

/// Why a code file added no record to the store.
enum class load_failure {
  none,          // loaded: its record is at the end of the store's list
  sprite_index,  // the file name gives no sprite number
  cannot_load,   // unreadable, out of memory, no instruction, or code past BANK_SIZE
};

/// What loading one code file gave: the lines that fit no instruction form, in file order,
/// and why the file was not loaded, when it was not.
struct load_report {
  load_failure failure = load_failure::none;
  std::vector<std::string> unknown_lines;
};

/// Assembles the code file at `path` and adds its record to the store; prints nothing.
load_report load_sprite_code(const std::string& path);

/// Why build_banks wrote no bank file at all.
enum class bank_failure {
  none,              // packing ran through
  table_allocation,  // the record table or the table of bank images could not be allocated
  image_allocation,  // a bank image could not be allocated
};

/// A routine that no bank had room for: it is in no bank file.
struct unplaced_code {
  int32_t sprite_index = 0;
  int32_t code_size = 0;
};

/// What packing gave: the banks it counts, the bank files that could not be written, in bank
/// order, and the routines left out, in list order.
struct bank_report {
  bank_failure failure = bank_failure::none;
  int nb_bank = 0;  // 0 after an allocation failure: no bank was written
  std::vector<std::string> unwritten_files;
  std::vector<unplaced_code> unplaced;
};

/// Packs the store's sprite code, in list order, into bank files beside `path`; prints nothing.
bank_report build_banks(const std::string& path, const std::string& name);

/// The store's sprite code records in list order.
std::vector<sprite_code*> store_sprite_codes();

/// Sort order of the packer: the largest routine first.
int compare_code_size(const sprite_code& a, const sprite_code& b);

/// Sort order of the dispatch source: the smallest sprite number first.
int compare_sprite_index(const sprite_code& a, const sprite_code& b);

/// What writing the dispatch source gave: the file's path and whether every byte reached it.
struct dispatch_report {
  std::string file_path;
  bool written = false;
};

/// Writes the dispatch source that draws any packed sprite by number; prints nothing.
dispatch_report write_dispatch_source(const std::string& name, const std::string& path,
                                      int nb_bank);

/// Where the sprite numbers of the code files first part from the Draw numbers, which count
/// the records in sprite number order from 0: at `draw_number`, the record holds
/// `sprite_index`, larger when the numbers between are missing, equal to the one before when
/// two files hold the same number.
struct numbering_gap {
  int32_t draw_number = 0;
  int32_t sprite_index = 0;
};

/// The first place where the store's sprite code records, sorted by sprite number, part from
/// their Draw numbers; nothing when every record holds its own Draw number.
std::optional<numbering_gap> find_numbering_gap();

/// Prints what loading the code file at `path` gave, as BANK reports it.
void print_load_report(const std::string& path, const load_report& report);

/// Prints what packing gave, as BANK reports it.
void print_bank_report(const bank_report& report);

/// Prints where the Draw numbers part from the numbers in the code files' names.
void print_numbering_gap(const numbering_gap& gap);

/// Prints what writing the dispatch source gave, as BANK reports it.
void print_dispatch_report(const dispatch_report& report);

/// BANK on a sorted file list: loads the code files up to the first that fails, packs what was
/// loaded into banks beside `path` and writes the dispatch source, printing each step's report.
void make_banks(const std::vector<std::string>& files, const std::string& path,
                const std::string& name);

/// The longest piece of a line that one read gives; a longer line arrives as several pieces.
constexpr size_t LINE_PIECE_LENGTH = 1022;

/// The kept lines of a text file without their line breaks, or nothing when it cannot be read.
std::optional<std::vector<std::string>> read_text_lines(const std::string& path);

/// The most machine code bytes that one source line assembles into.
constexpr size_t MAX_LINE_BYTES = 4;

/// Assembles one code file line into `bytes`; gives how many were written (0 to 4), or nothing
/// for a line that fits no instruction form; prints nothing.
std::optional<int> assemble_line(std::string_view line, std::array<uint8_t, MAX_LINE_BYTES>& bytes);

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
