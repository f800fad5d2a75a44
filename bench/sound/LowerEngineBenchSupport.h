#pragma once
// What the benchmarks that run the lower engine share: an output that takes every
// buffer at once and plays nothing, so that only the engine's own work is timed.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndSinkFactory.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/pipeline/output/CSndSink.h"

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

} // namespace quill::bench
