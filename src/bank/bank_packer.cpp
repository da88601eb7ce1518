// The bank packer: the sprites' routines spread first-fit over 64 KB banks,
// each bank given the entry code that jumps to a routine by number, and every
// bank written as a raw bank file.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "bank/bank.h"
#include "base/atomic_file.h"

namespace {

using bank_image = std::array<uint8_t, BANK_SIZE>;

// The free room of a new bank: everything but the header.
constexpr int32_t EMPTY_BANK_ROOM = BANK_SIZE - BANK_HEADER_SIZE;

void set_entry(bank_image& image, int32_t entry, uint16_t offset) {
  image[BANK_HEADER_SIZE + 2 * entry] = static_cast<uint8_t>(offset & 0xFF);
  image[BANK_HEADER_SIZE + 2 * entry + 1] = static_cast<uint8_t>(offset >> 8);
}

uint16_t get_entry(const bank_image& image, int32_t entry) {
  return static_cast<uint16_t>(image[BANK_HEADER_SIZE + 2 * entry] |
                               (image[BANK_HEADER_SIZE + 2 * entry + 1] << 8));
}

// Fills bank `number` from the records not placed yet, first fit in list
// order; gives the bank's length in bytes and adds the routines it took to `placed`.
int32_t fill_bank(bank_image& image, int number, const std::vector<sprite_code*>& records,
                  size_t& placed) {
  std::memcpy(image.data(), BANK_HEADER.data(), BANK_HEADER.size());
  int32_t free_room = EMPTY_BANK_ROOM;
  int32_t top = BANK_SIZE;
  int32_t nb_routine = 0;
  // Routines are stacked down from the top of the bank while the entry table
  // grows up from the header; a routine fits while one byte of room stays free.
  for (sprite_code* record : records) {
    if (record->bank_number != -1 || record->code_size >= free_room - 2) continue;
    top -= record->code_size;
    // A copy, not memcpy: the code of a routine of size 0 may have no storage at all.
    std::copy_n(record->code.begin(), record->code_size, image.begin() + top);
    // A first routine of size 0 stands at 65536, which wraps to 0 in 16 bits;
    // taking the free room off below wraps it back to its true offset.
    set_entry(image, nb_routine, static_cast<uint16_t>(top));
    free_room -= record->code_size + 2;
    record->bank_number = number;
    record->relative_number = nb_routine;
    ++nb_routine;
    ++placed;
  }
  // Close the gap between the entry table and the code, so that the file holds
  // no unused bytes; every routine moves down by the free room.
  int32_t table_end = BANK_HEADER_SIZE + 2 * nb_routine;
  std::memmove(image.data() + table_end, image.data() + top, static_cast<size_t>(BANK_SIZE - top));
  for (int32_t entry = 0; entry < nb_routine; ++entry) {
    set_entry(image, entry, static_cast<uint16_t>(get_entry(image, entry) - free_room));
  }
  return BANK_SIZE - free_room;
}

// Writes the bank file of bank `number`; a file that cannot be written goes on the report.
void write_bank(const bank_image& image, int32_t length, const std::string& path,
                const std::string& name, int number, bank_report& report) {
  std::string file_path = bank_file_name(path, name, number);
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()),
                               static_cast<size_t>(length));
  if (!write_file_atomically(file_path, bytes)) report.unwritten_files.push_back(file_path);
}

// Marks every record of the store unplaced and gives the sum of their code sizes.
// Walks the store by position rather than through a table of the records, so that it needs
// no memory: the records are marked even when the table then cannot be made.
int64_t mark_unplaced() {
  int32_t nb_record = 0;
  store(STORE_GET_NB_SPRITE_CODE, &nb_record);
  int64_t total = 0;
  for (int32_t position = 1; position <= nb_record; ++position) {
    sprite_code* record = nullptr;
    store(STORE_GET_SPRITE_CODE, &position, &record);
    record->bank_number = -1;
    total += record->code_size;
  }
  return total;
}

// Takes the records in list order and makes the zero-filled bank images.
outcome<void, bank_failure> allocate_banks(std::vector<sprite_code*>& records,
                                           std::vector<std::unique_ptr<bank_image>>& images,
                                           int nb_image) {
  try {
    records = store_sprite_codes();
    images.reserve(static_cast<size_t>(nb_image));
  } catch (const std::bad_alloc&) {
    return fail(bank_failure::table_allocation);
  }
  try {
    for (int k = 0; k < nb_image; ++k) images.push_back(std::make_unique<bank_image>());
  } catch (const std::bad_alloc&) {
    images.clear();
    return fail(bank_failure::image_allocation);
  }
  return {};
}

}  // namespace

int compare_code_size(const sprite_code& a, const sprite_code& b) {
  if (a.code_size < b.code_size) return 1;
  if (a.code_size > b.code_size) return -1;
  return 0;
}

int compare_sprite_index(const sprite_code& a, const sprite_code& b) {
  if (a.sprite_index > b.sprite_index) return 1;
  if (a.sprite_index < b.sprite_index) return -1;
  return 0;
}

bank_outcome build_banks(const std::string& path, const std::string& name) {
  int64_t total = mark_unplaced();
  // One regular bank per full 64 KB of code and one more, and an overflow bank
  // for what first fit leaves over; all are made before any file is written.
  int nb_regular = static_cast<int>(total / BANK_SIZE) + 1;
  std::vector<sprite_code*> records;
  std::vector<std::unique_ptr<bank_image>> images;
  if (outcome<void, bank_failure> made = allocate_banks(records, images, nb_regular + 1); !made) {
    return fail(made.error());
  }
  bank_report report;
  size_t placed = 0;
  for (int k = 0; k < nb_regular; ++k) {
    int32_t length = fill_bank(*images[k], k, records, placed);
    write_bank(*images[k], length, path, name, k, report);
  }
  report.nb_bank = nb_regular;
  if (placed < records.size()) {
    int32_t length = fill_bank(*images[nb_regular], nb_regular, records, placed);
    write_bank(*images[nb_regular], length, path, name, nb_regular, report);
    report.nb_bank = nb_regular + 1;
  }
  // A routine that first fit could not place is in no bank file: it is reported
  // rather than let the batch look complete.
  for (const sprite_code* record : records) {
    if (record->bank_number == -1) {
      report.unplaced.push_back({record->sprite_index, record->code_size});
    }
  }
  return report;
}

std::vector<sprite_code*> store_sprite_codes() {
  int32_t nb_record = 0;
  store(STORE_GET_NB_SPRITE_CODE, &nb_record);
  std::vector<sprite_code*> records;
  records.reserve(static_cast<size_t>(nb_record));
  for (int32_t position = 1; position <= nb_record; ++position) {
    sprite_code* record = nullptr;
    store(STORE_GET_SPRITE_CODE, &position, &record);
    records.push_back(record);
  }
  return records;
}

void sort_sprite_code(sprite_code_compare compare) {
  store(STORE_SORT_SPRITE_CODE, reinterpret_cast<void*>(compare));
}
