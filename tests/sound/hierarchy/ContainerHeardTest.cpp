// Containers heard through the real upper renderer, lower engine and audio manager, run
// from the test thread, the output caught by the capture sink. Sounds and containers are
// read from the bank writer's items; each sound plays DC media of its own level, so the
// output shows which child plays when: a sample-accurate chain is the concatenation of
// its items, a cross-fade starts half an item before its end, short items chain at their
// end, a trigger rate waits at least 1024 samples, a stop during a cross-fade launches
// nothing, and a switch change swaps one child for another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "HierarchyHeardSupport.h"
#include "platform/system/ThreadSafety.h"
#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/audio/DynamicSequence.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/containers/CSndLayerContainer.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/CSndSwitchContainer.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/hierarchy/services/CSndHierarchyServices.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndContainerItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

using quill::test::HierarchyHeardTest;
using quill::tools::SndRandomSequenceDesc;

constexpr uint32_t kFrames = 1024;
constexpr SndUniqueID kContainer = 500;
constexpr SndUniqueID kA = 51;
constexpr SndUniqueID kB = 52;
constexpr SndUniqueID kC = 53;
// The DC levels of the three sounds: 8192, 16384 and 4096 of full scale.
constexpr float kLevelA = 0.25f;
constexpr float kLevelB = 0.5f;
constexpr float kLevelC = 0.125f;

class ContainerHeardTest : public HierarchyHeardTest {
protected:
  void SetUp() override {
    HierarchyHeardTest::SetUp();
    object = Register(1);
  }

  void ReleaseNodes() override {
    for (CSndParentNode* container : containers) {
      container->RemoveAllChildren();
      container->Release();
    }
    for (CSndSound* sound : sounds) {
      sound->Release();
    }
  }

  // A sound of the bank writer playing `frames` frames of DC at `level` (stereo at
  // 48000 Hz unless told otherwise).
  // `node` gives the sound's own node record (its instance limit, say).
  void Sound(SndUniqueID id, float level, uint32_t frames, uint16_t channels = 2, uint32_t rate = 48000,
             const quill::tools::SndNodeBaseDesc& node = {}) {
    ::tools::SampleMedia media;
    media.channels = channels;
    media.rate = rate;
    media.samples.assign(static_cast<size_t>(frames) * channels, static_cast<int16_t>(level * 32768.0f));
    media_.push_back(::tools::WritePcmMedia(media));
    const std::vector<uint8_t>& data = media_.back();
    quill::tools::SndSoundDesc desc;
    desc.node = node;
    const quill::tools::SndBankItemDesc item = quill::tools::SoundItem(id, desc);
    CSndSound* const sound = CSndSound::Create(id);
    ASSERT_NE(sound, nullptr);
    sounds.push_back(sound);
    ASSERT_EQ(sound->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false),
              SND_Success);
    sound->GetSource().SetSourceFromMemory(1, data.data(), id, id, 0, static_cast<uint32_t>(data.size()),
                                           kSndSourceLocationMedia << kSndSourceLocationShift);
  }

  CSndRandomSequenceContainer* Sequence(const std::vector<SndUniqueID>& ids, uint8_t mode, float timeMs,
                                        SndUniqueID id = kContainer) {
    SndRandomSequenceDesc desc;
    desc.playMode = 1;
    desc.continuous = true;
    desc.transitionMode = mode;
    desc.transitionTime = timeMs;
    desc.children = ids;
    for (const SndUniqueID id : ids) {
      desc.playlist.push_back({id, 50});
    }
    CSndRandomSequenceContainer* const container = CSndRandomSequenceContainer::Create(id, 0);
    EXPECT_EQ(ReadContainer(*container, quill::tools::RandomSequenceItem(id, desc)), SND_Success);
    return container;
  }

  // Keeps `container` to be let go at the end and reads the writer's item into it.
  template <class Container>
  SNDRESULT ReadContainer(Container& container, const quill::tools::SndBankItemDesc& item) {
    containers.push_back(&container);
    return container.ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false);
  }

  // A switch container that follows its switch: value 1 plays A, value 2 plays B, and
  // neither child goes on across a change. Null when the item does not read.
  CSndSwitchContainer* SwitchOfAAndB(SndUniqueID id, uint32_t group) {
    quill::tools::SndSwitchContainerDesc desc;
    desc.groupID = group;
    desc.continuousValidation = true;
    desc.children = {kA, kB};
    desc.packages = {{1, {kA}}, {2, {kB}}};
    desc.childParams = {{kA, false, false, 1, 0, 0}, {kB, false, false, 1, 0, 0}};
    CSndSwitchContainer* const switches = CSndSwitchContainer::Create(id);
    return ReadContainer(*switches, quill::tools::SwitchContainerItem(id, desc)) == SND_Success ? switches
                                                                                                : nullptr;
  }

  // `count` wakes of the audio thread, one buffer each.
  void Wakes(int count) {
    for (int i = 0; i < count; ++i) {
      Wake();
    }
  }

  SNDRESULT Play(CSndParameterNodeBase& node) {
    SndPlaybackParams params;
    params.gameObj = object;
    params.playingID = 7;
    params.firstPlay = true;
    return node.Play(params);
  }

  // The left channel of everything heard, frame by frame (silence as zeros).
  std::vector<float> Heard() const {
    std::vector<float> left;
    for (const quill::test::SndCapturedBlock& block : capture.Blocks()) {
      if (block.silence) {
        left.insert(left.end(), block.frames, 0.0f);
        continue;
      }
      for (uint32_t i = 0; i < block.frames; ++i) {
        left.push_back(block.samples[2 * i]);
      }
    }
    return left;
  }

  // The first frame from `from` on whose sample is not `value`; the length when none.
  static size_t FirstOtherThan(const std::vector<float>& heard, size_t from, float value) {
    for (size_t i = from; i < heard.size(); ++i) {
      if (heard[i] != value) {
        return i;
      }
    }
    return heard.size();
  }

  std::vector<CSndSound*> sounds;
  std::vector<CSndParentNode*> containers;
  CSndRegisteredObj* object = nullptr;

private:
  std::vector<std::vector<uint8_t>> media_;
};

// The first buffer of a voice fades in over its length; the rest plays at unit gain.
float Ramp(uint32_t frame) {
  return frame < kFrames ? static_cast<float>(frame) * (1.0f / kFrames) : 1.0f;
}

// A voice of DC `level` heard from frame `at` on for `frames` frames: it fades in over
// its first buffer, unless it carries on a sample-accurate chain.
void AddDc(std::vector<float>& expected, size_t at, uint32_t frames, float level, bool fadesIn = true) {
  for (uint32_t i = 0; i < frames; ++i) {
    expected[at + i] += fadesIn ? level * Ramp(i) : level;
  }
}

// Every frame heard is the one expected, to the last bit.
void ExpectFrames(const std::vector<float>& heard, const std::vector<float>& expected) {
  for (size_t i = 0; i < heard.size(); ++i) {
    ASSERT_EQ(heard[i], expected[i]) << "frame " << i;
  }
}

struct TwoItemCase {
  const char* name;
  uint8_t mode; // the container's transition
  float timeMs;
  uint32_t framesA;
  uint32_t framesB;
  int wakes;
  uint32_t startB;   // the frame B is heard from
  bool fadesInB;     // B starts a voice of its own, fading in over its first buffer
  bool passEndsSeen; // the chain has ended by the last wake
};

class ContainerTwoItems : public ContainerHeardTest, public ::testing::WithParamInterface<TwoItemCase> {};

// A chain of A and B: what is heard is A, fading in from the first frame, and B from
// the frame its transition starts it at.
TEST_P(ContainerTwoItems, BIsHeardWhereTheTransitionStartsIt) {
  const TwoItemCase& c = GetParam();
  Sound(kA, kLevelA, c.framesA);
  Sound(kB, kLevelB, c.framesB);
  CSndRandomSequenceContainer* const container = Sequence({kA, kB}, c.mode, c.timeMs);
  ASSERT_EQ(Play(*container), SND_Success);
  Wakes(c.wakes);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), static_cast<size_t>(c.wakes) * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, c.framesA, kLevelA);
  AddDc(expected, c.startB, c.framesB, kLevelB, c.fadesInB);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  if (c.passEndsSeen) {
    EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
    EXPECT_EQ(upper->GetNumActive(), 0u) << "the chain ended after its pass";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, ContainerTwoItems,
    ::testing::Values(
        // A sample-accurate chain is the concatenation of its items.
        TwoItemCase{"SampleAccurateIsTheConcatenation", 4, 0.0f, 3000, 2500, 7, 3000, false, true},
        // Items shorter than 50 ms (40 here) do not cross-fade: the next starts after the
        // first has ended, at the start of the buffer after the one in which it ended.
        TwoItemCase{"ItemsUnder50MsChainAtTheirEndWithoutCrossFade", 1, 2000.0f, 1920, 1920, 6, 2048, true,
                    false},
        // A trigger rate of 10 ms (480 samples) is raised to 1024: the second item enters
        // 1024 samples after the first started, the two then playing together.
        TwoItemCase{"ATriggerRateBelow1024SamplesIsRaisedTo1024", 5, 10.0f, 8000, 3000, 9, 1024, true,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// A 2000 ms cross-fade over items of 1000 ms is limited to half an item: the second
// enters exactly 500 ms before the first ends, the first falling from the buffer in
// which the second starts, and the second is at full level once the first has ended.
// Curve 1 (mode 2) and the linear curve (mode 1) shape the overlap apart and nothing else.
TEST_F(ContainerHeardTest, ACrossFadeIsHalfAnItemStartingThatLongBeforeTheEnd) {
  std::vector<std::vector<float>> runs;
  for (const uint8_t mode : {1, 2}) {
    const SndUniqueID first = mode == 1 ? kA : kC;
    Sound(first, kLevelA, 48000);
    Sound(first + 10, kLevelB, 48000);
    CSndRandomSequenceContainer* const container =
        Sequence({first, static_cast<SndUniqueID>(first + 10)}, mode, 2000.0f, kContainer + mode);
    capture.ClearRecords();
    ASSERT_EQ(Play(*container), SND_Success);
    Wakes(72);
    runs.push_back(Heard());
    const std::vector<float>& heard = runs.back();
    ASSERT_EQ(heard.size(), 72u * kFrames);
    for (uint32_t i = 0; i < 23553; ++i) {
      ASSERT_EQ(heard[i], kLevelA * Ramp(i)) << "mode " << int{mode} << " frame " << i << ": the first alone";
    }
    for (uint32_t i = 23553; i < 24000; ++i) {
      ASSERT_LT(heard[i], heard[i - 1])
          << "mode " << int{mode} << " frame " << i << ": the first falls alone";
    }
    EXPECT_GT(heard[24000], heard[23999])
        << "mode " << int{mode} << ": the second enters 500 ms before the end";
    EXPECT_EQ(FirstOtherThan(heard, 48128, kLevelB), 72000u)
        << "mode " << int{mode} << ": the second alone at full level, from the first's end to its own";
    EXPECT_EQ(FirstOtherThan(heard, 72000, 0.0f), heard.size()) << "mode " << int{mode} << ": one pass";
    EXPECT_NE(heard[47000], kLevelB) << "mode " << int{mode} << ": still fading";
  }
  const std::vector<float>& linear = runs[0];
  const std::vector<float>& curve1 = runs[1];
  EXPECT_TRUE(std::equal(linear.begin(), linear.begin() + 23553, curve1.begin()));
  EXPECT_TRUE(std::equal(linear.begin() + 48128, linear.end(), curve1.begin() + 48128));
  size_t apart = 0;
  for (size_t i = 24000; i < 48000; ++i) {
    apart += linear[i] != curve1[i] ? 1 : 0;
  }
  EXPECT_GT(apart, 20000u) << "the curves shape the overlap";
}

// A stop of the container while its items cross-fade ends both within the stop's buffer
// and launches nothing more: the third item is never heard.
TEST_F(ContainerHeardTest, AStopDuringACrossFadeLaunchesNothing) {
  Sound(kA, kLevelA, 48000);
  Sound(kB, kLevelB, 48000);
  Sound(kC, kLevelC, 48000);
  CSndRandomSequenceContainer* const container = Sequence({kA, kB, kC}, 1, 2000.0f);
  ASSERT_EQ(Play(*container), SND_Success);
  Wakes(30);
  ASSERT_EQ(upper->GetNumActive(), 2u) << "the two items cross-fade";
  // What a stop action on the container does: what plays stops, what waits goes.
  container->Stop(object, 0, 0, 4);
  audio.StopPendingActions(kContainer, object);
  Wakes(120);
  const std::vector<float> heard = Heard();
  EXPECT_EQ(FirstOtherThan(heard, 31 * kFrames, 0.0f), heard.size())
      << "silent from the buffer after the stop";
  EXPECT_EQ(upper->GetNumActive(), 0u);
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
}

// A switch container inside a chain that plays two children at once: both are heard
// together, and the chain's next item starts after the longer of them has ended.
TEST_F(ContainerHeardTest, AChainGoesOnAfterTheLastOfASwitchContainersChildren) {
  constexpr SndUniqueID kSwitch = 600;
  constexpr uint32_t kGroup = 77;
  Sound(kA, kLevelA, 3000);
  Sound(kB, kLevelB, 5000);
  Sound(kC, kLevelC, 2000);
  quill::tools::SndSwitchContainerDesc desc;
  desc.groupID = kGroup;
  desc.children = {kA, kB};
  desc.packages = {{1, {kA, kB}}};
  CSndSwitchContainer* const switches = CSndSwitchContainer::Create(kSwitch);
  ASSERT_EQ(ReadContainer(*switches, quill::tools::SwitchContainerItem(kSwitch, desc)), SND_Success);
  CSndRandomSequenceContainer* const chain = Sequence({kSwitch, kC}, 0, 0.0f);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  ASSERT_EQ(Play(*chain), SND_Success);
  Wakes(8);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 8u * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 3000, kLevelA);
  AddDc(expected, 0, 5000, kLevelB);
  AddDc(expected, 5120, 2000, kLevelC); // the buffer after the one in which the longer ended
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  EXPECT_EQ(switches->GetNumContinuationLists(), 0u);
  EXPECT_EQ(upper->GetNumActive(), 0u);
}

// An endless chain with no delay between its items, over a switch container whose value
// lists no children: each turn plays nothing and the chain goes on at once. It walks on
// a buffer at a time, rather than inside its own turn until the stack runs out, and the
// child of a value set later is heard from the buffer after the change.
TEST_F(ContainerHeardTest, AnEndlessChainOfItemsThatPlayNothingWaitsForTheNextBuffer) {
  constexpr SndUniqueID kSwitch = 604;
  constexpr uint32_t kGroup = 81;
  constexpr uint32_t kSilent = 2;
  Sound(kA, kLevelA, 48000);
  quill::tools::SndSwitchContainerDesc desc;
  desc.groupID = kGroup;
  desc.children = {kA};
  desc.packages = {{1, {kA}}, {kSilent, {}}};
  CSndSwitchContainer* const switches = CSndSwitchContainer::Create(kSwitch);
  ASSERT_EQ(ReadContainer(*switches, quill::tools::SwitchContainerItem(kSwitch, desc)), SND_Success);
  SndRandomSequenceDesc chainDesc;
  chainDesc.playMode = 1;
  chainDesc.continuous = true;
  chainDesc.loopCount = 0;
  chainDesc.transitionMode = 3; // a delay of 0 ms
  chainDesc.children = {kSwitch};
  chainDesc.playlist = {{kSwitch, 50}};
  CSndRandomSequenceContainer* const chain = CSndRandomSequenceContainer::Create(kContainer, 0);
  ASSERT_EQ(ReadContainer(*chain, quill::tools::RandomSequenceItem(kContainer, chainDesc)), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, kSilent, object), SND_Success);
  EXPECT_EQ(Play(*chain), SND_Success);
  Wakes(4);
  EXPECT_EQ(upper->GetNumActive(), 0u);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  Wakes(4);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 8u * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 4 * kFrames, 4 * kFrames, kLevelA);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  EXPECT_EQ(upper->GetNumActive(), 1u);
  chain->Stop(object, 0, 0, 4);
}

// A chain paused twice with a fade while its item ends: the next item takes over the
// pause count of 2 and the pause fade, falls silent with it, and plays again only after
// two resumes.
TEST_F(ContainerHeardTest, AChainPausedTwiceHandsItsPauseCountToTheNextItem) {
  Sound(kA, kLevelA, 3000);
  Sound(kB, kLevelB, 48000);
  CSndRandomSequenceContainer* const container = Sequence({kA, kB}, 0, 0.0f);
  ASSERT_EQ(Play(*container), SND_Success);
  Wake();
  CSndPlaybackInstance* const first = upper->GetLastActive();
  ASSERT_NE(first, nullptr);
  first->PauseWithFade(SndFadeRequest{200, 4});
  first->PauseWithFade(SndFadeRequest{200, 4});
  ASSERT_EQ(first->GetPauseCount(), 2u);
  Wake();
  Wake(); // the first item's media ends in this buffer, while its pause fade runs
  ASSERT_EQ(upper->GetNumActive(), 1u);
  CSndPlaybackInstance* const second = upper->GetLastActive();
  ASSERT_NE(second, first);
  ASSERT_EQ(second->GetNode()->GetID(), kB);
  EXPECT_EQ(second->GetPauseCount(), 2u) << "the chain's pause count";
  EXPECT_TRUE(second->HasPauseFade()) << "the running pause fade was taken over";
  Wakes(12);
  EXPECT_TRUE(second->IsPaused()) << "paused at the end of the fade it took over";
  second->ResumeWithFade(SndFadeRequest{0, 4}, false);
  Wakes(3);
  EXPECT_TRUE(second->IsPaused()) << "one resume of two";
  const size_t resumedAt = Heard().size();
  second->ResumeWithFade(SndFadeRequest{0, 4}, false);
  Wakes(3);
  const std::vector<float> heard = Heard();
  const std::vector<float> fade(heard.begin() + 3 * kFrames, heard.begin() + 6 * kFrames);
  for (size_t i = 1; i < fade.size(); ++i) {
    ASSERT_LE(fade[i], fade[i - 1]) << "frame " << 3 * kFrames + i << ": the second falls on with the fade";
  }
  EXPECT_LT(fade.front(), kLevelB) << "the second starts where the fade had brought the first";
  EXPECT_EQ(FirstOtherThan(heard, 17 * kFrames, 0.0f), resumedAt + 1)
      << "silent until the second resume, which rises from the first frame of its buffer";
  EXPECT_EQ(heard.back(), kLevelB);
}

// A chain paused twice while its next item waits: the pause fade that ends meanwhile
// holds the waiting item, one plain resume leaves it held (nothing is heard), and the
// second lets it play, at full level and no longer counted as paused.
TEST_F(ContainerHeardTest, AWaitingItemPausedTwicePlaysOnlyAfterTheSecondResume) {
  Sound(kA, kLevelA, 3000);
  Sound(kB, kLevelB, 48000);
  CSndRandomSequenceContainer* const container = Sequence({kA, kB}, 3, 1000.0f);
  ASSERT_EQ(Play(*container), SND_Success);
  Wake();
  CSndPlaybackInstance* const first = upper->GetLastActive();
  ASSERT_NE(first, nullptr);
  first->PauseWithFade(SndFadeRequest{200, 4});
  first->PauseWithFade(SndFadeRequest{200, 4});
  for (int i = 0; i < 20; ++i) {
    Wake(); // the first ends while it fades; the fade ends while the next waits
  }
  ASSERT_EQ(upper->GetNumActive(), 0u);
  audio.ResumePausedPendingActions(kContainer, object, false);
  Wakes(60);
  EXPECT_EQ(upper->GetNumActive(), 0u) << "one resume of two: the next item still waits";
  const size_t resumedAt = Heard().size();
  EXPECT_EQ(FirstOtherThan(Heard(), 4 * kFrames, 0.0f), resumedAt) << "silent while held";
  audio.ResumePausedPendingActions(kContainer, object, false);
  Wakes(40);
  ASSERT_EQ(upper->GetNumActive(), 1u);
  CSndPlaybackInstance* const second = upper->GetLastActive();
  EXPECT_EQ(second->GetNode()->GetID(), kB);
  EXPECT_EQ(second->GetPauseCount(), 0u) << "both pauses were undone";
  EXPECT_FALSE(second->IsPaused());
  const std::vector<float> heard = Heard();
  const size_t start = FirstOtherThan(heard, resumedAt, 0.0f);
  ASSERT_LT(start, heard.size()) << "the second resume lets the next item play";
  EXPECT_EQ(heard.back(), kLevelB);
  container->Stop(object, 0, 0, 4);
}

// A chain paused twice with a fade before its first item is heard, at a trigger rate:
// the next item launched meanwhile takes the fade and the count over and falls silent
// with the first; two resumes of the chain bring both back, one leaves both silent.
TEST_F(ContainerHeardTest, AChainPausedTwiceAtATriggerRateComesBackAfterTwoResumes) {
  Sound(kA, kLevelA, 48000);
  Sound(kB, kLevelB, 48000);
  CSndRandomSequenceContainer* const container = Sequence({kA, kB}, 5, 10.0f);
  ASSERT_EQ(Play(*container), SND_Success);
  CSndPlaybackInstance* const first = upper->GetLastActive();
  ASSERT_NE(first, nullptr);
  first->PauseWithFade(SndFadeRequest{200, 4});
  first->PauseWithFade(SndFadeRequest{200, 4});
  Wakes(16);
  ASSERT_EQ(upper->GetNumActive(), 2u) << "the next item started and took the fade over";
  // What a resume of the container does: what plays and what waits of it resume.
  const auto resume = [&] {
    for (CSndPlaybackInstance* instance : {upper->GetFirstActive(), upper->GetLastActive()}) {
      instance->ResumeWithFade(SndFadeRequest{0, 4}, false);
    }
    audio.ResumePausedPendingActions(kContainer, object, false);
  };
  resume();
  Wakes(4);
  const size_t resumedAt = Heard().size();
  EXPECT_EQ(FirstOtherThan(Heard(), 12 * kFrames, 0.0f), resumedAt) << "one resume of two: silent";
  resume();
  Wakes(3);
  EXPECT_FALSE(upper->GetFirstActive()->IsPaused());
  EXPECT_FALSE(upper->GetLastActive()->IsPaused());
  EXPECT_EQ(Heard().back(), kLevelA + kLevelB) << "both play again at full level";
  container->Stop(object, 0, 0, 4);
}

struct BreakCase {
  const char* name;
  bool outer;      // the break names the outer container, else the inner one
  float nextLevel; // what is heard from the waiting item's frame on
};

class ContainerBreak : public ContainerHeardTest, public ::testing::WithParamInterface<BreakCase> {};

// An inner sequence walked inside an outer continuous one, 100 ms between items: while
// the inner's second item waits, a break of the inner container re-aims the waiting
// item at the outer's next child; a break of the outer one cancels it.
TEST_P(ContainerBreak, ABreakReAimsOrCancelsTheWaitingItem) {
  constexpr SndUniqueID kInner = 510;
  constexpr SndUniqueID kW = 54;
  const BreakCase& c = GetParam();
  Sound(kA, kLevelA, 1000);
  Sound(kC, kLevelC, 2000);
  Sound(kW, kLevelB, 2000);
  SndRandomSequenceDesc inner;
  inner.playMode = 1;
  inner.continuous = true;
  inner.children = {kA, kC};
  inner.playlist = {{kA, 50}, {kC, 50}};
  inner.transitionMode = 3; // the container walked times the items: 100 ms between them
  inner.transitionTime = 100.0f;
  CSndRandomSequenceContainer* const innerContainer = CSndRandomSequenceContainer::Create(kInner, 0);
  ASSERT_EQ(ReadContainer(*innerContainer, quill::tools::RandomSequenceItem(kInner, inner)), SND_Success);
  CSndRandomSequenceContainer* const outer = Sequence({kInner, kW}, 3, 100.0f);
  ASSERT_EQ(Play(*outer), SND_Success);
  Wake(); // the first item ends in this buffer; the next waits 4800 samples
  audio.StopPendingPlayActions(c.outer ? kContainer : kInner, object);
  Wakes(8);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 9u * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 1000, kLevelA);
  if (c.nextLevel != 0.0f) {
    for (uint32_t i = 4800; i < 6800; ++i) {
      expected[i] = c.nextLevel * Ramp(i - 4096);
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
}

INSTANTIATE_TEST_SUITE_P(Breaks, ContainerBreak,
                         ::testing::Values(BreakCase{"OfTheInnerReAimsAtTheOutersNextChild", false, kLevelB},
                                           BreakCase{"OfTheOuterCancels", true, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A break of the inner container while its item plays, once the item has found the next
// one of the inner run: the run's end is told to the outer chain, whose next item then
// plays, and the chain gives back every hold it took on the inner container, so that the
// container goes with its bank.
TEST_F(ContainerHeardTest, ABreakOfAPlayingInnerRunLetsTheInnerContainerGo) {
  constexpr SndUniqueID kInner = 511;
  constexpr SndUniqueID kW = 55;
  Sound(kA, kLevelA, 3000);
  Sound(kC, kLevelC, 2000);
  Sound(kW, kLevelB, 2000);
  SndRandomSequenceDesc inner;
  inner.playMode = 1;
  inner.continuous = true;
  inner.children = {kA, kC};
  inner.playlist = {{kA, 50}, {kC, 50}};
  CSndRandomSequenceContainer* const innerContainer = CSndRandomSequenceContainer::Create(kInner, 0);
  ASSERT_EQ(ReadContainer(*innerContainer, quill::tools::RandomSequenceItem(kInner, inner)), SND_Success);
  CSndRandomSequenceContainer* const outer = Sequence({kInner, kW}, 0, 0.0f);
  const auto holds = [](CSndParameterNodeBase& node) {
    node.AddRef();
    return node.Release();
  };
  const uint32_t before = holds(*innerContainer);
  ASSERT_EQ(Play(*outer), SND_Success);
  Wake(); // A starts, and knows C comes next
  SndNodeActionParams breakInner;
  breakInner.kind = SndNodeActionKind::Break;
  breakInner.gameObj = object;
  breakInner.breakTargetID = kInner;
  ASSERT_EQ(innerContainer->ExecuteAction(breakInner), SND_Success);
  audio.StopPendingPlayActions(kInner, object);
  Wakes(7);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 8u * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 3000, kLevelA);
  AddDc(expected, 3072, 2000, kLevelB); // W, from the buffer after A's end
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  EXPECT_EQ(upper->GetNumActive(), 0u);
  EXPECT_EQ(holds(*innerContainer), before) << "the chain holds the inner container no more";
}

int g_eventEnds = 0;

void CountEventEnd(SndCallbackType type, SndCallbackInfo* /*info*/) {
  if (type == SndCallback_EndOfEvent) {
    ++g_eventEnds;
  }
}

// The heard tests with the playing manager of a post, whose end of event is counted.
class ContainerPostHeardTest : public ContainerHeardTest {
protected:
  void SetUp() override {
    ContainerHeardTest::SetUp();
    ASSERT_EQ(playing.Init(), SND_Success);
    g_pPlayingMgr = &playing;
    SndPlayingItemParams post;
    post.playingID = kPlayingID;
    ASSERT_EQ(playing.AddItem(post, CountEventEnd, nullptr, SndCallback_EndOfEvent, 0xE1), SND_Success);
    g_eventEnds = 0;
  }
  void TearDown() override {
    StopEngine();
    g_pPlayingMgr = nullptr;
    playing.Term();
    ContainerHeardTest::TearDown();
  }

  // The post's own count goes once the play is made, as the action that posted it ends.
  SNDRESULT Post(CSndParameterNodeBase& node) {
    SndPlaybackParams params;
    params.gameObj = object;
    params.playingID = kPlayingID;
    params.firstPlay = true;
    const SNDRESULT result = node.Play(params);
    playing.RemoveItemActionCount(kPlayingID);
    return result;
  }

  static constexpr SndPlayingID kPlayingID = 11;
  CSndPlayingMgr playing;
};

struct HandedPauseCase {
  const char* name;
  int pauses; // of the switch container's plays
};

class ContainerHandedPause : public ContainerPostHeardTest,
                             public ::testing::WithParamInterface<HandedPauseCase> {};

// An endless sample-accurate chain of C and a switch container's child A shares one
// voice, A handing it over to C inside a buffer. A pause of the switch container's plays
// in the buffer in which A ends was A's: C, which has the voice at that buffer's end,
// plays on to its end, the chain goes on, and a stop without a fade ends it and the post.
TEST_P(ContainerHandedPause, ThePauseOfTheItemThatHandedTheVoiceOverLeavesTheNextPlaying) {
  const HandedPauseCase& c = GetParam();
  constexpr SndUniqueID kSwitch = 607;
  constexpr uint32_t kGroup = 84;
  Sound(kC, kLevelC, 1500);
  Sound(kA, kLevelA, 3000);
  quill::tools::SndSwitchContainerDesc desc;
  desc.groupID = kGroup;
  desc.children = {kA};
  desc.packages = {{1, {kA}}};
  CSndSwitchContainer* const switches = CSndSwitchContainer::Create(kSwitch);
  ASSERT_EQ(ReadContainer(*switches, quill::tools::SwitchContainerItem(kSwitch, desc)), SND_Success);
  SndRandomSequenceDesc chain;
  chain.playMode = 1;
  chain.continuous = true;
  chain.loopCount = 0;
  chain.transitionMode = 4;
  chain.children = {kC, kSwitch};
  chain.playlist = {{kC, 50}, {kSwitch, 50}};
  CSndRandomSequenceContainer* const outer = CSndRandomSequenceContainer::Create(kContainer, 0);
  ASSERT_EQ(ReadContainer(*outer, quill::tools::RandomSequenceItem(kContainer, chain)), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  ASSERT_EQ(Post(*outer), SND_Success);
  Wakes(4); // C from frame 0, A from 1500 to 4500: A ends in the fifth buffer
  ASSERT_EQ(upper->GetNumActive(), 2u) << "A, and C queued on its voice";
  ASSERT_EQ(upper->GetFirstActive()->GetNode()->GetID(), kA);
  for (int i = 0; i < c.pauses; ++i) {
    switches->Pause(nullptr, 0, 0, 4);
  }
  Wakes(2);
  // The pause's fall over the buffer A ended in reaches C's part of it too (the voice's
  // volume moves once a buffer); C then rises again over the next, to its end at 6000.
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 6 * kFrames);
  for (size_t f = kFrames * 5 + 1; f < 6000; ++f) {
    ASSERT_GT(heard[f], heard[f - 1]) << "C rising again at frame " << f;
  }
  EXPECT_GT(heard[5999], kLevelC * 0.8f);
  ASSERT_FALSE(upper->GetFirstActive() == nullptr);
  EXPECT_EQ(upper->GetFirstActive()->GetNode()->GetID(), kA) << "and the chain went on to the next A";
  outer->Stop(nullptr, 0, 0, 4);
  Wakes(3);
  EXPECT_EQ(upper->GetNumActive(), 0u) << "the stop ends the chain";
  EXPECT_EQ(g_eventEnds, 1) << "the post ends once";
  EXPECT_EQ(playing.GetNumItems(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pauses, ContainerHandedPause,
                         ::testing::Values(HandedPauseCase{"Once", 1}, HandedPauseCase{"Twice", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class StopTarget { Switch, SoundA, Chain };

struct HandedStopCase {
  const char* name;
  StopTarget target;
  uint32_t fadeMs;
  int wakesBefore;    // 4: in the buffer in which A ends; 2: long before
  uint16_t channelsC; // C of another channel count than A cannot go on in A's chain
  // Only A stopped: C is heard over [from, to). The chain stopped: silence from `from`,
  // A's end, on.
  uint32_t from;
  uint32_t to;
};

class ContainerHandedStop : public ContainerPostHeardTest,
                            public ::testing::WithParamInterface<HandedStopCase> {
protected:
  CSndParameterNodeBase& Target(StopTarget target) const {
    switch (target) {
    case StopTarget::Switch:
      return *switches;
    case StopTarget::SoundA:
      return *soundA;
    case StopTarget::Chain:
      break;
    }
    return *outer;
  }

  CSndSwitchContainer* switches = nullptr;
  CSndSound* soundA = nullptr;
  CSndRandomSequenceContainer* outer = nullptr;
};

// An endless sample-accurate chain of C (1500 frames) and a switch container's child A
// (3000) shares one voice: C from frame 0, A from 1500, and C again from 4500, inside
// the fifth buffer; C waits on the voice from the buffer after A's start. A stop of A
// (of the switch container's plays, or of A's sound), in the buffer in which A hands the
// voice over or long before, was A's alone: C plays whole and the chain goes on. A stop
// of the chain leaves nothing heard after A, not even the start of C, and ends the post
// once.
TEST_P(ContainerHandedStop, AStopOfOneItemLeavesTheNextPlaying) {
  const HandedStopCase& c = GetParam();
  constexpr SndUniqueID kSwitch = 607;
  constexpr uint32_t kGroup = 84;
  Sound(kC, kLevelC, 1500, c.channelsC);
  Sound(kA, kLevelA, 3000);
  soundA = sounds.back();
  quill::tools::SndSwitchContainerDesc desc;
  desc.groupID = kGroup;
  desc.children = {kA};
  desc.packages = {{1, {kA}}};
  switches = CSndSwitchContainer::Create(kSwitch);
  ASSERT_EQ(ReadContainer(*switches, quill::tools::SwitchContainerItem(kSwitch, desc)), SND_Success);
  SndRandomSequenceDesc chain;
  chain.playMode = 1;
  chain.continuous = true;
  chain.loopCount = 0;
  chain.transitionMode = 4;
  chain.children = {kC, kSwitch};
  chain.playlist = {{kC, 50}, {kSwitch, 50}};
  outer = CSndRandomSequenceContainer::Create(kContainer, 0);
  ASSERT_EQ(ReadContainer(*outer, quill::tools::RandomSequenceItem(kContainer, chain)), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  ASSERT_EQ(Post(*outer), SND_Success);
  Wakes(c.wakesBefore);
  ASSERT_EQ(upper->GetNumActive(), 2u) << "A, and C to go on from it";
  ASSERT_EQ(upper->GetFirstActive()->GetNode()->GetID(), kA);
  ASSERT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u);
  Target(c.target).Stop(nullptr, 0, c.fadeMs, 4);
  Wakes(3);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), static_cast<size_t>(c.wakesBefore + 3) * kFrames);
  if (c.target == StopTarget::Chain) {
    EXPECT_GT(heard[c.from - 1], 0.0f) << "A to its end";
    EXPECT_EQ(FirstOtherThan(heard, c.from, 0.0f), heard.size()) << "nothing after A";
    EXPECT_EQ(upper->GetNumActive(), 0u);
    EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
    EXPECT_EQ(g_eventEnds, 1) << "the post ends once";
    EXPECT_EQ(playing.GetNumItems(), 0u);
    return;
  }
  // C, quieter than A, to its last frame. The fall of A's stop over its last buffer
  // reaches C's part of it, and C rises again over the next: a buffer that rises from
  // silence starts with a silent frame.
  const float belowA = (kLevelA + kLevelC) * 0.5f;
  for (size_t f = c.from; f < c.to; ++f) {
    if (f % kFrames != 0) {
      ASSERT_GT(heard[f], 0.0f) << "C heard at frame " << f;
    }
    ASSERT_LT(heard[f], belowA) << "C, not the next A, at frame " << f;
  }
  EXPECT_GE(heard[c.to - 1], heard[c.to - 2]) << "C no longer falls with A's stop at its end";
  bool chainGoesOn = false;
  for (const CSndPlaybackInstance* i = upper->GetFirstActive(); i != nullptr; i = i->m_pNextActive) {
    chainGoesOn = chainGoesOn || i->GetNode()->GetID() == kA;
  }
  EXPECT_TRUE(chainGoesOn) << "the chain goes on to the next A";
  EXPECT_EQ(g_eventEnds, 0);
  outer->Stop(nullptr, 0, 0, 4);
  Wakes(3);
  EXPECT_EQ(upper->GetNumActive(), 0u) << "the stop ends the chain";
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  EXPECT_EQ(g_eventEnds, 1) << "the post ends once";
  EXPECT_EQ(playing.GetNumItems(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, ContainerHandedStop,
    ::testing::Values(
        HandedStopCase{"TheSwitchWithoutAFade", StopTarget::Switch, 0, 4, 2, 4500, 6000},
        HandedStopCase{"TheSoundWithoutAFade", StopTarget::SoundA, 0, 4, 2, 4500, 6000},
        // A fade shorter than a buffer ends before the voice's next buffer: the stop it
        // brings lands in the buffer in which A ends.
        HandedStopCase{"TheSwitchWithAShortFade", StopTarget::Switch, 5, 4, 2, 4500, 6000},
        // A mono C and a stereo A cannot share a buffer: each item starts in the buffer
        // after the one before ended (A from 2048 to 5048, C from 5120 to 6620).
        HandedStopCase{"TheSwitchBeforeAnItemOfOtherChannels", StopTarget::Switch, 0, 4, 1, 5120, 6620},
        // A stopped long before its end hands the voice to C at the end of the stop's
        // buffer: C fades in from 3072 to 4572, and A again follows it sample-accurately.
        HandedStopCase{"TheSwitchLongBefore", StopTarget::Switch, 0, 2, 2, 3072, 4572},
        HandedStopCase{"TheSoundLongBefore", StopTarget::SoundA, 0, 2, 2, 3072, 4572},
        HandedStopCase{"TheChainLongBefore", StopTarget::Chain, 0, 2, 2, 3072, 0},
        HandedStopCase{"TheChainWithoutAFade", StopTarget::Chain, 0, 4, 2, 4500, 0},
        HandedStopCase{"TheChainWithAShortFade", StopTarget::Chain, 5, 4, 2, 4500, 0},
        HandedStopCase{"TheChainBeforeAnItemOfOtherChannels", StopTarget::Chain, 0, 4, 1, 5048, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct PausedStopCase {
  const char* name;
  bool postPaused; // the pause is the whole post's, B's too, and the post is resumed later
};

class ContainerPausedItemStop : public ContainerPostHeardTest,
                                public ::testing::WithParamInterface<PausedStopCase> {};

// A sample-accurate chain of A (3000 frames), B (2500) and C (2000), B waiting on A's
// voice from A's start. A paused, falling silent over the pause's buffer, and then
// stopped alone is A's stop alone, as a stop of A while it plays: B takes the voice over
// from the stop's buffer, fading in over it (or, paused with the post, from the buffer
// its resume reaches), plays whole, C follows it sample-accurately, and the post ends
// once.
TEST_P(ContainerPausedItemStop, TheNextItemTakesTheVoiceOver) {
  const PausedStopCase& c = GetParam();
  Sound(kA, kLevelA, 3000);
  Sound(kB, kLevelB, 2500);
  Sound(kC, kLevelC, 2000);
  CSndRandomSequenceContainer* const chain = Sequence({kA, kB, kC}, 4, 0.0f);
  ASSERT_EQ(Post(*chain), SND_Success);
  Wake();
  ASSERT_EQ(upper->GetNumActive(), 2u) << "A, and B to go on from it";
  if (c.postPaused) {
    chain->Pause(nullptr, 0, 0, 4);
  } else {
    sounds[0]->Pause(nullptr, 0, 0, 4);
  }
  Wake();
  sounds[0]->Stop(nullptr, 0, 0, 4);
  uint32_t startB = 2 * kFrames;
  if (c.postPaused) {
    Wakes(2);
    chain->Resume(nullptr, 0, 0, 4);
    startB = 4 * kFrames;
  }
  Wakes(6);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), startB + 6 * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, kFrames, kLevelA);
  for (uint32_t i = 0; i < kFrames; ++i) {
    expected[kFrames + i] = kLevelA * static_cast<float>(kFrames - i) / kFrames; // the pause's fall
  }
  AddDc(expected, startB, 2500, kLevelB);
  AddDc(expected, startB + 2500, 2000, kLevelC, false);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  EXPECT_EQ(upper->GetNumActive(), 0u);
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  EXPECT_EQ(g_eventEnds, 1) << "the post ends once";
}

INSTANTIATE_TEST_SUITE_P(Pauses, ContainerPausedItemStop,
                         ::testing::Values(PausedStopCase{"PausedAlone", false},
                                           PausedStopCase{"PausedWithThePost", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sample-accurate chain of a long A (48000 frames), B (2500) and C (2000), B waiting on
// A's voice from A's start. A stop of B alone, long before A's end, ends B there: its
// instance and its play count go in the stop's buffer, rather than being held until A
// has ended; A plays on untouched to its end, nothing follows it, and the post ends once.
TEST_F(ContainerPostHeardTest, AStopOfTheWaitingItemEndsItAtOnce) {
  Sound(kA, kLevelA, 48000);
  Sound(kB, kLevelB, 2500);
  Sound(kC, kLevelC, 2000);
  Sequence({kA, kB, kC}, 4, 0.0f);
  ASSERT_EQ(Post(*containers.back()), SND_Success);
  Wakes(2);
  ASSERT_EQ(upper->GetNumActive(), 2u) << "A, and B queued on its voice";
  sounds[1]->Stop(nullptr, 0, 0, 4);
  Wake();
  EXPECT_EQ(upper->GetNumActive(), 1u) << "B ended at its stop";
  EXPECT_EQ(sounds[1]->GetPlayCount(), 0u);
  EXPECT_EQ(g_eventEnds, 0);
  Wakes(47);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 50 * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 48000, kLevelA);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  EXPECT_EQ(upper->GetNumActive(), 0u);
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  EXPECT_EQ(g_eventEnds, 1) << "the post ends once";
}

std::vector<SndPlayingID> g_postsEnded;

void RecordPostEnd(SndCallbackType type, SndCallbackInfo* info) {
  if (type == SndCallback_EndOfEvent) {
    g_postsEnded.push_back(static_cast<SndEventCallbackInfo*>(info)->playingID);
  }
}

struct KillCase {
  const char* name;
  size_t limited;   // the sound held to one instance: 0 A, that plays, or 1 B, that waits
  bool pausedFirst; // A is paused when the kill comes
};

class ContainerKilledItem : public ContainerPostHeardTest, public ::testing::WithParamInterface<KillCase> {};

// A sample-accurate chain of A (6000 frames), B (2500) and C (2000), B waiting on A's
// voice; one of A and B is held to one instance, and a play of that sound of its own
// kills the chain's, the oldest, to make its room. The chain's items share the one
// voice, and the kill ends the chain: A falls silent over the kill's buffer (or is no
// longer heard, paused), B and C are never heard, the chain's post ends at once, and
// the play alone fades in over the kill's buffer, plays whole and ends its own post.
// Every play count is back to zero.
TEST_P(ContainerKilledItem, AKillOfAChainsItemEndsTheChain) {
  const KillCase& c = GetParam();
  constexpr SndPlayingID kAlone = 12;
  constexpr uint32_t kFramesA = 6000;
  constexpr uint32_t kFramesB = 2500;
  quill::tools::SndNodeBaseDesc limited;
  limited.maxInstances = 1;
  limited.limitOverridesParent = 1;
  const quill::tools::SndNodeBaseDesc free;
  Sound(kA, kLevelA, kFramesA, 2, 48000, c.limited == 0 ? limited : free);
  Sound(kB, kLevelB, kFramesB, 2, 48000, c.limited == 1 ? limited : free);
  Sound(kC, kLevelC, 2000);
  CSndRandomSequenceContainer* const chain = Sequence({kA, kB, kC}, 4, 0.0f);
  SndPlayingItemParams alone;
  alone.playingID = kAlone;
  ASSERT_EQ(playing.AddItem(alone, RecordPostEnd, nullptr, SndCallback_EndOfEvent, 0xE2), SND_Success);
  g_postsEnded.clear();
  ASSERT_EQ(Post(*chain), SND_Success);
  Wakes(2);
  ASSERT_EQ(upper->GetNumActive(), 2u) << "A, and B queued on its voice";
  // A falls silent over the kill's buffer, or over the pause's before it.
  const uint32_t fallsAt = 2 * kFrames;
  uint32_t killedAt = fallsAt;
  if (c.pausedFirst) {
    sounds[0]->Pause(nullptr, 0, 0, 4);
    Wakes(2);
    killedAt += 2 * kFrames;
  }
  SndPlaybackParams params;
  params.gameObj = object;
  params.playingID = kAlone;
  params.firstPlay = true;
  ASSERT_EQ(sounds[c.limited]->Play(params), SND_Success);
  playing.RemoveItemActionCount(kAlone);
  Wakes(2);
  EXPECT_EQ(g_eventEnds, 1) << "the chain's post ended";
  EXPECT_EQ(upper->GetNumActive(), 1u) << "the play alone goes on";
  Wakes(6);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), killedAt + 8 * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, fallsAt, kLevelA);
  for (uint32_t i = 0; i < kFrames; ++i) {
    expected[fallsAt + i] = kLevelA * static_cast<float>(kFrames - i) / kFrames;
  }
  AddDc(expected, killedAt, c.limited == 0 ? kFramesA : kFramesB, c.limited == 0 ? kLevelA : kLevelB);
  for (size_t f = 0; f < heard.size(); ++f) {
    ASSERT_NEAR(heard[f], expected[f], 1e-6f) << "frame " << f;
  }
  EXPECT_EQ(upper->GetNumActive(), 0u);
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  EXPECT_EQ(g_eventEnds, 1);
  EXPECT_EQ(g_postsEnded, std::vector<SndPlayingID>{kAlone});
  EXPECT_EQ(playing.GetNumItems(), 0u);
  for (CSndSound* sound : sounds) {
    EXPECT_EQ(sound->GetPlayCount(), 0u) << "sound " << sound->GetID();
  }
  EXPECT_EQ(chain->GetPlayCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kills, ContainerKilledItem,
                         ::testing::Values(KillCase{"OfThePlayingItem", 0, false},
                                           KillCase{"OfThePausedItem", 0, true},
                                           KillCase{"OfTheWaitingItem", 1, false},
                                           KillCase{"OfTheItemWaitingOnAPausedOne", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sample-accurate chain whose next item has a sample rate the voice cannot convert
// (one a file may well state): the item before plays to its last frame, the next is
// never heard, and the chain ends with the voice.
TEST_F(ContainerHeardTest, ANextItemOfARateTheVoiceCannotTakeLeavesTheItemBeforeWhole) {
  Sound(kA, kLevelA, 3000);
  Sound(kB, kLevelB, 3000, 2, 400000);
  CSndRandomSequenceContainer* const container = Sequence({kA, kB}, 4, 0.0f);
  ASSERT_EQ(Play(*container), SND_Success);
  Wakes(5);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 5 * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 3000, kLevelA);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  EXPECT_EQ(upper->GetNumActive(), 0u);
}

// A pause of the item queued on a sample-accurate chain's voice, taken while the item
// before it plays (of its sound alone), holds it until its resume: the item before
// plays to its end, nothing is heard until the resume, and the paused item is then heard
// whole from the buffer the resume reaches, fading in over it.
TEST_F(ContainerPostHeardTest, APauseOfTheQueuedItemHoldsItWholeUntilItsResume) {
  Sound(kA, kLevelA, 3000);
  Sound(kB, kLevelB, 2500);
  CSndRandomSequenceContainer* const container = Sequence({kA, kB}, 4, 0.0f);
  ASSERT_EQ(Post(*container), SND_Success);
  Wake();
  ASSERT_EQ(upper->GetNumActive(), 2u) << "A, and B queued on its voice";
  sounds[1]->Pause(nullptr, 0, 0, 4);
  Wakes(5);
  sounds[1]->Resume(nullptr, 0, 0, 4);
  Wakes(4);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 10 * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 3000, kLevelA);
  AddDc(expected, 6 * kFrames, 2500, kLevelB);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  EXPECT_EQ(upper->GetNumActive(), 0u);
  EXPECT_EQ(g_eventEnds, 1) << "the post ends once";
}

struct SwitchChangeCase {
  const char* name;
  bool continueAcross; // the first child is in both packages, marked to continue
};

class ContainerSwitchChange : public ContainerHeardTest,
                              public ::testing::WithParamInterface<SwitchChangeCase> {};

// With continuous validation a change of the switch swaps the children: the old one
// stops (cut over one buffer) and the new one starts in the buffer after the change;
// a child of both packages marked to continue plays on untouched.
TEST_P(ContainerSwitchChange, TheNewPackagesChildIsHeardFromTheChange) {
  constexpr SndUniqueID kSwitch = 601;
  constexpr uint32_t kGroup = 78;
  const SwitchChangeCase& c = GetParam();
  Sound(kA, kLevelA, 48000);
  Sound(kB, kLevelB, 48000);
  quill::tools::SndSwitchContainerDesc desc;
  desc.groupID = kGroup;
  desc.continuousValidation = true;
  desc.children = {kA, kB};
  desc.packages = {{1, {kA}},
                   {2, c.continueAcross ? std::vector<uint32_t>{kA, kB} : std::vector<uint32_t>{kB}}};
  desc.childParams = {{kA, false, c.continueAcross, 1, 0, 0}, {kB, false, false, 1, 0, 0}};
  CSndSwitchContainer* const switches = CSndSwitchContainer::Create(kSwitch);
  ASSERT_EQ(ReadContainer(*switches, quill::tools::SwitchContainerItem(kSwitch, desc)), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  ASSERT_EQ(Play(*switches), SND_Success);
  Wakes(4);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 2, object), SND_Success);
  Wakes(4);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 8u * kFrames);
  for (uint32_t i = 0; i < 4 * kFrames; ++i) {
    ASSERT_EQ(heard[i], kLevelA * Ramp(i)) << "frame " << i << ": the first package";
  }
  for (uint32_t i = 0; i < kFrames; ++i) {
    const float b = kLevelB * Ramp(i);
    if (c.continueAcross) {
      ASSERT_EQ(heard[4 * kFrames + i], kLevelA + b) << "frame " << i << " after the change";
    } else {
      ASSERT_LE(heard[4 * kFrames + i], kLevelA + b) << "frame " << i << " after the change: the first falls";
    }
  }
  const float after = c.continueAcross ? kLevelA + kLevelB : kLevelB;
  EXPECT_EQ(FirstOtherThan(heard, 5 * kFrames, after), heard.size());
  EXPECT_EQ(upper->GetNumActive(), c.continueAcross ? 2u : 1u);
  switches->Stop(object, 0, 0, 4);
}

INSTANTIATE_TEST_SUITE_P(Changes, ContainerSwitchChange,
                         ::testing::Values(SwitchChangeCase{"StopsTheOldChild", false},
                                           SwitchChangeCase{"KeepsAChildMarkedToContinue", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PausedChangeCase {
  const char* name;
  bool startsPaused;  // the play starts paused, rather than paused by an action
  bool resumedBefore; // the play was resumed before the change
};

class ContainerSwitchChangePaused : public ContainerHeardTest,
                                    public ::testing::WithParamInterface<PausedChangeCase> {};

// A change of the switch while the container's play is paused (the game's pause menu
// pausing every sound, say, or a play that started paused) swaps the children but keeps
// the pause: the new child starts paused and is heard only from the resume. A play
// resumed before the change takes the new child at once.
TEST_P(ContainerSwitchChangePaused, TheNewChildKeepsThePauseOfThePlay) {
  constexpr SndUniqueID kSwitch = 605;
  constexpr uint32_t kGroup = 82;
  const PausedChangeCase& c = GetParam();
  Sound(kA, kLevelA, 48000);
  Sound(kB, kLevelB, 48000);
  CSndSwitchContainer* const switches = SwitchOfAAndB(kSwitch, kGroup);
  ASSERT_NE(switches, nullptr);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  SndPlaybackParams params;
  params.gameObj = object;
  params.playingID = 7;
  params.firstPlay = true;
  params.startPaused = c.startsPaused ? 1 : 0;
  ASSERT_EQ(switches->Play(params), SND_Success);
  Wakes(2);
  if (!c.startsPaused) {
    switches->Pause(object, 0, 0, 4);
  }
  if (c.resumedBefore) {
    switches->Resume(object, 0, 0, 4);
  }
  Wakes(2);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 2, object), SND_Success);
  Wakes(3);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 7u * kFrames);
  if (c.resumedBefore) {
    EXPECT_EQ(FirstOtherThan(heard, 6 * kFrames, kLevelB), heard.size()) << "B plays from the change on";
  } else {
    EXPECT_EQ(FirstOtherThan(heard, 3 * kFrames, 0.0f), heard.size()) << "nothing is heard during the pause";
    switches->Resume(object, 0, 0, 4);
    Wakes(3);
    const std::vector<float> resumed = Heard();
    EXPECT_EQ(FirstOtherThan(resumed, 9 * kFrames, kLevelB), resumed.size()) << "B is heard from the resume";
  }
  EXPECT_EQ(upper->GetNumActive(), 1u) << "A stopped";
  switches->Stop(object, 0, 0, 4);
}

INSTANTIATE_TEST_SUITE_P(Pauses, ContainerSwitchChangePaused,
                         ::testing::Values(PausedChangeCase{"WhilePaused", false, false},
                                           PausedChangeCase{"WhileStartedPaused", true, false},
                                           PausedChangeCase{"AfterTheResume", false, true},
                                           PausedChangeCase{"AfterTheResumeOfAPlayStartedPaused", true,
                                                            true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A play paused twice and resumed once is still paused: a change of the switch then
// starts the new child paused with the one pause left, silent until the second resume.
TEST_F(ContainerHeardTest, ASwitchChangeOfAPlayPausedTwiceResumedOnceWaitsForTheSecondResume) {
  constexpr SndUniqueID kSwitch = 608;
  constexpr uint32_t kGroup = 85;
  Sound(kA, kLevelA, 48000);
  Sound(kB, kLevelB, 48000);
  CSndSwitchContainer* const switches = SwitchOfAAndB(kSwitch, kGroup);
  ASSERT_NE(switches, nullptr);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  ASSERT_EQ(Play(*switches), SND_Success);
  Wakes(2);
  switches->Pause(object, 0, 0, 4);
  switches->Pause(object, 0, 0, 4);
  switches->Resume(object, 0, 0, 4);
  Wakes(2);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 2, object), SND_Success);
  Wakes(3);
  ASSERT_EQ(upper->GetNumActive(), 1u) << "A stopped";
  CSndPlaybackInstance* const b = upper->GetFirstActive();
  EXPECT_TRUE(b->IsPaused()) << "B starts paused";
  EXPECT_EQ(b->GetPauseCount(), 1u) << "with the pause the play still has";
  const std::vector<float> heard = Heard();
  EXPECT_EQ(FirstOtherThan(heard, 3 * kFrames, 0.0f), heard.size()) << "nothing is heard during the pause";
  switches->Resume(object, 0, 0, 4);
  Wakes(3);
  const std::vector<float> resumed = Heard();
  EXPECT_EQ(FirstOtherThan(resumed, 8 * kFrames, kLevelB), resumed.size())
      << "B is heard from the second resume";
  switches->Stop(object, 0, 0, 4);
}

// A global value of the switch reaches the plays of the objects that follow it, and
// leaves alone those of an object with a value of its own, as a play would: the object
// with its own value goes on hearing its package, the other swaps to the new one.
TEST_F(ContainerHeardTest, AGlobalSwitchChangeLeavesAnObjectWithItsOwnValueAlone) {
  constexpr SndUniqueID kSwitch = 606;
  constexpr uint32_t kGroup = 83;
  Sound(kA, kLevelA, 48000);
  Sound(kB, kLevelB, 48000);
  CSndSwitchContainer* const switches = SwitchOfAAndB(kSwitch, kGroup);
  ASSERT_NE(switches, nullptr);
  CSndRegisteredObj* const follower = Register(2);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, nullptr), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  ASSERT_EQ(Play(*switches), SND_Success);
  SndPlaybackParams params;
  params.gameObj = follower;
  params.playingID = 8;
  params.firstPlay = true;
  ASSERT_EQ(switches->Play(params), SND_Success);
  Wakes(2);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 2, nullptr), SND_Success);
  Wakes(3);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 5u * kFrames);
  EXPECT_GE(FirstOtherThan(heard, kFrames, 2.0f * kLevelA), 2u * kFrames) << "both hear A before the change";
  EXPECT_EQ(FirstOtherThan(heard, 4 * kFrames, kLevelA + kLevelB), heard.size())
      << "the object with its own value still hears A; the follower hears B";
  EXPECT_EQ(g_pRTPCMgr->GetSwitch(kGroup, object), 1u);
  switches->Stop(nullptr, 0, 0, 4);
}

// A play of a switch container that follows its switch, posted with external sources:
// the play it holds keeps the post's sources after its first child has ended and let
// them go, for the new child that a change of the switch starts.
TEST_F(ContainerHeardTest, ASwitchChangeLongAfterThePostKeepsItsExternalSources) {
  constexpr SndUniqueID kSwitch = 608;
  constexpr uint32_t kGroup = 85;
  Sound(kA, kLevelA, 3000);
  Sound(kB, kLevelB, 48000);
  CSndSwitchContainer* const switches = SwitchOfAAndB(kSwitch, kGroup);
  ASSERT_NE(switches, nullptr);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  SndExternalSourceInfo info;
  info.cookie = 77; // a placeholder no sound here names
  SndExternalSourceArray* const sources = SndExternalSourceArray::Create(&info, 1);
  ASSERT_NE(sources, nullptr);
  SndPlaybackParams params;
  params.gameObj = object;
  params.playingID = 7;
  params.firstPlay = true;
  params.pExternalSources = sources;
  ASSERT_EQ(switches->Play(params), SND_Success);
  sources->Release(); // the post's own, once its play has run
  Wakes(4);
  ASSERT_EQ(upper->GetNumActive(), 0u) << "A has ended";
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 2, object), SND_Success);
  Wakes(3);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 7u * kFrames);
  EXPECT_EQ(FirstOtherThan(heard, 5 * kFrames, kLevelB), heard.size()) << "B plays from the change on";
  switches->Stop(object, 0, 0, 4);
}

struct EmptyPackageCase {
  const char* name;
  uint32_t firstValue;
  bool changesToEmpty; // after four buffers
  SNDRESULT played;
};

void PrintTo(const EmptyPackageCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr uint32_t kListedEmpty = 3;
constexpr uint32_t kNotListed = 9;

class ContainerSwitchEmptyPackage : public ContainerHeardTest,
                                    public ::testing::WithParamInterface<EmptyPackageCase> {};

// A value the bank lists without children plays nothing, though the default switch has a
// child: only a value the bank does not list takes the default's. A play on it answers 2;
// a change to it stops the old child (cut over one buffer) and starts none.
TEST_P(ContainerSwitchEmptyPackage, AValueListedWithoutChildrenIsSilence) {
  constexpr SndUniqueID kSwitch = 603;
  constexpr uint32_t kGroup = 80;
  const EmptyPackageCase& c = GetParam();
  Sound(kA, kLevelA, 48000);
  quill::tools::SndSwitchContainerDesc desc;
  desc.groupID = kGroup;
  desc.defaultSwitch = 1;
  desc.continuousValidation = true;
  desc.children = {kA};
  desc.packages = {{1, {kA}}, {kListedEmpty, {}}};
  desc.childParams = {{kA, false, false, 1, 0, 0}};
  CSndSwitchContainer* const switches = CSndSwitchContainer::Create(kSwitch);
  ASSERT_EQ(ReadContainer(*switches, quill::tools::SwitchContainerItem(kSwitch, desc)), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, c.firstValue, object), SND_Success);
  EXPECT_EQ(Play(*switches), c.played);
  Wakes(4);
  if (c.changesToEmpty) {
    ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, kListedEmpty, object), SND_Success);
  }
  Wakes(4);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 8u * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  if (c.played == SND_Success) {
    AddDc(expected, 0, c.changesToEmpty ? 4 * kFrames : 8 * kFrames, kLevelA);
  }
  if (c.changesToEmpty) {
    for (uint32_t i = 0; i < kFrames; ++i) {
      expected[4 * kFrames + i] = kLevelA * static_cast<float>(kFrames - i) / kFrames;
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  EXPECT_EQ(upper->GetNumActive(), c.played == SND_Success && !c.changesToEmpty ? 1u : 0u);
  switches->Stop(object, 0, 0, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, ContainerSwitchEmptyPackage,
    ::testing::Values(EmptyPackageCase{"PlayedOnIt", kListedEmpty, false, SND_Fail},
                      EmptyPackageCase{"AValueNotListedTakesTheDefault", kNotListed, false, SND_Success},
                      EmptyPackageCase{"ChangedToIt", 1, true, SND_Success},
                      // The default's child, started for a value the bank does not list, is
                      // the old child of the change.
                      EmptyPackageCase{"ChangedToItFromAValueNotListed", kNotListed, true, SND_Success}),
    [](const auto& info) { return std::string(info.param.name); });

struct LeavingChildCase {
  const char* name;
  uint32_t mode;       // how the old child leaves: 1 a fade-out, another value to its end
  bool nextWaitsForIt; // the chain's next item starts only once the old child is gone
};

class ContainerSwitchLeaving : public ContainerHeardTest,
                               public ::testing::WithParamInterface<LeavingChildCase> {};

// A switch container in a chain, its child faded out or left to play to its end by a
// change to a value with no package: nothing joins the chain, and the chain goes on
// with its next item instead of ending there. A child fading out holds the chain until
// its fade has ended; one left to play to its end leaves the chain at the change (as a
// break would), and the next item comes at the chain's own pace beside its tail.
TEST_P(ContainerSwitchLeaving, TheChainGoesOnAfterTheOldChildLeaves) {
  constexpr SndUniqueID kSwitch = 602;
  constexpr uint32_t kGroup = 79;
  const LeavingChildCase& c = GetParam();
  Sound(kA, kLevelA, 12000);
  Sound(kC, kLevelC, 2000);
  quill::tools::SndSwitchContainerDesc desc;
  desc.groupID = kGroup;
  desc.continuousValidation = true;
  desc.children = {kA};
  desc.packages = {{1, {kA}}};
  desc.childParams = {{kA, false, false, c.mode, 100, 0}};
  CSndSwitchContainer* const switches = CSndSwitchContainer::Create(kSwitch);
  ASSERT_EQ(ReadContainer(*switches, quill::tools::SwitchContainerItem(kSwitch, desc)), SND_Success);
  // The chain waits 100 ms between items.
  CSndRandomSequenceContainer* const chain = Sequence({kSwitch, kC}, 3, 100.0f);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  ASSERT_EQ(Play(*chain), SND_Success);
  Wake();
  Wake();
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 2, object), SND_Success);
  bool heardA = false;
  bool heardC = false;
  size_t aGoneAt = 0;
  for (int i = 0; i < 40; ++i) {
    Wake();
    bool a = false;
    for (CSndPlaybackInstance* instance : {upper->GetFirstActive(), upper->GetLastActive()}) {
      if (instance == nullptr) {
        continue;
      }
      a = a || instance->GetNode()->GetID() == kA;
      heardC = heardC || instance->GetNode()->GetID() == kC;
    }
    if (heardA && !a && aGoneAt == 0) {
      aGoneAt = Heard().size();
    }
    heardA = heardA || a;
    if (heardC && c.nextWaitsForIt) {
      EXPECT_FALSE(a) << "the next item follows the old child";
    }
  }
  EXPECT_TRUE(heardA);
  EXPECT_TRUE(heardC) << "the chain went on";
  const std::vector<float> heard = Heard();
  if (c.nextWaitsForIt) {
    EXPECT_NE(FirstOtherThan(heard, aGoneAt, 0.0f), heard.size()) << "the next item is heard after";
  }
  EXPECT_EQ(switches->GetNumContinuationLists(), 0u);
  EXPECT_EQ(upper->GetNumActive(), 0u) << "the chain ended after its pass";
}

INSTANTIATE_TEST_SUITE_P(Leaving, ContainerSwitchLeaving,
                         ::testing::Values(LeavingChildCase{"FadedOut", 1, true},
                                           LeavingChildCase{"PlayedToItsEnd", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<SndDynamicSequenceItemCallbackInfo> g_itemEnds;

void RecordItemEnd(SndCallbackType type, SndCallbackInfo* info) {
  if (type == SndCallback_EndOfDynamicSequenceItem) {
    g_itemEnds.push_back(*static_cast<SndDynamicSequenceItemCallbackInfo*>(info));
  }
}

// The game's edit of the playlist, under its lock.
void EnqueueItem(CSndDynamicSequence& sequence, SndUniqueID id, uint32_t msDelay,
                 void* customInfo) NO_THREAD_SAFETY_ANALYSIS {
  EXPECT_TRUE(sequence.LockPlaylist().Enqueue(id, msDelay, customInfo));
  static_cast<void>(sequence.UnlockPlaylist());
}

// An action of `type` on everything (no target, no game object), read from a writer-made
// record and carried out at once.
void CarryOutActionOnEverything(uint32_t type, SndUniqueID id) {
  const auto item = quill::tools::ActionRecordItem(
      id, type, quill::tools::SndActionDesc{0, 0, 0, 0, quill::tools::ActiveActionParams({})});
  CSndAction* const action = CSndAction::Create(type, id);
  ASSERT_NE(action, nullptr);
  ASSERT_EQ(action->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())), SND_Success);
  SndPendingAction record;
  record.pAction = action;
  EXPECT_EQ(action->Execute(record), SND_Success);
  record.pAction = nullptr;
  action->Release();
}

struct SequenceCase {
  const char* name;
  SND::SoundEngine::DynamicSequence::DynamicSequenceType type;
};

class DynamicSequenceHeardTest : public ContainerHeardTest {
protected:
  void SetUp() override {
    ContainerHeardTest::SetUp();
    g_pHierarchy = &CSndHierarchyServices::Get();
    ASSERT_EQ(playing.Init(), SND_Success);
    g_pPlayingMgr = &playing;
    SndPlayingItemParams post;
    post.playingID = kPlayingID;
    ASSERT_EQ(playing.AddItem(post, RecordItemEnd, nullptr, SndCallback_EndOfDynamicSequenceItem, 0xE0),
              SND_Success);
    g_itemEnds.clear();
  }
  void TearDown() override {
    g_pPlayingMgr = nullptr;
    playing.Term();
    ContainerHeardTest::TearDown();
  }

  // A sequence of the game object, under the posting whose item ends are recorded.
  CSndDynamicSequence* Open(SND::SoundEngine::DynamicSequence::DynamicSequenceType type) {
    CSndDynamicSequence* const sequence = CSndDynamicSequence::Create(kPlayingID, type);
    if (sequence != nullptr) {
      sequence->SetGameObject(object);
    }
    return sequence;
  }

  // A switch container of A (value 1, the object's) and B (value 2), played as the item
  // of a sequence of the object until A has ended, after which the game closes the
  // sequence without a stop: the container's held play keeps it.
  CSndSwitchContainer* SwitchPlayedByAClosedSequence(SndUniqueID id, uint32_t group) {
    Sound(kA, kLevelA, 3000);
    Sound(kB, kLevelB, 48000);
    CSndSwitchContainer* const switches = SwitchOfAAndB(id, group);
    EXPECT_NE(switches, nullptr);
    EXPECT_EQ(g_pRTPCMgr->SetSwitchInternal(group, 1, object), SND_Success);
    CSndDynamicSequence* const sequence =
        Open(SND::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition);
    EXPECT_NE(sequence, nullptr);
    if (switches == nullptr || sequence == nullptr) {
      return switches;
    }
    EnqueueItem(*sequence, id, 0, &itemInfo);
    sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);
    Wakes(4);
    EXPECT_EQ(g_itemEnds.size(), 1u) << "A has ended";
    sequence->MarkClosed();
    playing.RemoveItemActionCount(kPlayingID);
    sequence->Release();
    return switches;
  }

  // What the game's close does: the sequence stops and goes, and so does its posting.
  void Close(CSndDynamicSequence& sequence) {
    sequence.HandleCommand(CSndDynamicSequence::kCmdStop, 0, 4);
    sequence.SetGameObject(nullptr);
    sequence.Release();
    playing.RemoveItemActionCount(kPlayingID);
  }

  // A (3000 frames), then B (2500) 200 ms after A's end, then C (2000) at once, each
  // with its `info`, played by a sequence of the game object that waits between items.
  CSndDynamicSequence* PlayWithADelayedSecond(int (&info)[3]) {
    Sound(kA, kLevelA, 3000);
    Sound(kB, kLevelB, 2500);
    Sound(kC, kLevelC, 2000);
    CSndDynamicSequence* const sequence =
        Open(SND::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition);
    if (sequence != nullptr) {
      EnqueueItem(*sequence, kA, 0, &info[0]);
      EnqueueItem(*sequence, kB, 200, &info[1]);
      EnqueueItem(*sequence, kC, 0, &info[2]);
      sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);
    }
    return sequence;
  }

  static constexpr SndPlayingID kPlayingID = 9;
  CSndPlayingMgr playing;
  int itemInfo = 0;
};

class DynamicSequenceHeard : public DynamicSequenceHeardTest,
                             public ::testing::WithParamInterface<SequenceCase> {};

// Three items of a dynamic sequence play one after the other, each instance asking the
// sequence for the next: a sample-accurate sequence is the concatenation of its items;
// any other starts each item in the buffer after the one before ended, after the item's
// delay (50 ms for the third). Each item's end reaches the game with its custom
// information, and the sequence then waits for more.
TEST_P(DynamicSequenceHeard, ItemsPlayOneAfterTheOther) {
  const SequenceCase& c = GetParam();
  const bool sampleAccurate = c.type == SND::SoundEngine::DynamicSequence::DynamicSequenceType_SampleAccurate;
  Sound(kA, kLevelA, 3000);
  Sound(kB, kLevelB, 2500);
  Sound(kC, kLevelC, 2000);
  CSndDynamicSequence* const sequence = Open(c.type);
  ASSERT_NE(sequence, nullptr);
  int info[3] = {};
  EnqueueItem(*sequence, kA, 0, &info[0]);
  EnqueueItem(*sequence, kB, 0, &info[1]);
  EnqueueItem(*sequence, kC, sampleAccurate ? 0 : 50, &info[2]);
  sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);
  Wakes(11);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 11u * kFrames);
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 3000, kLevelA);
  if (sampleAccurate) {
    AddDc(expected, 3000, 2500, kLevelB, false);
    AddDc(expected, 5500, 2000, kLevelC, false);
  } else {
    AddDc(expected, 3072, 2500, kLevelB);
    // The second ends in the buffer from 5120 on; the third starts 2400 samples later.
    for (uint32_t i = 7520; i < 9520; ++i) {
      expected[i] = kLevelC * Ramp(i - 7168);
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  EXPECT_EQ(upper->GetNumActive(), 0u);
  ASSERT_EQ(g_itemEnds.size(), 3u);
  const SndUniqueID items[3] = {kA, kB, kC};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_itemEnds[i].pCustomInfo, &info[i]) << "item " << i;
    EXPECT_EQ(g_itemEnds[i].audioNodeID, items[i]) << "item " << i;
  }
  EXPECT_EQ(sequence->GetState(), CSndDynamicSequence::State::Waiting);
  Close(*sequence);
}

INSTANTIATE_TEST_SUITE_P(
    Types, DynamicSequenceHeard,
    ::testing::Values(SequenceCase{"SampleAccurate",
                                   SND::SoundEngine::DynamicSequence::DynamicSequenceType_SampleAccurate},
                      SequenceCase{"NormalTransition",
                                   SND::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition}),
    [](const auto& info) { return std::string(info.param.name); });

// An item whose node is not loaded is told to the game as ended in its turn and passed
// over: the item after it follows the first as if it had come next.
TEST_F(DynamicSequenceHeardTest, AnItemNotLoadedIsReportedEndedAndPassedOver) {
  Sound(kA, kLevelA, 3000);
  Sound(kB, kLevelB, 2500);
  CSndDynamicSequence* const sequence =
      Open(SND::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition);
  ASSERT_NE(sequence, nullptr);
  int info[3] = {};
  EnqueueItem(*sequence, kA, 0, &info[0]);
  EnqueueItem(*sequence, 99, 0, &info[1]);
  EnqueueItem(*sequence, kB, 0, &info[2]);
  sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);
  Wakes(7);
  const std::vector<float> heard = Heard();
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 3000, kLevelA);
  AddDc(expected, 3072, 2500, kLevelB);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  ASSERT_EQ(g_itemEnds.size(), 3u);
  EXPECT_EQ(g_itemEnds[0].pCustomInfo, &info[0]);
  EXPECT_EQ(g_itemEnds[1].pCustomInfo, &info[1]) << "the item not loaded, in its turn";
  EXPECT_EQ(g_itemEnds[1].audioNodeID, 99u);
  EXPECT_EQ(g_itemEnds[2].pCustomInfo, &info[2]);
  Close(*sequence);
}

// An item whose container plays nothing (it has no child) has no end to wait for: it is
// told to the game as ended in its turn and the sequence goes on with the next item, as
// for an item not loaded.
struct NothingToPlayCase {
  const char* name;
  bool layers; // a layer container, else a random container played a step at a time
  std::vector<SndUniqueID> children;
};

void PrintTo(const NothingToPlayCase& c, std::ostream* os) {
  *os << c.name;
}

class DynamicSequenceItemOfNothing : public DynamicSequenceHeardTest,
                                     public ::testing::WithParamInterface<NothingToPlayCase> {};

TEST_P(DynamicSequenceItemOfNothing, IsReportedEndedAndPassedOver) {
  const NothingToPlayCase& c = GetParam();
  Sound(kB, kLevelB, 2500);
  if (c.layers) {
    quill::tools::SndLayerContainerDesc desc;
    desc.children = c.children;
    CSndLayerContainer* const layers = CSndLayerContainer::Create(kContainer);
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(ReadContainer(*layers, quill::tools::LayerContainerItem(kContainer, desc)), SND_Success);
  } else {
    SndRandomSequenceDesc desc;
    desc.children = c.children;
    for (const SndUniqueID id : c.children) {
      desc.playlist.push_back({id, 50});
    }
    CSndRandomSequenceContainer* const steps = CSndRandomSequenceContainer::Create(kContainer, 0);
    ASSERT_NE(steps, nullptr);
    ASSERT_EQ(ReadContainer(*steps, quill::tools::RandomSequenceItem(kContainer, desc)), SND_Success);
  }
  CSndDynamicSequence* const sequence =
      Open(SND::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition);
  ASSERT_NE(sequence, nullptr);
  int info[2] = {};
  EnqueueItem(*sequence, kContainer, 0, &info[0]);
  EnqueueItem(*sequence, kB, 0, &info[1]);
  sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);
  Wakes(4);
  const std::vector<float> heard = Heard();
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 2500, kLevelB);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  ASSERT_EQ(g_itemEnds.size(), 2u);
  EXPECT_EQ(g_itemEnds[0].audioNodeID, kContainer);
  EXPECT_EQ(g_itemEnds[0].pCustomInfo, &info[0]);
  EXPECT_EQ(g_itemEnds[1].audioNodeID, kB);
  EXPECT_EQ(sequence->GetState(), CSndDynamicSequence::State::Waiting);
  Close(*sequence);
}

INSTANTIATE_TEST_SUITE_P(Items, DynamicSequenceItemOfNothing,
                         ::testing::Values(NothingToPlayCase{"LayerContainerWithoutChildren", true, {}},
                                           NothingToPlayCase{"RandomContainerWithoutChildren", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// An item that is a continuous container plays its run before the sequence goes on: its
// children follow one another as the container times them, the sequence's next item
// follows the last, and the game hears the container's item end once.
TEST_F(DynamicSequenceHeardTest, AContainerItemPlaysItsRunBeforeTheNextItem) {
  Sound(kA, kLevelA, 3000);
  Sound(kB, kLevelB, 2500);
  Sound(kC, kLevelC, 2000);
  Sequence({kA, kB}, 0, 0.0f);
  CSndDynamicSequence* const sequence =
      Open(SND::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition);
  ASSERT_NE(sequence, nullptr);
  int info[2] = {};
  EnqueueItem(*sequence, kContainer, 0, &info[0]);
  EnqueueItem(*sequence, kC, 0, &info[1]);
  sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);
  Wakes(9);
  const std::vector<float> heard = Heard();
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 3000, kLevelA);
  AddDc(expected, 3072, 2500, kLevelB);
  AddDc(expected, 6144, 2000, kLevelC);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  ASSERT_EQ(g_itemEnds.size(), 2u);
  EXPECT_EQ(g_itemEnds[0].audioNodeID, kContainer);
  EXPECT_EQ(g_itemEnds[0].pCustomInfo, &info[0]);
  EXPECT_EQ(g_itemEnds[1].audioNodeID, kC);
  EXPECT_EQ(g_itemEnds[1].pCustomInfo, &info[1]);
  Close(*sequence);
}

// A switch container that follows its switch, played as an item of a dynamic sequence
// that the game has closed since the item ended: the play it holds outlives the sequence
// that made its first child, and a change of the switch still starts the new child, as
// the container's own and not as an item the sequence would tell the game of.
TEST_F(DynamicSequenceHeardTest, ASwitchChangeAfterTheSequenceWentStartsTheNewChild) {
  constexpr SndUniqueID kSwitch = 607;
  constexpr uint32_t kGroup = 84;
  CSndSwitchContainer* switches = nullptr;
  ASSERT_NO_FATAL_FAILURE(switches = SwitchPlayedByAClosedSequence(kSwitch, kGroup));
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 2, object), SND_Success);
  Wakes(3);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 7u * kFrames);
  EXPECT_EQ(FirstOtherThan(heard, 5 * kFrames, kLevelB), heard.size()) << "B plays from the change on";
  switches->Stop(object, 0, 0, 4);
  Wakes(1);
  EXPECT_EQ(g_itemEnds.size(), 1u) << "B was no item of the sequence";
}

// Two tables' locks meet where objects go: a switch container that goes, under the node
// table's lock, lets go of the sequence its held play came from (the sequence table's);
// a sequence's last release lets go of its game object, whose end looks up the nodes it
// changed (the node table's). Taken in the other order by the second, a bank unloaded on
// one thread and a sequence closed on another could wait on each other for good: the
// thread checker reports it.
TEST_F(DynamicSequenceHeardTest, ASequenceThatGoesTakesTheTablesLocksInTheOrderANodeDoes) {
  constexpr SndUniqueID kSwitch = 608;
  constexpr uint32_t kGroup = 85;
  ASSERT_NO_FATAL_FAILURE(SwitchPlayedByAClosedSequence(kSwitch, kGroup));
  // A sequence of an object that changed a node, which only the sequence holds by then.
  CSndRegisteredObj* const changed = Register(2);
  ASSERT_NE(changed, nullptr);
  sounds[1]->Mute(changed, 0, 0);
  CSndDynamicSequence* const lone = CSndDynamicSequence::Create(
      kPlayingID + 1, SND::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition);
  ASSERT_NE(lone, nullptr);
  lone->SetGameObject(changed);
  ASSERT_EQ(registry.UnregisterObject(2), SND_Success);
  lone->Release();
  EXPECT_EQ(sounds[1]->GetNumObjectRecords(), 0u) << "the object's end let go of its record";
  // The container goes at the end, and the held sequence with it.
}

// A resume of everything that ends a waiting sequence's pause plays on at once, taking
// the item the game added meanwhile. The game adds it between LockPlaylist and
// UnlockPlaylist, and the unlock looks the sequence up in the sequence table with the
// playlist's lock still held; the resume must not take the playlist's lock (nor the node
// table's) while it holds the sequence table's, or a game that edits its playlist while
// the audio thread resumes everything could wait on each other for good: the thread
// checker reports it.
TEST_F(DynamicSequenceHeardTest, AResumeOfEverythingPlaysOnWithoutHoldingTheSequenceTable) {
  namespace Api = SND::SoundEngine::DynamicSequence;
  Sound(kA, kLevelA, 3000);
  CSndDynamicSequence* const sequence = Open(Api::DynamicSequenceType_NormalTransition);
  ASSERT_NE(sequence, nullptr);
  sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);
  ASSERT_EQ(sequence->GetState(), CSndDynamicSequence::State::Waiting);
  sequence->HandleCommand(CSndDynamicSequence::kCmdPause, 0, 4);
  int info = 0;
  Api::Playlist* const playlist = Api::LockPlaylist(kPlayingID);
  ASSERT_NE(playlist, nullptr);
  EXPECT_TRUE(playlist->Enqueue(kA, 0, &info));
  ASSERT_EQ(Api::UnlockPlaylist(kPlayingID), SND_Success);
  Wakes(1);
  EXPECT_EQ(FirstOtherThan(Heard(), 0, 0.0f), Heard().size()) << "still paused";

  ASSERT_NO_FATAL_FAILURE(CarryOutActionOnEverything(0x3020, 800)); // resume everything
  Wakes(4);

  const std::vector<float> heard = Heard();
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, kFrames, 3000, kLevelA);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  ASSERT_EQ(g_itemEnds.size(), 1u);
  EXPECT_EQ(g_itemEnds[0].pCustomInfo, &info);
  Close(*sequence);
}

// An item whose node goes (its bank unloaded) while the sequence waits out the item's
// delay is passed over as an item not loaded is: the game hears it ended in its turn, and
// the item after it plays, where the sequence would otherwise stand still for good.
TEST_F(DynamicSequenceHeardTest, AnItemUnloadedDuringItsDelayIsReportedEndedAndPassedOver) {
  int info[3] = {};
  CSndDynamicSequence* const sequence = PlayWithADelayedSecond(info);
  ASSERT_NE(sequence, nullptr);
  Wakes(4);
  ASSERT_EQ(g_itemEnds.size(), 1u) << "A has ended and B waits out its delay";
  // B's bank goes.
  const auto b = std::find_if(sounds.begin(), sounds.end(), [](CSndSound* s) { return s->GetID() == kB; });
  ASSERT_NE(b, sounds.end());
  (*b)->Release();
  sounds.erase(b);
  Wakes(16);

  // C starts in the buffer in which B was to start, 200 ms after A's end.
  const std::vector<float> heard = Heard();
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 3000, kLevelA);
  AddDc(expected, 11 * kFrames, 2000, kLevelC);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  ASSERT_EQ(g_itemEnds.size(), 3u);
  EXPECT_EQ(g_itemEnds[1].audioNodeID, kB);
  EXPECT_EQ(g_itemEnds[1].pCustomInfo, &info[1]);
  EXPECT_EQ(g_itemEnds[2].audioNodeID, kC);
  EXPECT_EQ(g_itemEnds[2].pCustomInfo, &info[2]);
  EXPECT_EQ(sequence->GetState(), CSndDynamicSequence::State::Waiting);
  Close(*sequence);
}

struct SequenceHaltCase {
  const char* name;
  uint32_t command;
};

class DynamicSequenceHaltedInADelay : public DynamicSequenceHeardTest,
                                      public ::testing::WithParamInterface<SequenceHaltCase> {};

// A stop or a break while the next item waits out its delay: that item was taken from the
// playlist and will never play, so the game hears it ended, once, as it hears every item
// it gave; the items still in the playlist stay there for the next play.
TEST_P(DynamicSequenceHaltedInADelay, ReportsTheWaitingItemEndedAndKeepsTheRest) {
  int info[3] = {};
  CSndDynamicSequence* const sequence = PlayWithADelayedSecond(info);
  ASSERT_NE(sequence, nullptr);
  Wakes(4);
  ASSERT_EQ(g_itemEnds.size(), 1u) << "A has ended and B waits out its delay";
  sequence->HandleCommand(GetParam().command, 0, 4);
  Wakes(16);

  const std::vector<float> heard = Heard();
  std::vector<float> expected(heard.size(), 0.0f);
  AddDc(expected, 0, 3000, kLevelA);
  ASSERT_NO_FATAL_FAILURE(ExpectFrames(heard, expected));
  ASSERT_EQ(g_itemEnds.size(), 2u);
  EXPECT_EQ(g_itemEnds[1].audioNodeID, kB);
  EXPECT_EQ(g_itemEnds[1].pCustomInfo, &info[1]);
  EXPECT_EQ(sequence->GetState(), CSndDynamicSequence::State::Stopped);

  // The next play starts from C, which waited in the playlist.
  sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);
  Wakes(4);
  ASSERT_EQ(g_itemEnds.size(), 3u);
  EXPECT_EQ(g_itemEnds[2].audioNodeID, kC);
  EXPECT_EQ(g_itemEnds[2].pCustomInfo, &info[2]);
  Close(*sequence);
  EXPECT_EQ(g_itemEnds.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Commands, DynamicSequenceHaltedInADelay,
                         ::testing::Values(SequenceHaltCase{"Stop", CSndDynamicSequence::kCmdStop},
                                           SequenceHaltCase{"Break", CSndDynamicSequence::kCmdBreak}),
                         [](const auto& info) { return std::string(info.param.name); });

void StopEverything(CSndDynamicSequence& /*sequence*/) {
  CarryOutActionOnEverything(0x1020, 801);
}

void StopCommand(CSndDynamicSequence& sequence) {
  sequence.HandleCommand(CSndDynamicSequence::kCmdStop, 0, 4);
}

void BreakCommand(CSndDynamicSequence& sequence) {
  sequence.HandleCommand(CSndDynamicSequence::kCmdBreak, 0, 4);
}

struct SequenceHaltAtCase {
  const char* name;
  void (*halt)(CSndDynamicSequence&);
  uint32_t buffersBefore; // A fills buffers 0-2; B waits 200 ms after it
};

class DynamicSequenceHaltedAndReplayed : public DynamicSequenceHeardTest,
                                         public ::testing::WithParamInterface<SequenceHaltAtCase> {};

// Whenever the sequence is halted, and played again afterwards, every item the game gave
// reaches it as ended exactly once: from its voice, from the halt, or from its own later
// turn.
TEST_P(DynamicSequenceHaltedAndReplayed, ReportsEveryItemOnce) {
  const SequenceHaltAtCase& c = GetParam();
  int info[3] = {};
  CSndDynamicSequence* const sequence = PlayWithADelayedSecond(info);
  ASSERT_NE(sequence, nullptr);
  Wakes(c.buffersBefore);
  ASSERT_NO_FATAL_FAILURE(c.halt(*sequence));
  Wakes(16);
  sequence->HandleCommand(CSndDynamicSequence::kCmdPlay, 0, 4);
  Wakes(20);
  Close(*sequence);

  const int* const infos[3] = {&info[0], &info[1], &info[2]};
  const SndUniqueID items[3] = {kA, kB, kC};
  for (uint32_t i = 0; i < 3; ++i) {
    const auto told = std::count_if(g_itemEnds.begin(), g_itemEnds.end(), [&](const auto& e) {
      return e.audioNodeID == items[i] && e.pCustomInfo == infos[i];
    });
    EXPECT_EQ(told, 1) << "item " << i;
  }
  EXPECT_EQ(g_itemEnds.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Moments, DynamicSequenceHaltedAndReplayed,
                         ::testing::Values(SequenceHaltAtCase{"StopWhileTheFirstPlays", StopCommand, 1},
                                           SequenceHaltAtCase{"StopInTheFirstsLastBuffer", StopCommand, 2},
                                           SequenceHaltAtCase{"StopInTheSecondsDelay", StopCommand, 5},
                                           SequenceHaltAtCase{"BreakWhileTheFirstPlays", BreakCommand, 1},
                                           SequenceHaltAtCase{"BreakInTheFirstsLastBuffer", BreakCommand, 2},
                                           SequenceHaltAtCase{"BreakInTheSecondsDelay", BreakCommand, 5},
                                           SequenceHaltAtCase{"StopOfEverythingInTheSecondsDelay",
                                                              StopEverything, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
