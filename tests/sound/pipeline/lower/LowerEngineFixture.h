#pragma once
// The lower-engine tests' engine: the real upper renderer over the real lower engine, run
// by the real audio manager from the test thread, every sink it makes a capture sink;
// sounds read from writer-made records, playing media the writers made, under the
// hierarchy's master bus.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "../instances/InstanceTestSupport.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/pipeline/output/CSndSink.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "tools/media/WaveMediaWriter.h"

namespace quill::test {

constexpr SndUniqueID kSound = 70;
constexpr uint32_t kBufferFrames = 1024;

// The master bus of the hierarchy, as the first bank brings it.
class MasterBus final : public CSndBus {
public:
  explicit MasterBus(SndUniqueID id) : CSndBus(id) {}
};

// DC media: every sample of every channel `value`.
inline std::vector<uint8_t> DcMedia(uint32_t frames, uint16_t channels, int16_t value,
                                    uint32_t rate = 48000) {
  ::tools::SampleMedia media;
  media.channels = channels;
  media.rate = rate;
  media.samples.assign(static_cast<size_t>(frames) * channels, value);
  return ::tools::WritePcmMedia(media);
}

class LowerEngineFixture : public HierarchyFrameTest {
protected:
  void SetUp() override {
    HierarchyFrameTest::SetUp();
    if (SND::ISndStreamMgr::m_pStreamMgr == nullptr) {
      SndStreamMgrSettings stream;
      stream.memorySize = 64 * 1024;
      ASSERT_NE(SND::StreamMgr::Create(stream), nullptr);
      madeStreamMgr_ = true;
    }
    savedLEnginePool_ = g_LEngineDefaultPoolId;
    g_LEngineDefaultPoolId = kSndInvalidPoolId;
    capture.SetBuffersToRefill(1);
    master = SndNew<MasterBus>(g_DefaultPoolId, 1);
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*master);
    CSndBus::SetMasterBus(master);
  }

  void TearDown() override {
    Stop();
    CSndBus::SetMasterBus(nullptr);
    master->Release();
    g_LEngineDefaultPoolId = savedLEnginePool_;
    // Other tests of this program expect the engine's default rate.
    g_SndOutputTiming = SndOutputTiming::FromRate(48000);
    if (madeStreamMgr_) {
      SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    }
    HierarchyFrameTest::TearDown();
  }

  // The upper renderer over the lower engine, as the sound engine starts them.
  SNDRESULT Start() {
    upper.emplace(CSndLEngine::Get());
    const SNDRESULT result = upper->Init(settings, platformSettings);
    g_pUpperRenderer = &*upper;
    g_pPipeline = &*upper;
    // The codecs the sound manager registers; the engine's end forgets them.
    for (const SND::SndBuiltinCodec& codec : SND::kSndBuiltinCodecs) {
      EXPECT_EQ(CSndEffectsMgr::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory,
                                              codec.pBankFactory),
                SND_Success);
    }
    return result;
  }

  void Stop() {
    if (!upper) {
      return;
    }
    upper->TermLowerEngine();
    upper->Term();
    upper.reset();
    g_pUpperRenderer = &renderer;
    g_pPipeline = &pipeline;
    for (CSndIndexable* object : made) {
      object->Release();
    }
    made.clear();
  }

  tools::SndTestSound* Sound(SndUniqueID id, const tools::SndNodeBaseDesc& desc = {}) {
    tools::SndTestSound* const sound = tools::SndTestSound::Create(id);
    made.push_back(sound);
    EXPECT_EQ(Read(*sound, tools::NodeBaseRecord(desc, false)), SND_Success);
    return sound;
  }

  // The source plays `media` from memory with the codec of that ID (1 PCM, 2 ADPCM, 4 Vorbis).
  void UseMedia(std::vector<uint8_t> media, uint32_t codecID = 1) {
    media_ = std::move(media);
    source.SetSourceFromMemory(codecID, media_.data(), 900, 900, 0, static_cast<uint32_t>(media_.size()),
                               kSndSourceLocationMedia << kSndSourceLocationShift);
  }

  SndPlaybackParams Request(SndPlayingID playingID = 7) {
    SndPlaybackParams params;
    params.playingID = playingID;
    params.firstPlay = true;
    return params;
  }

  // One wake of the audio thread rendering `buffers` buffers.
  void Wake(uint32_t buffers = 1) {
    capture.SetBuffersToRefill(buffers);
    ASSERT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
    audio.Perform();
  }

  SndCapture capture;
  ScopedCaptureSinkFactory factory{capture};
  SndInitSettings settings;
  SndPlatformInitSettings platformSettings;
  std::optional<CSndUpperRenderer> upper;
  std::vector<CSndIndexable*> made;
  CSndSource source;
  MasterBus* master = nullptr;

private:
  std::vector<uint8_t> media_;
  SndMemPoolId savedLEnginePool_ = kSndInvalidPoolId;
  bool madeStreamMgr_ = false;
};

} // namespace quill::test
