// A rule with a transition segment split into its two steps: the source part and the
// transition segment's fade-in on the way in, the transition segment's exit cue and
// fade-out with the destination part on the way out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sound/music/engine/SndMusicRuleSplit.h"

namespace quill::test {
namespace {

// Splits a rule from segment 10 to 20 by way of transition segment 77 into a rule 10 to 77 and a
// rule 77 to 20, and checks each field of both. The test gives the fades, IDs and jump target
// different values, so a field copied to the wrong side shows up. The cases vary the transition
// segment's flags and the two words of the rule.
SndMusicFade Fade(int32_t timeMs, uint32_t curve, int32_t offset) {
  SndMusicFade fade;
  fade.timeMs = timeMs;
  fade.curve = curve;
  fade.offset = offset;
  return fade;
}

bool Same(const SndMusicFade& a, const SndMusicFade& b) {
  return a.timeMs == b.timeMs && a.curve == b.curve && a.offset == b.offset;
}

// The source and destination words are inputs that must come through unchanged; the last two words
// are what the split has to make for the transition segment's own side.
struct SplitCase {
  const char* name;
  uint32_t transitionFlags;
  uint32_t sourceWord;
  uint32_t destinationWord;
  uint32_t intoDestinationWord;
  uint32_t outSourceWord;
};

// The made words follow the transition's flags alone. In the second case 0x20 in the source word
// and 0x8 in the destination word are passed on as they are, while the 0x8 expected on the way in
// comes from kPlayPreEntry. With kPlayPostExit the way out gets 7 | 0x20, otherwise plain 7.
const SplitCase kSplitCases[] = {
    {"NeitherPreEntryNorPostExit", 0, 2, 0x1, 0, 7},
    {"TransitionPreEntry", SndMusicTransitionSegment::kPlayPreEntry, 3 | 0x20, 0x2 | 0x8, 0x8, 7},
    {"TransitionPostExit", SndMusicTransitionSegment::kPlayPostExit, 0, 0x3, 0, 7 | 0x20},
    {"Both", SndMusicTransitionSegment::kPlayPreEntry | SndMusicTransitionSegment::kPlayPostExit, 4, 0, 0x8,
     7 | 0x20},
};

class MusicRuleSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(MusicRuleSplitTest, GoesThroughTheTransitionSegment) {
  const SplitCase& c = GetParam();
  SndMusicTransitionSegment transition;
  transition.segmentID = 77;
  transition.fadeIn = Fade(300, 1, 480);
  transition.fadeOut = Fade(200, 6, -960);
  transition.flags = c.transitionFlags;

  SndMusicTransitionRule rule;
  rule.sourceID = 10;
  rule.destinationID = 20;
  rule.sourceFade = Fade(1000, 2, 48);
  rule.sourceWord = c.sourceWord;
  rule.destinationFade = Fade(500, 7, 96);
  rule.destinationKept = 0x1234;
  rule.jumpTarget = 9;
  rule.destinationWord = c.destinationWord;
  // Both halves must come back with a null pointer here, or a half would count as having a
  // transition segment itself.
  rule.pTransitionSegment = &transition;

  const SndMusicRuleSplit split = SndSplitAtTransitionSegment(rule);
  const SndMusicTransitionRule& into = split.intoTransition;
  EXPECT_EQ(into.sourceID, 10u);
  EXPECT_EQ(into.destinationID, 77u);
  EXPECT_TRUE(Same(into.sourceFade, rule.sourceFade));
  EXPECT_EQ(into.sourceWord, c.sourceWord);
  EXPECT_TRUE(Same(into.destinationFade, transition.fadeIn));
  EXPECT_EQ(into.destinationWord, c.intoDestinationWord);
  // The destination's entry type belongs to the second step; even with 0x3 in the rule's
  // destination word, the way into the transition segment has type 0.
  EXPECT_EQ(into.EntryType(), 0u);
  EXPECT_EQ(into.jumpTarget, 0u) << "the jump belongs to the destination";
  EXPECT_EQ(into.pTransitionSegment, nullptr);

  const SndMusicTransitionRule& out = split.outOfTransition;
  EXPECT_EQ(out.sourceID, 77u);
  EXPECT_EQ(out.destinationID, 20u);
  EXPECT_TRUE(Same(out.sourceFade, transition.fadeOut));
  EXPECT_EQ(out.sourceWord, c.outSourceWord);
  // The 0x20 flag must not disturb the sync type, which reads 7 with or without it.
  EXPECT_EQ(out.ExitSyncType(), 7u);
  EXPECT_TRUE(Same(out.destinationFade, rule.destinationFade));
  EXPECT_EQ(out.destinationWord, c.destinationWord);
  EXPECT_EQ(out.destinationKept, 0x1234u);
  EXPECT_EQ(out.jumpTarget, 9u);
  EXPECT_EQ(out.pTransitionSegment, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Flags, MusicRuleSplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
