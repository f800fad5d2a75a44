/*
 * Checks how credits text is read, without a screen or files: SplitCreditsLines cuts the raw text
 * into lines, and ParseCreditsText turns a text into a sequence of lines, spaces and picture
 * blocks. Places on the screen play no part here.
 */
#include "flow/states/CreditsText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = CreditsEntry::Kind;

// Reduces the entries to their kinds, so that one comparison covers both their number and their
// order.
std::vector<Kind> Kinds(const std::vector<CreditsEntry>& entries) {
  std::vector<Kind> kinds;
  for (const CreditsEntry& e : entries) {
    kinds.push_back(e.kind);
  }
  return kinds;
}

TEST(CreditsLines, EndsCutsAndTheLastLine) {
  EXPECT_TRUE(SplitCreditsLines("").empty());
  // The carriage return is dropped, and the final newline does not begin another, empty line.
  EXPECT_EQ(SplitCreditsLines("a\r\nb\n"), (std::vector<std::string>{"a", "b"}));
  // Empty lines within the text are kept, and a last line without a newline still counts.
  EXPECT_EQ(SplitCreditsLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  // A line of 70 characters keeps 63; the rest is skipped, not taken for a new line.
  const std::string long70(70, 'x');
  EXPECT_EQ(SplitCreditsLines(long70 + "\nnext\n"), (std::vector<std::string>{std::string(63, 'x'), "next"}));
}

TEST(CreditsText, ParagraphsHeadAfterEveryEmptyRun) {
  const auto entries = ParseCreditsText("Team\nAnna\n\n\nMusic\nBo\n");
  // Each empty line gives a Space of its own, which puts "Music" at index 4. The first line is a
  // heading with no empty line before it.
  EXPECT_EQ(Kinds(entries),
            (std::vector<Kind>{Kind::Line, Kind::Line, Kind::Space, Kind::Space, Kind::Line, Kind::Line}));
  EXPECT_TRUE(entries[0].heading);
  EXPECT_FALSE(entries[1].heading);
  EXPECT_TRUE(entries[4].heading);
  EXPECT_FALSE(entries[5].heading);
}

struct BlockCase {
  const char* name;
  const char* text;
  std::vector<CreditsPicture> pictures;
  // Kinds of the entries after the block.
  std::vector<Kind> after;
};

class CreditsBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(CreditsBlocks, Pictures) {
  const BlockCase& k = GetParam();
  const auto entries = ParseCreditsText(k.text);
  ASSERT_FALSE(entries.empty());
  ASSERT_EQ(entries[0].kind, Kind::Pictures);
  ASSERT_EQ(entries[0].pictures.size(), k.pictures.size());
  for (std::size_t i = 0; i < k.pictures.size(); ++i) {
    EXPECT_EQ(entries[0].pictures[i].width, k.pictures[i].width);
    EXPECT_EQ(entries[0].pictures[i].height, k.pictures[i].height);
    EXPECT_EQ(entries[0].pictures[i].file, k.pictures[i].file);
  }
  // The block is a single entry however many pictures it holds, so what follows it begins at index
  // 1.
  EXPECT_EQ(Kinds(std::vector<CreditsEntry>(entries.begin() + 1, entries.end())), k.after);
}

// "wide" reads as 0 and "7px" as 7. A picture cut off by the end of the text is dropped, while a
// block opened with nothing in it still yields an entry with no pictures.
INSTANTIATE_TEST_SUITE_P(
    Blocks, CreditsBlocks,
    ::testing::Values(
        BlockCase{"One", "[IMG]\n100\n50\na.png\n[/IMG]\nAfter\n", {{100, 50, "a.png"}}, {Kind::Line}},
        BlockCase{"TwoParted",
                  "[IMG]\n100\n50\na.png\n--\n200\n60\nb.png\n[/IMG]\nAfter\n",
                  {{100, 50, "a.png"}, {200, 60, "b.png"}},
                  {Kind::Line}},
        BlockCase{"NotNumbers", "[IMG]\nwide\n7px\nc.png\n[/IMG]\n", {{0, 7, "c.png"}}, {}},
        BlockCase{"LeftOpenAfterAPicture", "[IMG]\n100\n50\na.png\n", {{100, 50, "a.png"}}, {}},
        BlockCase{"LeftOpenMidPicture", "[IMG]\n100\n50\na.png\nmore\n30\n", {{100, 50, "a.png"}}, {}},
        BlockCase{"LeftOpenAtOnce", "[IMG]\n", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
