#pragma once
// The bank builder: code files assembled back into machine code, packed into
// 64 KB bank files, and the dispatch source that draws any sprite by number.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "base/store.h"

/// The lines of a code file that fit no instruction form, in file order: they give no byte,
/// the assembly goes on, and they are reported whether or not a record is made.
using unknown_lines = std::vector<std::string>;

/// Why a code file's lines give no sprite code record.
enum class assembly_fault {
  past_bank_size,  // more machine code than a bank image holds: refused whole, never cut
  no_instruction,  // no byte at all: the routine would share its entry with the next one
  no_memory,       // no room for the record or for the rejected lines
};

/// Why a code file's lines gave no record, with the lines rejected before the assembly stopped
/// and, past BANK_SIZE, the size the whole routine would have.
struct assembly_failure {
  assembly_fault fault = assembly_fault::no_memory;
  unknown_lines unknown;
  int64_t code_size = 0;
};

/// A code file's routine as assembled: its record, not yet in the store, and its unknown lines.
struct assembled_code {
  std::unique_ptr<sprite_code> record;
  unknown_lines unknown;
};

/// Assembles the kept lines of a code file into the record of sprite `sprite_index`, as BANK
/// assembles every code file; prints nothing.
outcome<assembled_code, assembly_failure> assemble_code(std::vector<std::string> lines,
                                                        int32_t sprite_index);

/// Why a code file added no record to the store.
enum class load_fault {
  sprite_index,  // the file name gives no sprite number
  cannot_load,   // unreadable, out of memory, no instruction, or code past BANK_SIZE
};

/// Why a code file added no record, with the lines it had rejected by then, in file order.
struct load_failure {
  load_fault fault = load_fault::cannot_load;
  unknown_lines unknown;
};

/// What loading a code file gave: its unknown lines, its record being at the end of the
/// store's list, or why it added no record.
using load_outcome = outcome<unknown_lines, load_failure>;

/// Assembles the code file at `path` and adds its record to the store; prints nothing.
load_outcome load_sprite_code(const std::string& path);

/// Why build_banks wrote no bank file at all.
enum class bank_failure {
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
  int nb_bank = 0;
  std::vector<std::string> unwritten_files;
  std::vector<unplaced_code> unplaced;
};

/// What packing gave, or why no bank was written; then the dispatch source names no bank.
using bank_outcome = outcome<bank_report, bank_failure>;

/// Packs the store's sprite code, in list order, into bank files beside `path`; prints nothing.
bank_outcome build_banks(const std::string& path, const std::string& name);

/// The store's sprite code records in list order.
std::vector<sprite_code*> store_sprite_codes();

/// Sorts the store's sprite code records by `compare`, records that compare equal keeping
/// their order.
void sort_sprite_code(sprite_code_compare compare);

/// Sort order of the packer: the largest routine first.
int compare_code_size(const sprite_code& a, const sprite_code& b);

/// Sort order of the dispatch source: the smallest sprite number first.
int compare_sprite_index(const sprite_code& a, const sprite_code& b);

/// Why the dispatch source was not written: the file that could not be written whole.
struct unwritten_source {
  std::string file_path;
};

/// Writes the dispatch source that draws any packed sprite by number; prints nothing.
outcome<void, unwritten_source> write_dispatch_source(const std::string& name,
                                                      const std::string& path, int nb_bank);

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

/// The longest piece of a line that one read gives; a longer line arrives as several pieces.
constexpr size_t LINE_PIECE_LENGTH = 1022;

/// The kept lines of a text file without their line breaks, or why it cannot be read.
outcome<std::vector<std::string>> read_text_lines(const std::string& path);

/// The kept lines of a code file's bytes, exactly as read_text_lines gives them from the file.
std::vector<std::string> split_text_lines(std::string_view bytes);

/// The most machine code bytes that one source line assembles into.
constexpr size_t MAX_LINE_BYTES = 4;

/// Assembles one code file line into `bytes`; gives how many were written (0 to 4), or fails
/// for a line that fits no instruction form; prints nothing.
outcome<int> assemble_line(std::string_view line, std::array<uint8_t, MAX_LINE_BYTES>& bytes);

/// The 8-bit value of an operand written $hh, #$hh or $hh,S.
outcome<uint8_t> read_byte_value(std::string_view text);

/// The 16-bit value of an operand written $hhhh or #$hhhh.
outcome<uint16_t> read_word_value(std::string_view text);

/// The 24-bit value of an operand written $hhhhhh.
outcome<uint32_t> read_long_value(std::string_view text);

/// BANK's sprite number of a code file: the number between the last "_" of its path and the
/// next "."; fails without "_" and "." or for a number below 0 or past 32 bits.
outcome<int32_t> read_sprite_index(const std::string& path);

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
