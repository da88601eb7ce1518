#pragma once
// The one door from tavik-build into the project's library: reading sheets, compiling a
// sprite, assembling and packing the banks, proving them in the simulator, and writing the
// pictures. Nothing else in src/build includes a header of the library.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "build/build.h"

/// The width EXTRACT stores a sprite at: a multiple of 4 pixels, two screen bytes.
int stored_width(int width);

/// Finds the sprites of `work` as EXTRACT finds them, its frames of `frame` first, and hands
/// each rectangle to `take` (with whether it was framed) while `work` still holds it; then
/// erases it to BACKGROUND_COLOR.
void find_sheet_sprites(color_picture& work, std::optional<int32_t> frame,
                        const std::function<void(const sheet_rect&, bool framed)>& take);

/// The smallest rectangle inside `box` that holds every pixel of it that is not background,
/// as EXTRACT trims a frame's interior; one pixel at the upper left of `box` when there is none.
sheet_rect visible_box(const color_picture& image, sheet_rect box);

/// The variants of a colour-number picture, as MIRROR, FLIP and ODD make them; the mirror
/// of an empty picture is the picture.
number_picture mirror_form(const number_picture& sprite);
number_picture flip_form(const number_picture& sprite);
number_picture odd_form(const number_picture& sprite);

/// A picture as read from a GIF or PNG file, before any background is chosen.
struct sheet_picture {
  color_picture image;                  // BACKGROUND_COLOR where a PNG pixel has alpha 0
  std::vector<int32_t> own_table;       // an indexed file's colour table, in its order
  std::optional<int32_t> transparent;   // a GIF's transparent colour, or a PNG's first
                                        // transparent pixel's colour
  bool has_transparent_pixels = false;  // some pixel was marked BACKGROUND_COLOR
};

/// The colour of six hexadecimal digits RRGGBB, as the command line's colours are read.
std::optional<int32_t> read_color(std::string_view text);

/// The name of a Draw number's picture or code file in the output folder (sprite_000.gif,
/// sprite_000.txt, ...), as the preview finds it.
std::string form_file_name(size_t draw_number, std::string_view extension);

/// The lines of a text, without their breaks.
std::vector<std::string_view> lines_of(std::string_view text);

/// Reads a GIF or a PNG, or says why it cannot be used.
outcome<sheet_picture> load_sheet(const std::string& path);

/// A routine as a generator wrote it: the code file's text and its figures, counted as CODE
/// counts them, with the lower bound of any routine for the sprite when the optimiser ran.
struct compiled_routine {
  std::string code_text;
  int bytes = 0;
  int cycles = 0;
  long bound_cycles = 0;        // with `optimize` only
  long tight_bound_cycles = 0;  // with `optimize` only: the tighter bound
  bool optimized = false;       // the optimiser's routine was taken: it is faster than CODE's
};

/// Compiles one colour-number picture, its routine labelled with `draw_number`: as CODE does,
/// or with `optimize` the faster of the optimising generator's routine and CODE's.
outcome<compiled_routine> compile_sprite(const number_picture& sprite, int32_t background,
                                         int draw_number, bool optimize = false);

/// Where BANK put every routine, in Draw number order, and the files it wrote.
struct packed_banks {
  std::vector<std::string> bank_files;  // file names inside the folder
  std::string dispatch_file;            // likewise
  std::vector<int> banks;               // per Draw number
  std::vector<int> relatives;
  std::vector<int> sizes;  // the routine's bytes in its bank
};

/// Largest routine, as BANK assembles it, that fits an empty bank beside the header and its entry.
extern const int MAX_ROUTINE_BYTES;

/// The assembled size of a code file's text, as BANK assembles it, counted on past a bank; it
/// fails, naming the line, on a line that fits no instruction form, which BANK would skip.
outcome<int> assembled_size(const std::string& code_text);

/// Assembles the code texts (Draw number order) and writes the bank files and the dispatch
/// source into `folder` exactly as BANK writes them for code files of those numbers; a line
/// that fits no instruction form fails the routine, where BANK would report and skip it.
outcome<packed_banks> assemble_and_pack(const std::vector<std::string_view>& code_texts,
                                        const std::string& folder, const std::string& name);

/// What the simulator found for one Draw number.
struct proof_result {
  bool proved = false;
  int bytes = 0;
  uint64_t cycles = 0;        // entry code and routine
  uint64_t entry_cycles = 0;  // the bank's entry code alone
  std::vector<std::string> faults;
  number_picture drawn;  // colour numbers, BACKGROUND_NUMBER untouched, MIXED_NUMBER mixed
};

/// What proving the banks found: a result per Draw number, a fault that stopped the proof,
/// and why the preview sheet could not be written, which does not fail the proof.
struct proof_report {
  std::vector<proof_result> sprites;
  std::string error;
  std::string sheet_problem;
};

/// Runs every sprite of the dispatch source in `folder` as Draw calls it, compares it with its
/// picture, and writes the preview sheet `sheet_file` in the folder with `palette`.
proof_report prove(const std::string& folder, const std::string& dispatch_file,
                   const std::vector<number_picture>& pictures, const std::vector<int32_t>& palette,
                   const std::string& sheet_file,
                   const std::function<void(size_t done, size_t total)>& step = {});

/// Writes a colour-number picture as a GIF whose colours are the palette and the background,
/// or gives why it could not.
outcome<void> save_number_picture(const std::string& path, const number_picture& sprite,
                                  const std::vector<int32_t>& palette, int32_t background);

/// A picture of packed colours (no BACKGROUND_COLOR pixel) encoded as an RGB PNG, or why not.
outcome<std::string> encode_png(const color_picture& image);

/// Draws the wallpaper of the GIF files `list` as WALLPAPER does and writes it at `path`, or
/// gives why not: WALLPAPER's own complaint when it made none.
outcome<void> save_wallpaper(const std::vector<std::string>& list, int32_t background,
                             int32_t frame, const std::string& path);

/// The erase routine of a Draw number whose drawing changes `spans`, as a code file's text: TYX,
/// each span copied from the same offsets of bank `background_bank` to bank $01 by long
/// indexed words (an odd span's last word overlapping its last but one, a span of one byte
/// after one SEP), CLI and RTL; its bytes and cycles counted from the instruction forms.
compiled_routine erase_routine(const std::vector<dirty_span>& spans, int background_bank,
                               int draw_number);

/// What drawing and then erasing one Draw number showed.
struct erase_proof {
  bool proved = false;
  uint64_t cycles = 0;          // the erase call, entry code included
  uint64_t routine_cycles = 0;  // the erase routine alone
  std::vector<std::string> faults;
};

/// Draws every Draw number of the bank files `draw` over a random screen, then erases it
/// through the bank files `erase` as EraseNAME calls them, with a random background in bank
/// `background_bank`: the bytes of `spans` must then hold the background's, every other byte
/// what it held before the drawing, and the registers and the machine's state the caller's.
std::vector<erase_proof> prove_erasing(const std::string& folder, const packed_banks& draw,
                                       const packed_banks& erase,
                                       const std::vector<std::vector<dirty_span>>& spans,
                                       int background_bank);
