#pragma once
// tavik-build: from an artist's sheets to proven bank files in one command. The records
// that travel through its stages: the options, the sheets, the cut sprites, their forms.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The program's name, as its messages begin.
constexpr const char* BUILD_PROGRAM = "tavik-build";

/// The program's version, as --version prints it.
constexpr const char* BUILD_VERSION = "1.0";

/// How the build counts a routine's bytes and cycles, as its progress line and its manifest
/// name them: the bytes BANK assembled into the bank, the cycles of Draw's call through the
/// bank's entry code as the simulator ran it.
constexpr const char* BYTES_COUNTED = "assembled bytes";
constexpr const char* CYCLES_COUNTED = "cycles of calls through the entry code";

/// Exit statuses: every sprite built and proven, anything failed, a bad command line.
enum build_status : int { BUILD_DONE = 0, BUILD_FAILED = 1, BUILD_BAD_COMMAND_LINE = 2 };

/// A pixel value of the packed colour pictures that stands for the background.
constexpr int32_t BACKGROUND_COLOR = -1;

/// A colour-number pixel that stands for the background, as CODE marks it.
constexpr uint8_t BACKGROUND_NUMBER = 0xFF;

/// A drawn pixel whose colour depended on what the screen held before the routine ran.
constexpr uint8_t MIXED_NUMBER = 0xFE;

/// Most colours a routine draws: a pixel is four bits.
constexpr size_t MAX_PALETTE_COLORS = 16;

/// Largest sprite that CODE compiles: one Super Hi-Res screen.
constexpr int MAX_SPRITE_WIDTH = 320;
constexpr int MAX_SPRITE_HEIGHT = 200;

/// A rectangle of a sheet, in pixels.
struct sheet_rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

/// The cells of a grid sheet: their size, the margin before the first and the lines between,
/// counted from the upper-left corner of the region that holds them (the whole sheet if none).
struct grid_layout {
  int cell_width = 0;
  int cell_height = 0;
  int offset_x = 0;
  int offset_y = 0;
  int gap_x = 0;
  int gap_y = 0;
  std::optional<sheet_rect> region;
};

/// The variant transforms, as bits of a form's kind; a form applies them in this order.
enum variant_bit : unsigned { VARIANT_MIRROR = 1, VARIANT_FLIP = 2, VARIANT_ODD = 4 };

/// Everything the command line asks for.
struct build_options {
  std::vector<std::string> sheets;
  std::string output;                 // empty: a folder named after the bank object name
  std::string name;                   // empty: from the first sheet's name
  std::optional<int32_t> background;  // nothing: auto
  std::optional<int32_t> frame;
  std::optional<grid_layout> grid;
  bool trim = false;
  std::string layout_path;     // a layout file: JSON frames or NAME X Y W H lines
  bool extract_order = false;  // number the free sprites as EXTRACT does, not in reading order
  int min_pixels = 0;          // sprites of at most this many pixels are dropped
  std::string palette_path;
  bool nearest = false;  // --nearest: a colour the palette lacks takes its nearest entry
  int colors = 0;        // --colors N: a palette of at most N colours made from the sheet's
  unsigned variants = VARIANT_ODD;
  std::string names_path;
  bool keep_duplicates = false;
  bool optimize = false;
  std::optional<int> erase_bank;  // --erase BB: the bank of the clean background
  int verbosity = 1;              // 0 quiet, 1 one line a stage, 2 a line a form
};

/// A picture of packed colours 0xRRGGBB, BACKGROUND_COLOR where nothing is drawn.
struct color_picture {
  int width = 0;
  int height = 0;
  std::vector<int32_t> pixels;
  int32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

/// A picture of colour numbers 0 to 15, BACKGROUND_NUMBER where nothing is drawn.
struct number_picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  bool operator==(const number_picture&) const = default;
};

/// One sheet as the pipeline uses it: its pixels with the background marked, and its colours.
struct sheet_data {
  std::string path;
  color_picture image;
  std::vector<int32_t> own_table;  // an indexed sheet's table up to its last used entry
  int32_t background = 0;          // the colour the background pixels stand for
};

/// A sprite cut from a sheet, widened to a multiple of 4 pixels.
struct cut_sprite {
  size_t sheet = 0;
  sheet_rect rect;  // on the sheet, before widening
  color_picture image;
  std::string name;  // from a layout file; empty: numbered
  int offset_x = 0;  // where `rect` lies in the sprite's frame: its cell, layout frame
  int offset_y = 0;  // or source frame
  int frame_width = 0;
  int frame_height = 0;
};

/// One form to compile: a sprite or one of its variants, with its name and Draw number.
struct sprite_form {
  std::string name;
  size_t sprite = 0;
  unsigned kind = 0;  // variant bits
  number_picture image;
  int draw_number = -1;
  bool duplicate = false;  // draws as an earlier form, whose number it shares
  int offset_x = 0;        // where the form's picture lies in its frame, mirrored or flipped
  int offset_y = 0;        // with it
};

/// A run of screen bytes that a form's drawing changes on one line, relative to the form's
/// upper-left corner: line, first byte and last byte.
struct dirty_span {
  int line = 0;
  int first = 0;
  int last = 0;
  bool operator==(const dirty_span&) const = default;
};

/// What became of one compiled and packed routine: Draw number order.
struct routine_result {
  int bank = -1;
  int relative = -1;
  int bytes = 0;        // in its bank
  int code_bytes = 0;   // as CODE counts them
  int code_cycles = 0;  // as CODE counts them
  uint64_t cycles = 0;  // as the simulator ran it, entry code included
  bool proved = false;
  long code_bound_cycles = 0;       // -O: the lower bound of any routine, counted as CODE counts
  uint64_t bound_cycles = 0;        // -O: the same with the entry code, counted as `cycles` is
  uint64_t tight_bound_cycles = 0;  // -O: the tighter bound, counted as `cycles` is
  bool optimized = false;           // -O: the optimiser's routine was taken
  int erase_bank = -1;              // --erase: the erase routine's bank file and place
  int erase_relative = -1;
  int erase_bytes = 0;
  uint64_t erase_cycles = 0;  // --erase: as the simulator ran it, entry code included
};

/// A colour of the sheets that the build draws as another colour of the palette, and the
/// option that moved it: the proof against the sheet accepts these pixels and reports them.
struct color_substitution {
  int32_t sheet_color = 0;
  uint8_t drawn_number = 0;  // its colour number in the palette
  std::string cause;         // the option that moved it, such as "--nearest"
};

/// One bank file as written: its name in the output folder and its size in bytes.
struct bank_file_record {
  std::string file;
  size_t size = 0;
};

/// A colour of the sheets drawn in a palette entry that is not its own, and its pixels.
struct color_move {
  int32_t from = 0;
  int32_t to = 0;
  size_t number = 0;  // the entry of the palette it takes
  size_t pixels = 0;
};

/// Everything a finished build knows, which the include files and the manifest describe.
struct build_record {
  std::string name;
  std::vector<std::string> sheet_paths;
  std::vector<int32_t> palette;
  std::vector<color_move> color_moves;  // --nearest and --colors: each colour drawn as another
  std::vector<color_substitution> substitutions;  // accepted by the proof against the sheet
  int32_t background = 0;
  std::vector<cut_sprite> sprites;
  std::vector<sprite_form> forms;
  std::vector<routine_result> routines;  // by Draw number
  std::vector<bank_file_record> banks;
  std::string dispatch_file;
  bool optimize = false;                      // compiled with -O: the manifest gives the bounds
  std::optional<int> erase_bank;              // --erase BB
  std::vector<bank_file_record> erase_banks;  // --erase: NAMEErase00.bin, ...
  std::string erase_dispatch_file;            // --erase: NAMEEraseSrc.txt
  std::vector<std::vector<dirty_span>> form_spans;  // --erase: by form
  std::string load_file;           // NAME.omf, or empty when the dispatch code outgrows a bank
  size_t load_dispatch_bytes = 0;  // the load file's dispatch segment in memory
};

/// The suffix of a variant kind in form names: "", "_M", "_MO", "_F", ...
std::string variant_suffix(unsigned kind);

/// The word of a variant kind in the manifest: "sprite", "mirror", "mirror+odd", ...
std::string variant_word(unsigned kind);

/// The colour as six upper-case hexadecimal digits.
std::string color_text(int32_t color);
