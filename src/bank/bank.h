#pragma once
// The bank builder: code files assembled back into machine code, packed into
// 64 KB bank files, and the dispatch source that draws any sprite by number.

#include <string>

#include "front/store.h"

/// Assembles the code file at `path` and adds its record to the store; 0 loaded, 1 failed.
int load_sprite_code(const std::string& path);

/// Packs the store's sprite code into bank files beside `path`; 0 when it ran through.
int build_banks(int* nb_bank, const std::string& path, const std::string& name);

/// Sort order of the packer: the largest routine first.
int compare_code_size(const sprite_code& a, const sprite_code& b);

/// Sort order of the dispatch source: the smallest sprite number first.
int compare_sprite_index(const sprite_code& a, const sprite_code& b);

/// Writes the dispatch source that draws any packed sprite by number.
int write_dispatch_source(const std::string& name, const std::string& path, int nb_bank);
