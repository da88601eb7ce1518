// Variants and Draw numbers. The chain of commands names a variant's file by its letters
// (m, f, o in the order MIRROR, FLIP and ODD add them), and RENAME numbers the files in
// sorted order after UNIQUE deleted every later copy; the forms here follow that order. The
// pictures themselves are MIRROR's, FLIP's and ODD's, through the library's door.

#include "build/forms.h"

#include <algorithm>
#include <unordered_map>

#include "base/hash.h"
#include "base/number_text.h"
#include "build/library.h"

namespace {

// Each transform: its bit, its letter in the chain's file names, and its name in words.
struct variant_transform {
  unsigned bit;
  char letter;
  const char* word;
  number_picture (*apply)(const number_picture&);
};

constexpr variant_transform TRANSFORMS[] = {
    {VARIANT_MIRROR, 'm', "mirror", mirror_form},
    {VARIANT_FLIP, 'f', "flip", flip_form},
    {VARIANT_ODD, 'o', "odd", odd_form},
};

std::string chain_letters(unsigned kind) {
  std::string letters;
  for (const variant_transform& transform : TRANSFORMS) {
    if (kind & transform.bit) letters += transform.letter;
  }
  return letters;
}

// A picture's hash for finding duplicates: FNV-1a over its size and pixels.
struct picture_hash {
  size_t operator()(const number_picture& image) const {
    fnv1a hash;
    for (int shift = 0; shift < 32; shift += 8) {
      hash.add(uint8_t(image.width >> shift));
      hash.add(uint8_t(image.height >> shift));
    }
    hash.add(image.pixels);
    return size_t(hash.value());
  }
};

}  // namespace

std::string variant_suffix(unsigned kind) {
  std::string letters = chain_letters(kind);
  if (letters.empty()) return "";
  std::transform(letters.begin(), letters.end(), letters.begin(),
                 [](char c) { return char(c - 'a' + 'A'); });
  return "_" + letters;
}

std::string variant_word(unsigned kind) {
  std::string words;
  for (const variant_transform& transform : TRANSFORMS) {
    if (kind & transform.bit) words += (words.empty() ? "" : "+") + std::string(transform.word);
  }
  return words.empty() ? "sprite" : words;
}

std::string color_text(int32_t color) { return hex_digits(uint32_t(color) & 0xFFFFFF, 6); }

std::vector<unsigned> form_kinds(unsigned variants) {
  std::vector<unsigned> kinds;
  for (unsigned kind = 0; kind < 8; ++kind) {
    if ((kind & ~variants) == 0) kinds.push_back(kind);
  }
  std::sort(kinds.begin(), kinds.end(),
            [](unsigned a, unsigned b) { return chain_letters(a) < chain_letters(b); });
  return kinds;
}

number_picture variant_picture(const number_picture& sprite, unsigned kind) {
  number_picture result = sprite;
  for (const variant_transform& transform : TRANSFORMS) {
    if (kind & transform.bit) result = transform.apply(result);
  }
  return result;
}

std::vector<sprite_form> make_forms(const std::vector<number_picture>& sprites,
                                    const std::vector<std::string>& names, unsigned variants) {
  std::vector<sprite_form> forms;
  const std::vector<unsigned> kinds = form_kinds(variants);
  for (size_t sprite = 0; sprite < sprites.size(); ++sprite) {
    for (unsigned kind : kinds) {
      forms.push_back({names[sprite] + variant_suffix(kind), sprite, kind,
                       variant_picture(sprites[sprite], kind)});
    }
  }
  return forms;
}

int number_forms(std::vector<sprite_form>& forms, bool keep_duplicates) {
  std::unordered_map<number_picture, int, picture_hash> numbers;
  int next = 0;
  for (sprite_form& form : forms) {
    if (!keep_duplicates) {
      auto [found, added] = numbers.try_emplace(form.image, next);
      form.duplicate = !added;
      form.draw_number = found->second;
      if (!added) continue;
    } else {
      form.draw_number = next;
    }
    ++next;
  }
  return next;
}

std::vector<std::string> default_names(const std::string& name, size_t count) {
  std::vector<std::string> names;
  for (size_t n = 0; n < count; ++n) {
    names.push_back(name + "_" + decimal_text(int64_t(n), 3));
  }
  return names;
}
