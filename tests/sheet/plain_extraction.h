#pragma once
// The extraction rules in their plainest form, on sheets drawn as rows of symbols
// ('.' background, '#' frame): the yardstick of the extraction tests and fuzzer.

#include <algorithm>
#include <string>
#include <vector>

namespace sheet_test {

/// What the plain rules give: the sprites in the order they are written, and the frame file.
struct plain_extraction {
  std::vector<std::vector<std::string>> sprites;
  std::vector<std::string> frame_file;
};

/// Extracts with every search starting again at the top-left corner and every growth
/// test reading its whole line; the tool must give the very same files.
inline plain_extraction extract_plainly(const std::vector<std::string>& sheet) {
  const int height = static_cast<int>(sheet.size());
  const int width = static_cast<int>(sheet[0].size());
  std::vector<std::string> work = sheet;
  plain_extraction result;
  result.frame_file = sheet;
  for (std::string& row : result.frame_file) std::replace(row.begin(), row.end(), '#', '.');
  const auto set = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height) result.frame_file[y][x] = '#';
  };
  const auto write = [&](int left, int top, int right, int bottom) {
    const int w = right - left + 1;
    const int stored = (w + 3) / 4 * 4;
    std::vector<std::string> sprite;
    for (int y = top; y <= bottom; ++y) {
      sprite.push_back(work[y].substr(left, w) + std::string(stored - w, '.'));
    }
    result.sprites.push_back(sprite);
    for (int x = left - 1; x <= left + stored; ++x) set(x, top - 1), set(x, bottom + 1);
    for (int y = top - 1; y <= bottom + 1; ++y) set(left - 1, y), set(left + stored, y);
  };
  const auto erase = [&](int left, int top, int right, int bottom) {
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) work[y][x] = '.';
    }
  };
  const auto first = [&](auto test, int& fx, int& fy) {
    for (fy = 0; fy < height; ++fy) {
      for (fx = 0; fx < width; ++fx) {
        if (test(work[fy][fx])) return true;
      }
    }
    return false;
  };
  const auto empty_row = [&](int y, int l, int r) {
    for (int x = l; x <= r; ++x) {
      if (work[y][x] != '.') return false;
    }
    return true;
  };
  const auto empty_column = [&](int x, int t, int b) {
    for (int y = t; y <= b; ++y) {
      if (work[y][x] != '.') return false;
    }
    return true;
  };
  int x0 = 0, y0 = 0;
  while (first([](char c) { return c == '#'; }, x0, y0)) {
    int fw = 0, fh = 0;
    while (x0 + fw < width && work[y0][x0 + fw] == '#') ++fw;
    while (y0 + fh < height && work[y0 + fh][x0] == '#') ++fh;
    if (fw < 3 || fh < 3) {
      erase(x0, y0, x0 + fw - 1, y0);
      erase(x0, y0, x0, y0 + fh - 1);
      continue;
    }
    int l = x0 + 1, r = x0 + fw - 2, t = y0 + 1, b = y0 + fh - 2;
    while (t < b && empty_row(t, l, r)) ++t;
    while (b > t && empty_row(b, l, r)) --b;
    while (l < r && empty_column(l, t, b)) ++l;
    while (r > l && empty_column(r, t, b)) --r;
    write(l, t, r, b);
    erase(x0, y0, x0 + fw - 1, y0 + fh - 1);
  }
  while (first([](char c) { return c != '.'; }, x0, y0)) {
    int l = x0, r = x0, t = y0, b = y0;
    for (bool grew = true; grew;) {
      grew = false;
      if (t > 0 && !empty_row(t - 1, std::max(l - 1, 0), r)) --t, grew = true;
      if (b < height - 1 && !empty_row(b + 1, std::max(l - 1, 0), r)) ++b, grew = true;
      if (l > 0 && !empty_column(l - 1, std::max(t - 1, 0), b)) --l, grew = true;
      if (r < width - 1 && !empty_column(r + 1, std::max(t - 1, 0), b)) ++r, grew = true;
    }
    write(l, t, r, b);
    erase(l, t, r, b);
  }
  return result;
}

}  // namespace sheet_test
