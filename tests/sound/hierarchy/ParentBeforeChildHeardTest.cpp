// Banks whose hierarchy lists a parent before the children it names, as a bank written by
// another tool may: each child's record names its parent and links itself when read, so
// the bank loads, the event posted is heard through the whole engine, and the bank's
// unload lets every node go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndContainerItems.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

// Builds small banks in which a container's item comes before the items of the children it names,
// loads them into a running engine, and judges the result by the output peak and by the number of
// nodes left. A layout function supplies the node items, ParentFirstBank adds media, bus and play
// event around them, and the fixture starts the engine on that bank before taking over its frames.
// From then on nothing is heard, stopped or unloaded unless the test runs frames. A second fixture
// splits container and sound over two banks and unloads them in both orders.
constexpr SndUniqueID kBank = 31;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kMixer = 20;
constexpr SndUniqueID kContainer = 30;
constexpr SndUniqueID kSound = 40;
constexpr SndUniqueID kOtherSound = 41;
constexpr SndUniqueID kMissing = 49; // listed, in no bank
constexpr SndUniqueID kMedium = 500;
constexpr SndUniqueID kPlayEvent = 90;
constexpr SndGameObjectID kEmitter = 2;
constexpr uint32_t kSwitchGroup = 700;
constexpr uint32_t kSwitchValue = 701;

// The sound `id`, a loop of DC, a child of `parent`.
qt::SndBankItemDesc LoopingSound(SndUniqueID id, SndUniqueID parent, const BankMedia& media) {
  qt::SndSoundDesc sound;
  // Index 0 is the bank's single medium. The source also names kBank, so this helper only suits
  // sounds stored there; the two-bank fixture builds its sound by hand.
  sound.source = media.Source(0, kBank);
  sound.node.parentID = parent;
  // Zero loops the sound, and its level is constant, so the peak does not depend on how many
  // frames ran before it is read.
  sound.loopCount = 0;
  return qt::SoundItem(id, sound);
}

// For the outermost node of a layout only; the nodes below it name a parent and leave the bus
// unset.
qt::SndNodeBaseDesc OnMaster() {
  qt::SndNodeBaseDesc node;
  node.outputBusID = kMaster;
  return node;
}

// Each child goes into both the child list and the playlist, in the order given, so an ID without
// a node, such as kMissing, ends up in both.
qt::SndBankItemDesc Sequence(SndUniqueID id, const qt::SndNodeBaseDesc& node,
                             const std::vector<uint32_t>& children) {
  qt::SndRandomSequenceDesc desc;
  desc.node = node;
  // This sets a sequence apart from RandomBeforeSounds, which leaves the play mode at its default.
  desc.playMode = 1;
  desc.children = children;
  for (const uint32_t child : children) {
    desc.playlist.push_back({child, 50});
  }
  return qt::RandomSequenceItem(id, desc);
}

// Each layout is written parent first: the container's item before its sounds.
struct ParentFirstCase {
  // Becomes part of the test's name, so it may hold only characters googletest accepts there,
  // without spaces or dashes.
  const char* name;
  // A function rather than a ready list, because the sounds need the media description, which
  // exists only once the media have been written into the bank.
  std::vector<qt::SndBankItemDesc> (*nodes)(const BankMedia& media);
  SndUniqueID played;
};

// googletest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const ParentFirstCase& c, std::ostream* os) {
  *os << c.name;
}

// Both sounds play the same medium, so the peak is the same whichever one the container picks.
std::vector<qt::SndBankItemDesc> RandomBeforeSounds(const BankMedia& media) {
  qt::SndRandomSequenceDesc desc;
  desc.node = OnMaster();
  desc.children = {kSound, kOtherSound};
  desc.playlist = {{kSound, 50}, {kOtherSound, 50}};
  return {qt::RandomSequenceItem(kContainer, desc), LoopingSound(kSound, kContainer, media),
          LoopingSound(kOtherSound, kContainer, media)};
}

// The child that exists is listed first, so a sequence beginning at its first entry has something
// to play.
std::vector<qt::SndBankItemDesc> SequenceListingAMissingChild(const BankMedia& media) {
  return {Sequence(kContainer, OnMaster(), {kSound, kMissing}), LoopingSound(kSound, kContainer, media)};
}

// Two links are made late here: container 30 joins mixer 20, then sound 40 joins container 30.
// Only the mixer names the master bus.
std::vector<qt::SndBankItemDesc> MixerBeforeItsContainer(const BankMedia& media) {
  qt::SndNodeBaseDesc inMixer;
  inMixer.parentID = kMixer;
  return {qt::ActorMixerItem(kMixer, OnMaster(), false, {kContainer}),
          Sequence(kContainer, inMixer, {kSound}), LoopingSound(kSound, kContainer, media)};
}

std::vector<qt::SndBankItemDesc> SwitchBeforeSounds(const BankMedia& media) {
  qt::SndSwitchContainerDesc desc;
  desc.node = OnMaster();
  desc.groupID = kSwitchGroup;
  desc.defaultSwitch = kSwitchValue;
  desc.children = {kSound, kOtherSound};
  // No test sets the group's switch, so the default, 701, selects the package with kSound;
  // kOtherSound belongs to 702.
  desc.packages = {{kSwitchValue, {kSound}}, {kSwitchValue + 1, {kOtherSound}}};
  return {qt::SwitchContainerItem(kContainer, desc), LoopingSound(kSound, kContainer, media),
          LoopingSound(kOtherSound, kContainer, media)};
}

std::vector<qt::SndBankItemDesc> LayerBeforeSounds(const BankMedia& media) {
  qt::SndLayerContainerDesc desc;
  desc.node = OnMaster();
  desc.children = {kSound, kOtherSound};
  qt::SndLayerDesc layer;
  layer.layerID = 800;
  // Only kSound is associated with the layer, and with no curve; kOtherSound is a child that no
  // layer mentions.
  layer.associations = {{kSound, {}}};
  desc.layers = {layer};
  return {qt::LayerContainerItem(kContainer, desc), LoopingSound(kSound, kContainer, media),
          LoopingSound(kOtherSound, kContainer, media)};
}

// The media go in first because the sounds' sources are taken from them. The node items are
// appended in the order the layout returns them; sorting them here would take away what the tests
// are about.
qt::SndBankWriter ParentFirstBank(const ParentFirstCase& c) {
  qt::SndBankWriter writer = BankWithHeader(kBank);
  const BankMedia written =
      WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(DcSamples(1, 48000, 4800, 8192)), 0}});
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{})};
  AddPlayEvent(items, kPlayEvent, 80, c.played, kBank);
  // The returned vector lives until the loop ends, so its items can be moved out.
  for (qt::SndBankItemDesc& item : c.nodes(written)) {
    items.push_back(std::move(item));
  }
  writer.Hierarchy(items);
  return writer;
}

// The whole engine over the test's banks, its frames run from the test.
class EngineOverParentFirstBanks : public EngineOverFolderFixture {
protected:
  float PeakAfter(int frames) {
    for (int i = 0; i < frames; ++i) {
      Frame();
    }
    return LastPeak();
  }

  // Reports only that the unload has ended; the result code is ignored. The cookie is the address
  // of the waiting function's flag, atomic because the call may come from another thread.
  static void OnUnloaded(SndUniqueID, SNDRESULT, SndMemPoolId, void* cookie) {
    static_cast<std::atomic<bool>*>(cookie)->store(true);
  }

  // The bank thread releases the bank's objects and hands the rest to the frames.
  void UnloadWithTestFrames(SndUniqueID bankID) {
    std::atomic<bool> unloaded{false};
    ASSERT_EQ(SND::SoundEngine::UnloadBank(bankID, &OnUnloaded, &unloaded), SND_Success);
    // Nobody else runs frames now, so waiting without them would stall the unload. With at least 1
    // ms a round, 20000 rounds give it 20 seconds or more.
    for (int i = 0; i < 20000 && !unloaded.load(); ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(unloaded.load()) << "the unload never finished";
  }

  static uint32_t NodesLoaded() { return g_pIndex->GetTable(SndIndexTable::AudioNodes).GetCount(); }
};

class ParentBeforeChild : public EngineOverParentFirstBanks,
                          public ::testing::WithParamInterface<ParentFirstCase> {
protected:
  void SetUp() override {
    EngineOverParentFirstBanks::SetUp();
    // A fatal failure inside the helper only returns from the helper; this macro stops SetUp as
    // well.
    ASSERT_NO_FATAL_FAILURE(StartWithBank(ParentFirstBank(GetParam()), kBank, kEmitter));
    FramesFromTheTest();
  }
};

TEST_P(ParentBeforeChild, LoadsAndTheEventIsHeard) {
  ASSERT_NE(SND::SoundEngine::PostEvent(kPlayEvent, kEmitter), 0u);
  EXPECT_GT(PeakAfter(4), 0.1f);
}

// What the bank read goes with it, the links made from the children's side included.
TEST_P(ParentBeforeChild, UnloadLetsEveryNodeGo) {
  ASSERT_NE(SND::SoundEngine::PostEvent(kPlayEvent, kEmitter), 0u);
  // Hearing the sound first makes sure the nodes were really in use before they have to go.
  ASSERT_GT(PeakAfter(4), 0.1f);
  SND::SoundEngine::StopAll();
  // Run for its frames, not its peak: the stop needs them to take effect before the unload begins.
  PeakAfter(4);
  ASSERT_NO_FATAL_FAILURE(UnloadWithTestFrames(kBank));
  EXPECT_EQ(NodesLoaded(), 0u);
}

const ParentFirstCase kParentFirstCases[] = {
    {"RandomContainerBeforeItsSounds", RandomBeforeSounds, kContainer},
    {"SequenceListingAChildInNoBank", SequenceListingAMissingChild, kContainer},
    {"ActorMixerBeforeItsContainer", MixerBeforeItsContainer, kContainer},
    {"SwitchContainerBeforeItsSounds", SwitchBeforeSounds, kContainer},
    {"LayerContainerBeforeItsSounds", LayerBeforeSounds, kContainer},
};

INSTANTIATE_TEST_SUITE_P(Layouts, ParentBeforeChild, ::testing::ValuesIn(kParentFirstCases),
                         [](const ::testing::TestParamInfo<ParentFirstCase>& info) {
                           return info.param.name;
                         });

// The container in one bank and its sound in another loaded after it: the sound links
// itself to the container, and either bank may go first.
constexpr SndUniqueID kChildBank = 32;

// Both cases load the banks in the same order, parent then child; only the unload order differs.
struct UnloadOrderCase {
  const char* name;
  SndUniqueID first;
  SndUniqueID second;
};

void PrintTo(const UnloadOrderCase& c, std::ostream* os) {
  *os << c.name;
}

class ParentBankFirst : public EngineOverParentFirstBanks,
                        public ::testing::WithParamInterface<UnloadOrderCase> {
protected:
  void SetUp() override {
    EngineOverParentFirstBanks::SetUp();
    qt::SndBankWriter child = BankWithHeader(kChildBank);
    const BankMedia written =
        WriteBankMedia(child, {{kMedium, ::tools::WritePcmMedia(DcSamples(1, 48000, 4800, 8192)), 0}});
    qt::SndSoundDesc sound;
    // The medium lies in the child bank, so the source must name that bank and not the
    // container's.
    sound.source = written.Source(0, kChildBank);
    sound.node.parentID = kContainer;
    sound.loopCount = 0;
    child.Hierarchy({qt::SoundItem(kSound, sound)});
    // Only written to disk here, as 32.bnk; it is loaded by its ID further down.
    ASSERT_TRUE(child.WriteFile(dir / (std::to_string(kChildBank) + ".bnk")));

    qt::SndBankWriter parent = BankWithHeader(kBank);
    // When this bank loads, the container lists a sound that no loaded bank holds yet.
    std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{}),
                                              Sequence(kContainer, OnMaster(), {kSound})};
    AddPlayEvent(items, kPlayEvent, 80, kContainer, kBank);
    parent.Hierarchy(items);
    ASSERT_NO_FATAL_FAILURE(StartWithBank(parent, kBank, kEmitter));
    // Must follow the parent bank, so that the sound finds its container already there when it is
    // read.
    ASSERT_EQ(SND::SoundEngine::LoadBank(kChildBank, kSndInvalidPoolId), SND_Success);
    FramesFromTheTest();
  }
};

TEST_P(ParentBankFirst, HeardThenBothUnloadsLetEveryNodeGo) {
  ASSERT_NE(SND::SoundEngine::PostEvent(kPlayEvent, kEmitter), 0u);
  ASSERT_GT(PeakAfter(4), 0.1f);
  SND::SoundEngine::StopAll();
  PeakAfter(4);
  ASSERT_NO_FATAL_FAILURE(UnloadWithTestFrames(GetParam().first));
  ASSERT_NO_FATAL_FAILURE(UnloadWithTestFrames(GetParam().second));
  // Checked only after both unloads; nothing is asserted about the count in between.
  EXPECT_EQ(NodesLoaded(), 0u);
}

const UnloadOrderCase kUnloadOrderCases[] = {
    {"ParentBankUnloadedFirst", kBank, kChildBank},
    {"ChildBankUnloadedFirst", kChildBank, kBank},
};

INSTANTIATE_TEST_SUITE_P(UnloadOrders, ParentBankFirst, ::testing::ValuesIn(kUnloadOrderCases),
                         [](const ::testing::TestParamInfo<UnloadOrderCase>& info) {
                           return info.param.name;
                         });

} // namespace
} // namespace quill::test
