// The optimising generator's choice of register words: the savings of a plan's
// words summed over bands of 4, 8 and 16 lines, and the words X and Y hold for
// the whole sprite or band by band, and the one D holds, whichever saves more.

#include "compiler/optimizer_registers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "compiler/optimizer_forms.h"

namespace optimizer {

namespace {

// A band's savings summed word by word, in word order.
using word_totals = std::vector<std::pair<uint16_t, int>>;

word_totals merged(const word_totals& a, const word_totals& b) {
  word_totals sum;
  sum.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
      sum.push_back(a[i++]);
    } else if (i == a.size() || b[j].first < a[i].first) {
      sum.push_back(b[j++]);
    } else {
      sum.push_back({a[i].first, a[i].second + b[j].second});
      ++i, ++j;
    }
  }
  return sum;
}

// The totals of each band of four lines, from savings in line order.
std::vector<word_totals> four_line_totals(const std::vector<saving>& savings, int height) {
  std::vector<word_totals> bands(size_t((height + 3) / 4));
  std::vector<std::pair<uint16_t, int>> words;
  size_t k = 0;
  for (size_t band = 0; band < bands.size(); ++band) {
    words.clear();
    for (; k < savings.size() && savings[k].line < int(4 * band + 4); ++k) {
      words.push_back({savings[k].word, savings[k].cycles});
    }
    std::sort(words.begin(), words.end());
    for (const auto& [word, cycles] : words) {
      if (bands[band].empty() || bands[band].back().first != word) bands[band].push_back({word, 0});
      bands[band].back().second += cycles;
    }
  }
  return bands;
}

// Bands twice as long, each two of the given ones summed.
std::vector<word_totals> doubled(const std::vector<word_totals>& bands) {
  std::vector<word_totals> longer((bands.size() + 1) / 2);
  for (size_t k = 0; k < longer.size(); ++k) {
    longer[k] = 2 * k + 1 < bands.size() ? merged(bands[2 * k], bands[2 * k + 1]) : bands[2 * k];
  }
  return longer;
}

// The words worth a register in a band, largest saving first (the smaller word first among
// equals): its four largest totals, and the words held from the band before.
word_totals candidates(const word_totals& totals, const register_words& before) {
  word_totals few;
  auto better = [](const std::pair<uint16_t, int>& a, const std::pair<uint16_t, int>& b) {
    return a.second > b.second || (a.second == b.second && a.first < b.first);
  };
  for (const auto& entry : totals) {
    if (few.size() < 4 || better(entry, few.back())) {
      few.insert(std::upper_bound(few.begin(), few.end(), entry, better), entry);
      if (few.size() > 4) few.pop_back();
    }
  }
  for (const std::optional<uint16_t>& held : {before.x, before.y}) {
    if (!held) continue;
    const auto at =
        std::lower_bound(totals.begin(), totals.end(), std::pair<uint16_t, int>{*held, INT_MIN});
    if (at == totals.end() || at->first != *held) continue;
    if (std::find(few.begin(), few.end(), *at) == few.end()) {
      few.insert(std::upper_bound(few.begin(), few.end(), *at, better), *at);
    }
  }
  return few;
}

}  // namespace

std::vector<saving> plan_savings(const routine_plan& plan, const sprite_bytes& bytes) {
  std::vector<saving> pushes;
  std::vector<saving> stores;
  std::vector<uint16_t> words;
  for (const push_run& run : plan.runs) {
    words.clear();
    for (int column = run.last - 1; column >= run.first; column -= 2) {
      words.push_back(bytes.pair_value(column, run.line));
    }
    std::sort(words.begin(), words.end());
    for (size_t k = 0; k < words.size();) {
      size_t end = k;
      while (end < words.size() && words[end] == words[k]) ++end;
      const int times = int(end - k);
      pushes.push_back({run.line, words[k], times >= 3 ? 3 : times});
      k = end;
    }
  }
  size_t first = 0;
  for (size_t k = 0; k <= plan.units.size(); ++k) {
    if (k < plan.units.size() && plan.units[k].line == plan.units[first].line) continue;
    words.clear();
    for (size_t u = first; u < k; ++u) {
      if (plan.units[u].wide && plan.units[u].plain()) words.push_back(plan.units[u].data);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    for (uint16_t word : words) stores.push_back({plan.units[first].line, word, 1});
    first = k;
  }
  // Both lists are in line order already, the runs' as the units'.
  std::vector<saving> savings(pushes.size() + stores.size());
  std::merge(pushes.begin(), pushes.end(), stores.begin(), stores.end(), savings.begin(),
             [](const saving& a, const saving& b) { return a.line < b.line; });
  return savings;
}

std::vector<register_words> choose_registers(const std::vector<saving>& savings, int height,
                                             bool lean_frame, bool reload) {
  std::vector<std::vector<word_totals>> levels{four_line_totals(savings, height)};
  while (levels.back().size() > 1) levels.push_back(doubled(levels.back()));
  const word_totals whole =
      candidates(levels.back().empty() ? word_totals{} : levels.back()[0], {});
  register_words global;
  int best = 0;
  const int load_cycles = wide_cycles(op::ldx_immediate);
  if (whole.size() > 0 && whole[0].second > load_cycles)
    global.x = whole[0].first, best += whole[0].second - load_cycles;
  if (whole.size() > 1 && whole[1].second > load_cycles)
    global.y = whole[1].first, best += whole[1].second - load_cycles;
  const int d_load = wide_cycles(op::lda_immediate) + wide_cycles(op::tcd);
  const int d_cost = lean_frame ? d_load + wide_cycles(op::phd) + wide_cycles(op::pld) : d_load;
  if (whole.size() > 2 && whole[2].second > d_cost) {
    global.d = whole[2].first;
    best += whole[2].second - d_cost;
  }
  std::vector<register_words> wanted(size_t(height), global);
  if (!reload) return wanted;
  for (size_t level = 0; level < 3 && level < levels.size(); ++level) {
    const int band = 4 << level;
    std::vector<register_words> banded(static_cast<size_t>(height));
    register_words before;
    int saved = 0;
    for (size_t k = 0; k < levels[level].size(); ++k) {
      register_words chosen;
      for (const auto& [word, cycles] : candidates(levels[level][k], before)) {
        // A word held from the band before costs no load.
        const int load = (before.x == word || before.y == word) ? 0 : load_cycles;
        if (cycles <= load) continue;
        if (!chosen.x) {
          chosen.x = word;
        } else if (!chosen.y) {
          chosen.y = word;
        } else {
          break;
        }
        saved += cycles - load;
      }
      for (int line = int(k) * band; line < std::min(int(k + 1) * band, height); ++line) {
        banded[size_t(line)] = chosen;
      }
      before = chosen;
    }
    if (saved > best) {
      best = saved;
      wanted = banded;
    }
  }
  return wanted;
}

}  // namespace optimizer
