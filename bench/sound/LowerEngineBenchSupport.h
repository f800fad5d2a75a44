#pragma once
// What the benchmarks that run the lower engine share: an output that takes every
// buffer at once and plays nothing, so that only the engine's own work is timed, and
// the stream manager and master bus their voices play over.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndSinkFactory.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/pipeline/output/CSndSink.h"
#include "tools/media/WaveMediaWriter.h"

namespace quill::bench {

class BenchSink final : public CSndSink {
public:
  SNDRESULT Init() override { return SND_Success; }
  SNDRESULT Start() override { return SND_Success; }
  void Term() override {}
  uint32_t GetRefillTime() const override { return 10; }
  bool IsStarved() const override { return false; }
  void ResetStarved() override {}
  SNDRESULT GetNumBuffersToRefill(uint32_t& buffers) override {
    buffers = 1;
    return SND_Success;
  }
  SNDRESULT PassData(const SndAudioBuffer& buffer) override {
    benchmark::DoNotOptimize(buffer.data);
    return SND_Success;
  }
  SNDRESULT PassSilence(uint32_t) override { return SND_Success; }
  plat::AudioDevice* GetDirectSoundInstance() const override { return nullptr; }
};

class BenchSinkFactory final : public ISndSinkFactory {
public:
  CSndSink* CreateSink(SndSinkKind, const SndPlatformInitSettings&) override {
    return SndNew<BenchSink>(g_LEngineDefaultPoolId);
  }
};

// `frames` frames of 16-bit stereo at 48 kHz, a quiet saw: given enough of them, no
// voice playing it ends while a bench runs.
inline ::tools::SampleMedia BenchStereoPcm(uint32_t frames) {
  ::tools::SampleMedia pcm;
  pcm.channels = 2;
  pcm.rate = 48000;
  pcm.samples.resize(size_t{frames} * 2);
  for (size_t i = 0; i < pcm.samples.size(); ++i) {
    pcm.samples[i] = static_cast<int16_t>((i * 37) & 0x3FFF);
  }
  return pcm;
}

// A bus of the bench's own, made outside any bank.
class BenchMaster final : public CSndBus {
public:
  explicit BenchMaster(SndUniqueID id) : CSndBus(id) {}
  // Its effects are its own, not its parent's.
  void OwnEffects() { m_flagsB |= kSndNodeFxOverrideParent; }
};

// A small stream manager, the bench's sinks and master bus 1 in the index: made before
// the engine's objects and gone after them (a bench holds it as a member after its
// test engine and before the rest).
class BenchOutput {
public:
  BenchOutput() {
    SndStreamMgrSettings stream;
    stream.memorySize = 64 * 1024;
    static_cast<void>(SND::StreamMgr::Create(stream));
    SndInstallSinkFactory(&sinks_);
    master_ = SndNew<BenchMaster>(g_DefaultPoolId, 1);
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*master_);
    CSndBus::SetMasterBus(master_);
  }
  ~BenchOutput() {
    CSndBus::SetMasterBus(nullptr);
    master_->Release();
    SndInstallSinkFactory(nullptr);
    if (SND::ISndStreamMgr::m_pStreamMgr != nullptr) {
      SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    }
  }
  BenchOutput(const BenchOutput&) = delete;
  BenchOutput& operator=(const BenchOutput&) = delete;

  BenchMaster* Master() const { return master_; }

private:
  BenchSinkFactory sinks_;
  BenchMaster* master_ = nullptr;
};

} // namespace quill::bench
