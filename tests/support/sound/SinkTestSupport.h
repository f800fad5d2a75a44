#pragma once
// Shared by the sink tests: sinks in a lower-engine pool of the test's own, over the
// scripted audio output, at an output rate the test picks.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/FakeAudio.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/pipeline/output/CSndSink.h"
#include "support/platform/AudioTestSupport.h"
#include "support/sound/SndLEnginePoolFixture.h"

namespace quill::test {

// Terminates and frees a sink as the lower engine does.
struct SinkDeleter {
  void operator()(CSndSink* sink) const {
    if (sink != nullptr) {
      sink->Term();
      SndDelete(g_LEngineDefaultPoolId, sink);
    }
  }
};
template <class Sink> using SinkPtr = std::unique_ptr<Sink, SinkDeleter>;

class SinkFixture : public SndLEnginePoolFixture {
protected:
  void SetUp() override {
    SndLEnginePoolFixture::SetUp();
    savedTiming_ = g_SndOutputTiming;
    SetOutputRate(48000);
    settings_.hWnd = reinterpret_cast<void*>(uintptr_t{0x1234});
  }
  void TearDown() override {
    g_SndOutputTiming = savedTiming_;
    SndLEnginePoolFixture::TearDown();
  }
  static void SetOutputRate(uint32_t rate) { g_SndOutputTiming = SndOutputTiming::FromRate(rate); }

  // The 16-bit samples of one piece the output was given.
  static std::vector<int16_t> Samples(const plat::FakeAudioWrite& write) {
    std::vector<int16_t> samples(write.bytes.size() / 2);
    std::memcpy(samples.data(), write.bytes.data(), samples.size() * 2);
    return samples;
  }

  SndPlatformInitSettings settings_;
  plat::FakeAudio fake_;
  ScopedAudioBackend installed_{fake_};

private:
  SndOutputTiming savedTiming_;
};

} // namespace quill::test
