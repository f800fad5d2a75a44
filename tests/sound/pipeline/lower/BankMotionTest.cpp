// A motion node of a bank played end to end: the bank from the bank writer loaded by the
// running bank manager, the node's source for the device that is present played as a
// motion voice by the upper renderer over the lower engine, its data handed to that
// device; a source for a device that is missing plays nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "BankPlaySupport.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/nodes/CSndFeedbackNode.h"
#include "sound/pipeline/feedback/CSndFeedbackDeviceMgr.h"
#include "sound/pipeline/listeners/CSndListener.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndObjectItems.h"

namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 40;
constexpr SndUniqueID kNode = 41;
constexpr SndUniqueID kMedia = 42;
constexpr uint16_t kCompany = 11;
constexpr uint16_t kPresent = 1;
constexpr uint16_t kMissing = 2;
constexpr SndUniqueID kMotionBus = 500;

std::vector<std::vector<float>> s_motion;

class MonoDevice final : public SND::ISndFeedbackDevice {
public:
  SNDRESULT Init(SND::ISndPluginMemAlloc*, void*, uint8_t, uint32_t) override { return SND_Success; }
  void Term(SND::ISndPluginMemAlloc* allocator) override {
    this->~MonoDevice();
    allocator->Free(this);
  }
  void ConsumeMotion(const SndAudioBuffer& buffer) override {
    s_motion.emplace_back(buffer.Channel(0), buffer.Channel(0) + buffer.validFrames);
  }
  static SND::ISndFeedbackDevice* Create(SND::ISndPluginMemAlloc* allocator) {
    void* const memory = allocator->Malloc(sizeof(MonoDevice));
    return memory != nullptr ? new (memory) MonoDevice() : nullptr;
  }
};

// A motion node with one source per device, each a stereo DC medium at the motion rate
// (0.5 left, 0.25 right, 40 frames); the missing device's plays -1.0.
std::vector<uint8_t> MotionBankImage(bool withMotionBus = false) {
  auto medium = [](int16_t left, int16_t right) {
    ::tools::SampleMedia media;
    media.channels = 2;
    media.rate = 375;
    for (int i = 0; i < 40; ++i) {
      media.samples.push_back(left);
      media.samples.push_back(right);
    }
    return ::tools::WritePcmMedia(media);
  };
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kBank;
  writer.Header(header);
  const qt::SndMediaLayout layout =
      qt::LayOutMedia({{kMedia, medium(16384, 8192), 0}, {kMedia + 1, medium(-32768, -32768), 0}}, 16);
  writer.MediaIndex(layout);
  const size_t data = writer.MediaData(layout);
  qt::SndFeedbackNodeDesc node;
  for (uint32_t i = 0; i < 2; ++i) {
    qt::SndFeedbackSourceDesc entry;
    entry.companyID = kCompany;
    entry.deviceID = i == 0 ? kPresent : kMissing;
    entry.source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
    entry.source.sourceID = kMedia + i;
    entry.source.fileID = kBank;
    entry.source.offset =
        static_cast<uint32_t>(writer.ChunkOffset(data) + kSndChunkHeaderSize + layout.index[i].offset);
    entry.source.size = layout.index[i].size;
    node.sources.push_back(entry);
  }
  std::vector<qt::SndBankItemDesc> items;
  if (withMotionBus) {
    items.push_back(qt::FeedbackBusItem(kMotionBus, qt::SndBusDesc{}));
  }
  items.push_back(qt::FeedbackNodeItem(kNode, node, false)); // names no motion bus
  writer.Hierarchy(items);
  return writer.Bytes();
}

class BankMotion : public quill::test::BankPlayTest {
protected:
  void SetUp() override {
    BankPlayTest::SetUp();
    s_motion.clear();
    CSndEffectsMgr::RegisterMotionDevice(kCompany, kPresent, &MonoDevice::Create);
    CSndListener::SetListenerPipeline(0, true, true);
  }
  void TearDown() override {
    CSndListener::SetListenerPipeline(0, true, false);
    BankPlayTest::TearDown();
  }
  // The bank's motion node played once, as a first play.
  static void PlayTheNode() {
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kNode);
    auto* const node = dynamic_cast<CSndFeedbackNode*>(found);
    ASSERT_NE(node, nullptr);
    SndPlaybackParams params;
    params.playingID = 3;
    params.firstPlay = true;
    EXPECT_EQ(node->Play(params), SND_Success);
    found->Release();
  }
};

TEST_F(BankMotion, TheSourceOfThePresentDeviceIsHandedToIt) {
  ASSERT_EQ(CSndLEngine::Get().AddMotionDevice(0, kCompany, kPresent, 0), SND_Success);
  ASSERT_EQ(CSndLEngine::Get().AddMotionDevice(0, kCompany, kMissing, 0), SND_Fail);
  LoadImage(MotionBankImage(), kBank);
  ASSERT_NO_FATAL_FAILURE(PlayTheNode());
  Wake();
  Wake();
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u) << "the missing device's source made no voice";
  ASSERT_EQ(s_motion.size(), 2u);
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(s_motion[0][i], 0.75f * (static_cast<float>(i) * 0.125f)) << i;
    EXPECT_EQ(s_motion[1][i], 0.75f) << i;
  }
}

// A motion node whose bank names no motion bus goes to the master motion bus when it
// plays, so that the bus's limits, ducking and volume reach it: the node joins the bus
// and the bus counts the play.
TEST_F(BankMotion, ANodeWithoutAMotionBusJoinsTheMasterMotionBusWhenItPlays) {
  ASSERT_EQ(CSndLEngine::Get().AddMotionDevice(0, kCompany, kPresent, 0), SND_Success);
  LoadImage(MotionBankImage(true), kBank);
  CSndIndexable* const foundBus = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kMotionBus);
  auto* const bus = dynamic_cast<CSndFeedbackBus*>(foundBus);
  ASSERT_NE(bus, nullptr);
  CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kNode);
  auto* const node = dynamic_cast<CSndFeedbackNode*>(found);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->GetFeedbackBusNode(), nullptr);
  SndPlaybackParams params;
  params.playingID = 3;
  params.firstPlay = true;
  EXPECT_EQ(node->Play(params), SND_Success);
  EXPECT_EQ(node->GetFeedbackBusNode(), bus);
  EXPECT_EQ(bus->GetBusPlayCount(), 1u);
  Wake();
  Wake();
  found->Release();
  foundBus->Release();
}

// A motion node whose one source, for the present device, is a mono medium of `rate` Hz
// whose sample n is n / 4, played at `cents`.
std::vector<uint8_t> RampMotionBankImage(uint32_t rate, float cents, uint32_t frames) {
  ::tools::SampleMedia media;
  media.channels = 1;
  media.rate = rate;
  for (uint32_t n = 0; n < frames; ++n) {
    media.samples.push_back(static_cast<int16_t>(n / 4));
  }
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kBank;
  writer.Header(header);
  const qt::SndMediaLayout layout = qt::LayOutMedia({{kMedia, ::tools::WritePcmMedia(media), 0}}, 16);
  writer.MediaIndex(layout);
  const size_t data = writer.MediaData(layout);
  qt::SndFeedbackNodeDesc node;
  qt::SndFeedbackSourceDesc entry;
  entry.companyID = kCompany;
  entry.deviceID = kPresent;
  entry.source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
  entry.source.sourceID = kMedia;
  entry.source.fileID = kBank;
  entry.source.offset =
      static_cast<uint32_t>(writer.ChunkOffset(data) + kSndChunkHeaderSize + layout.index[0].offset);
  entry.source.size = layout.index[0].size;
  node.sources.push_back(entry);
  node.node.pitch.value = cents;
  writer.Hierarchy({qt::FeedbackNodeItem(kNode, node, false)});
  return writer.Bytes();
}

struct MotionPitchCase {
  const char* name;
  uint32_t rate;
  float cents;
  uint32_t framesPerMotionFrame; // input frames each motion frame moves
};

class MotionPitch : public BankMotion, public ::testing::WithParamInterface<MotionPitchCase> {};

// A motion voice renders at the motion rate, so its step is the medium's rate over that
// rate times the pitch ratio: a medium at an audio rate moves hundreds of its frames a
// motion frame, and thousands at the top pitch. The second buffer's eight frames (the
// first fades in) read the medium at frames 8k to 15k.
TEST_P(MotionPitch, MovesThroughTheMediumAtTheRateAndPitchAsked) {
  const MotionPitchCase& c = GetParam();
  const uint32_t k = c.framesPerMotionFrame;
  ASSERT_EQ(CSndLEngine::Get().AddMotionDevice(0, kCompany, kPresent, 0), SND_Success);
  LoadImage(RampMotionBankImage(c.rate, c.cents, 17 * k), kBank);
  ASSERT_NO_FATAL_FAILURE(PlayTheNode());
  Wake();
  Wake();
  ASSERT_EQ(s_motion.size(), 2u);
  ASSERT_EQ(s_motion[1].size(), 8u);
  for (uint32_t j = 0; j < 8; ++j) {
    EXPECT_EQ(s_motion[1][j], static_cast<float>((8 + j) * k / 4) / 32768.0f) << "motion frame " << 8 + j;
  }
}

INSTANTIATE_TEST_SUITE_P(Media, MotionPitch,
                         ::testing::Values(MotionPitchCase{"MotionRateAtTheTopPitch", 375, 2400.0f, 4},
                                           MotionPitchCase{"AudioRateAtNoPitch", 48000, 0.0f, 128},
                                           MotionPitchCase{"AudioRateAtAnOctaveUp", 48000, 1200.0f, 256},
                                           MotionPitchCase{"AudioRateAtTheTopPitch", 48000, 2400.0f, 512},
                                           MotionPitchCase{"AudioRatePastTheTopPitch", 48000, 6000.0f, 512},
                                           MotionPitchCase{"AudioRateAtTheBottomPitch", 48000, -2400.0f, 32},
                                           MotionPitchCase{"HighRateAtTheTopPitch", 192000, 2400.0f, 2048},
                                           MotionPitchCase{"TopRateAtNoPitch", 384000, 0.0f, 1024}),
                         [](const ::testing::TestParamInfo<MotionPitchCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
