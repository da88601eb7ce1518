// Placeholders until the bank builder lands.
#include "bank/bank.h"

int load_sprite_code(const std::string&) { return 1; }
// Nothing is written through the pointer, so the caller's int keeps its earlier value.
int build_banks(int*, const std::string&, const std::string&) { return 0; }
// Zero for every pair means a tie, so this comparison puts no element before another.
int compare_code_size(const sprite_code&, const sprite_code&) { return 0; }
int compare_sprite_index(const sprite_code&, const sprite_code&) { return 0; }
int write_dispatch_source(const std::string&, const std::string&, int) { return 0; }
