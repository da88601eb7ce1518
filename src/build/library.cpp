// The adapter between tavik-build and the project's library: its load step, EXTRACT's search,
// the variant builders, the compiler, the bank packer and the preview's runs, called on memory
// where they allow it and on a folder where they need one. Only WALLPAPER, a command handler,
// still prints; what it prints is caught, and its last complaint is the reason it failed.

#include "build/library.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <unordered_set>

#include "bank/bank.h"
#include "base/arguments.h"
#include "base/store.h"
#include "compiler/compiler.h"
#include "compiler/optimizer.h"
#include "machine/instruction_forms.h"
#include "machine/screen.h"
#include "machine/simulator.h"
#include "picture/picture.h"
#include "picture/png_writer.h"
#include "preview/preview.h"
#include "sheet/sheet.h"

namespace {

namespace fs = std::filesystem;

// Catches what the library prints on standard output while it lives.
class stdout_capture {
 public:
  stdout_capture() {
    // What was printed earlier may still wait in the buffer; flushed now, it goes to the real
    // output and not into the capture.
    std::fflush(stdout);
    file_ = std::tmpfile();
    // The redirection works on the descriptor, so it catches any way of printing that ends in
    // standard output. `saved_` remembers where that led.
    saved_ = dup(STDOUT_FILENO);
    if (file_ != nullptr && saved_ >= 0) dup2(fileno(file_), STDOUT_FILENO);
  }
  stdout_capture(const stdout_capture&) = delete;
  stdout_capture& operator=(const stdout_capture&) = delete;
  ~stdout_capture() { finish(); }

  // Gives back standard output and what was printed on it.
  std::string finish() {
    // A negative `saved_` marks a finished capture. The destructor calls this again after an
    // explicit finish and then changes nothing.
    if (saved_ < 0) return text_;
    // Flushed while the descriptor still leads to the file; after the dup2 below the rest of the
    // captured text would appear on the real output.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    if (file_ == nullptr) return text_;
    // The writing left the file's position at its end, so it has to go back to the start before
    // reading.
    std::rewind(file_);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text_.append(buffer, got);
    std::fclose(file_);
    file_ = nullptr;
    return text_;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
  std::string text_;
};

// The working store is process-wide: every use of it here starts and ends a session.
struct store_session {
  // Tying both calls to an object's life frees the store on each early return. Whatever is needed
  // from the store has to be taken out before the session's scope ends.
  store_session() { store(STORE_INIT); }
  ~store_session() { store(STORE_FREE); }
  store_session(const store_session&) = delete;
  store_session& operator=(const store_session&) = delete;
};

// The table without its trailing entries that no pixel shows or that repeat an earlier
// entry: a GIF's table is a power of 2, often padded with black.
std::vector<int32_t> used_table(std::vector<int32_t> table, const color_picture& image) {
  // The search needs at least one entry, which the loop ensures by testing for an empty table
  // first. With red, blue, black, black and black in use, the last black repeats the one before
  // and goes; the other is used and first of its kind, so it stays. An unused entry further in
  // also stays, which keeps the indices of the entries after it.
  std::unordered_set<int32_t> used(image.pixels.begin(), image.pixels.end());
  const auto redundant = [&](int32_t color) {
    return used.count(color) == 0 ||
           std::find(table.begin(), table.end() - 1, color) != table.end() - 1;
  };
  while (!table.empty() && redundant(table.back())) table.pop_back();
  return table;
}

// Why the load step gave no picture, in words: the file's first bytes tell which reader
// refused it.
std::string load_failure_reason(const std::string& path, const picture_refusal& refusal) {
  // A partly transparent pixel is a refusal with its own place and alpha, known without opening
  // the file again. The other refusals are told apart by the file's opening bytes.
  if (refusal.failure == picture_failure::partly_transparent) {
    return "'" + path + "' has a partly transparent pixel at (" + std::to_string(refusal.x) + ", " +
           std::to_string(refusal.y) + "), alpha " + std::to_string(refusal.alpha) +
           ": a pixel must be opaque or fully transparent";
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read '" + path + "'";
  char signature[4] = {};
  in.read(signature, sizeof signature);
  // Only the bytes really read are compared, so a file shorter than four bytes matches neither
  // signature.
  const std::string opening(signature, size_t(in.gcount()));
  if (opening == "\x89PNG") return "cannot read '" + path + "' as a PNG";
  if (opening == "GIF8") return "cannot read '" + path + "' as a GIF";
  return "'" + path + "' is neither a GIF nor a PNG picture";
}

// A box includes its right and bottom edges, a rectangle counts pixels: left 4 and right 7 give x
// 4 and width 4.
sheet_rect rect_of(const sprite_box& box) {
  return {box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1};
}

// The reverse of rect_of: x 4 and width 4 give right edge 7. The rectangle must hold a pixel, or
// the right edge would lie left of the left one.
sprite_box box_of(const sheet_rect& rect) {
  return {rect.x, rect.y, rect.x + rect.width - 1, rect.y + rect.height - 1};
}

// A variant of a colour-number picture through the library's builder, on an indexed picture
// whose indices are the colour numbers; the mirror of an empty picture is the picture.
number_picture transformed(const number_picture& sprite,
                           variant_result (*build)(const picture&, uint8_t)) {
  // `build` is one of the library's three builders, which share a signature. The pixels are copied
  // into the source, so the caller's sprite stays as it was.
  picture source;
  source.width = sprite.width;
  source.height = sprite.height;
  // All 256 indices are declared, so every byte value of the picture is a legal index, the
  // background's included.
  source.nb_color = 256;
  source.data = sprite.pixels;
  variant_result variant = build(source, BACKGROUND_NUMBER);
  // An empty picture is no failure here: it is returned unchanged. Any other refusal is thrown as
  // lack of memory, since these functions return a picture and have no reason to give.
  if (!variant && variant.error() == variant_failure::empty_picture) return sprite;
  if (!variant) throw std::bad_alloc();
  return {variant->width, variant->height, std::move(variant->data)};
}

// The library's indexed picture of a colour-number picture, as CODE's colour mapping
// leaves it: colour numbers, and the background's colour in the background's entry.
std::unique_ptr<picture> library_picture(const number_picture& sprite, int32_t background) {
  // Only the background's entry gets a colour; the others keep what a new picture holds, because
  // the pixels already are colour numbers.
  auto image = std::make_unique<picture>();
  image->width = sprite.width;
  image->height = sprite.height;
  image->nb_color = 256;
  image->data = sprite.pixels;
  // The shift binds tighter than the mask, so each line moves its byte down and then cuts it out:
  // 0x123456 gives 0x12, 0x34 and 0x56.
  image->red[BACKGROUND_PIXEL] = background >> 16 & 0xFF;
  image->green[BACKGROUND_PIXEL] = background >> 8 & 0xFF;
  image->blue[BACKGROUND_PIXEL] = background & 0xFF;
  return image;
}

// The last line a command handler printed, its conclusion, without its indent, its
// "- Error : " lead and its full stop: the complaint as a reason.
std::string complaint_of(const std::string& printed) {
  std::string_view line(printed);
  while (line.ends_with('\n')) line.remove_suffix(1);
  // Without a newline the search gives npos, which plus 1 wraps to 0, so a single line is kept
  // whole.
  line.remove_prefix(std::min(line.rfind('\n') + 1, line.size()));
  // A line of only blanks and hyphens gives npos, and the minimum then removes all of it. Traced
  // through the steps, "  - Error : no such file." becomes "no such file".
  line.remove_prefix(std::min(line.find_first_not_of(" -"), line.size()));
  if (line.starts_with("Error : ")) line.remove_prefix(8);
  if (line.ends_with('.')) line.remove_suffix(1);
  return std::string(line);
}

// Why a routine cannot be packed as it was written: BANK leaves out a line that fits no
// instruction form, and the routine would draw garbage without it; the compilers never
// write one, so this only guards them.
std::string unknown_line_reason(const std::string& line) {
  return "its line '" + line + "' fits no instruction form, so BANK would leave it out";
}

// A code text assembled as BANK assembles the code file that holds it.
outcome<assembled_code, assembly_failure> assemble_text(std::string_view text, int number) {
  // `number` is passed on as the sprite number of the record that is made.
  return assemble_code(split_text_lines(text), int32_t(number));
}

// The record of routine `number`, for the store; it fails on an unknown line, which BANK
// would report and skip.
outcome<std::unique_ptr<sprite_code>> assemble_routine(std::string_view text, int number) {
  // The assembler reports unknown lines with a success as well as with a failure, so they are
  // taken from whichever came back. They are looked at first, because a record that was made
  // without them must not be packed.
  outcome<assembled_code, assembly_failure> assembled = assemble_text(text, number);
  const unknown_lines& unknown = assembled ? assembled->unknown : assembled.error().unknown;
  const std::string routine = "routine " + std::to_string(number);
  if (!unknown.empty()) return fail(routine + ": " + unknown_line_reason(unknown.front()));
  if (assembled) return std::move(assembled->record);
  switch (assembled.error().fault) {
    case assembly_fault::past_bank_size:
      return fail(routine + " is larger than a bank");
    case assembly_fault::no_instruction:
      return fail(routine + " has no instruction");
    // Lack of memory leaves the switch for the reason below it, which also serves as the
    // function's last return.
    case assembly_fault::no_memory:
      break;
  }
  return fail("no memory to assemble " + routine);
}

// Reads the placements back from the store's records, which are in Draw number order.
void read_placements(packed_banks& packed) {
  // The three lists grow together, so one index, the Draw number, fits them all. That holds only
  // while the store is sorted by sprite number, which the caller sees to.
  for (const sprite_code* record : store_sprite_codes()) {
    packed.banks.push_back(record->bank_number);
    packed.relatives.push_back(record->relative_number);
    packed.sizes.push_back(record->code_size);
  }
}

std::string folder_path(const std::string& folder) {
  // An empty folder stays empty and means the current one; a slash added to it would point at the
  // root.
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string file_part(const std::string& path) { return fs::path(path).filename().string(); }

// Every bank file of the dispatch tables' stubs, by bank number; a missing one stays empty
// and its reason lands in `error`.
std::vector<std::optional<bank_image>> load_banks(const std::string& path,
                                                  const dispatch_tables& tables,
                                                  std::string& error) {
  std::vector<std::optional<bank_image>> banks;
  for (int bank : tables.stub_banks) {
    // A negative number names no bank file, so it is passed over.
    if (bank < 0) continue;
    // The list grows to the highest number seen, so that a bank's number is its index. Gaps hold
    // no image.
    if (size_t(bank) >= banks.size()) banks.resize(size_t(bank) + 1);
    outcome<bank_image> image = load_bank_image(bank_file_name(path, tables.name, bank));
    if (image) {
      banks[size_t(bank)] = std::move(*image);
    } else {
      // Loading goes on after a failure, so sprites in the other banks can still be run. With
      // several failures the last reason stays.
      error = image.error();
    }
  }
  return banks;
}

// Gives null when the item has no bank, when its number lies past the list and when the file could
// not be loaded, so that the caller has one test. The pointer leads into `banks`, which must not
// grow while it is in use.
const bank_image* bank_of(const std::vector<std::optional<bank_image>>& banks,
                          const dispatch_item& item) {
  if (item.bank_number < 0 || size_t(item.bank_number) >= banks.size()) return nullptr;
  const std::optional<bank_image>& bank = banks[size_t(item.bank_number)];
  return bank ? &*bank : nullptr;
}

// What one run showed: its faults and every pixel where it differs from its picture.
proof_result proof_of(const sprite_run& run, const number_picture& picture) {
  // Starts from the faults the run itself met and adds those of the comparison.
  proof_result result;
  result.faults = run.faults;
  result.bytes = run.bytes;
  // The total includes the entry code; `entry_cycles` keeps that share apart.
  result.cycles = run.entry_cycles + run.routine_cycles;
  result.entry_cycles = run.entry_cycles;
  // Only a routine that came back has a finished picture to compare. For the others the run's own
  // faults have to tell what happened.
  if (run.returned) {
    // The simulator's picture and the build's use the same values for the two special pixels. That
    // is why the pixels can be copied and compared as bytes, and the build stops if it ceases to
    // be true.
    static_assert(UNTOUCHED_PIXEL == BACKGROUND_NUMBER && MIXED_PIXEL == MIXED_NUMBER);
    result.drawn = {run.drawn.width, run.drawn.height, run.drawn.pixels};
    mapped_picture expected{picture.width, picture.height, picture.pixels};
    for (std::string& difference : compare_with_picture(run.drawn, expected)) {
      result.faults.push_back(std::move(difference));
    }
  }
  // A run that did not return is never proved, even if it listed no fault.
  result.proved = run.returned && result.faults.empty();
  return result;
}

}  // namespace

const int MAX_ROUTINE_BYTES = MAX_BANK_ROUTINE_BYTES;

// The library's parser answers a text that is no colour with a negative number, which becomes an
// empty result here.
std::optional<int32_t> read_color(std::string_view text) {
  const int32_t color = parse_color(text);
  return color < 0 ? std::nullopt : std::optional<int32_t>(color);
}

std::vector<std::string_view> lines_of(std::string_view text) { return split_text(text, '\n'); }

// Runs EXTRACT's search over the sheet and hands each sprite to `take` as it is found, in the
// search's own order.
void find_sheet_sprites(color_picture& work, std::optional<int32_t> frame,
                        const std::function<void(const sheet_rect&, bool framed)>& take) {
  // Every sprite is taken: the search never stops early.
  static_cast<void>(find_sprites<int32_t>(work.pixels, work.width, work.height, BACKGROUND_COLOR,
                                          frame, [&take](const found_sprite& sprite) {
                                            // A sprite counts as framed when the search gave it an
                                            // outline. Its box is turned into a rectangle, so
                                            // callers need not know the library's inclusive edges.
                                            take(rect_of(sprite.box), sprite.outline.has_value());
                                            return sprite_taken{};
                                          }));
}

// The rectangle goes to the library as a box and comes back as one, shrunk by the margins that
// show only background.
sheet_rect visible_box(const color_picture& image, sheet_rect box) {
  return rect_of(trim_margins<int32_t>(image.pixels, image.width, box_of(box), BACKGROUND_COLOR));
}

number_picture mirror_form(const number_picture& sprite) {
  return transformed(sprite, build_mirror);
}

number_picture flip_form(const number_picture& sprite) { return transformed(sprite, build_flip); }

number_picture odd_form(const number_picture& sprite) { return transformed(sprite, build_odd); }

std::string form_file_name(size_t draw_number, std::string_view extension) {
  return build_file_name(draw_number, extension);
}

// Loads a sheet as packed colours with one background colour for its transparent PNG pixels,
// together with what is known of the file's own transparency and colour table.
outcome<sheet_picture> load_sheet(const std::string& path) {
  std::error_code failure;
  // Asked first, so that a folder gets its own reason. The error code keeps a failed query from
  // throwing; such a path goes on to the loader.
  if (fs::is_directory(path, failure)) return fail("'" + path + "' is a folder, not a picture");
  const outcome<loaded_rgb, picture_refusal> loaded = load_rgb_picture(path, -1);
  if (!loaded) return fail(load_failure_reason(path, loaded.error()));
  const picture_file_info& info = loaded->info;
  // The loader can give a picture whose data broke off. It is refused here, since its missing
  // pixels would be cut as if they had been drawn.
  if (!info.complete) {
    return fail("'" + path + "' is damaged: its image data ends before its last pixel");
  }
  const rgb_image& image = *loaded->image;
  sheet_picture sheet;
  sheet.image.width = image.width;
  sheet.image.height = image.height;
  sheet.image.pixels.resize(size_t(image.width) * size_t(image.height));
  for (size_t n = 0; n < sheet.image.pixels.size(); ++n) {
    // A PNG pixel of alpha 0 is background, whatever colour the flattening gave it.
    const bool transparent = !info.transparent.empty() && info.transparent[n];
    // The loaded picture holds three bytes per pixel in the order red, green, blue: pixel 2 is
    // made of bytes 6, 7 and 8.
    sheet.image.pixels[n] =
        transparent ? BACKGROUND_COLOR
                    : packed_color(image.rgb[3 * n], image.rgb[3 * n + 1], image.rgb[3 * n + 2]);
  }
  sheet.has_transparent_pixels = !info.transparent.empty();
  sheet.transparent =
      info.format == picture_format::png ? info.transparent_pixel_color : info.transparent_color;
  // This has to follow the loop above, because the trimming looks at the finished pixels. A colour
  // that only transparent pixels had no longer counts as used.
  sheet.own_table = used_table(info.table, sheet.image);
  return sheet;
}

// Compiles one picture by either of two ways, the optimizer or the plain generator. Both leave
// their lines in the store, so the session opens first and the text is taken before it ends.
outcome<compiled_routine> compile_sprite(const number_picture& sprite, int32_t background,
                                         int draw_number, bool optimize) {
  store_session session;
  std::unique_ptr<picture> image = library_picture(sprite, background);
  if (optimize) {
    outcome<optimized_routine> fast = compile_optimized(*image, draw_number);
    if (!fast) return fail(fast.error());
    // A line that found no memory is only counted by the library. Without this test a routine with
    // a gap would be returned as if it were whole.
    if (code_lines_left_out() > 0) return fail("no memory for every line of the routine");
    // The values are given by position, so their order must follow the order of the fields in
    // compiled_routine.
    return compiled_routine{std::move(fast->text), int(fast->nb_byte),      int(fast->nb_cycle),
                            fast->bound_cycle,     fast->tight_bound_cycle, fast->optimized};
  }
  // The generator needs both pictures: the byte form made here and the colour-number picture it
  // came from.
  outcome<picture> bytes = build_byte_picture(*image, "", 0);
  if (!bytes) return fail(bytes.error());
  const outcome<code_totals> generated = generate_sprite_code(*bytes, *image, draw_number);
  if (!generated) return fail(generated.error());
  const code_totals& totals = *generated;
  if (code_lines_left_out() > 0) return fail("no memory for every line of the routine");
  compiled_routine routine;
  routine.code_text = code_lines_text();
  routine.bytes = totals.nb_byte;
  routine.cycles = totals.nb_cycle;
  return routine;
}

// Measures a routine by assembling it as number 0 and dropping the record; nothing enters the
// store.
outcome<int> assembled_size(const std::string& code_text) {
  outcome<assembled_code, assembly_failure> assembled = assemble_text(code_text, 0);
  const unknown_lines& unknown = assembled ? assembled->unknown : assembled.error().unknown;
  if (!unknown.empty()) return fail(unknown_line_reason(unknown.front()));
  if (assembled) return int(assembled->record->code_size);
  switch (assembled.error().fault) {
    case assembly_fault::past_bank_size:
      // Being too large for a bank is an answer here and not a failure: the caller gets the size.
      // A text without instructions likewise measures 0.
      return int(assembled.error().code_size);
    case assembly_fault::no_instruction:
      return 0;
    case assembly_fault::no_memory:
      break;
  }
  return fail("no memory to assemble the routine");
}

// Assembles every routine, packs the banks and writes the bank files and the dispatch source into
// `folder`. The index of a text in `code_texts` becomes its Draw number. The first routine that
// cannot be assembled ends the work before any file is written.
outcome<packed_banks> assemble_and_pack(const std::vector<std::string_view>& code_texts,
                                        const std::string& folder, const std::string& name) {
  store_session session;
  for (size_t number = 0; number < code_texts.size(); ++number) {
    outcome<std::unique_ptr<sprite_code>> record =
        assemble_routine(code_texts[number], int(number));
    if (!record) return fail(record.error());
    // release() gives the record up, so the unique_ptr no longer frees it: from here on it belongs
    // to the store.
    store(STORE_ADD_SPRITE_CODE, record->release());
  }
  // As BANK: packed largest first, the dispatch tables in sprite number order.
  const std::string path = folder_path(folder);
  sort_sprite_code(compare_code_size);
  const bank_outcome banks = build_banks(path, name);
  // The order by number has to be back before the dispatch source is written and before
  // read_placements runs, since both rely on it.
  sort_sprite_code(compare_sprite_index);
  // The dispatch source is written before the banks' outcome is looked at, with 0 banks if there
  // was none. The tests below then report the most basic failure first: memory, bank files, room,
  // dispatch source.
  const outcome<void, unwritten_source> dispatch =
      write_dispatch_source(name, path, banks ? banks->nb_bank : 0);
  if (!banks) return fail("no memory for the banks");
  if (!banks->unwritten_files.empty()) {
    return fail("cannot write the bank file '" + banks->unwritten_files.front() + "'");
  }
  // One routine without a place fails the whole packing; only the first is named.
  if (!banks->unplaced.empty()) {
    const unplaced_code& unplaced = banks->unplaced.front();
    return fail("no bank has room for routine " + std::to_string(unplaced.sprite_index) + " (" +
                std::to_string(unplaced.code_size) + " bytes)");
  }
  if (!dispatch)
    return fail("cannot write the dispatch source '" + dispatch.error().file_path + "'");
  packed_banks packed;
  for (int bank = 0; bank < banks->nb_bank; ++bank) {
    packed.bank_files.push_back(file_part(bank_file_name(path, name, bank)));
  }
  packed.dispatch_file = file_part(dispatch_source_name(path, name));
  // The placements are copied out now because the records end with the session when this function
  // returns.
  read_placements(packed);
  return packed;
}

// Runs each routine from the files as written, compares what it draws with its picture and saves a
// preview sheet of the runs. A sprite that fails is recorded and the work goes on, so
// `report.sprites` has one result for each picture, in the same order.
proof_report prove(const std::string& folder, const std::string& dispatch_file,
                   const std::vector<number_picture>& pictures, const std::vector<int32_t>& palette,
                   const std::string& sheet_file,
                   const std::function<void(size_t done, size_t total)>& step) {
  const std::string path = folder_path(folder);
  proof_report report;
  const outcome<dispatch_tables> tables = read_dispatch_file(path + dispatch_file);
  if (!tables) {
    report.error = tables.error();
    return report;
  }
  // A bank that cannot be read does not stop the proof: its reason is kept in the report, and each
  // of its sprites fails on its own below.
  std::vector<std::optional<bank_image>> banks = load_banks(path, *tables, report.error);
  // Sized once and never grown, because the cells keep pointers into its elements until the
  // preview sheet is saved.
  std::vector<sprite_run> runs(pictures.size());
  std::vector<sheet_cell> cells;
  for (size_t n = 0; n < pictures.size(); ++n) {
    // Called with the number already done, so it starts at 0; the call after the loop reports the
    // full count. The caller may leave the function empty.
    if (step) step(n, pictures.size());
    // The dispatch table may be shorter than the list of pictures; the pictures past its end are
    // treated as having no routine.
    const dispatch_item* item = n < tables->sprites.size() ? &tables->sprites[n] : nullptr;
    const bank_image* bank = item ? bank_of(banks, *item) : nullptr;
    if (bank == nullptr) {
      report.sprites.push_back({false, 0, 0, 0, {"its routine is in no bank file"}, {}});
      cells.push_back({int(n), nullptr});
      continue;
    }
    runs[n] = run_sprite(*bank, item->relative_number);
    proof_result proof = proof_of(runs[n], pictures[n]);
    if (proof.proved) {
      // Proved at the top-left corner, it is run again at the screen's other corners and
      // inside it: a routine that stores through absolute addresses could differ there.
      const int width = std::max(pictures[n].width, runs[n].drawn.width);
      const int height = std::max(pictures[n].height, runs[n].drawn.height);
      // Half the width, rounded up, is passed on: 15 pixels give 8. The assignment loses no fault,
      // since a proved result has none, and a fault at another place takes the proof away again.
      proof.faults =
          prove_at_places(*bank, item->relative_number, runs[n], (width + 1) / 2, height);
      proof.proved = proof.faults.empty();
    }
    report.sprites.push_back(std::move(proof));
    // A run that did not return has no picture to show, so its cell is entered with its number
    // alone.
    cells.push_back({int(n), runs[n].returned ? &runs[n].drawn : nullptr});
  }
  if (step) step(pictures.size(), pictures.size());
  const outcome<int, sheet_failure> written =
      save_preview_sheet(path + sheet_file, cells, preview_palette(palette), 2);
  // A sheet that grew too large says nothing against the routines, so it is noted as a problem of
  // the sheet. Any other failure to write it is an error of the report.
  if (!written && written.error() == sheet_failure::too_large) {
    report.sheet_problem = "the preview sheet of " + std::to_string(cells.size()) +
                           " sprites would be too large for a GIF: not written";
  } else if (!written) {
    report.error = "cannot write the preview sheet '" + sheet_file + "'";
  }
  return report;
}

outcome<void> save_number_picture(const std::string& path, const number_picture& sprite,
                                  const std::vector<int32_t>& palette, int32_t background) {
  // The background gets the entry right after the palette: 15 colours put it in entry 15 of a
  // picture with 16. The palette may therefore hold at most 255 colours, as the arrays have 256
  // places.
  std::array<int32_t, 256> red{}, green{}, blue{};
  const size_t background_entry = palette.size();
  for (size_t n = 0; n <= background_entry; ++n) {
    int32_t color = n < background_entry ? palette[n] : background;
    red[n] = color >> 16 & 0xFF;
    green[n] = color >> 8 & 0xFF;
    blue[n] = color & 0xFF;
  }
  outcome<picture> image =
      new_picture(sprite.width, sprite.height, int(background_entry) + 1, red, green, blue, 0);
  if (!image) return fail(image.error());
  for (size_t n = 0; n < sprite.pixels.size(); ++n) {
    uint8_t number = sprite.pixels[n];
    // Only the background number is translated, to the entry added for it; every other number is
    // already its palette index.
    image->data[n] = number == BACKGROUND_NUMBER ? uint8_t(background_entry) : number;
  }
  return save_gif(path, *image);
}

outcome<std::string> encode_png(const color_picture& image) {
  std::vector<uint8_t> rgb;
  rgb.reserve(image.pixels.size() * 3);
  for (int32_t pixel : image.pixels) {
    // The casts keep the low byte of each shift, so 0x123456 is written as 0x12, 0x34, 0x56, the
    // red-green-blue order the encoder takes.
    rgb.insert(rgb.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
  }
  return encode_png_rgb(image.width, image.height, rgb);
}

outcome<void> save_wallpaper(const std::vector<std::string>& list, int32_t background,
                             int32_t frame, const std::string& path) {
  // Refused before anything runs, because the output's name is built from the first entry below.
  if (list.empty()) return fail("there is no picture to draw");
  stdout_capture capture;
  make_wallpaper(list, background, frame);
  // Any output at all counts as a complaint: silence is how success is told. Finishing here also
  // gives standard output back before the renaming.
  if (const std::string said = capture.finish(); !said.empty()) return fail(complaint_of(said));
  // WALLPAPER names its sheet after the first file, cut at the first "_" of its name.
  fs::path first(list.front());
  std::string stem = first.filename().string();
  // For "art/hero_01.gif" this is "art/hero_Wall.gif". A name without "_" is kept whole, extension
  // included: "hero.gif" gives "hero.gif_Wall.gif".
  fs::path written = first.parent_path() / (stem.substr(0, stem.find('_')) + "_Wall.gif");
  std::error_code failure;
  // A file already at `path` is replaced. The call cannot move a file to another file system; such
  // a target gives the reason below.
  fs::rename(written, path, failure);
  if (failure) return fail("cannot rename '" + written.string() + "': " + failure.message());
  return {};
}

namespace {

// Where the erase proof loads the bank files: any two banks that are not the background's.
constexpr uint8_t PROOF_BANKS[] = {0x02, 0x03, 0x04};
// The address handed to drawing and erasing alike. The offsets of the dirty bytes are counted from
// it too, so all three have to use this constant.
constexpr uint16_t ERASE_SCREEN_ADDRESS = 0x2000;
// The stack starts at the top of page 1 and grows down, which keeps the calls' pushes below $0200,
// where the check of bank $00 begins.
constexpr uint16_t ERASE_CALLER_STACK = 0x01FF;

// A code line of an erase routine, its size and time added to the routine's.
void add_erase_line(compiled_routine& routine, const instruction_form& form,
                    const std::string& operand) {
  // Text, bytes and cycles are added together, so the totals always describe the lines written so
  // far.
  append_code_line(routine.code_text, "", form.mnemonic, operand, "");
  routine.bytes += form.nb_byte;
  routine.cycles += form.nb_cycle;
}

// The bank goes above the 16 bits of the offset: bank 1 and offset $10 make $010010. The offset
// must lie in 0..$FFFF, or it would spill into the bank.
std::string long_x_operand(int bank, int offset) {
  return "$" + hex_text(uint32_t(bank) << 16 | uint32_t(offset), 6) + ",X";
}

// One screen's worth of random bytes in a whole bank.
void fill_randomly(simulator& cpu, uint8_t bank, std::mt19937& random) {
  for (uint32_t offset = 0; offset < 0x10000; ++offset) {
    cpu.poke(uint32_t(bank) << 16 | offset, uint8_t(random()));
  }
}

// One Draw number drawn and erased; `dirty` marks the bytes of bank $01 the drawing changes.
erase_proof prove_one_erase(const bank_image& draw, int draw_relative, const bank_image& erase,
                            int erase_relative, const std::vector<bool>& dirty,
                            uint8_t background_bank, uint32_t seed) {
  // Draws on random memory, erases again and compares the memory with copies taken before the
  // drawing. Faults of the erasing are gathered together; only a run that does not come back ends
  // the proof early, as its memory means nothing.
  erase_proof proof;
  uint8_t banks[2];
  size_t found = 0;
  for (uint8_t bank : PROOF_BANKS) {
    // At most one of the three candidates can be the background's bank, so two are always found:
    // background $02 leaves $03 and $04, background $05 gives $02 and $03.
    if (bank != background_bank && found < 2) banks[found++] = bank;
  }
  const uint8_t draw_bank = banks[0], erase_bank = banks[1];
  std::mt19937 random(seed);
  simulator cpu;
  // Screen and background get different random bytes, so a byte that was not restored, or was
  // taken from the wrong place, is very likely to show. One generator with a fixed seed makes
  // every run repeat exactly.
  fill_randomly(cpu, 0x01, random);
  fill_randomly(cpu, background_bank, random);
  cpu.load(uint32_t(draw_bank) << 16, draw.bytes);
  cpu.load(uint32_t(erase_bank) << 16, erase.bytes);
  // Both copies must be taken before the drawing: they are what the final comparison calls right.
  const memory_bank before = *cpu.bank(0x01);
  const memory_bank background = *cpu.bank(background_bank);
  cpu.state_register = 0;
  cpu.registers = {
      .a = 0, .x = 0, .y = 0, .s = ERASE_CALLER_STACK, .d = 0, .dbr = 0, .pbr = 0, .pc = 0, .p = 0};
  const run_outcome drawn = cpu.call_long(uint32_t(draw_bank) << 16, uint16_t(draw_relative),
                                          ERASE_SCREEN_ADDRESS, PREVIEW_CYCLE_BOUND);
  if (drawn.reason != stop_reason::reached_address) {
    proof.faults.push_back("its drawing did not return: " + describe(drawn));
    return proof;
  }
  // Taken between drawing and erasing, so that only the erasing answers for changes in bank $00.
  // The bank may not exist yet; a value-initialized one then takes its place.
  const memory_bank low = cpu.bank(0x00) ? *cpu.bank(0x00) : memory_bank{};
  // The caller's registers as a game may leave them: interrupts off, the carry set.
  cpu.registers.a = 0x5A5A;
  // X is set to something other than the screen address, so a routine that relied on it without
  // loading it from Y would copy to the wrong place.
  cpu.registers.x = 0xA5A5;
  // A data bank that belongs to neither routine, so the later test can see whether the entry code
  // set it.
  cpu.registers.dbr = 0x7E;
  cpu.registers.p = FLAG_I | FLAG_C;
  // The call is only set up here. The first run stops at the routine's own address, the second at
  // the return address, which gives the time of the entry code and of the routine separately.
  cpu.prepare_long_call(uint32_t(erase_bank) << 16, uint16_t(erase_relative), ERASE_SCREEN_ADDRESS);
  const uint32_t start = uint32_t(erase_bank) << 16 | erase.entries.at(size_t(erase_relative));
  const run_outcome entry = cpu.run(PREVIEW_CYCLE_BOUND, start);
  if (entry.reason != stop_reason::reached_address) {
    proof.faults.push_back("the erase bank's entry code did not reach the routine: " +
                           describe(entry));
    return proof;
  }
  const run_outcome ran = cpu.run(PREVIEW_CYCLE_BOUND, CALL_RETURN_ADDRESS);
  if (ran.reason != stop_reason::reached_address) {
    proof.faults.push_back("its erase routine did not return: " + describe(ran));
    return proof;
  }
  proof.cycles = entry.cycles + ran.cycles;
  proof.routine_cycles = ran.cycles;
  const cpu_registers& r = cpu.registers;
  // The checks from here on are the state a caller may count on: stack and direct page as before,
  // 16-bit registers, interrupts on, Y unchanged and the data bank as the entry code left it.
  if (r.s != ERASE_CALLER_STACK) proof.faults.push_back("erasing left S at $" + hex_text(r.s, 4));
  if (r.d != 0) proof.faults.push_back("erasing left D at $" + hex_text(r.d, 4));
  // Either flag set means 8-bit registers: M for the accumulator, X for the index registers.
  if ((r.p & (FLAG_M | FLAG_X)) != 0) proof.faults.push_back("erasing left 8-bit registers");
  if ((r.p & FLAG_I) != 0) {
    proof.faults.push_back("erasing left interrupts off, where drawing leaves them on");
  }
  if (r.y != ERASE_SCREEN_ADDRESS) proof.faults.push_back("erasing changed Y");
  if (r.dbr != erase_bank) {
    proof.faults.push_back("erasing changed the data bank the entry code set");
  }
  if (cpu.state_register != 0) proof.faults.push_back("erasing changed the state register");
  const memory_bank& screen = *cpu.bank(0x01);
  for (uint32_t offset = 0; offset < 0x10000; ++offset) {
    // Dirty bytes must hold the background and all others what they held before the drawing. A
    // byte that the drawing changed but the spans do not list therefore fails too, so this also
    // tests the spans.
    const uint8_t wanted = dirty[offset] ? background[offset] : before[offset];
    if (screen[offset] != wanted) {
      proof.faults.push_back("after erasing, $01:" + hex_text(offset, 4) + " holds $" +
                             hex_text(screen[offset], 2) + ", not " +
                             (dirty[offset] ? "the background's" : "what it held before") + " $" +
                             hex_text(wanted, 2));
      // One wrong byte is enough to fail, and a wrong offset would otherwise list thousands.
      break;
    }
  }
  const memory_bank* low_after = cpu.bank(0x00);
  // The first two pages are left out, since the direct page and the stack lie there and the calls
  // themselves write to them.
  for (uint32_t offset = 0x0200; low_after && offset < 0x10000; ++offset) {
    if ((*low_after)[offset] != low[offset]) {
      proof.faults.push_back("erasing wrote $00:" + hex_text(offset, 4));
      break;
    }
  }
  if (*cpu.bank(background_bank) != background) {
    proof.faults.push_back("erasing wrote into the background's bank");
  }
  // Only the bytes loaded from the file are compared; the rest of the bank is not looked at.
  for (size_t offset = 0; offset < erase.bytes.size(); ++offset) {
    if (cpu.peek(uint32_t(erase_bank) << 16 | uint32_t(offset)) != erase.bytes[offset]) {
      proof.faults.push_back("erasing wrote into its own bank");
      break;
    }
  }
  proof.proved = proof.faults.empty();
  return proof;
}

}  // namespace

// Writes the routine that copies the changed bytes back from the background's bank to the screen
// in bank $01. Both banks use the same offsets, with X holding the screen address, so background
// and screen must be laid out alike.
compiled_routine erase_routine(const std::vector<dirty_span>& spans, int background_bank,
                               int draw_number) {
  constexpr instruction_form LOAD = form_of("LDAL", addressing::absolute_long_x);
  constexpr instruction_form STORE = form_of("STAL", addressing::absolute_long_x);
  constexpr instruction_form LOAD_BYTE = form_of("LDAL", addressing::absolute_long_x_byte);
  constexpr instruction_form STORE_BYTE = form_of("STAL", addressing::absolute_long_x_byte);
  compiled_routine routine;
  // A labelled first line gives no byte, as the code file's first line.
  append_code_line(routine.code_text, "Erase" + std::to_string(draw_number), "", "",
                   "; restores what Draw number " + std::to_string(draw_number) + " changes");
  // The screen address arrives in Y, but the processor's long addressing can be indexed by X only.
  // Copying it leaves Y unchanged, as prove_one_erase demands.
  add_erase_line(routine, form_of("TYX", addressing::implied), "");
  // Single bytes wait until the words are done, so that one switch to 8 bits and back serves them
  // all.
  std::vector<int> single_bytes;
  const auto copy_word = [&](int offset) {
    add_erase_line(routine, LOAD, long_x_operand(background_bank, offset));
    add_erase_line(routine, STORE, long_x_operand(0x01, offset));
  };
  for (const dirty_span& span : spans) {
    // Offsets count from the start of the screen, line by line; X adds the address when the
    // routine runs.
    const int base = span.line * SCREEN_LINE_BYTES;
    if (span.first == span.last) {
      single_bytes.push_back(base + span.first);
      continue;
    }
    // A span from 3 to 7 copies words at 3 and 5, stops at 7 and copies a last word at 6. A span
    // from 2 to 5 copies words at 2 and 4 and ends at 6, past its last byte, so nothing is added.
    int byte = span.first;
    for (; byte + 1 <= span.last; byte += 2) copy_word(base + byte);
    // The last byte of an odd span again with its neighbour: both are the background's.
    if (byte == span.last) copy_word(base + span.last - 1);
  }
  if (!single_bytes.empty()) {
    // SEP #$20 makes the accumulator 8 bits wide. A word would also overwrite the neighbour, which
    // is outside the span and must keep what it holds. X stays 16 bits wide.
    add_erase_line(routine, form_of("SEP", addressing::immediate_byte), "#$20");
    for (int offset : single_bytes) {
      add_erase_line(routine, LOAD_BYTE, long_x_operand(background_bank, offset));
      add_erase_line(routine, STORE_BYTE, long_x_operand(0x01, offset));
    }
    // Back to 16 bits before returning, as the caller expects its registers wide.
    add_erase_line(routine, form_of("REP", addressing::immediate_byte), "#$20");
  }
  // Interrupts are turned on again before the return; the proof calls the routine with them off
  // and checks this.
  add_erase_line(routine, form_of("CLI", addressing::implied), "");
  add_erase_line(routine, form_of("RTL", addressing::implied), "");
  return routine;
}

// Proves each Draw number's erase routine against the bank files on disk. The result has one entry
// for each element of `spans`, in the same order, also where a routine is not found.
std::vector<erase_proof> prove_erasing(const std::string& folder, const packed_banks& draw,
                                       const packed_banks& erase,
                                       const std::vector<std::vector<dirty_span>>& spans,
                                       int background_bank) {
  const std::string path = folder_path(folder);
  const auto load_all = [&path](const std::vector<std::string>& files,
                                std::vector<std::optional<bank_image>>& banks) {
    for (const std::string& file : files) {
      outcome<bank_image> image = load_bank_image(path + file);
      // A file that cannot be loaded still takes its place as an empty entry. Without it the later
      // banks would move down and no longer match their numbers.
      banks.push_back(image ? std::optional<bank_image>(std::move(*image)) : std::nullopt);
    }
  };
  std::vector<std::optional<bank_image>> draw_banks, erase_banks;
  load_all(draw.bank_files, draw_banks);
  load_all(erase.bank_files, erase_banks);
  std::vector<erase_proof> proofs;
  for (size_t number = 0; number < spans.size(); ++number) {
    const auto bank_at = [](const std::vector<std::optional<bank_image>>& banks, int bank) {
      // The bank number is tested against the list before it is used, and an empty entry gives
      // null like a number out of range.
      return bank >= 0 && size_t(bank) < banks.size() && banks[size_t(bank)] ? &*banks[size_t(bank)]
                                                                             : nullptr;
    };
    const bank_image* draw_bank =
        number < draw.banks.size() ? bank_at(draw_banks, draw.banks[number]) : nullptr;
    const bank_image* erase_bank =
        number < erase.banks.size() ? bank_at(erase_banks, erase.banks[number]) : nullptr;
    if (draw_bank == nullptr || erase_bank == nullptr) {
      proofs.push_back({false, 0, 0, {"its drawing or its erase routine is in no bank file"}});
      continue;
    }
    // One flag for each byte of bank $01, so prove_one_erase can look an offset up directly.
    std::vector<bool> dirty(0x10000, false);
    for (const dirty_span& span : spans[number]) {
      for (int byte = span.first; byte <= span.last; ++byte) {
        // The same sum the routine makes at run time: screen address, line and byte. Both ends of
        // a span are included, as in erase_routine.
        dirty[ERASE_SCREEN_ADDRESS + size_t(span.line) * SCREEN_LINE_BYTES + size_t(byte)] = true;
      }
    }
    // The seed is the Draw number plus 1, so each number gets its own memory contents and a
    // failure can be repeated.
    proofs.push_back(prove_one_erase(*draw_bank, draw.relatives[number], *erase_bank,
                                     erase.relatives[number], dirty, uint8_t(background_bank),
                                     uint32_t(number) + 1));
  }
  return proofs;
}
