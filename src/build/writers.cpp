// The include files and the manifest. Every text is made from the record alone, in Draw
// order, so that the same inputs give the same bytes.

#include "build/writers.h"

#include <nlohmann/json.hpp>

#include "build/colors.h"
#include "build/load_file.h"

namespace {

using json = nlohmann::ordered_json;

// Keys appear in the manifest in the order they are assigned here, since the json type keeps
// insertion order. `form` must be an element of `record.forms` itself, not a copy: its index is
// worked out further down from its address.
json form_entry(const build_record& record, const sprite_form& form) {
  const cut_sprite& sprite = record.sprites[form.sprite];
  // The Draw number is the index into `routines`, so forms with the same number repeat the same
  // bank, bytes and cycles in their entries.
  const routine_result& routine = record.routines[size_t(form.draw_number)];
  json entry;
  entry["name"] = form.name;
  entry["sheet"] = record.sheet_paths[sprite.sheet];
  entry["rect"] = {{"x", sprite.rect.x},
                   {"y", sprite.rect.y},
                   {"width", sprite.rect.width},
                   {"height", sprite.rect.height}};
  // Can differ from "rect": the rectangle belongs to the sprite on its sheet, while this is the
  // form's own picture, which padding or the ODD shift may have widened.
  entry["size"] = {{"width", form.image.width}, {"height", form.image.height}};
  entry["offset"] = {{"x", form.offset_x}, {"y", form.offset_y}};
  entry["variant"] = variant_word(form.kind);
  entry["draw_number"] = form.draw_number;
  entry["duplicate"] = form.duplicate;
  entry["bank"] = routine.bank;
  entry["relative"] = routine.relative;
  entry["bytes"] = routine.bytes;
  entry["cycles"] = routine.cycles;
  // Without optimizing, these keys are left out rather than written as zero, so a reader has to
  // test for them.
  if (record.optimize) {
    // The bound is counted as `cycles` is, the bank's entry code included.
    entry["bound_cycles"] = routine.bound_cycles;
    entry["tight_bound_cycles"] = routine.tight_bound_cycles;
    entry["optimized"] = routine.optimized;
  }
  if (record.erase_bank) {
    // The bytes each line's drawing changes, for a game that restores its screen by lines.
    json spans = json::array();
    // `form_spans` runs parallel to `forms`; the pointer difference gives the form's index, 2 for
    // the third form.
    for (const dirty_span& span : record.form_spans[size_t(&form - record.forms.data())]) {
      spans.push_back({{"line", span.line}, {"first", span.first}, {"last", span.last}});
    }
    entry["erase"] = {{"bank", routine.erase_bank},
                      {"relative", routine.erase_relative},
                      {"bytes", routine.erase_bytes},
                      {"cycles", routine.erase_cycles},
                      {"dirty_spans", spans}};
  }
  return entry;
}

// Sums over the routines and not the forms, so that a routine several forms call is counted once;
// only the duplicates have to be counted from the forms.
json totals_entry(const build_record& record) {
  long long bytes = 0;
  unsigned long long cycles = 0;
  unsigned long long bound = 0;
  unsigned long long tight_bound = 0;
  size_t optimized = 0;
  for (const routine_result& routine : record.routines) {
    bytes += routine.bytes;
    cycles += routine.cycles;
    bound += routine.bound_cycles;
    tight_bound += routine.tight_bound_cycles;
    optimized += routine.optimized ? 1 : 0;
  }
  size_t duplicates = 0;
  for (const sprite_form& form : record.forms) duplicates += form.duplicate ? 1 : 0;
  json totals = {{"sprites", record.sprites.size()},
                 {"forms", record.forms.size()},
                 {"duplicates", duplicates},
                 {"routines", record.routines.size()},
                 {"bytes", bytes},
                 {"cycles", cycles}};
  if (record.optimize) {
    totals["bound_cycles"] = bound;
    totals["tight_bound_cycles"] = tight_bound;
    totals["optimized_routines"] = optimized;
  }
  // Drawing banks alone, and the byte and cycle sums above likewise leave out the erase routines;
  // the "banks" of the load file, in contrast, counts both kinds.
  totals["banks"] = record.banks.size();
  return totals;
}

}  // namespace

std::string include_file_name(const build_record& record) { return record.name + ".inc"; }

// Forms are walked twice, so the numbers stay together ahead of the palette and the offsets follow
// it. A form HERO_WALK1 with number 0 and offsets -3 and 5 gives HERO_WALK1 = 0, then HERO_WALK1_X
// = -3 and HERO_WALK1_Y = 5.
std::string include_text(const build_record& record) {
  // A ";" comment reads as one in the dispatch source's assembler and in ca65 alike.
  std::string text = "; Draw numbers of Draw" + record.name + ", written by tavik-build\n";
  for (const sprite_form& form : record.forms) {
    text += form.name + "\t=\t" + std::to_string(form.draw_number) + "\n";
  }
  text += palette_include_lines(record.name, record.palette);
  text += "; Offsets of each form's picture from its frame, in pixels\n";
  for (const sprite_form& form : record.forms) {
    text += form.name + "_X\t=\t" + std::to_string(form.offset_x) + "\n";
    text += form.name + "_Y\t=\t" + std::to_string(form.offset_y) + "\n";
  }
  return text;
}

std::string header_file_name(const build_record& record) { return record.name + ".h"; }

// The build's name and the form names are pasted as they stand into the guard, the enum tags and
// the enumerators, so they must be made of characters a C identifier allows.
std::string header_text(const build_record& record) {
  const std::string guard = "TAVIK_" + record.name + "_H";
  std::string text = "/* Draw numbers of Draw" + record.name + ", written by tavik-build. */\n";
  text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
  text += "enum " + record.name + "_sprite {\n";
  for (const sprite_form& form : record.forms) {
    text += "  " + form.name + " = " + std::to_string(form.draw_number) + ",\n";
  }
  text += "};\n\n/* Offsets of each form's picture from its frame, in pixels. */\n";
  // Enumerators of both enums share one scope in C; the _X and _Y endings keep the offsets apart
  // from the Draw numbers.
  text += "enum " + record.name + "_offset {\n";
  for (const sprite_form& form : record.forms) {
    text += "  " + form.name + "_X = " + std::to_string(form.offset_x) + ",\n";
    text += "  " + form.name + "_Y = " + std::to_string(form.offset_y) + ",\n";
  }
  text += "};\n\n" + palette_header_lines(record.name, record.palette) + "\n#endif\n";
  return text;
}

std::string manifest_file_name(const build_record& record) { return record.name + ".json"; }

std::string manifest_text(const build_record& record) {
  json manifest;
  manifest[MANIFEST_MARK_KEY] = MANIFEST_MARK_VALUE;
  manifest["name"] = record.name;
  manifest["dispatch_source"] = record.dispatch_file;
  manifest["background"] = color_text(record.background);
  manifest["counted"] = {
      {"bytes", "assembled bytes, as BANK put them in the bank"},
      {"cycles", "cycles of a call through the bank's entry code, as Draw calls it"}};
  // Made an array explicitly, as are the other lists: a default json value is null, and an empty
  // list would then be written as null instead of [].
  json palette = json::array();
  for (int32_t color : record.palette) palette.push_back(color_text(color));
  manifest["palette"] = palette;
  json forms = json::array();
  // The loop has to bind by reference, because `form_entry` finds the form's spans by its address
  // within `record.forms`.
  for (const sprite_form& form : record.forms) forms.push_back(form_entry(record, form));
  manifest["forms"] = forms;
  json banks = json::array();
  for (const bank_file_record& bank : record.banks) {
    banks.push_back({{"file", bank.file}, {"size", bank.size}});
  }
  manifest["banks"] = banks;
  // Tests whether a background bank was given at all, which also makes the dereference below
  // valid.
  if (record.erase_bank) {
    json erase_banks = json::array();
    for (const bank_file_record& bank : record.erase_banks) {
      erase_banks.push_back({{"file", bank.file}, {"size", bank.size}});
    }
    manifest["erase"] = {{"background_bank", *record.erase_bank},
                         {"dispatch_source", record.erase_dispatch_file},
                         {"banks", erase_banks},
                         {"dirty_spans",
                          "line, first byte, last byte, from the form's upper-left "
                          "corner"}};
  }
  if (!record.load_file.empty()) {
    // What the load file takes: its dispatch segment anywhere within a bank, each bank file a
    // bank of its own from offset $0000; the loader returns the address of DrawNAMEL.
    json load = {{"file", record.load_file},
                 {"dispatch_bytes", record.load_dispatch_bytes},
                 {"banks", record.banks.size() + record.erase_banks.size()},
                 {"entries", {{"Draw" + record.name + "L", DRAW_ENTRY_OFFSET}}}};
    // Adding a key works because the doubled braces above make "entries" an object. A build named
    // HERO gets DrawHEROL and, with erasing, EraseHEROL.
    if (record.erase_bank) load["entries"]["Erase" + record.name + "L"] = ERASE_ENTRY_OFFSET;
    manifest["load_file"] = load;
  }
  manifest["totals"] = totals_entry(record);
  // `dump` throws on a string that is not valid UTF-8, so the names and paths in the record must
  // be UTF-8.
  return manifest.dump(2) + "\n";
}
