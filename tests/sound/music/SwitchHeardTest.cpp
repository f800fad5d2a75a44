// Music switches heard: a music switch context following a state group moves from the
// segment that plays to the one the new state names at the sync point its rule gives,
// keeps a change that arrives while a transition is on its way until that transition's
// destination starts, and changes nothing when the music named already plays.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "MusicHeardSupport.h"
#include "sound/core/engine/SndCallback.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/music/engine/CSndChildCtx.h"
#include "sound/music/engine/CSndMusicSwitchCtx.h"
#include "sound/music/engine/SndMusicTypes.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"
#include "sound/music/nodes/CSndMusicSwitchContainer.h"

namespace quill::test {
namespace {

using namespace quill::tools;

constexpr SndUniqueID kA = 8100;
constexpr SndUniqueID kB = 8200;
constexpr SndUniqueID kC = 8300;
constexpr SndUniqueID kSwitch = 8400;
constexpr uint32_t kGroup = 0x5300;
constexpr uint32_t kStateA = 1;
constexpr uint32_t kStateB = 2;
constexpr uint32_t kStateC = 3;
constexpr uint32_t kStateAlsoA = 4;
constexpr uint32_t kStatePlaylist = 5;
constexpr uint32_t kStateNested = 6;
constexpr SndUniqueID kPlaylist = 8500;
constexpr float kLevelA = 0.25f;
constexpr float kLevelB = 0.5f;
constexpr float kLevelC = 0.125f;
// 120 beats a minute in 4/4: a beat of 24000 samples, a bar of 96000.
constexpr int32_t kBeat = 24000;
constexpr int32_t kBar = 96000;
constexpr int32_t kExit = 192000; // 4 s

class SwitchHeardTest : public MusicHeardTest {
protected:
  void SetUp() override {
    MusicHeardTest::SetUp();
    ASSERT_EQ(g_pStateMgr->AddStateGroup(kGroup), SND_Success);
    g_pStateMgr->SetStateInternal(kGroup, kStateA, true, true);
    ASSERT_NE(Segment(kA, kA + 1, {{0.0, 4000.0, kLevelA}}, 0.0, 4000.0, 4000.0), nullptr);
    ASSERT_NE(Segment(kB, kB + 1, {{0.0, 4000.0, kLevelB}}, 0.0, 4000.0, 4000.0), nullptr);
    ASSERT_NE(Segment(kC, kC + 1, {{0.0, 4000.0, kLevelC}}, 0.0, 4000.0, 4000.0), nullptr);
  }

  // A playlist of `first` (B unless told) then C, or then B after A.
  void ReadPlaylist(SndUniqueID first = kB) {
    const SndUniqueID second = first == kA ? kB : kC;
    playlistSegments[0] = first;
    playlistSegments[1] = second;
    SndMusicRandomSequenceDesc playlist;
    playlist.music.children = {first, second};
    SndMusicPlaylistItemDesc root;
    root.playlistItemID = 1;
    root.numChildren = 2;
    SndMusicPlaylistItemDesc b;
    b.segmentID = first;
    b.playlistItemID = 2;
    SndMusicPlaylistItemDesc c;
    c.segmentID = second;
    c.playlistItemID = 3;
    playlist.playlist = {root, b, c};
    ASSERT_EQ(ReadItem(MusicRandomSequenceItem(kPlaylist, playlist)), SND_Success);
  }

  CSndMusicSwitchCtx* Start(uint32_t exitSyncType, uint16_t entryType = 0, uint32_t jumpTarget = 0,
                            SndUniqueID transitionSegment = 0, int32_t fadeOutMs = 0, int32_t fadeInMs = 0,
                            bool postExitOverPreEntry = false) {
    SndMusicSwitchDesc desc;
    desc.music.children = {kA, kB, kC};
    if (nestedSwitch != 0) {
      desc.music.children = {kA, kB, nestedSwitch};
    }
    if (Find<CSndMusicRandomSequenceContainer>(kPlaylist) != nullptr) {
      desc.music.children = {kPlaylist};
      for (const SndUniqueID id : {kA, kB, kC}) {
        if (id != playlistSegments[0] && id != playlistSegments[1]) {
          desc.music.children.push_back(id); // a segment has one parent
        }
      }
    }
    desc.music.meterOverride = 1; // 120 beats a minute in 4/4, for the segments below
    SndMusicRuleDesc rule;
    rule.exitSyncType = exitSyncType;
    rule.playPostExit = postExitOverPreEntry ? 1 : 0;
    rule.playPreEntry = postExitOverPreEntry ? 1 : 0;
    rule.entryType = entryType;
    rule.jumpTarget = jumpTarget;
    rule.hasTransitionSegment = transitionSegment != 0 ? 1 : 0;
    rule.transitionSegmentID = transitionSegment;
    rule.sourceFade.timeMs = fadeOutMs;
    rule.destinationFade.timeMs = fadeInMs;
    desc.rules = {rule};
    desc.groupType = 1;
    desc.groupID = kGroup;
    desc.continuePlaying = 1;
    desc.pairs = {
        {kStateA, kA}, {kStateB, kB}, {kStateC, kC}, {kStateAlsoA, kA}, {kStatePlaylist, kPlaylist}};
    if (nestedSwitch != 0) {
      desc.pairs.push_back({kStateNested, nestedSwitch});
    }
    desc.pairs.insert(desc.pairs.end(), morePairs.begin(), morePairs.end());
    desc.defaultSwitch = defaultSwitch;
    EXPECT_EQ(ReadItem(MusicSwitchItem(kSwitch, desc)), SND_Success);
    auto* const container = Find<CSndMusicSwitchContainer>(kSwitch);
    if (container == nullptr || asAnEvent) {
      return nullptr;
    }
    auto* const context = SndNew<CSndMusicSwitchCtx>(g_DefaultPoolId, *container, nullptr);
    SndPlaybackInstanceUserParams user;
    if (postingCallback != nullptr) {
      SndPlayingItemParams item;
      item.playingID = 41;
      EXPECT_EQ(playing.AddItem(item, postingCallback, nullptr, postingFlags, 77), SND_Success);
      user.playingID = 41;
    } else {
      user.playingID = Posting(41);
    }
    if (context->Init(nullptr, user) != SND_Success) {
      context->Release();
      return nullptr;
    }
    context->CommitLookAhead();
    context->HoldUntilEnd();
    EXPECT_EQ(context->_Play(SndMusicCtxFade{}, 0), SND_Success);
    return context;
  }

  SndUniqueID playlistSegments[2] = {0, 0};
  // The posting's callback and the flags it asks for; none unless set.
  SndCallbackFunc postingCallback = nullptr;
  uint32_t postingFlags = 0;
  SndUniqueID nestedSwitch = 0;
  // The container's default switch, and pairs beside the usual ones.
  uint32_t defaultSwitch = 0;
  std::vector<SndMusicSwitchPairDesc> morePairs;
  // Only the container is made: the test plays it as an event would.
  bool asAnEvent = false;

  static void SetState(uint32_t state) { g_pStateMgr->SetStateInternal(kGroup, state, false, false); }

  static constexpr uint32_t kInnerGroup = 0x5301;
  static constexpr SndUniqueID kInner = 8600;

  // A switch of its own for the outer one to move to: it follows a second group, set to
  // `innerState`, and plays `music` for that group's value 1, faded in over `fadeInMs`
  // by its own rule (none at 0).
  SNDRESULT ReadNestedSwitch(SndUniqueID music, uint32_t innerState, int32_t fadeInMs = 0) {
    const SNDRESULT added = g_pStateMgr->AddStateGroup(kInnerGroup);
    if (added != SND_Success) {
      return added;
    }
    g_pStateMgr->SetStateInternal(kInnerGroup, innerState, true, true);
    SndMusicSwitchDesc inner;
    inner.music.children = {music};
    if (fadeInMs > 0) {
      SndMusicRuleDesc fadeIn;
      fadeIn.destinationFade.timeMs = fadeInMs;
      inner.rules = {fadeIn};
    }
    inner.groupType = 1;
    inner.groupID = kInnerGroup;
    inner.pairs = {{1, music}};
    const SNDRESULT read = ReadItem(MusicSwitchItem(kInner, inner));
    if (read == SND_Success) {
      nestedSwitch = kInner;
    }
    return read;
  }

  // A plays; at A's next bar the outer switch moves (its rule playing the pre-entry when
  // told) to a switch of its own, which follows a second group and plays `music`, faded
  // in over `fadeInMs` by its own rule. Heard from A's start to `past` after the bar.
  std::vector<float> SwitchToNested(SndUniqueID music, int32_t fadeInMs, bool outerPreEntry, int32_t past) {
    EXPECT_EQ(ReadNestedSwitch(music, 1, fadeInMs), SND_Success);
    if (Start(2, 0, 0, 0, 0, 0, outerPreEntry) == nullptr) {
      return {};
    }
    Run(10);
    SetState(kStateNested);
    Run(static_cast<uint32_t>((kBar + past) / 1024 + 4));
    return FromStart();
  }

  // Heard from A's first sample on.
  std::vector<float> FromStart() const {
    const std::vector<float> heard = Heard();
    const size_t s0 = SegmentStart(heard);
    return std::vector<float>(heard.begin() + static_cast<std::ptrdiff_t>(s0), heard.end());
  }
};

struct SwitchCase {
  const char* name;
  uint32_t exitSyncType;
  uint16_t entryType;
  int32_t point; // from A's start, the switch made after 10 buffers
};

const SwitchCase kSwitchCases[] = {
    {"Immediate", 0, 0, 10 * 1024}, {"NextGrid", 1, 0, 48000}, // a grid of 1 s from 0
    {"NextBeat", 3, 0, kBeat},      {"NextBar", 2, 0, kBar},
    {"ExitCue", 7, 0, kExit},       {"NextBarEnteringAtTheSameTime", 2, 1, kBar},
};

class SwitchRuleHeardTest : public SwitchHeardTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchRuleHeardTest, TheDestinationTakesOverAtTheSyncPoint) {
  const SwitchCase& c = GetParam();
  CSndMusicSwitchCtx* const context = Start(c.exitSyncType, c.entryType);
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(kStateB);
  EXPECT_EQ(context->GetCurrentSwitch(), kStateB) << "heard when set";
  EXPECT_EQ(context->GetNumPendingTransitions(), 1u);
  Run(static_cast<uint32_t>(c.point / 1024 + 4));
  const std::vector<float> heard = FromStart();
  const auto point = static_cast<size_t>(c.point);
  // Without a fade A falls silent on the point itself, inside its buffer; B starts there,
  // fading in over the buffer it starts in as every voice does.
  const size_t firstBufferEnd = (point / 1024 + 1) * 1024;
  ASSERT_GT(heard.size(), firstBufferEnd + 1024);
  for (size_t s = point - 1024; s < point; ++s) {
    ASSERT_EQ(heard[s], kLevelA) << "A alone before the point: sample " << s;
  }
  for (size_t s = point; s < firstBufferEnd + 1024; ++s) {
    const float b = s < firstBufferEnd ? kLevelB * static_cast<float>(s % 1024) / 1024.0f : kLevelB;
    ASSERT_EQ(heard[s], b) << "B alone from the point on: sample " << s;
  }
  EXPECT_EQ(context->GetNumPendingTransitions(), 0u);
  EXPECT_EQ(context->GetActiveNode()->GetID(), kB);
}

INSTANTIATE_TEST_SUITE_P(Rules, SwitchRuleHeardTest, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwitchHeardTest, PlayedAsAnEventPlaysItTheContainerFollowsItsGroup) {
  asAnEvent = true;
  Start(0);
  auto* const container = Find<CSndMusicSwitchContainer>(kSwitch);
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(PlayNode(*container), SND_Success);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 1u);
  Run(10);
  SetState(kStateB);
  Run(6);
  const std::vector<float> heard = FromStart();
  constexpr size_t kPoint = 10 * 1024;
  ASSERT_GT(heard.size(), kPoint + 2048);
  EXPECT_EQ(heard[kPoint - 1], kLevelA) << "the group's switch at the start";
  EXPECT_EQ(heard[kPoint + 2048], kLevelB) << "the new switch right away";
}

struct PostedSync {
  uint32_t frame;
  uint32_t type;
  float durations[4];
};
std::vector<PostedSync> g_posted;
uint32_t g_frame = 0;

void RecordSync(SndCallbackType type, SndCallbackInfo* info) {
  if ((type & kSndMusicSyncBits) == 0) {
    return;
  }
  const auto* const music = static_cast<const SndMusicCallbackInfo*>(info);
  PostedSync posted{g_frame, type, {}};
  for (uint32_t i = 0; i < 4; ++i) {
    posted.durations[i] = music->durations[i];
  }
  g_posted.push_back(posted);
}

TEST_F(SwitchHeardTest, TheSwitchPointIsPostedInTheFrameThatPlaysIt) {
  g_posted.clear();
  postingCallback = &RecordSync;
  postingFlags = kSndMusicSyncPoint | kSndMusicSyncEntry;
  CSndMusicSwitchCtx* const context = Start(2); // next bar
  ASSERT_NE(context, nullptr);
  for (g_frame = 0; g_frame < 10; ++g_frame) {
    Run(1);
  }
  SetState(kStateB);
  for (; g_frame < kBar / 1024 + 4; ++g_frame) {
    Run(1);
  }
  // A's entry (the music it starts with is no switch), then in the frame holding sample
  // 96000 from it (frame 93: 95232 to 96255) the switch point and B's entry; nothing else.
  ASSERT_EQ(g_posted.size(), 3u);
  const uint32_t first = g_posted[0].frame;
  EXPECT_EQ(g_posted[0].type, kSndMusicSyncEntry);
  EXPECT_EQ(g_posted[1].frame - first, static_cast<uint32_t>(kBar / 1024));
  EXPECT_EQ(g_posted[2].frame, g_posted[1].frame);
  const PostedSync& point = g_posted[1].type == kSndMusicSyncPoint ? g_posted[1] : g_posted[2];
  const PostedSync& entry = g_posted[1].type == kSndMusicSyncPoint ? g_posted[2] : g_posted[1];
  EXPECT_EQ(point.type, kSndMusicSyncPoint);
  EXPECT_EQ(entry.type, kSndMusicSyncEntry);
  // The meter of B: a beat of half a second, a bar of two.
  EXPECT_FLOAT_EQ(point.durations[0], 0.5f);
  EXPECT_FLOAT_EQ(point.durations[1], 2.0f);
}

TEST_F(SwitchHeardTest, ThroughATransitionSegmentEachOfItsTwoPointsIsPosted) {
  g_posted.clear();
  postingCallback = &RecordSync;
  postingFlags = kSndMusicSyncPoint;
  ASSERT_NE(Start(2, 0, 0, kC), nullptr);
  for (g_frame = 0; g_frame < 10; ++g_frame) {
    Run(1);
  }
  SetState(kStateB);
  for (; g_frame < (kBar + kExit) / 1024 + 4; ++g_frame) {
    Run(1);
  }
  // Into the transition segment at A's next bar, out of it at its exit cue; A's first
  // frame is the one the context starts in.
  ASSERT_EQ(g_posted.size(), 2u);
  const uint32_t start = static_cast<uint32_t>(SegmentStart(Heard()) / 1024);
  EXPECT_EQ(g_posted[0].frame - start, static_cast<uint32_t>(kBar / 1024));
  EXPECT_EQ(g_posted[1].frame - start, static_cast<uint32_t>((kBar + kExit) / 1024));
}

TEST_F(SwitchHeardTest, APostingThatDidNotAskHearsNoSwitchPoint) {
  g_posted.clear();
  postingCallback = &RecordSync;
  postingFlags = kSndMusicSyncEntry;
  ASSERT_NE(Start(0), nullptr);
  Run(10);
  SetState(kStateB);
  Run(6);
  ASSERT_EQ(g_posted.size(), 2u) << "the entries of A and B only";
  EXPECT_EQ(g_posted[0].type, kSndMusicSyncEntry);
  EXPECT_EQ(g_posted[1].type, kSndMusicSyncEntry);
}

TEST_F(SwitchHeardTest, ASwitchDuringAPendingTransitionWaitsForItsDestinationToStart) {
  CSndMusicSwitchCtx* const context = Start(2);
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(kStateB);
  Run(10);
  SetState(kStateC);
  EXPECT_TRUE(context->HasDeferredSwitch());
  EXPECT_EQ(context->GetNumPendingTransitions(), 1u) << "the transition to B stays";
  Run(static_cast<uint32_t>(kBar / 1024 - 20 + 2));
  EXPECT_FALSE(context->HasDeferredSwitch()) << "applied once B started";
  EXPECT_EQ(context->GetNumPendingTransitions(), 1u) << "on its way to C at B's next bar";
  Run(static_cast<uint32_t>(kBar / 1024 + 4));
  const std::vector<float> heard = FromStart();
  ASSERT_GT(heard.size(), size_t{2 * kBar + 2048});
  EXPECT_EQ(heard[kBar - 1], kLevelA);
  EXPECT_EQ(heard[kBar + 2048], kLevelB);
  EXPECT_EQ(heard[2 * kBar - 1], kLevelB);
  EXPECT_EQ(heard[2 * kBar + 2048], kLevelC);
}

TEST_F(SwitchHeardTest, ASwitchToTheMusicThatPlaysChangesNothingWithContinuePlaying) {
  CSndMusicSwitchCtx* const context = Start(0);
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(kStateAlsoA);
  EXPECT_EQ(context->GetCurrentSwitch(), kStateAlsoA);
  EXPECT_EQ(context->GetNumPendingTransitions(), 0u) << "not even a transition";
  Run(10);
  const std::vector<float> heard = FromStart();
  ASSERT_GT(heard.size(), size_t{15 * 1024});
  EXPECT_EQ(heard[15 * 1024], kLevelA) << "A plays on";
}

TEST_F(SwitchHeardTest, ACancelledTransitionNeverSounds) {
  CSndMusicSwitchCtx* const context = Start(2);
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(kStateB);
  Run(10);
  context->ChangeSwitch(kStateC); // straight on, as an outer switch would
  EXPECT_EQ(context->GetNumPendingTransitions(), 1u) << "the transition to B undone";
  Run(static_cast<uint32_t>(kBar / 1024));
  const std::vector<float> heard = FromStart();
  ASSERT_GT(heard.size(), size_t{kBar + 2048});
  EXPECT_EQ(heard[kBar - 1], kLevelA);
  EXPECT_EQ(heard[kBar + 2048], kLevelC) << "C alone, B never";
  EXPECT_EQ(context->GetActiveNode()->GetID(), kC);
}

// A move whose rule finds no sync point in what plays (here the next user cue, which no
// segment has) leaves the music as it is. The music made for it, prepared and lined up
// under the switch, is let go with it: kept, each such move held one more piece of music
// (a nested switch still following its group) until the switch itself stopped.
struct NoPointCase {
  const char* name;
  uint32_t state;                // the value moved to
  SndUniqueID transitionSegment; // of the rule, 0 for none
};

class SwitchNoPointHeardTest : public SwitchHeardTest, public ::testing::WithParamInterface<NoPointCase> {};

TEST_P(SwitchNoPointHeardTest, AMoveThatFindsNoSyncPointLetsGoOfItsMusic) {
  if (GetParam().state == kStatePlaylist) {
    ReadPlaylist();
  }
  if (GetParam().state == kStateNested) {
    ASSERT_EQ(ReadNestedSwitch(kC, 1), SND_Success);
  }
  CSndMusicSwitchCtx* const context = Start(5, 0, 0, GetParam().transitionSegment);
  ASSERT_NE(context, nullptr);
  Run(10);
  const auto children = [context] {
    uint32_t count = 0;
    for (const CSndChildCtx* child = context->GetFirstChild(); child != nullptr;
         child = child->GetNextSibling()) {
      ++count;
    }
    return count;
  };
  const uint32_t before = children();
  for (int move = 0; move < 8; ++move) {
    SetState(GetParam().state);
    EXPECT_EQ(context->GetNumPendingTransitions(), 0u) << "no point, no transition";
    Run(1);
    SetState(kStateA); // what plays: nothing to do
    Run(1);
  }
  EXPECT_EQ(children(), before) << "the music of each move let go";
  EXPECT_EQ(context->GetActiveNode()->GetID(), kA);
  const std::vector<float> heard = FromStart();
  ASSERT_GT(heard.size(), size_t{25 * 1024});
  EXPECT_EQ(heard[25 * 1024], kLevelA) << "A plays on alone";
}

INSTANTIATE_TEST_SUITE_P(Destinations, SwitchNoPointHeardTest,
                         ::testing::Values(NoPointCase{"ASegment", kStateB, 0},
                                           NoPointCase{"ASegmentThroughATransitionSegment", kStateB, kC},
                                           NoPointCase{"APlaylist", kStatePlaylist, 0},
                                           NoPointCase{"ANestedSwitch", kStateNested, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A container moved to with a fade-in: its fade waits for the point (and its own lead)
// to pass, frame by frame, as a segment's does, then brings its music in. A container
// counted no frames of that wait, and its music stayed silent for as long as it played.
struct FadedContainerCase {
  const char* name;
  uint32_t state;
  float level; // of the music it plays first
};

class SwitchFadedContainerHeardTest : public SwitchHeardTest,
                                      public ::testing::WithParamInterface<FadedContainerCase> {};

TEST_P(SwitchFadedContainerHeardTest, ItsMusicFadesInFromThePoint) {
  if (GetParam().state == kStatePlaylist) {
    ReadPlaylist();
  } else {
    ASSERT_EQ(ReadNestedSwitch(kC, 1), SND_Success);
  }
  CSndMusicSwitchCtx* const context = Start(2, 0, 0, 0, 0, 500); // at the next bar, faded in over 500 ms
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(GetParam().state);
  Run(static_cast<uint32_t>((kBar + 48000) / 1024 + 4));
  const std::vector<float> heard = FromStart();
  ASSERT_GT(heard.size(), size_t{kBar + 48000});
  EXPECT_EQ(heard[kBar - 1], kLevelA);
  EXPECT_GT(heard[kBar + 12000], 0.0f) << "on its way in";
  EXPECT_LT(heard[kBar + 12000], GetParam().level) << "on its way in";
  EXPECT_EQ(heard[kBar + 48000], GetParam().level) << "in whole after its fade";
}

INSTANTIATE_TEST_SUITE_P(Containers, SwitchFadedContainerHeardTest,
                         ::testing::Values(FadedContainerCase{"APlaylist", kStatePlaylist, kLevelB},
                                           FadedContainerCase{"ANestedSwitch", kStateNested, kLevelC}),
                         [](const auto& info) { return std::string(info.param.name); });

// A nested switch that plays nothing for its own value has no segment to move away
// from: the move starts its music at once, and the nested switch stops with it. Kept
// on, it went on following its group and later played its music under the outer's.
TEST_F(SwitchHeardTest, AMoveAwayFromANestedSwitchPlayingNothingStopsIt) {
  ASSERT_EQ(ReadNestedSwitch(kC, 2), SND_Success); // no pair for 2: silence
  CSndMusicSwitchCtx* const context = Start(0);
  ASSERT_NE(context, nullptr);
  Run(4);
  SetState(kStateNested);
  Run(4);
  ASSERT_EQ(context->GetActiveNode()->GetID(), kInner);
  SetState(kStateB);
  Run(4);
  EXPECT_EQ(context->GetActiveNode()->GetID(), kB);
  g_pStateMgr->SetStateInternal(kInnerGroup, 1, false, false); // the nested switch's group
  Run(8);
  uint32_t playing = 0;
  for (const CSndChildCtx* child = context->GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    const auto* const music = dynamic_cast<const CSndMusicCtx*>(child);
    playing += music != nullptr && music->IsPlaying() ? 1 : 0;
  }
  EXPECT_EQ(playing, 1u) << "B's music alone";
  EXPECT_EQ(Heard().back(), kLevelB) << "B alone, nothing of C";
}

// The nested switch's group changes while the outer switch is still on its way to it:
// the nested switch keeps the change until the outer's move is made, then applies it.
// Kept for good, the nested switch played the music of a value its group had left.
TEST_F(SwitchHeardTest, ANestedSwitchAppliesAChangeKeptWhileTheOuterMovedToIt) {
  ASSERT_EQ(ReadNestedSwitch(kC, 2), SND_Success); // no pair for 2: silence
  CSndMusicSwitchCtx* const context = Start(2);
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(kStateNested);
  Run(4);
  ASSERT_EQ(context->GetNumPendingTransitions(), 1u) << "on its way at A's next bar";
  g_pStateMgr->SetStateInternal(kInnerGroup, 1, false, false);
  CSndMusicSwitchCtx* inner = nullptr;
  for (CSndChildCtx* child = context->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    if (auto* const nested = dynamic_cast<CSndMusicSwitchCtx*>(child)) {
      inner = nested;
    }
  }
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->HasDeferredSwitch()) << "kept while the outer's move is pending";
  Run(static_cast<uint32_t>(kBar / 1024 + 8));
  EXPECT_EQ(context->GetActiveNode()->GetID(), kInner);
  EXPECT_FALSE(inner->HasDeferredSwitch());
  EXPECT_EQ(inner->GetCurrentSwitch(), 1u);
  EXPECT_EQ(Heard().back(), kLevelC) << "the nested switch's music for its group's value";
}

TEST_F(SwitchHeardTest, AValueWithoutMusicFallsSilentAtThePoint) {
  CSndMusicSwitchCtx* const context = Start(3);
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(77); // no pair, no default
  EXPECT_EQ(context->GetNumPendingTransitions(), 1u);
  Run(static_cast<uint32_t>(kBeat / 1024 + 3));
  const std::vector<float> heard = FromStart();
  ASSERT_GT(heard.size(), size_t{kBeat + 2048});
  EXPECT_EQ(heard[kBeat - 1], kLevelA);
  EXPECT_EQ(heard[kBeat + 2048], 0.0f);
  EXPECT_EQ(context->GetActiveNode(), nullptr);
}

// A value whose pair names no node means silence, even where a default switch has music:
// only a value without a pair takes the default's. With continue-playing, a move from the
// default's music to such a value stops the music on the point.
struct SilentPairCase {
  const char* name;
  uint32_t startState;
  bool switchesToSilence; // after 10 buffers, at once
};

void PrintTo(const SilentPairCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr uint32_t kStateUnpaired = 77;
constexpr uint32_t kStateSilent = 78;

class SilentPairHeardTest : public SwitchHeardTest, public ::testing::WithParamInterface<SilentPairCase> {};

TEST_P(SilentPairHeardTest, APairToNoNodeIsSilence) {
  const SilentPairCase& c = GetParam();
  defaultSwitch = kStateA;
  morePairs = {{kStateSilent, 0}};
  g_pStateMgr->SetStateInternal(kGroup, c.startState, true, true);
  CSndMusicSwitchCtx* const context = Start(0);
  ASSERT_NE(context, nullptr);
  Run(10);
  if (c.switchesToSilence) {
    SetState(kStateSilent);
  }
  Run(4);
  const std::vector<float> heard = Heard();
  constexpr size_t kPoint = 10 * 1024;
  const bool aPlays = c.startState == kStateUnpaired;
  const size_t s0 = aPlays ? SegmentStart(heard) : 0;
  ASSERT_GE(heard.size(), s0 + 13 * 1024u);
  for (size_t s = 0; s + s0 < heard.size(); ++s) {
    const bool a = aPlays && !(c.switchesToSilence && s >= kPoint);
    const float level = s < 1024 ? kLevelA * static_cast<float>(s) / 1024.0f : kLevelA;
    ASSERT_EQ(heard[s0 + s], a ? level : 0.0f) << "sample " << s;
  }
  EXPECT_EQ(context->GetActiveNode(), aPlays && !c.switchesToSilence ? Find<CSndMusicSegment>(kA) : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pairs, SilentPairHeardTest,
                         ::testing::Values(SilentPairCase{"StartedOnIt", kStateSilent, false},
                                           SilentPairCase{"AValueWithoutAPairPlaysTheDefault", kStateUnpaired,
                                                          false},
                                           SilentPairCase{"MovedToItFromTheDefault", kStateUnpaired, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwitchHeardTest, APlaylistDestinationPlaysItsSegmentsInTurn) {
  ReadPlaylist();
  CSndMusicSwitchCtx* const context = Start(2);
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(kStatePlaylist);
  Run(static_cast<uint32_t>((kBar + 2 * kExit) / 1024 + 4));
  const std::vector<float> heard = FromStart();
  ASSERT_GT(heard.size(), size_t{kBar + kExit + 2048});
  EXPECT_EQ(heard[kBar - 1], kLevelA);
  EXPECT_EQ(heard[kBar + 2048], kLevelB);
  EXPECT_EQ(heard[kBar + kExit - 1], kLevelB);
  EXPECT_EQ(heard[kBar + kExit + 2048], kLevelC);
}

TEST_F(SwitchHeardTest, AJumpTargetStartsThePlaylistAtItsItem) {
  ReadPlaylist();
  CSndMusicSwitchCtx* const context = Start(2, 0, 3);
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(kStatePlaylist);
  Run(static_cast<uint32_t>((kBar + kExit) / 1024 + 4));
  const std::vector<float> heard = FromStart();
  ASSERT_GT(heard.size(), size_t{kBar + kExit + 2048});
  EXPECT_EQ(heard[kBar + 2048], kLevelC) << "entered at C";
  EXPECT_EQ(heard[kBar + kExit + 2048], 0.0f) << "the playlist ended after C";
}

TEST_F(SwitchHeardTest, ATransitionSegmentPlaysFromTheSyncPointToItsExitCue) {
  CSndMusicSwitchCtx* const context = Start(2, 0, 0, kC);
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(kStateB);
  EXPECT_EQ(context->GetNumPendingTransitions(), 2u) << "into the transition segment, then out of it";
  Run(static_cast<uint32_t>((kBar + kExit) / 1024 + 4));
  const std::vector<float> heard = FromStart();
  ASSERT_GT(heard.size(), size_t{kBar + kExit + 2048});
  EXPECT_EQ(heard[kBar - 1], kLevelA);
  EXPECT_EQ(heard[kBar + 2048], kLevelC);
  EXPECT_EQ(heard[kBar + kExit - 1], kLevelC);
  EXPECT_EQ(heard[kBar + kExit + 2048], kLevelB);
  EXPECT_EQ(context->GetActiveNode()->GetID(), kB);
}

TEST_F(SwitchHeardTest, TheSourceFadesOutBeforeThePointAndTheDestinationFadesInFromIt) {
  constexpr int32_t kFade = 24000; // 500 ms
  CSndMusicSwitchCtx* const context = Start(2, 0, 0, 0, 500, 500);
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(kStateB);
  Run(static_cast<uint32_t>((kBar + kFade) / 1024 + 4));
  const std::vector<float> heard = FromStart();
  ASSERT_GT(heard.size(), size_t{kBar + kFade + 2048});
  EXPECT_EQ(heard[kBar - kFade - 2048], kLevelA) << "before the fade-out";
  EXPECT_LT(heard[kBar - kFade / 2], kLevelA);
  EXPECT_GT(heard[kBar - kFade / 2], 0.0f);
  EXPECT_LT(heard[kBar + kFade / 2], kLevelB) << "B still fading in";
  EXPECT_GT(heard[kBar + kFade / 2], 0.0f);
  EXPECT_EQ(heard[kBar + kFade + 2048], kLevelB) << "B alone at its full level";
}

// A playlist of A then B plays; the rule waits for the next user cue, and A has none
// left: the point is B's user cue, in the next segment of the playlist's chain.
TEST_F(SwitchHeardTest, ASyncPointFoundOnlyInTheNextSegment) {
  constexpr int32_t kCue = 48000; // 1 s in
  const SndMusicMarker markers[] = {{1, 0}, {2, kCue}, {3, kExit}};
  for (const SndUniqueID id : {kA, kB}) {
    ASSERT_TRUE(Find<CSndMusicSegment>(id)->SetMarkers(markers, 3));
  }
  ReadPlaylist(kA);
  g_pStateMgr->SetStateInternal(kGroup, kStatePlaylist, true, true);
  CSndMusicSwitchCtx* const context = Start(5);
  ASSERT_NE(context, nullptr);
  Run(60); // past A's cue
  SetState(kStateC);
  EXPECT_EQ(context->GetNumPendingTransitions(), 1u);
  Run(static_cast<uint32_t>((kExit + kCue) / 1024 - 60 + 4));
  const std::vector<float> heard = FromStart();
  ASSERT_GT(heard.size(), size_t{kExit + kCue + 2048});
  EXPECT_EQ(heard[kExit - 1], kLevelA);
  EXPECT_EQ(heard[kExit + 2048], kLevelB) << "A's cue has passed: A plays out";
  EXPECT_EQ(heard[kExit + kCue - 1], kLevelB);
  EXPECT_EQ(heard[kExit + kCue + 2048], kLevelC) << "C from B's cue";
}

// Entry cue at 500 ms, exit cue at 3500 ms: at A's exit cue B enters, its pre-entry
// sounding under the end of A's active part and A's post-exit under B's start.
TEST_F(SwitchHeardTest, AtTheExitCueThePostExitPlaysOverTheDestinationsPreEntry) {
  constexpr int32_t kEntry = 24000;
  constexpr int32_t kExitCue = 168000;
  const SndMusicMarker markers[] = {{1, kEntry}, {2, kExitCue}};
  for (const SndUniqueID id : {kA, kB}) {
    ASSERT_TRUE(Find<CSndMusicSegment>(id)->SetMarkers(markers, 2));
  }
  CSndMusicSwitchCtx* const context = Start(7, 0, 0, 0, 0, 0, true);
  ASSERT_NE(context, nullptr);
  Run(10);
  SetState(kStateB);
  Run(static_cast<uint32_t>(kExit / 1024 + 4));
  const std::vector<float> heard = FromStart(); // from A's first sample, its pre-entry's
  const size_t bStarts = kExitCue - kEntry;
  ASSERT_GT(heard.size(), size_t{kExit + 2048});
  EXPECT_EQ(heard[bStarts - 1], kLevelA);
  EXPECT_EQ(heard[bStarts + 2048], kLevelA + kLevelB) << "B's pre-entry under A";
  EXPECT_EQ(heard[kExit - 1], kLevelA + kLevelB) << "A's post-exit over B";
  EXPECT_EQ(heard[kExit + 2048], kLevelB);
}

// The destination is a switch of its own (following a second group, at C): it starts
// at the outer point like any music, not when it is made.
TEST_F(SwitchHeardTest, ANestedSwitchStartsAtTheOuterPoint) {
  const std::vector<float> heard = SwitchToNested(kC, 0, false, 0);
  ASSERT_GT(heard.size(), size_t{kBar + 2048});
  EXPECT_EQ(heard[kBar - 1], kLevelA) << "nothing of C before the point";
  EXPECT_EQ(heard[kBar + 2048], kLevelC);
}

// The nested switch's music (D, whose entry cue is at 500 ms) is entered by the outer
// rule, with its pre-entry: the pre-entry sounds under A from 500 ms before the outer
// point, and D's entry cue falls on the point.
TEST_F(SwitchHeardTest, ANestedSwitchsMusicStartsItsWholeLeadBeforeTheOuterPoint) {
  constexpr SndUniqueID kD = 8700;
  constexpr float kLevelPre = 0.0625f;
  constexpr int32_t kEntry = 24000;
  ASSERT_NE(Segment(kD, kD + 1, {{0.0, 500.0, kLevelPre}, {500.0, 4000.0, kLevelC}}, 500.0, 4500.0, 4500.0),
            nullptr);
  const std::vector<float> heard = SwitchToNested(kD, 0, true, 0);
  const size_t preEntry = kBar - kEntry;
  ASSERT_GT(heard.size(), size_t{kBar + 2048});
  EXPECT_EQ(heard[preEntry - 1], kLevelA) << "nothing of D before its pre-entry";
  EXPECT_EQ(heard[preEntry + 2048], kLevelA + kLevelPre) << "D's pre-entry under A";
  EXPECT_EQ(heard[kBar - 1], kLevelA + kLevelPre);
  EXPECT_EQ(heard[kBar + 2048], kLevelC) << "D's entry cue on the point";
}

// The nested switch fades its music in over 500 ms by its own rule: the fade begins
// when that music does, at the outer point, not when the switch is made.
TEST_F(SwitchHeardTest, ANestedSwitchsFadeInBeginsWithItsMusic) {
  constexpr int32_t kFade = 24000;
  const std::vector<float> heard = SwitchToNested(kC, 500, false, kFade);
  ASSERT_GT(heard.size(), size_t{kBar + kFade + 2048});
  EXPECT_EQ(heard[kBar - 1], kLevelA) << "nothing of C before the point";
  EXPECT_GT(heard[kBar + 2048], 0.0f);
  EXPECT_LT(heard[kBar + 2048], kLevelC / 4) << "C's fade-in has only begun";
  EXPECT_GT(heard[kBar + kFade / 2], kLevelC / 4);
  EXPECT_LT(heard[kBar + kFade / 2], kLevelC * 3 / 4) << "half-way through the fade";
  EXPECT_EQ(heard[kBar + kFade + 2048], kLevelC);
}

// Another writer's bank may pair a switch value with a node that is not among the
// container's children: here the container and a switch outside it name each other.
// Each pairing alone is harmless; played, they would make contexts inside each other
// for ever. The second switch plays nothing for the value instead, and the container
// still follows its group.
TEST_F(SwitchHeardTest, SwitchesThatPairWithEachOtherPlayNothingForThatValue) {
  constexpr SndUniqueID kOther = 8700;
  SndMusicSwitchDesc other;
  other.groupType = 1;
  other.groupID = kGroup;
  other.pairs = {{kStateNested, kSwitch}};
  ASSERT_EQ(ReadItem(MusicSwitchItem(kOther, other)), SND_Success);
  morePairs = {{kStateNested, kOther}};
  SetState(kStateNested);
  CSndMusicSwitchCtx* const context = Start(0);
  ASSERT_NE(context, nullptr);
  Run(4);
  ASSERT_NE(context->GetActiveNode(), nullptr);
  EXPECT_EQ(context->GetActiveNode()->GetID(), kOther);
  SetState(kStateA);
  Run(4);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 8u * 1024);
  for (size_t s = 0; s < 4 * 1024; ++s) {
    ASSERT_EQ(heard[s], 0.0f) << "silence under the pair that loops: sample " << s;
  }
  EXPECT_EQ(heard.back(), kLevelA) << "the container goes on following its group";
  ASSERT_EQ(context->_Stop(SndMusicCtxFade{}, -1), SND_Success);
  Run(2);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u);
}

TEST_F(SwitchHeardTest, AStopsTheMusicAndLeavesTheGroup) {
  CSndMusicSwitchCtx* const context = Start(0);
  ASSERT_NE(context, nullptr);
  Run(4);
  ASSERT_EQ(context->_Stop(SndMusicCtxFade{}, -1), SND_Success);
  Run(2);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u);
  SetState(kStateB); // told nobody
  Run(2);
}

} // namespace
} // namespace quill::test
