/*
 * Drives the store through its one entry point, store(op, in, out), and compares what it reads
 * back with text or with a simple model. The store keeps its lists and its pending comment between
 * calls, so each test sends STORE_INIT before it adds anything. Small helpers wrap the operations:
 * some add records, others walk a list by position and write it as one string. Fixed cases cover
 * single rules, and seeded random runs mix the operations to check that no order of calls changes
 * the result.
 */
#include "base/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bank/bank.h"
#include "compiler/compiler.h"

namespace {

// The word lives only as long as this call, so the store has to take its value, not keep its
// address.
void add_pattern(int op, uint16_t word) { store(op, &word); }

// Nothing here deletes the line after handing it over; it is let go through the store's own drop
// and free operations.
void add_line(const std::string& opcode, const std::string& comment = "", int32_t nb_byte = 0) {
  auto* line = new code_line;
  line->opcode = opcode;
  line->comment = comment;
  line->nb_byte = nb_byte;
  store(STORE_ADD_CODE_LINE, line);
}

void add_sprite(int32_t sprite_index, int32_t code_size) {
  // Handed over like a code line. The index names the record in the results, and the size is what
  // the comparator looks at.
  auto* record = new sprite_code;
  record->sprite_index = sprite_index;
  record->code_size = code_size;
  store(STORE_ADD_SPRITE_CODE, record);
}

// The list read back through lookups by position, "word:count" per entry.
std::string patterns(int get_op, int32_t nb) {
  std::string text;
  for (int32_t n = 1; n <= nb; ++n) {
    // Reset for each position, so that a record from the previous round cannot pass for this one.
    pattern* entry = nullptr;
    store(get_op, &n, &entry);
    // Asking for more entries than there are ends the text with a mark: three asked of a table of
    // two gives "9:2 8:1 <null>".
    if (entry == nullptr) return text + "<null>";
    text += std::to_string(entry->word) + ":" + std::to_string(entry->count) + " ";
  }
  return text;
}

int32_t nb_of(int op) {
  // Starts at -1, which no count can be, so an operation that writes nothing does not pass for an
  // empty list.
  int32_t nb = -1;
  store(op, &nb);
  return nb;
}

std::string pattern_table() { return patterns(STORE_GET_PATTERN, nb_of(STORE_GET_NB_PATTERN)); }

std::string code_lines() {
  std::string text;
  int32_t nb = nb_of(STORE_GET_NB_CODE_LINE);
  // Positions run from 1 up to and including the count.
  for (int32_t n = 1; n <= nb; ++n) {
    code_line* line = nullptr;
    store(STORE_GET_CODE_LINE, &n, &line);
    text += line->opcode + "[" + line->comment + "] ";
  }
  return text;
}

std::string sprite_codes() {
  std::string text;
  int32_t nb = nb_of(STORE_GET_NB_SPRITE_CODE);
  for (int32_t n = 1; n <= nb; ++n) {
    sprite_code* record = nullptr;
    store(STORE_GET_SPRITE_CODE, &n, &record);
    text += std::to_string(record->sprite_index) + " ";
  }
  return text;
}

std::string find(uint16_t word) {
  // Starts at -1 so that a word not found must be answered with a written 0.
  int32_t count = -1;
  store(STORE_FIND_PATTERN, &word, &count);
  return std::to_string(count);
}

template <typename record>
std::string lookup(int op, int32_t position) {
  // Starts as a non-null address that is never followed. "null" therefore proves that the store
  // wrote a null, and did not just leave the pointer alone.
  record* found = reinterpret_cast<record*>(1);
  store(op, &position, &found);
  return found == nullptr ? "null" : "record";
}

// Negative when a is the larger, which puts larger sizes first: 300 against 100 gives 100 - 300 =
// -200. Equal sizes give 0 and leave their order to the sort.
int by_size_then_nothing(const sprite_code& a, const sprite_code& b) {
  return b.code_size - a.code_size;
}

void sort_sprites(sprite_code_compare compare) {
  // The entry point takes data pointers, so the function travels as void* and has to be cast back
  // to sprite_code_compare before it is called.
  store(STORE_SORT_SPRITE_CODE, reinterpret_cast<void*>(compare));
}

struct store_case {
  const char* name;
  std::function<std::string()> run;  // acts on a fresh store, then describes what it sees
  std::string expected;
};

// Each case adds records and returns a text of what it then reads. Several results are joined
// without a separator, so an expected text such as "200" is three answers in a row.
const std::vector<store_case> STORE_CASES = {
    {"same word counts, new word appended in order of first appearance",
     [] {
       add_pattern(STORE_ADD_PATTERN, 0x1234);
       add_pattern(STORE_ADD_PATTERN, 0x1234);
       // 0x0034 shares its low byte with 0x1234, so the two stay apart only if the whole word is
       // compared. In decimal they read as 52 and 4660.
       add_pattern(STORE_ADD_PATTERN, 0x0034);
       return pattern_table();
     },
     "4660:2 52:1 "},
    {"lookup out of range gives null",
     [] {
       // With one entry, positions 0, -1 and 2 lie outside and 1 is the record. The last three
       // lookups go to lists that are still empty.
       add_pattern(STORE_ADD_PATTERN, 7);
       return lookup<pattern>(STORE_GET_PATTERN, 0) + lookup<pattern>(STORE_GET_PATTERN, -1) +
              lookup<pattern>(STORE_GET_PATTERN, 2) + lookup<pattern>(STORE_GET_PATTERN, 1) +
              lookup<code_line>(STORE_GET_CODE_LINE, 1) +
              lookup<sprite_code>(STORE_GET_SPRITE_CODE, 1) +
              lookup<pattern>(STORE_GET_RUN_PATTERN, 1);
     },
     "nullnullnullrecordnullnullnull"},
    {"code lines are found by their position from 1, nothing else is",
     [] {
       add_line("LDA");
       add_line("STA");
       // A missing position or a missing place for the result must be put up with; these two calls
       // pass by simply returning.
       store(STORE_GET_CODE_LINE, nullptr, nullptr);
       int32_t first = 1;
       store(STORE_GET_CODE_LINE, &first, nullptr);
       return lookup<code_line>(STORE_GET_CODE_LINE, 0) +
              lookup<code_line>(STORE_GET_CODE_LINE, -1) +
              lookup<code_line>(STORE_GET_CODE_LINE, 3) + lookup<code_line>(STORE_GET_CODE_LINE, 2);
     },
     "nullnullnullrecord"},
    {"a run word counted after a sort counts in the sorted order",
     [] {
       for (uint16_t word : {5, 6, 6}) add_pattern(STORE_ADD_RUN_PATTERN, word);
       store(STORE_SORT_RUN_PATTERN);
       // The sort left 6:2 5:1. Two more 5s make 5:3, yet it stays behind 6:2, because counting
       // does not sort again; 7 is new and goes to the end.
       for (uint16_t word : {5, 5, 7}) add_pattern(STORE_ADD_RUN_PATTERN, word);
       return patterns(STORE_GET_RUN_PATTERN, 3);
     },
     "6:2 5:3 7:1 "},
    {"a run table counts its words alike with few words and with many",
     [] {
       for (int round = 0; round < 2; ++round)
         for (uint16_t word = 100; word < 120; ++word) add_pattern(STORE_ADD_RUN_PATTERN, word);
       // Twenty words counted twice each, and 103 a third time, which brings it to the front.
       // Position 20 is then the last record and 21 is past the end.
       add_pattern(STORE_ADD_RUN_PATTERN, 103);
       store(STORE_SORT_RUN_PATTERN);
       return patterns(STORE_GET_RUN_PATTERN, 2) + "| " +
              lookup<pattern>(STORE_GET_RUN_PATTERN, 20) +
              lookup<pattern>(STORE_GET_RUN_PATTERN, 21);
     },
     "103:3 100:2 | recordnull"},
    {"find looks at the first three entries only",
     [] {
       for (uint16_t word : {1, 2, 3, 4}) add_pattern(STORE_ADD_PATTERN, word);
       // 3 is the third entry and now has count 2. 4 is in the table but fourth, so find gives 0
       // for it just as for the absent 99.
       add_pattern(STORE_ADD_PATTERN, 3);
       return find(3) + find(4) + find(99);
     },
     "200"},
    {"find on an empty table gives 0", [] { return find(0); }, "0"},
    {"sort puts larger counts first and keeps list order among equals",
     [] {
       // counts 1, 3, 5, 3 in list order
       for (uint16_t word : {10, 20, 20, 20, 30, 30, 30, 30, 30, 40, 40, 40})
         add_pattern(STORE_ADD_PATTERN, word);
       store(STORE_SORT_PATTERN);
       // After the sort 30 is first and is found with 5, while 10 has dropped to fourth place and
       // gives 0, hence "50".
       return pattern_table() + find(30) + find(10);
     },
     "30:5 20:3 40:3 10:1 50"},
    {"counting still finds a word after a sort moved it",
     [] {
       for (uint16_t word : {1, 2, 2}) add_pattern(STORE_ADD_PATTERN, word);
       store(STORE_SORT_PATTERN);
       // The words have changed places, so a position remembered from before the sort would raise
       // the wrong count. The right counts are 1 + 1 = 2 and 2 + 1 = 3.
       add_pattern(STORE_ADD_PATTERN, 1);
       add_pattern(STORE_ADD_PATTERN, 2);
       return pattern_table();
     },
     "2:3 1:2 "},
    {"sort of one entry changes nothing",
     [] {
       add_pattern(STORE_ADD_PATTERN, 5);
       store(STORE_SORT_PATTERN);
       return pattern_table();
     },
     "5:1 "},
    {"run pattern table is its own table",
     [] {
       for (uint16_t word : {8, 9, 9}) add_pattern(STORE_ADD_RUN_PATTERN, word);
       add_pattern(STORE_ADD_PATTERN, 1);
       store(STORE_SORT_RUN_PATTERN);
       // Read into text before the release, since the records are not to be used after it.
       std::string before = patterns(STORE_GET_RUN_PATTERN, 3);
       store(STORE_FREE_RUN_PATTERN);
       return before + "| " + patterns(STORE_GET_RUN_PATTERN, 1) + " | " + pattern_table();
     },
     "9:2 8:1 <null>| <null> | 1:1 "},
    {"pending comment goes to the next line only",
     [] {
       store(STORE_SET_COMMENT, const_cast<char*>("loop"));
       add_line("LDA");
       add_line("STA");
       return code_lines();
     },
     "LDA[loop] STA[] "},
    {"a line with its own comment keeps it and the pending one is lost",
     [] {
       store(STORE_SET_COMMENT, const_cast<char*>("pending"));
       // A line takes the pending comment away even when it has its own and does not use it, so
       // STA gets none.
       add_line("LDA", "own");
       add_line("STA");
       return code_lines();
     },
     "LDA[own] STA[] "},
    {"an empty text clears the pending comment",
     [] {
       store(STORE_SET_COMMENT, const_cast<char*>("x"));
       store(STORE_SET_COMMENT, const_cast<char*>(""));
       add_line("LDA");
       return code_lines();
     },
     "LDA[] "},
    {"a long comment is kept whole",
     [] {
       std::string text(600, 'c');
       store(STORE_SET_COMMENT, text.data());
       add_line("NOP");
       // Only the length is compared, to keep a failure readable: 6 characters of "NOP[] " plus
       // 600 make 606.
       return std::to_string(code_lines().size());
     },
     std::to_string(std::string("NOP[] ").size() + 600)},
    {"drop last of three, of one, of none",
     [] {
       add_line("A");
       add_line("B");
       add_line("C");
       store(STORE_DROP_LAST_CODE_LINE);
       std::string text = code_lines() + "| ";
       store(STORE_FREE_CODE_LINE);
       add_line("D");
       store(STORE_DROP_LAST_CODE_LINE);
       text += code_lines() + "| ";
       // The list is already empty here. The drop must do nothing, and E must then become the
       // first line as usual.
       store(STORE_DROP_LAST_CODE_LINE);
       add_line("E");
       return text + code_lines();
     },
     "A[] B[] | | E[] "},
    {"sprite code sorted by the caller's comparator, equals in list order",
     [] {
       add_sprite(1, 100);
       add_sprite(2, 300);
       add_sprite(3, 100);
       add_sprite(4, 200);
       // 300 comes first, then 200, then the two of size 100 in the order they were added: sprites
       // 2, 4, 1, 3.
       sort_sprites(by_size_then_nothing);
       return sprite_codes();
     },
     "2 4 1 3 "},
    {"free releases all four lists and keeps the pending comment",
     [] {
       add_pattern(STORE_ADD_PATTERN, 1);
       add_pattern(STORE_ADD_RUN_PATTERN, 1);
       add_line("LDA");
       add_sprite(1, 1);
       store(STORE_SET_COMMENT, const_cast<char*>("kept"));
       store(STORE_FREE);
       // Three lists are checked by their counts, and the run table by a lookup of its first
       // position.
       std::string counts = std::to_string(nb_of(STORE_GET_NB_PATTERN)) +
                            std::to_string(nb_of(STORE_GET_NB_CODE_LINE)) +
                            std::to_string(nb_of(STORE_GET_NB_SPRITE_CODE)) +
                            lookup<pattern>(STORE_GET_RUN_PATTERN, 1);
       add_line("STA");
       return counts + " " + code_lines();
     },
     "000null STA[kept] "},
    {"codes outside 1..54 and unlisted codes do nothing",
     [] {
       add_pattern(STORE_ADD_PATTERN, 1);
       int32_t value = 99;
       // The same variable serves as input and output, so a code that wrote anything through
       // either pointer would show as a change from 99.
       for (int op : {0, -1, 3, 16, 24, 26, 31, 33, 55, 1000}) store(op, &value, &value);
       return pattern_table() + std::to_string(value);
     },
     "1:1 99"},
};

TEST(Store, BehavesAsItsTableSays) {
  for (const store_case& c : STORE_CASES) {
    // STORE_FREE keeps a pending comment, so it takes STORE_INIT to stop one case from leaking
    // into the next.
    store(STORE_INIT);
    EXPECT_EQ(c.run(), c.expected) << c.name;
    store(STORE_FREE);
  }
  // Leaves a fresh store behind, without a comment that the last case may have set.
  store(STORE_INIT);
}

TEST(Store, HoldsASpriteSizedListAndEveryWord) {
  // A large sprite compiles to tens of thousands of lines, each read back by
  // position; and a pattern table can hold every one of the 65536 words.
  store(STORE_INIT);
  const int32_t nb = 200000;
  for (int32_t i = 0; i < nb; ++i) add_line(std::to_string(i));
  // Wrong lines are counted and checked once, so a broken list gives one failure and not up to
  // 200000.
  int32_t bad = 0;
  for (int32_t n = 1; n <= nb; ++n) {
    code_line* line = nullptr;
    store(STORE_GET_CODE_LINE, &n, &line);
    // Opcodes were numbered from 0 and positions start at 1, so position n holds n - 1.
    if (line == nullptr || line->opcode != std::to_string(n - 1)) ++bad;
  }
  // Every word, and then known words again: each is counted in, none becomes a record.
  for (int32_t i = 0; i < 65536; ++i) add_pattern(STORE_ADD_PATTERN, static_cast<uint16_t>(i));
  for (uint16_t word : {0, 65535, 0}) add_pattern(STORE_ADD_PATTERN, word);
  EXPECT_EQ(bad, 0);
  // One more than a 16-bit number can hold, so a count kept in 16 bits would read 0.
  EXPECT_EQ(nb_of(STORE_GET_NB_PATTERN), 65536);
  EXPECT_EQ(patterns(STORE_GET_PATTERN, 2), "0:3 1:1 ");
  store(STORE_SORT_PATTERN);
  // 0 was added three times and 65535 twice. The other words have count 1 and keep their order, so
  // 1 leads them.
  EXPECT_EQ(patterns(STORE_GET_PATTERN, 3), "0:3 65535:2 1:1 ");
  store(STORE_FREE);
}

// Each table counts its words in its own way: the sprite's table by tally until it is read,
// a run's table with its words waiting in a buffer. Whatever the mix of additions, sorts, reads
// and releases, a table must read as if each word had been counted on arrival: records in
// order of first appearance, a sort stable by count, words counted after a sort kept after the
// sorted ones, and a find that sees the three first entries only.
struct table_operations {
  const char* name;
  int add;
  int sort;
  int get;
  int free;
};

// Runs the same random steps on the store and on a plain vector and compares them at each read.
// The seed fixes the sequence, so a failing step can be repeated. A failed ASSERT leaves this
// function only: the next table and seed still run, and their STORE_INIT gives them a fresh start.
void check_against_model(const table_operations& table, uint32_t seed) {
  struct entry {
    uint16_t word;
    int32_t count;
  };
  // Kept in order of first appearance, with a linear search for each word: slow, but plain enough
  // to be the reference.
  std::vector<entry> model;
  auto model_text = [&model] {
    std::string text;
    for (const entry& e : model)
      text += std::to_string(e.word) + ":" + std::to_string(e.count) + " ";
    return text;
  };
  std::mt19937 random(seed);
  store(STORE_INIT);
  for (int step = 0; step < 4000; ++step) {
    // Out of 100 steps about 80 add a word, 8 sort, 9 read and 3 release the table, so additions
    // pile up between the other operations.
    const int what = static_cast<int>(random() % 100);
    if (what < 80) {
      // Few distinct words or many: small tables and tables past the buffer and the index.
      const uint16_t word = static_cast<uint16_t>(step % 3 == 0 ? random() % 200 : random() % 6);
      add_pattern(table.add, word);
      auto known = std::find_if(model.begin(), model.end(),
                                [word](const entry& e) { return e.word == word; });
      if (known != model.end()) {
        ++known->count;
      } else {
        model.push_back({word, 1});
      }
    } else if (what < 88) {
      store(table.sort);
      // Must be the stable sort: entries of equal count have to stay in the order they had before,
      // including the order left by an earlier sort.
      std::stable_sort(model.begin(), model.end(),
                       [](const entry& a, const entry& b) { return a.count > b.count; });
    } else if (what < 97) {
      const int32_t nb = static_cast<int32_t>(model.size());
      if (table.get == STORE_GET_PATTERN && what % 2 == 0) {
        // The sprite's table also reads through its size and a find, either of which may be
        // the first read after additions.
        ASSERT_EQ(nb_of(STORE_GET_NB_PATTERN), nb) << table.name << " at step " << step;
        const uint16_t word = static_cast<uint16_t>(random() % 6);
        int32_t found = -1;
        store(STORE_FIND_PATTERN, const_cast<uint16_t*>(&word), &found);
        int32_t expected = 0;
        // Looks at three entries at most, and at fewer when the table is smaller; a word further
        // down is expected to give 0.
        for (size_t i = 0; i < std::min<size_t>(3, model.size()); ++i)
          if (model[i].word == word) expected = model[i].count;
        ASSERT_EQ(found, expected) << table.name << " at step " << step;
      }
      ASSERT_EQ(patterns(table.get, nb), model_text()) << table.name << " at step " << step;
      // One past the end must be null, which also shows that the table holds no extra record. On
      // an empty table this is position 1.
      ASSERT_EQ(lookup<pattern>(table.get, nb + 1), "null");
    } else {
      store(table.free);
      model.clear();
    }
  }
  store(STORE_FREE);
}

TEST(Store, TablesReadAsIfEachWordWereCountedOnArrival) {
  const table_operations tables[] = {
      {"sprite table", STORE_ADD_PATTERN, STORE_SORT_PATTERN, STORE_GET_PATTERN,
       STORE_FREE_PATTERN},
      {"run table", STORE_ADD_RUN_PATTERN, STORE_SORT_RUN_PATTERN, STORE_GET_RUN_PATTERN,
       STORE_FREE_RUN_PATTERN},
  };
  // Several seeds give several mixes for each table, six runs in all.
  for (const table_operations& table : tables)
    for (uint32_t seed : {5u, 6u, 7u}) check_against_model(table, seed);
}

// Whatever the mix of lines with and without comments, pending comments, drops, releases and
// fresh starts, the list must read as the plain model of one list and one pending comment.
// Lists grow to a few thousand lines between releases.
TEST(Store, CodeLineListReadsAsOneListWhicheverWayLinesCameIn) {
  struct line_model {
    std::string opcode;
    std::string comment;
    int32_t nb_byte;
  };
  std::vector<line_model> model;
  std::string pending;
  // Mirrors the store's rule: a line's own comment wins, and the pending one is used up in either
  // case.
  auto take_pending = [&pending](const std::string& own) {
    std::string comment = own.empty() ? pending : own;
    pending.clear();
    return comment;
  };
  auto list_text = [] {
    std::string text;
    int32_t nb = nb_of(STORE_GET_NB_CODE_LINE);
    for (int32_t n = 1; n <= nb; ++n) {
      code_line* line = nullptr;
      store(STORE_GET_CODE_LINE, &n, &line);
      text += line->opcode + "[" + line->comment + "]" + std::to_string(line->nb_byte) + " ";
    }
    return text;
  };
  auto model_text = [&model] {
    std::string text;
    for (const line_model& line : model)
      text += line.opcode + "[" + line.comment + "]" + std::to_string(line.nb_byte) + " ";
    return text;
  };
  std::mt19937 random(11);
  store(STORE_INIT);
  for (int step = 0; step < 20000; ++step) {
    // Out of 1000 steps about 898 add a plain line, 30 a line with its own comment, 30 set a
    // pending comment, 40 drop a line, one frees the list and one starts afresh.
    const int what = static_cast<int>(random() % 1000);
    const int32_t nb_byte = static_cast<int32_t>(random() % 4);
    const std::string opcode = "OP" + std::to_string(step % 7);
    if (what < 800 || what >= 902) {
      add_line(opcode, "", nb_byte);
      model.push_back({opcode, take_pending(""), nb_byte});
    } else if (what < 860 && what % 2 == 0) {
      add_line(opcode, "; own", nb_byte);
      model.push_back({opcode, take_pending("; own"), nb_byte});
    } else if (what < 860) {
      // This string is gone before the next line is added, so the store needs its own copy of the
      // text.
      const std::string text = "; Line " + std::to_string(step);
      store(STORE_SET_COMMENT, const_cast<char*>(text.c_str()));
      pending = text;
    } else if (what < 900) {
      store(STORE_DROP_LAST_CODE_LINE);
      // The store is asked to drop even from an empty list, but pop_back on an empty vector is
      // undefined, hence the test.
      if (!model.empty()) model.pop_back();
    } else if (what < 901) {
      store(STORE_FREE_CODE_LINE);
      // The pending comment stays in the model, because freeing the lines does not clear it;
      // STORE_INIT below does.
      model.clear();
    } else if (what < 902) {
      store(STORE_INIT);
      model.clear();
      pending.clear();
    }
    const bool dropped = what >= 860 && what < 900;
    // A comparison looks up the whole list, too slow for 20000 steps. It is done at each 97th
    // step, after about one drop in seven, and after each release or fresh start.
    if (step % 97 == 0 || (dropped && step % 7 == 0) || (what >= 900 && what < 902)) {
      ASSERT_EQ(list_text(), model_text()) << "at step " << step;
    }
  }
  store(STORE_FREE);
}

// A pending comment is no line: setting one adds nothing, and a line added after it was
// cleared gets none.
TEST(Store, APendingCommentIsNoLine) {
  store(STORE_INIT);
  store(STORE_SET_COMMENT, const_cast<char*>("; Line 7"));
  EXPECT_EQ(nb_of(STORE_GET_NB_CODE_LINE), 0);
  // A null text clears the pending comment just as an empty one does.
  store(STORE_SET_COMMENT, nullptr);
  add_line("TSC");
  add_line("TCS");
  EXPECT_EQ(code_lines(), "TSC[] TCS[] ");
  store(STORE_FREE);
}

// A record handed out by a lookup stays where it is while the list grows and is sorted.
TEST(Store, LookedUpRecordsStayPut) {
  store(STORE_INIT);
  add_pattern(STORE_ADD_PATTERN, 1);
  add_line("LDA");
  int32_t first = 1;
  pattern* entry = nullptr;
  code_line* line = nullptr;
  store(STORE_GET_PATTERN, &first, &entry);
  store(STORE_GET_CODE_LINE, &first, &line);
  for (int i = 0; i < 5000; ++i) {
    // The words run from 2 to 301, so none of them touches the count of word 1.
    add_pattern(STORE_ADD_PATTERN, static_cast<uint16_t>(i % 300 + 2));
    add_line("STA");
  }
  // Word 1 now has count 2 and the others 16 or 17, so the sort sends it from position 1 to 301.
  // The pointer taken earlier must still show that word, with the count raised since.
  add_pattern(STORE_ADD_PATTERN, 1);
  store(STORE_SORT_PATTERN);
  EXPECT_EQ(entry->word, 1);
  EXPECT_EQ(entry->count, 2);
  EXPECT_EQ(line->opcode, "LDA");
  store(STORE_FREE);
}

}  // namespace

namespace {

// The sort takes a different path for a handful of words, for counts that a tally covers,
// and for counts spread too widely: each must give the order of a stable sort by count.
TEST(Store, SortGivesTheStableOrderWhateverTheTableSize) {
  for (int nb_word : {3, 40, 2000}) {
    for (int spread : {3, 20000}) {
      store(STORE_INIT);
      std::vector<std::pair<uint16_t, int>> expected;  // word and count, first appearance
      for (int n = 0; n < nb_word; ++n) {
        // 7919 is odd, so its multiples stay distinct in 16 bits for fewer than 65536 values of n;
        // a repeated word would merge two expected entries.
        const auto word = static_cast<uint16_t>(n * 7919);
        // A few words come very often, so that the largest count outgrows a tally.
        const int count = spread > 1000 && n % 97 == 0 ? spread - n : 1 + n % 3;
        expected.emplace_back(word, count);
        for (int i = 0; i < count; ++i) add_pattern(STORE_ADD_PATTERN, word);
      }
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& a, const auto& b) { return a.second > b.second; });
      store(STORE_SORT_PATTERN);
      std::string wanted;
      for (const auto& [word, count] : expected)
        wanted += std::to_string(word) + ":" + std::to_string(count) + " ";
      EXPECT_EQ(pattern_table(), wanted) << nb_word << " words, counts up to " << spread;
    }
  }
  store(STORE_FREE);
}

}  // namespace

namespace {

// A sort works out the first entries at once and the rest of the order when something needs
// it: whatever is done first after the sort, the table must read as one stable sort by count.
TEST(Store, ASortedTableReadsAsOneOrderWhateverComesFirst) {
  // The words below have counts 1, 2, 3, 2, 3, 1 in order of appearance; words with equal counts
  // keep that order. In the find case, 40 is fourth and so gives 0.
  const std::string sorted = "30:3 50:3 20:2 40:2 10:1 60:1 ";
  const std::vector<store_case> cases = {
      {"find looks at the three most frequent words", [] { return find(30) + find(20) + find(40); },
       "320"},
      {"a far position read first",
       [] { return patterns(STORE_GET_PATTERN, 6) + "| " + pattern_table(); },
       sorted + "| " + sorted},
      {"the first positions, then a word counted",
       [] {
         std::string first = patterns(STORE_GET_PATTERN, 2);
         // 60 rises to 2 but stays last of the sorted words, and 70 goes after it. Were the order
         // worked out only now from the new counts, 60 would move ahead of 10.
         add_pattern(STORE_ADD_PATTERN, 60);
         add_pattern(STORE_ADD_PATTERN, 70);
         return first + "| " + pattern_table();
       },
       "30:3 50:3 | 30:3 50:3 20:2 40:2 10:1 60:2 70:1 "},
      {"a second sort",
       [] {
         store(STORE_SORT_PATTERN);
         return pattern_table();
       },
       sorted},
      {"a release, then new words",
       [] {
         // The release comes before the rest of the order was needed, and nothing of the old table
         // may show up among the new words.
         store(STORE_FREE_PATTERN);
         for (uint16_t word : {7, 8, 8}) add_pattern(STORE_ADD_PATTERN, word);
         return pattern_table() + find(8);
       },
       "7:1 8:2 2"},
  };
  for (const store_case& c : cases) {
    store(STORE_INIT);
    for (uint16_t word : {10, 20, 20, 30, 30, 30, 40, 40, 50, 50, 50, 60})
      add_pattern(STORE_ADD_PATTERN, word);
    // The sort is the last step before each case, so the case's own first call is the first to
    // meet the sorted table.
    store(STORE_SORT_PATTERN);
    EXPECT_EQ(c.run(), c.expected) << c.name;
  }
  store(STORE_FREE);
}

}  // namespace
