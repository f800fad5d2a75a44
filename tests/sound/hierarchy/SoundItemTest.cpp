// Sounds (item type 2) from writer-made banks: the source set before the node-base
// record, the loop fields and what a partial load leaves out, items refused; a play
// through the upper renderer, and the actions on what plays that reach its instances,
// seeks held to the start and the end.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "HierarchyItemSupport.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "tools/sound/SndSoundItems.h"

namespace {

using quill::test::HierarchyItemTest;
using quill::tools::PluginKey;
using quill::tools::SndSoundDesc;
using quill::tools::SoundItem;

// Feeds written sound items to the sound node, through whole bank loads and through direct
// ReadFromBank calls, and checks what the node keeps or refuses. Media supplies one complete
// description, which the tests alter where they need to. The second half attaches two recording
// instances to a sound and runs actions on it: seeks arrive at the instances themselves, while
// stop, pause and resume arrive as commands at the recording renderer.
constexpr SndUniqueID kSound = 200;

class SoundItemTest : public HierarchyItemTest {
protected:
  void SetUp() override {
    HierarchyItemTest::SetUp();
    SndSoundItemReader::Register();
  }

  // Describes a codec sound with its media fully placed: source 900 in file 77, 4096 bytes from
  // offset 64, played three times. The values differ from one another, so a field read from the
  // wrong place shows up in the checks.
  static SndSoundDesc Media() {
    SndSoundDesc desc;
    desc.source.pluginKey = PluginKey(1, 0, kSndPluginTypeCodec);
    desc.source.sourceID = 900;
    desc.source.fileID = 77;
    desc.source.offset = 64;
    desc.source.size = 4096;
    desc.source.flags = 0x3;
    desc.node.volume.value = -3.0f;
    desc.loopCount = 3;
    return desc;
  }
};

TEST_F(SoundItemTest, AMediaSoundHoldsItsSourceAndLoops) {
  SndSoundDesc desc = Media();
  desc.loopMin = 0;
  desc.loopMax = 0;
  ASSERT_EQ(LoadKept({SoundItem(kSound, desc)}), SND_Success);
  auto* const sound = FindNode<CSndSound>(kSound);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->GetCategory(), 3u);
  const CSndSource& source = sound->GetSource();
  EXPECT_TRUE(source.IsSet());
  EXPECT_EQ(source.GetSourceID(), 900u);
  EXPECT_EQ(source.GetFileID(), 77u);
  EXPECT_EQ(source.GetOffset(), 64u);
  EXPECT_EQ(source.GetSize(), 4096u);
  EXPECT_EQ(source.GetCodecID(), PluginKey(1, 0, kSndPluginTypeCodec));
  // The node keeps its volume in tenths of a dB, so -3.0 becomes -30.
  EXPECT_EQ(sound->GetBaseVolume(), -30);
  EXPECT_EQ(sound->GetBaseLoopCount(), 3);
  EXPECT_EQ(sound->GetLoopCount(), 3) << "no modifier range was made for 0 and 0";
}

// A sound a first bank lists without the place of its media (a source of no type) is
// completed by a second bank that has it: the node both banks list is read again from
// the second. Once complete, a third bank's item leaves it as it is.
TEST_F(SoundItemTest, ALaterBankCompletesASoundListedWithoutItsMedia) {
  SndSoundDesc placeless = Media();
  placeless.source.pluginKey = PluginKey(0, 0, kSndPluginTypeNone);
  ASSERT_EQ(LoadKept({SoundItem(kSound, placeless)}), SND_Success);
  auto* const sound = FindNode<CSndSound>(kSound);
  ASSERT_NE(sound, nullptr);
  // A source counts as set even without a place for its media, so IsSet cannot tell whether a
  // sound is complete; its location can.
  EXPECT_TRUE(sound->GetSource().IsSet());
  EXPECT_EQ(sound->GetSource().GetLocation(), 0u) << "listed without the place of its media";

  ASSERT_EQ(LoadKept({SoundItem(kSound, Media())}), SND_Success);
  ASSERT_EQ(FindNode<CSndSound>(kSound), sound) << "one node, listed by both banks";
  EXPECT_EQ(sound->GetSource().GetLocation(), kSndSourceLocationMedia);
  EXPECT_EQ(sound->GetSource().GetCodecID(), PluginKey(1, 0, kSndPluginTypeCodec));
  EXPECT_EQ(sound->GetSource().GetSourceID(), 900u);
  EXPECT_EQ(sound->GetSource().GetOffset(), 64u);
  EXPECT_EQ(sound->GetSource().GetSize(), 4096u);

  SndSoundDesc other = Media();
  // Only the source ID differs from the item before, so a second read of the complete sound would
  // show as 901.
  other.source.sourceID = 901;
  ASSERT_EQ(LoadKept({SoundItem(kSound, other)}), SND_Success);
  EXPECT_EQ(sound->GetSource().GetSourceID(), 900u) << "a complete sound is not read again";
}

TEST_F(SoundItemTest, APlugInSourceTakesItsSourceIDAsTheEffect) {
  SndSoundDesc desc = Media();
  // A type other than the codec's, with parameter bytes of its own, makes this a plug-in source;
  // it still has to be set under the item's source ID.
  desc.source.pluginKey = PluginKey(9, 0, 2);
  desc.source.params = {1, 2, 3};
  ASSERT_EQ(LoadKept({SoundItem(kSound, desc)}), SND_Success);
  const CSndSource& source = FindNode<CSndSound>(kSound)->GetSource();
  EXPECT_TRUE(source.IsSet());
  EXPECT_EQ(source.GetSourceID(), 900u);
}

TEST_F(SoundItemTest, APartialLoadSetsTheSourceAndReadsNoLoopFields) {
  auto* const sound = CSndSound::Create(kSound);
  const auto item = SoundItem(kSound, Media());
  // Cut after the loop count: a whole read would fail, a partial one never gets there.
  const uint32_t cut = static_cast<uint32_t>(item.body.size() - 4);
  EXPECT_EQ(sound->ReadFromBank(item.body.data(), cut, true, false), SND_Success);
  EXPECT_TRUE(sound->GetSource().IsSet());
  // The count stays at the default of 1 although the item says 3, which shows that the partial
  // read stopped before the loop fields.
  EXPECT_EQ(sound->GetBaseLoopCount(), 1);
  // The same bytes fail as a whole read, because the loop range is missing.
  EXPECT_EQ(sound->ReadFromBank(item.body.data(), cut, false, false), SND_Fail);
  sound->Release();
}

TEST_F(SoundItemTest, ASourceTypeItDoesNotKnowIsRefused) {
  auto* const sound = CSndSound::Create(kSound);
  SndSoundDesc desc = Media();
  desc.source.pluginKey = PluginKey(1, 0, 7);
  const auto item = SoundItem(kSound, desc);
  EXPECT_EQ(sound->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false),
            SND_Fail);
  // The item's loop count of 3 was not taken over: the refusal comes before the loop fields are
  // read.
  EXPECT_EQ(sound->GetBaseLoopCount(), 1);
  sound->Release();
}

TEST_F(SoundItemTest, AnItemCutAtEveryByteIsRefusedWithoutALeak) {
  SndSoundDesc desc = Media();
  desc.loopMin = 1;
  desc.loopMax = 2;
  const auto item = SoundItem(kSound, desc);
  // The sizes run from an empty item to one byte short of the whole. Each gets a fresh sound, so
  // nothing read from one cut can help the next, and any result but success is accepted.
  for (uint32_t size = 0; size < item.body.size(); ++size) {
    auto* const sound = CSndSound::Create(kSound);
    EXPECT_NE(sound->ReadFromBank(item.body.data(), size, false, false), SND_Success) << size;
    sound->Release();
  }
}

TEST_F(SoundItemTest, APlayAsksTheUpperRendererWithTheSoundsSource) {
  ASSERT_EQ(LoadKept({SoundItem(kSound, Media())}), SND_Success);
  auto* const sound = FindNode<CSndSound>(kSound);
  SndPlaybackParams params;
  params.playingID = 55;
  // An answer other than success shows that Play hands the renderer's result back unchanged.
  renderer.playResult = SND_NotHandled;
  EXPECT_EQ(sound->Play(params), SND_NotHandled);
  ASSERT_EQ(renderer.plays.size(), 1u);
  EXPECT_EQ(renderer.plays[0].node, sound);
  // The addresses are compared: the renderer is given the sound's own source and not a copy.
  EXPECT_EQ(renderer.plays[0].source, &sound->GetSource());
  EXPECT_EQ(renderer.plays[0].params.playingID, 55u);
}

// ---- what plays ----------------------------------------------------------------------

// An instance of the sound that writes down its seeks.
class SeekInstance final : public CSndPlaybackInstance {
public:
  SeekInstance(CSndRegisteredObj* gameObj, SndPlayingID playingID)
      : m_gameObj(gameObj), m_playingID(playingID) {}
  CSndRegisteredObj* GetGameObj() const override { return m_gameObj; }
  SndPlayingID GetPlayingID() const override { return m_playingID; }
  void SeekTimeAbsolute(uint32_t ms, bool snap) override {
    seeks.push_back("ms " + std::to_string(ms) + Snap(snap));
  }
  void SeekPercent(float fraction, bool snap) override {
    seeks.push_back("fraction " + std::to_string(fraction) + Snap(snap));
  }
  std::vector<std::string> seeks;

private:
  static std::string Snap(bool snap) { return snap ? " snap" : ""; }
  CSndRegisteredObj* const m_gameObj;
  const SndPlayingID m_playingID;
};

class SoundActionsTest : public SoundItemTest {
protected:
  void SetUp() override {
    SoundItemTest::SetUp();
    obj = SndNew<CSndRegisteredObj>(g_DefaultPoolId, 5);
    sound = CSndSound::Create(kSound);
    ASSERT_TRUE(sound->AddPlaybackInstance(mine));
    ASSERT_TRUE(sound->AddPlaybackInstance(others));
  }
  void TearDown() override {
    // Both instances leave the sound before its release, since they belong to the fixture and
    // outlive it.
    sound->RemovePlaybackInstance(mine);
    sound->RemovePlaybackInstance(others);
    sound->Release();
    obj->Release();
    SoundItemTest::TearDown();
  }

  CSndRegisteredObj* obj = nullptr;
  CSndSound* sound = nullptr;
  SeekInstance mine{nullptr, 1};
  // The address is only an identity to match against; no object stands there, so it must not be
  // dereferenced.
  SeekInstance others{reinterpret_cast<CSndRegisteredObj*>(0x1000), 2};
};

// One seek and the text both instances must record for it. The flags decide whether the
// milliseconds or the fraction counts; the other value is left at 0.
struct SeekCase {
  const char* name;
  uint32_t flags;
  int32_t ms;
  float fraction;
  const char* heard;
};

// GoogleTest finds this by its name and argument types and prints the case's name in place of its
// raw bytes.
void PrintTo(const SeekCase& c, std::ostream* out) {
  *out << c.name;
}

class SoundSeeks : public SoundActionsTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SoundSeeks, ReachEveryInstanceHeldToTheMedia) {
  const SeekCase& c = GetParam();
  SndNodeActionParams params;
  params.kind = SndNodeActionKind::Seek;
  params.seekMs = c.ms;
  params.seekFraction = c.fraction;
  params.seekFlags = c.flags;
  // The parameters name no game object, so the seek reaches both instances, though one has no
  // object and the other has one.
  sound->ExecuteAction(params);
  EXPECT_EQ(mine.seeks, std::vector<std::string>{c.heard});
  EXPECT_EQ(others.seeks, std::vector<std::string>{c.heard});
}

// Values outside the media are held to its ends: -5 ms becomes 0, 1.2 becomes 1 and -0.5 becomes
// 0. NaN needs its own case because every ordered comparison with it is false, so a limit built on
// comparisons alone can let it through; here it must give the start.
INSTANTIATE_TEST_SUITE_P(
    Positions, SoundSeeks,
    ::testing::Values(
        SeekCase{"Time", 0, 1500, 0.0f, "ms 1500"},
        SeekCase{"NegativeTimeSeeksToTheStart", 0, -5, 0.0f, "ms 0"},
        SeekCase{"FractionWithSnap", kSndSeekFraction | kSndSeekSecondFlag, 0, 0.375f,
                 "fraction 0.375000 snap"},
        SeekCase{"FractionAboveOneSeeksToTheEnd", kSndSeekFraction, 0, 1.2f, "fraction 1.000000"},
        SeekCase{"NegativeFractionSeeksToTheStart", kSndSeekFraction, 0, -0.5f, "fraction 0.000000"},
        SeekCase{"NaNFractionSeeksToTheStart", kSndSeekFraction, 0, std::numeric_limits<float>::quiet_NaN(),
                 "fraction 0.000000"}),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

TEST_F(SoundActionsTest, ASeekForOneGameObjectReachesOnlyItsInstances) {
  SndNodeActionParams params;
  params.kind = SndNodeActionKind::Seek;
  params.gameObj = reinterpret_cast<CSndRegisteredObj*>(0x1000);
  // The flags keep their default, which means a seek by time without snapping.
  params.seekMs = 20;
  sound->ExecuteAction(params);
  EXPECT_TRUE(mine.seeks.empty());
  EXPECT_EQ(others.seeks, std::vector<std::string>{"ms 20"});
}

TEST_F(SoundActionsTest, StopPauseAndResumeGoToTheUpperRenderer) {
  for (const SndNodeActionKind kind :
       {SndNodeActionKind::Stop, SndNodeActionKind::Pause, SndNodeActionKind::Resume}) {
    SndNodeActionParams params;
    params.kind = kind;
    params.gameObj = obj;
    params.playingID = 8;
    params.transitionMs = 40;
    params.curve = 2;
    // Set for all three kinds but checked only on the resume, where it arrives as masterResume.
    params.resumeAll = true;
    sound->ExecuteAction(params);
  }
  // The except form takes a different parameter type; its pause becomes the fourth command, with a
  // playing ID of 0.
  SndNodeActionExceptParams except;
  except.kind = SndNodeActionKind::Pause;
  sound->ExecuteActionExcept(except);
  // This check is fatal because the lines below index the commands directly.
  ASSERT_EQ(renderer.commands.size(), 4u);
  using Kind = quill::test::RecordingUpperRenderer::Command::Kind;
  EXPECT_EQ(renderer.commands[0].kind, Kind::Stop);
  EXPECT_EQ(renderer.commands[1].kind, Kind::Pause);
  EXPECT_EQ(renderer.commands[2].kind, Kind::Resume);
  EXPECT_TRUE(renderer.commands[2].masterResume);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(renderer.commands[i].node, sound);
    EXPECT_EQ(renderer.commands[i].gameObj, obj);
    EXPECT_EQ(renderer.commands[i].playingID, 8u);
    EXPECT_EQ(renderer.commands[i].transitionMs, 40u);
    EXPECT_EQ(renderer.commands[i].curve, 2u);
  }
  EXPECT_EQ(renderer.commands[3].kind, Kind::Pause);
  EXPECT_EQ(renderer.commands[3].playingID, 0u);
}

// Uses the plain fixture, which attaches no instances: with nothing playing, the stop must not
// reach the renderer at all.
TEST_F(SoundItemTest, ASoundWithNothingPlayingTakesNoAction) {
  auto* const sound = CSndSound::Create(kSound);
  SndNodeActionParams params;
  params.kind = SndNodeActionKind::Stop;
  sound->ExecuteAction(params);
  EXPECT_TRUE(renderer.commands.empty());
  sound->Release();
}

} // namespace
