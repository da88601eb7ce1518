#pragma once
// The forms of every sprite: its variants (mirror, flip, shifted by a pixel for odd
// columns), their names, and the Draw numbers, duplicates sharing the earlier form's.

#include <string>
#include <vector>

#include "build/build.h"

/// The variant kinds that `variants` asks for, numbered as the chain of commands numbers the
/// files it makes: in the sorted order of their file suffixes (sprite, m, mo, o, ...).
std::vector<unsigned> form_kinds(unsigned variants);

/// The picture of one variant kind: mirrored about its content, flipped upside down, then
/// shifted a pixel right, as MIRROR, FLIP and ODD make them.
number_picture variant_picture(const number_picture& sprite, unsigned kind);

/// Every form of every sprite, in Draw order: each sprite's kinds in turn.
std::vector<sprite_form> make_forms(const std::vector<number_picture>& sprites,
                                    const std::vector<std::string>& names, unsigned variants);

/// Gives every form its Draw number; a form that draws as an earlier one shares its number
/// unless `keep_duplicates`. Gives the number of routines.
int number_forms(std::vector<sprite_form>& forms, bool keep_duplicates);

/// The default names: NAME_000, NAME_001, ...
std::vector<std::string> default_names(const std::string& name, size_t count);
