#pragma once
// The lower-engine tests' engine: the real upper renderer over the real lower engine, run
// by the real audio manager from the test thread, every sink it makes a capture sink;
// sounds read from writer-made records, playing media the writers made, under the
// hierarchy's master bus.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "../../hierarchy/HierarchyHeardSupport.h"
#include "../instances/InstanceTestSupport.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/output/CSndSink.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "tools/media/WaveMediaWriter.h"

namespace quill::test {

constexpr SndUniqueID kSound = 70;
constexpr uint32_t kBufferFrames = 1024;

// DC media: every sample of every channel `value`.
inline std::vector<uint8_t> DcMedia(uint32_t frames, uint16_t channels, int16_t value,
                                    uint32_t rate = 48000) {
  ::tools::SampleMedia media;
  media.channels = channels;
  media.rate = rate;
  media.samples.assign(static_cast<size_t>(frames) * channels, value);
  return ::tools::WritePcmMedia(media);
}

class LowerEngineFixture : public HeardEngineTest {
protected:
  void SetUp() override {
    HeardEngineTest::SetUp();
    capture.SetBuffersToRefill(1);
  }

  void TearDown() override {
    Stop();
    // Other tests of this program expect the engine's default rate.
    g_SndOutputTiming = SndOutputTiming::FromRate(48000);
    HeardEngineTest::TearDown();
  }

  // The upper renderer over the lower engine, as the sound engine starts them.
  SNDRESULT Start() {
    const SNDRESULT result = StartEngine();
    // The codecs the sound manager registers; the engine's end forgets them.
    for (const SND::SndBuiltinCodec& codec : SND::kSndBuiltinCodecs) {
      EXPECT_EQ(CSndEffectsMgr::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory,
                                              codec.pBankFactory),
                SND_Success);
    }
    return result;
  }

  // The engine ends and the sounds made go.
  void Stop() {
    if (!upper) {
      return;
    }
    StopEngine();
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

  std::vector<CSndIndexable*> made;
  CSndSource source;

private:
  std::vector<uint8_t> media_;
};

} // namespace quill::test
