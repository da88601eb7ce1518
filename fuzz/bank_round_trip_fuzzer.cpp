// Sprite code records made from the input, packed and described as BANK does (the bank
// packer, then the dispatch-source writer), then read back by tavik-preview's readers from
// the files on disk: the tables must name, for every record in the order of its sprite
// number, the bank and the routine that the packer gave it, every bank file must load with
// an entry for each routine it took and that routine's bytes behind it, the first routines
// of each bank, run through the bank's entry code, must return, and tavik-preview run on a
// small batch must run every sprite that a bank took and report the others.
//
// The input: the bank object name's length (1 to 8) and letters, then 5 bytes a record: its
// sprite number (2 bytes), a size (2 bytes) and the right shift that spreads the sizes from
// 1 byte to a full bank.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "base/store.h"
#include "fuzz_support.h"
#include "preview/preview.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t MAX_RECORDS = 128;
// Routines run per bank: enough to see the entry table reach more than the first.
constexpr int RUNS_PER_BANK = 2;
// Batches up to this size are also run whole by tavik-preview as a user runs it.
constexpr size_t WHOLE_PREVIEW_RECORDS = 8;

const fs::path& scratch_folder() { return ::scratch_folder("tavik_bank_round_trip"); }

// BANK after its loading: the calls into the bank room, which print nothing. Gives the
// number of banks written.
int pack_as_bank_does(const std::string& path, const std::string& name) {
  sort_sprite_code(compare_code_size);
  const bank_outcome banks = build_banks(path, name);
  const int nb_bank = banks ? banks->nb_bank : 0;
  sort_sprite_code(compare_sprite_index);
  (void)write_dispatch_source(name, path, nb_bank);
  return nb_bank;
}

// tavik-preview on the dispatch source, its table and complaints sent to /dev/null.
int preview_quietly(const std::string& source) {
  return with_output_to("/dev/null", true, [&] { return preview_command({source}); });
}

// A routine of `size` bytes (1 or more) that loads its own number and returns. From 7 bytes
// on it branches over a filler of its number's low byte to its last byte, so that a routine
// of a whole bank runs in a few cycles, and a wrong entry or a moved byte shows.
void fill_routine(sprite_code& record, int number) {
  const int size = record.code_size;
  record.code.assign(size_t(size), 0);
  for (int at = 0; at < size - 1; ++at) record.code[at] = size >= 7 ? uint8_t(number) : 0xEA;
  if (size >= 7) {
    record.code[0] = 0xA9;  // LDA #number, 16-bit
    record.code[1] = uint8_t(number);
    record.code[2] = uint8_t(number >> 8);
    record.code[3] = 0x82;  // BRL, relative to the byte after its operand
    record.code[4] = uint8_t(size - 7);
    record.code[5] = uint8_t((size - 7) >> 8);
  }
  record.code[size - 1] = 0x6B;  // RTL
}

std::string label_name(const uint8_t* data, size_t size, size_t& at) {
  constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
  const size_t length = size > 0 ? 1 + data[0] % 8 : 1;
  std::string name;
  for (at = 1; name.size() < length; ++at) {
    name.push_back(at < size ? letters[data[at] % (sizeof letters - 1)] : 'H');
  }
  return name;
}

void check_bank(const std::string& file, int bank, const std::vector<sprite_code*>& records) {
  const outcome<bank_image> image = load_bank_image(file);
  check(image.has_value());
  size_t taken = 0;
  for (const sprite_code* record : records) {
    if (record->bank_number != bank) continue;
    ++taken;
    const size_t routine = size_t(record->relative_number);
    check(routine < image->entries.size());
    const size_t entry = image->entries[routine];
    check(image->ends[routine] - entry == size_t(record->code_size));
    for (int at = 0; at < record->code_size; ++at) {
      check(image->bytes[entry + size_t(at)] == record->code[size_t(at)]);
    }
    if (record->relative_number < RUNS_PER_BANK) {
      const sprite_run run = run_sprite(*image, record->relative_number);
      check(run.returned && run.faults.empty() && run.bytes == record->code_size);
      check(run.drawn.width == 0 && run.drawn.height == 0);
    }
  }
  check(image->entries.size() == taken);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& folder = scratch_folder();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove(entry.path());
  size_t at = 0;
  const std::string name = label_name(data, size, at);

  store(STORE_INIT);
  for (int number = 0; at + 5 <= size && size_t(number) < MAX_RECORDS; at += 5, ++number) {
    auto* record = new sprite_code();
    record->sprite_index = data[at] | data[at + 1] << 8;
    record->code_size = 1 + ((data[at + 2] | data[at + 3] << 8) >> (data[at + 4] % 16));
    fill_routine(*record, number);
    store(STORE_ADD_SPRITE_CODE, record);
  }
  const std::string path = (folder / "hero_*.txt").string();
  const int nb_bank = pack_as_bank_does(path, name);

  const std::vector<sprite_code*> records = store_sprite_codes();
  for (const sprite_code* record : records) check(record != nullptr);
  const outcome<dispatch_tables> tables = read_dispatch_file(dispatch_source_name(path, name));
  check(tables.has_value() && tables->name == name);
  check(tables->sprites.size() == records.size());
  for (size_t n = 0; n < records.size(); ++n) {
    const dispatch_item& item = tables->sprites[n];
    check(n == 0 || records[n - 1]->sprite_index <= records[n]->sprite_index);
    check(item.bank_number == records[n]->bank_number);
    check(item.relative_number == records[n]->relative_number);
  }
  std::vector<int> banks;
  for (int bank = 0; bank < nb_bank; ++bank) banks.push_back(bank);
  check(tables->stub_banks == banks);
  for (int bank = 0; bank < nb_bank; ++bank) {
    check_bank(bank_file_name(path, name, bank), bank, records);
  }
  check(!fs::exists(bank_file_name(path, name, nb_bank)));
  // The whole preview runs every sprite: all of them when every routine found a bank, and it
  // reports a sprite that no bank took.
  if (records.size() <= WHOLE_PREVIEW_RECORDS) {
    bool all_placed = true;
    for (const sprite_code* record : records) all_placed &= record->bank_number >= 0;
    check(preview_quietly(dispatch_source_name(path, name)) == (all_placed ? 0 : 1));
  }
  store(STORE_FREE);
  return 0;
}
