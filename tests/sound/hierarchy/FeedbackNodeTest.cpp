// Motion nodes from writer-made items: their sources by device, the volume offset of
// each, the frame offset of a play turned to the motion rate, the devices that are
// active, what the node asks of the upper renderer, and their media preparation.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "HierarchyItemSupport.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/ISndFeedbackDeviceMgr.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/nodes/CSndFeedbackNode.h"
#include "support/sound/RecordingSourceMedia.h"
#include "support/sound/SndSyncFakes.h"
#include "tools/sound/SndObjectItems.h"

namespace {

using quill::test::FakePlaybackInstance;
using quill::test::RecordingSourceMedia;
using quill::test::RecordingUpperRenderer;
using quill::tools::FeedbackNodeItem;
using quill::tools::PluginKey;
using quill::tools::SndFeedbackNodeDesc;
using quill::tools::SndFeedbackSourceDesc;
using quill::tools::SndSourceDesc;

// Loads a feedback node through the bank reader and checks what it does when it is played,
// prepared or sent an action. A play turns the frame offset in the caller's params into motion
// frames, asks the global device manager about the company and device of its sources, and passes
// those that are active to the upper renderer, which here records them. A fake manager has to be
// alive for a source to play. The nodes share one ID, so a second load within a test meets the
// node of the first.
constexpr SndUniqueID kNode = 1000;

// While this object lives, the node finds it through the global pointer. Only one may live at a
// time, since the destructor clears the pointer without checking whose it is; a copy going out of
// scope would likewise unhook the original.
class FakeDeviceMgr final : public ISndFeedbackDeviceMgr {
public:
  FakeDeviceMgr() { g_pFeedbackDeviceMgr = this; }
  ~FakeDeviceMgr() { g_pFeedbackDeviceMgr = nullptr; }
  FakeDeviceMgr(const FakeDeviceMgr&) = delete;
  FakeDeviceMgr& operator=(const FakeDeviceMgr&) = delete;
  bool IsDeviceActive(uint16_t companyID, uint16_t deviceID) override {
    return active.count({companyID, deviceID}) != 0;
  }
  std::set<std::pair<uint16_t, uint16_t>> active;
};

// The file ID and size are read back by the tests, and a size of 0 makes a source that preparation
// passes over.
SndFeedbackSourceDesc MediaSource(uint16_t company, uint16_t device, float offset, uint32_t sourceID,
                                  uint32_t size = 64) {
  SndFeedbackSourceDesc entry;
  entry.companyID = company;
  entry.deviceID = device;
  entry.volumeOffset = offset;
  entry.source.pluginKey = PluginKey(1, 0, kSndPluginTypeCodec);
  entry.source.streamType = kSndStreamTypeBank;
  entry.source.sourceID = sourceID;
  entry.source.fileID = 77;
  entry.source.offset = 16;
  entry.source.size = size;
  return entry;
}

// The effect ID goes in as the source ID, which is how GetSource finds the entry later.
SndFeedbackSourceDesc PluginSource(uint16_t company, uint16_t device, uint32_t effectID) {
  SndFeedbackSourceDesc entry;
  entry.companyID = company;
  entry.deviceID = device;
  entry.source.pluginKey = PluginKey(3, 0, kSndPluginTypeMotionSource);
  entry.source.sourceID = effectID;
  entry.source.params = {1, 2, 3, 4};
  return entry;
}

class FeedbackNodeTest : public quill::test::HierarchyItemTest {
protected:
  CSndFeedbackNode* LoadNode(const SndFeedbackNodeDesc& desc) {
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed load still
    // reaches the lookup below.
    EXPECT_EQ(LoadKept({FeedbackNodeItem(kNode, desc, false)}), SND_Success);
    return FindNode<CSndFeedbackNode>(kNode);
  }
  static SndFeedbackNodeDesc TwoDevices() {
    SndFeedbackNodeDesc desc;
    desc.sources = {MediaSource(1, 2, -3.0f, 501), MediaSource(1, 3, 0.0f, 502)};
    return desc;
  }
};

TEST_F(FeedbackNodeTest, ReadsItsSourcesByDevice) {
  SndFeedbackNodeDesc desc = TwoDevices();
  desc.sources.push_back(PluginSource(4, 5, 0x990005));
  desc.node.volume.value = -6.0f;
  desc.loopCount = 3;
  CSndFeedbackNode* const node = LoadNode(desc);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetTypeCode(), 10u);
  EXPECT_EQ(node->GetCategory(), 11u);
  EXPECT_EQ(node->GetNumSources(), 3u);
  EXPECT_TRUE(node->HasSource());
  const SndFeedbackSource* const first = node->GetSource(501);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->companyID, 1);
  EXPECT_EQ(first->deviceID, 2);
  EXPECT_EQ(first->volumeOffset, -3.0f);
  EXPECT_EQ(first->source.GetLocation(), kSndSourceLocationMedia);
  EXPECT_EQ(first->source.GetFileID(), 77u);
  EXPECT_EQ(first->source.GetSize(), 64u);
  const SndFeedbackSource* const plugin = node->GetSource(0x990005);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->source.GetLocation(), kSndSourceLocationPlugin);
  EXPECT_EQ(plugin->source.GetCodecID(), kSndSourceNone);
  // The volume comes back as a whole number of tenths, -6.0 as -60, while a source's own offset
  // stays a float.
  EXPECT_EQ(node->GetBaseVolume(), -60);
  EXPECT_EQ(node->GetBaseLoopCount(), 3);
}

// The same source ID met again keeps its first source, but takes the later offset.
TEST_F(FeedbackNodeTest, ADuplicateSourceKeepsTheFirstSourceButTakesTheOffset) {
  SndFeedbackNodeDesc desc;
  // The entries differ in device, size and offset, so the checks show where each came from: device
  // 2 and size 64 from the first, -9 from the second.
  desc.sources = {MediaSource(1, 2, -3.0f, 501, 64), MediaSource(6, 7, -9.0f, 501, 128)};
  CSndFeedbackNode* const node = LoadNode(desc);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetNumSources(), 1u);
  const SndFeedbackSource* const entry = node->GetSource(501);
  EXPECT_EQ(entry->deviceID, 2);
  EXPECT_EQ(entry->source.GetSize(), 64u);
  EXPECT_EQ(entry->volumeOffset, -9.0f);
  EXPECT_EQ(node->GetSourceVolumeOffset(&entry->source), -9.0f);
}

TEST_F(FeedbackNodeTest, TheOffsetOfASourceNotHeldIs0) {
  CSndFeedbackNode* const node = LoadNode(TwoDevices());
  CSndSource stranger;
  // The node holds a source with ID 501, yet the answer is 0: an equal ID in another CSndSource
  // object is not enough.
  stranger.SetSource(1, 501, 0, 0, 0, 0);
  EXPECT_EQ(node->GetSourceVolumeOffset(&stranger), 0.0f);
  EXPECT_EQ(node->GetSourceVolumeOffset(nullptr), 0.0f);
}

TEST_F(FeedbackNodeTest, AnOffsetChangeReachesTheInstancesOfThatSource) {
  CSndFeedbackNode* const node = LoadNode(TwoDevices());
  FakePlaybackInstance plays501;
  FakePlaybackInstance plays502;
  // The instances point at the node's own source objects, which is what tells the one playing 501
  // from the one playing 502.
  plays501.source = &node->GetSource(501)->source;
  plays502.source = &node->GetSource(502)->source;
  ASSERT_TRUE(node->AddPlaybackInstance(plays501));
  ASSERT_TRUE(node->AddPlaybackInstance(plays502));
  node->SetSourceVolumeOffset(501, -1.0f);
  node->SetSourceVolumeOffset(999, -1.0f);
  ASSERT_EQ(plays501.deltas.size(), 1u);
  EXPECT_EQ(plays501.deltas[0].paramID, 0u);
  // The instance receives the change and not the new value: -1 - (-3) = 2. The call for 999, which
  // the node does not hold, adds no second delta.
  EXPECT_EQ(plays501.deltas[0].value, 2.0f);
  EXPECT_TRUE(plays502.deltas.empty());
  // The instances are locals and the node is kept by the fixture, so they have to be unlinked
  // before the test returns.
  EXPECT_EQ(node->RemovePlaybackInstance(plays501), SND_Success);
  EXPECT_EQ(node->RemovePlaybackInstance(plays502), SND_Success);
}

struct OffsetCase {
  const char* name;
  uint32_t sampleRate;
  uint32_t offset;
  uint32_t motionOffset;
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
  *os << c.name;
}

class FeedbackOffsetTest : public FeedbackNodeTest, public ::testing::WithParamInterface<OffsetCase> {};

// Output samples become frames of the motion rate: (384000 / rate) motion frames per
// 1024 output frames, in whole numbers.
TEST_P(FeedbackOffsetTest, ThePlaysOffsetBecomesMotionFrames) {
  // The conversion depends on this global, so it is set before the play. No device manager exists
  // here, which shows that the caller's params are converted even when no source is played.
  g_SndOutputTiming = SndOutputTiming::FromRate(GetParam().sampleRate);
  CSndFeedbackNode* const node = LoadNode(TwoDevices());
  SndPlaybackParams params;
  params.frameOffset = GetParam().offset;
  EXPECT_EQ(node->Play(params), SND_Success);
  EXPECT_EQ(params.frameOffset, GetParam().motionOffset);
  EXPECT_TRUE(params.motionInstance);
}

// At 48000 there are 8 motion frames per 1024, so 1000 gives 8000 / 1024 = 7.8, cut to 7, and 128
// is the smallest offset worth a whole frame. At 24000 there are 16, so 1000 gives 15.6, cut to
// 15.
INSTANTIATE_TEST_SUITE_P(Rates, FeedbackOffsetTest,
                         ::testing::Values(OffsetCase{"1000_at_48k_is_7", 48000, 1000, 7},
                                           OffsetCase{"1023_at_48k_is_7", 48000, 1023, 7},
                                           OffsetCase{"128_at_48k_is_1", 48000, 128, 1},
                                           OffsetCase{"1000_at_24k_is_15", 24000, 1000, 15},
                                           OffsetCase{"0_stays_0", 48000, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// No FakeDeviceMgr is made, so the global pointer is null; Play has to accept that and still
// report success.
TEST_F(FeedbackNodeTest, WithoutADeviceManagerNothingPlays) {
  CSndFeedbackNode* const node = LoadNode(TwoDevices());
  SndPlaybackParams params;
  EXPECT_EQ(node->Play(params), SND_Success);
  EXPECT_TRUE(renderer.plays.empty());
}

TEST_F(FeedbackNodeTest, InactiveDevicesPlayNothingAndReportSuccess) {
  FakeDeviceMgr devices;
  // Both halves of a pair must match: {1, 9} shares the company of both sources and {2, 2} the
  // device of the first, but neither is a pair the node has.
  devices.active = {{1, 9}, {2, 2}};
  CSndFeedbackNode* const node = LoadNode(TwoDevices());
  SndPlaybackParams params;
  EXPECT_EQ(node->Play(params), SND_Success);
  EXPECT_TRUE(renderer.plays.empty());
}

// Each source whose device is active plays through the upper renderer; what the renderer
// answers does not change the node's result.
TEST_F(FeedbackNodeTest, EachActiveDevicePlaysItsSource) {
  FakeDeviceMgr devices;
  devices.active = {{1, 3}};
  renderer.playResult = SND_NotHandled;
  CSndFeedbackNode* const node = LoadNode(TwoDevices());
  SndPlaybackParams params;
  params.frameOffset = 1000;
  EXPECT_EQ(node->Play(params), SND_Success);
  ASSERT_EQ(renderer.plays.size(), 1u);
  EXPECT_EQ(renderer.plays[0].node, node);
  EXPECT_EQ(renderer.plays[0].source, &node->GetSource(502)->source);
  // The renderer gets the offset already converted, 1000 samples as 7 motion frames.
  EXPECT_EQ(renderer.plays[0].params.frameOffset, 7u);
  EXPECT_TRUE(renderer.plays[0].params.motionInstance);
}

TEST_F(FeedbackNodeTest, AFailedPreparationTriesEverySourceAndKeepsNothing) {
  RecordingSourceMedia media;
  // The first source fails, so the call for 502 shows that the node goes on to the rest, and the
  // single undo shows that 501, which was not taken, is not given back.
  media.prepareAnswers[501] = SND_InsufficientMemory;
  SndFeedbackNodeDesc desc = TwoDevices();
  desc.sources.push_back(MediaSource(1, 4, 0.0f, 503, 0)); // nothing to prepare
  CSndFeedbackNode* const node = LoadNode(desc);
  EXPECT_EQ(node->PrepareData(), SND_InsufficientMemory);
  // Its caller gives nothing back for a failed preparation: the node does, and only
  // what the preparation took.
  EXPECT_EQ(media.calls, (std::vector<std::string>{"prepare 501", "prepare 502", "unprepare 502"}));
  // If the node still counted 502 as prepared, this would give it back a second time.
  node->UnPrepareData();
  EXPECT_EQ(media.calls.size(), 3u) << "nothing more to give back";
}

// Stop, pause and resume reach the upper renderer only while the node plays; a break
// reaches its instances; with the global flag its state transitions follow too.
TEST_F(FeedbackNodeTest, ActionsReachWhatPlaysThroughTheUpperRenderer) {
  CSndFeedbackNode* const node = LoadNode(TwoDevices());
  CSndRegisteredObj* const gameObj = SndNew<CSndRegisteredObj>(g_DefaultPoolId, 3);
  SndNodeActionParams stop;
  stop.kind = SndNodeActionKind::Stop;
  stop.gameObj = gameObj;
  node->ExecuteAction(stop);
  EXPECT_TRUE(renderer.commands.empty()) << "nothing plays";

  uint32_t freed = 0;
  // From here the node counts as playing, so the same stop now gets through. The earlier one left
  // no command, so index 0 below is this second stop.
  ASSERT_TRUE(node->IncrementPlayCount(50.0f, gameObj, kSndCountAllRoutes, freed, false));
  stop.transitionMs = 30;
  stop.curve = 2;
  stop.playingID = 8;
  node->ExecuteAction(stop);
  SndNodeActionParams resume;
  resume.kind = SndNodeActionKind::Resume;
  resume.resumeAll = true;
  node->ExecuteAction(resume);
  SndNodeActionExceptParams pause;
  pause.kind = SndNodeActionKind::Pause;
  node->ExecuteActionExcept(pause);
  ASSERT_EQ(renderer.commands.size(), 3u);
  EXPECT_EQ(renderer.commands[0].kind, RecordingUpperRenderer::Command::Kind::Stop);
  EXPECT_EQ(renderer.commands[0].gameObj, gameObj);
  EXPECT_EQ(renderer.commands[0].transitionMs, 30u);
  EXPECT_EQ(renderer.commands[0].curve, 2u);
  EXPECT_EQ(renderer.commands[0].playingID, 8u);
  EXPECT_EQ(renderer.commands[1].kind, RecordingUpperRenderer::Command::Kind::Resume);
  EXPECT_TRUE(renderer.commands[1].masterResume);
  EXPECT_EQ(renderer.commands[2].kind, RecordingUpperRenderer::Command::Kind::Pause);
  EXPECT_EQ(renderer.commands[2].playingID, 0u);

  FakePlaybackInstance instance(gameObj);
  ASSERT_TRUE(node->AddPlaybackInstance(instance));
  SndNodeActionParams breakOut;
  breakOut.kind = SndNodeActionKind::Break;
  breakOut.breakTargetID = kNode;
  node->ExecuteAction(breakOut);
  EXPECT_EQ(instance.playsToEnd, (std::vector<CSndParameterNodeBase*>{node}));
  EXPECT_EQ(node->RemovePlaybackInstance(instance), SND_Success);
  // Takes the same object and routes as the increment, to undo it, and comes before the Release
  // because it still uses gameObj.
  node->DecrementPlayCount(gameObj, kSndCountAllRoutes);
  gameObj->Release();
}

// A node another bank listed without a source is completed by the next bank that gives
// one; the node-base record is not read again then.
TEST_F(FeedbackNodeTest, ANodeWithoutSourcesIsCompletedByALaterBank) {
  SndFeedbackNodeDesc empty;
  empty.node.volume.value = -6.0f;
  CSndFeedbackNode* const node = LoadNode(empty);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->HasSource());
  SndFeedbackNodeDesc later = TwoDevices();
  later.node.volume.value = -12.0f;
  ASSERT_EQ(LoadKept({FeedbackNodeItem(kNode, later, false)}), SND_Success);
  // The same object was completed in place, so the pointer from the first load stays good. Its
  // volume is still -60; reading the second node-base record would have made it -120.
  EXPECT_EQ(FindNode<CSndFeedbackNode>(kNode), node);
  EXPECT_EQ(node->GetNumSources(), 2u);
  EXPECT_EQ(node->GetBaseVolume(), -60);
  SndFeedbackNodeDesc third;
  third.sources = {MediaSource(8, 8, 0.0f, 777)};
  ASSERT_EQ(LoadKept({FeedbackNodeItem(kNode, third, false)}), SND_Success);
  EXPECT_EQ(node->GetNumSources(), 2u) << "complete: not read again";
}

} // namespace
