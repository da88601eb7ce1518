/*
 * Checks the helpers that turn text into values: decimal and hexadecimal numbers, colours,
 * separated pieces, case-blind words and sorted file lists. Tests are mostly tables of input and
 * expected result run through one loop, so a new case is usually one more row. The file list tests
 * split in two: paths without a star, which need no file to exist, and patterns, which are mostly
 * matched against a folder that the fixture fills anew for each test. Refusal has its own value in
 * each table, nullopt or -1, so that it stays apart from a genuine 0.
 */
#include "base/arguments.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::temp_dir;
using tavik_test::write_text;

// Text with no leading number reads as 0 and is not refused; nullopt is kept for numbers too
// large. The limit applies to the magnitude, so -2147483647 is read but -2147483648 is refused,
// although an int32_t could hold it.
TEST(ReadDecimal, ReadsAsTheCLibraryDoesUpTo32Bits) {
  struct decimal_case {
    std::string text;
    std::optional<int64_t> value;
  };
  const std::vector<decimal_case> cases = {
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"+", 0},
      {"12", 12},
      {"012", 12},
      {"7b", 7},
      {"3.4", 3},
      {" \t\n\v\f\r42", 42},
      {"+5", 5},
      {"-3", -3},
      {"-0", 0},
      {"+-1", 0},
      {"- 1", 0},
      {"1 2", 1},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"00000000000002147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const decimal_case& c : cases) {
    // PrintToString escapes the control characters of the white space row, which would otherwise
    // garble the failure message.
    EXPECT_EQ(read_decimal(c.text), c.value) << testing::PrintToString(c.text);
    // Where the number fits, the C library reads the same value.
    if (c.value) {
      // Base 10 is given outright because base 0 would read "012" as octal 10 instead of 12.
      EXPECT_EQ(*c.value, std::strtoll(c.text.c_str(), nullptr, 10)) << c.text;
    }
  }
  // The text ends where the view ends, not at a NUL.
  EXPECT_EQ(read_decimal(std::string_view("123", 2)), 12);
}

// A colour lies between 0 and 0xFFFFFF, so -1 can't be mistaken for one; "000000" must give 0 and
// not a failure.
TEST(ParseColor, TakesSixHexDigitsOnly) {
  struct color_case {
    std::string text;
    int32_t expected;
  };
  // Two rows have the right length of six bytes but hold bytes that are no digits: a two-byte
  // letter before four zeros, and a NUL in the middle. Their literals are split because the zeros
  // after \xA9 or \0 would otherwise be read as part of the escape.
  const std::vector<color_case> cases = {
      {"000000", 0},
      {"FFFFFF", 0xFFFFFF},
      {"ffffff", 0xFFFFFF},
      {"aBcDeF", 0xABCDEF},
      {"123456", 0x123456},
      {"FF00FF", 0xFF00FF},
      {"", -1},
      {"FFFFF", -1},
      {"FFFFFFF", -1},
      {"#FFFFF", -1},
      {"0xFFFF", -1},
      {"00G000", -1},
      {"00g000", -1},
      {" 00000", -1},
      {"00000 ", -1},
      {"-00001", -1},
      {"\xC3\xA9"
       "0000",
       -1},
      {"%s%s%s", -1},
      {std::string("00\0"
                   "000",
                   6),
       -1},
  };
  for (const color_case& c : cases) EXPECT_EQ(parse_color(c.text), c.expected) << c.text;
}

// Sorts with the file list's comparator, as build_file_list does.
std::vector<std::string> sorted(std::vector<std::string> names) {
  // The sort is stable, so names that compare equal, such as two that differ only in case, keep
  // their input order.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // The comparator gives a negative, zero or positive number. Only "< 0" makes a valid ordering
    // for the sort; "<= 0" would call equal names smaller than each other.
    return compare_file_names(a, b) < 0;
  });
  return names;
}

TEST(CompareFileNames, OrdersAsCaseFoldedBytes) {
  struct sort_case {
    std::vector<std::string> input;
    std::vector<std::string> expected;
  };
  // Letters fold to lower case, which decides where the characters between "Z" and "a" go: "_" is
  // 0x5F, below "a" at 0x61 but above "A" at 0x41. Digits are compared one by one, not as numbers,
  // so "s_10" precedes "s_9" because "1" is below "9".
  const std::vector<sort_case> cases = {
      {{"c.gif", "B.gif", "a.gif"}, {"a.gif", "B.gif", "c.gif"}},
      {{"hero_b.gif", "hero_A.gif", "hero_.gif", "heroa.gif"},
       {"hero_.gif", "hero_A.gif", "hero_b.gif", "heroa.gif"}},  // "_" before every letter
      {{"s_9.gif", "s_10.gif", "s_09.gif"}, {"s_09.gif", "s_10.gif", "s_9.gif"}},
      {{"abc", "ab", "abcd"}, {"ab", "abc", "abcd"}},                          // a prefix first
      {{"\xE9.gif", "z.gif", "\xC9.gif"}, {"z.gif", "\xC9.gif", "\xE9.gif"}},  // unsigned, unfolded
      {{"Z", "a", "["}, {"[", "a", "Z"}},  // unfolded, "Z" would come before "["
  };
  for (const sort_case& c : cases) EXPECT_EQ(sorted(c.input), c.expected);
  EXPECT_EQ(compare_file_names("HERO.GIF", "hero.gif"), 0);
  EXPECT_LT(compare_file_names("", "a"), 0);
  EXPECT_GT(compare_file_names("b", "A"), 0);
}

// None of these paths has to exist, and a question mark alone doesn't make a pattern: "what?.gif"
// comes back unchanged, as does the empty path.
TEST(BuildFileList, APathWithoutStarIsTakenAsItIs) {
  const std::vector<std::string> paths = {"missing/nowhere.gif", "",
                                          "what?.gif",           std::string(5000, 'x') + ".gif",
                                          "%s%n%d.gif",          "\xFF\xFE.gif"};
  for (const std::string& path : paths) {
    auto list = build_file_list(path);
    ASSERT_TRUE(list.has_value()) << path;
    EXPECT_EQ(*list, std::vector<std::string>{path});
  }
}

// A folder with files of mixed case, a folder and a link to a folder that both
// match, a link to a file, a dangling link and a hidden file.
class FolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"c.gif", "B.gif", "a.gif", "notes.txt", ".hidden.gif", "s_10.gif",
                             "s_9.gif", "\xC3\xA9t\xC3\xA9.gif"}) {
      write_text(dir.path() / name, "x");
    }
    fs::create_directory(dir.path() / "folder.gif");
    fs::create_directory_symlink(dir.path() / "folder.gif", dir.path() / "linked_folder.gif");
    fs::create_symlink(dir.path() / "a.gif", dir.path() / "link_to_a.gif");
    fs::create_symlink(dir.path() / "gone", dir.path() / "dangling.gif");
  }
  // Ends in a slash so that adding a bare name gives the exact string the list should hold.
  std::string prefix() const { return dir.path().string() + "/"; }
  temp_dir dir;
};

// The star also matches a name with a leading dot, unlike in a shell. Links are judged by what
// they lead to: the link to a folder is left out, while the dangling one stays because it leads to
// no folder.
TEST_F(FolderFixture, StarListsFilesSortedWithTheirFolder) {
  auto list = build_file_list(prefix() + "*.gif");
  ASSERT_TRUE(list.has_value());
  std::vector<std::string> expected;
  for (const char* name : {".hidden.gif", "a.gif", "B.gif", "c.gif", "dangling.gif",
                           "link_to_a.gif", "s_10.gif", "s_9.gif", "\xC3\xA9t\xC3\xA9.gif"}) {
    expected.push_back(prefix() + name);
  }
  EXPECT_EQ(*list, expected);
}

TEST_F(FolderFixture, PatternsAsTheSearchUnderstandsThem) {
  struct pattern_case {
    std::string pattern;
    std::vector<std::string> names;  // empty: no list
  };
  // In "?.gif*" the star makes the text a pattern, and the question mark stands for exactly one
  // character, so "s_9.gif" is not listed.
  const std::vector<pattern_case> cases = {
      {"?.gif*", {"a.gif", "B.gif", "c.gif"}},
      {"s_*", {"s_10.gif", "s_9.gif"}},
      {"*.txt", {"notes.txt"}},
      {"*folder*", {}},  // only folders match
      {"*.png", {}},
  };
  for (const pattern_case& c : cases) {
    auto list = build_file_list(prefix() + c.pattern);
    // No match must give no list at all, not an empty one.
    if (c.names.empty()) {
      EXPECT_FALSE(list.has_value()) << c.pattern;
      continue;
    }
    ASSERT_TRUE(list.has_value()) << c.pattern;
    std::vector<std::string> expected;
    for (const std::string& name : c.names) expected.push_back(prefix() + name);
    EXPECT_EQ(*list, expected) << c.pattern;
  }
}

TEST_F(FolderFixture, BarePatternListsBareNamesOfTheCurrentFolder) {
  fs::path before = fs::current_path();
  fs::current_path(dir.path());
  auto list = build_file_list("?.gif*");
  // The current folder belongs to the whole process. It is restored before the first assertion,
  // since a failing ASSERT leaves the test at once and later tests would then run inside the
  // temporary folder.
  fs::current_path(before);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (std::vector<std::string>{"a.gif", "B.gif", "c.gif"}));
}

TEST(BuildFileList, StarInAMissingFolderGivesNothing) {
  EXPECT_FALSE(build_file_list("/nonexistent-folder-of-tavik/*.gif").has_value());
}

TEST(SameWord, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(same_word("mirror", "MIRROR"));
  EXPECT_TRUE(same_word("Mirror", "MIRROR"));
  EXPECT_TRUE(same_word("-v", "-V"));
  EXPECT_FALSE(same_word("MIRRORS", "MIRROR"));
  EXPECT_FALSE(same_word("MIRRO", "MIRROR"));
  // These bytes differ by 0x20, just as "I" and "i" do, so folding that flipped this bit without
  // checking for an ASCII letter would wrongly match them.
  EXPECT_FALSE(same_word("\xC9", "\xE9"));
}

}  // namespace

// A separator closes the piece before it, and a last piece is added only if text remains. So "a,"
// gives one piece, "," gives one empty piece and the empty text gives none.
TEST(SplitText, GivesThePiecesBetweenSeparatorsAndNoneAfterALastOne) {
  using pieces = std::vector<std::string_view>;
  const std::vector<std::pair<std::string_view, pieces>> cases = {
      {"", {}},    {"a", {"a"}}, {"a,", {"a"}}, {",a", {"", "a"}}, {"a,,b", {"a", "", "b"}},
      {",", {""}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(split_text(text, ','), expected) << text;
}

// Eight digits fill 32 bits exactly, so nine are refused. Unlike read_decimal, the empty text is
// refused here and trailing characters are not skipped over.
TEST(ReadHex, TakesOneToEightDigitsInEitherCaseAndNothingElse) {
  const struct {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {
      {"0", 0u},
      {"fF", 0xFFu},
      {"1C2038", 0x1C2038u},
      {"FFFFFFFF", 0xFFFFFFFFu},
      {"", std::nullopt},
      {"123456789", std::nullopt},
      {"12 4", std::nullopt},
      {"-1", std::nullopt},
      {"0x12", std::nullopt},
      {"g", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_hex(c.text), c.value) << c.text;
}
