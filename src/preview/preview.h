#pragma once
// tavik-preview: the bank files that BANK wrote, run sprite by sprite in the
// 65C816 simulator the way the dispatch source's Draw routine calls them, drawn
// on one sheet, timed in a table and compared with their pictures.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"

/// The program's name, as its messages begin.
constexpr const char* PREVIEW_PROGRAM = "tavik-preview";

/// A pixel that the routine left as it found it (colour numbers are 0 to 15).
constexpr uint8_t UNTOUCHED_PIXEL = 0xFF;

/// A pixel whose new value depended on what the screen held: neither drawn nor left alone.
constexpr uint8_t MIXED_PIXEL = 0xFE;

/// One sprite of the dispatch tables, in the order in which Draw numbers them.
struct dispatch_item {
  int relative_number = 0;  // the routine's number within its bank
  int bank_number = -1;     // read from the bank label; -1 for a sprite that no bank took
  std::string bank_label;   // the label as the bank table writes it, e.g. HeroBank00
};

/// What a dispatch source holds: the bank object name, the sprites, the banks with a stub.
struct dispatch_tables {
  std::string name;
  std::vector<dispatch_item> sprites;
  std::vector<int> stub_banks;
};

/// Reads the dispatch source at `path`, or gives why it is not one (to follow the file's name).
outcome<dispatch_tables> read_dispatch_file(const std::string& path);

/// Reads a dispatch source from its lines (without line breaks); as read_dispatch_file.
outcome<dispatch_tables> read_dispatch_lines(const std::vector<std::string>& lines);

/// A bank file as loaded: its bytes and where each routine begins and ends.
struct bank_image {
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> entries;  // entry r: the offset of routine r's first byte
  std::vector<uint16_t> ends;     // one past routine r's last byte: the next routine or the end
};

/// Loads the bank file at `path`, or gives why it is unusable (to follow the file's name).
outcome<bank_image> load_bank_image(const std::string& path);

/// Checks the layout of a bank file's bytes; as load_bank_image.
outcome<bank_image> make_bank_image(std::vector<uint8_t> bytes);

/// Cycles after which a routine that has not returned is stopped: about 20 frames.
constexpr uint64_t PREVIEW_CYCLE_BOUND = 1'000'000;

/// Screen pixels across one Super Hi-Res line in 320 mode: 160 bytes of two pixels.
constexpr int SCREEN_PIXELS_ACROSS = 320;

/// Screen lines the preview can see below the sprite's corner, from $2000 to $BFFF of bank $01.
constexpr int PREVIEW_LINES = 256;

/// What a routine drew from its upper-left corner on: a colour number per pixel or a mark.
struct drawn_sprite {
  int width = 0;   // up to the last pixel the routine changed
  int height = 0;  // likewise
  std::vector<uint8_t> pixels;
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

/// One sprite run through its bank's entry code: what it drew, its cost and what went wrong.
struct sprite_run {
  bool returned = false;  // the routine came back with RTL within the cycle bound
  drawn_sprite drawn;
  int bytes = 0;
  uint64_t entry_cycles = 0;    // from the long call's target to the routine's first byte
  uint64_t routine_cycles = 0;  // from the routine's first byte to the end of its RTL
  std::vector<std::string> faults;
};

/// Calls routine `relative_number` of `bank` as Draw does, over two different screens.
sprite_run run_sprite(const bank_image& bank, int relative_number);

/// Lines of the Super Hi-Res screen: below them lie its line controls and palettes.
constexpr int SUPER_HIRES_LINES = 200;

/// A place on the screen where a sprite is proved: what the messages call it, its first byte.
struct screen_place {
  const char* name;
  uint16_t address;
};

/// Where a sprite `width_bytes` wide and `height` lines tall is proved: the four corners of
/// the Super Hi-Res screen, its last line included, and one odd place inside; the top-left
/// corner alone for a sprite larger than the screen.
std::vector<screen_place> proof_places(int width_bytes, int height);

/// Runs routine `relative_number` of `bank` at every proof place, each over a random screen
/// and its complement, and gives what went wrong there: a byte of bank $01 other than the
/// fill with `reference`'s pixels laid over it, registers, S, D, the state register, cycles
/// other than the reference's.
std::vector<std::string> prove_at_places(const bank_image& bank, int relative_number,
                                         const sprite_run& reference, int width_bytes, int height);

/// A sprite picture after the colour mapping of CODE: colour numbers, 255 for the background.
struct mapped_picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

/// Loads a sprite picture and maps its colours as CODE does, or gives why it cannot.
outcome<mapped_picture> load_mapped_picture(const std::string& path, int32_t background,
                                            const std::vector<int32_t>& colors);

/// Most differences listed for one sprite; the rest are counted.
constexpr size_t MAX_LISTED_DIFFERENCES = 20;

/// Every pixel where the drawn sprite and its picture differ, the last odd column excepted.
std::vector<std::string> compare_with_picture(const drawn_sprite& drawn,
                                              const mapped_picture& picture);

/// The sheet's palette: the listed colours in order, the default palette for the rest.
std::array<int32_t, 16> preview_palette(const std::vector<int32_t>& colors);

/// One cell of the sheet: the sprite's number and what it drew, or nothing when it did not run.
struct sheet_cell {
  int number = 0;
  const drawn_sprite* drawn = nullptr;
};

/// Why the sheet was not written: too large even unenlarged, or it could not be made or written.
enum class sheet_failure { too_large, not_written };

/// Most pixels of a sheet: before it is larger, its enlargement is lowered, down to 1.
constexpr long PREVIEW_SHEET_PIXELS = 1L << 26;

/// Draws the cells in a grid over checkerboards, numbered, and writes it as a GIF enlarged
/// `scale` times, or fewer when that would pass the bounds of a GIF or PREVIEW_SHEET_PIXELS;
/// gives the enlargement it used.
outcome<int, sheet_failure> save_preview_sheet(const std::string& path,
                                               const std::vector<sheet_cell>& cells,
                                               const std::array<int32_t, 16>& palette, int scale);

/// One line of the table: a sprite, where Draw finds it and, when it ran, its figures.
struct table_row {
  int number = 0;
  const dispatch_item* item = nullptr;
  const sprite_run* run = nullptr;  // nothing when the sprite could not be run
  std::string names;                // a build folder's names of its forms; empty otherwise
};

/// Prints the table of bytes, cycles and times, with totals, on standard output; a column of
/// names when some row has them.
void print_preview_table(const std::vector<table_row>& rows);

/// What tavik-preview takes from a tavik-build folder's manifest.
struct build_manifest {
  std::string dispatch_source;  // its path, inside the folder
  std::vector<int32_t> palette;
  int32_t background = 0;
  std::vector<std::vector<std::string>> names;  // per Draw number, its forms' names
};

/// Whether `folder` holds a manifest that tavik-build wrote.
bool is_build_folder(const std::string& folder);

/// Reads the manifest of the tavik-build folder `folder`, or gives why not (to follow the
/// folder's name).
outcome<build_manifest> read_build_manifest(const std::string& folder);

/// The name of the file of a Draw number that tavik-build writes in its folder, with the
/// extension given: sprite_000.gif, sprite_000.txt, ...
std::string build_file_name(size_t draw_number, std::string_view extension);

/// The picture that tavik-build wrote in `folder` for a Draw number: sprite_000.gif...
std::string build_picture_path(const std::string& folder, size_t draw_number);

/// The whole program on its arguments (without the program's name); gives the exit status.
int preview_command(const std::vector<std::string>& args);
