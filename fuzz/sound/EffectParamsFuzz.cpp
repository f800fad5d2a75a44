// Random parameter blocks through every built-in effect: the block is read, the
// effect set up from it and run over a few short buffers: a loud signal, then silence
// for the effect's tail.
// Input: EffectParamsFuzzInput.h.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "sound/plugins/reverb/CSndRoomReverbFXParams.h"

#include "fuzz/sound/EffectParamsFuzzInput.h"

namespace {

// A parameter block may ask for delay lines of any length and any number of them;
// refusing more than the largest seed needs, with room to spare, keeps the work per
// input bounded (every block allocated is cleared and run), and exercises the effects'
// refusals.
class CappedAlloc : public SND::ISndPluginMemAlloc {
public:
  void* Malloc(uint32_t size) override {
    if (size == 0 || size > kCap - used_) {
      return nullptr;
    }
    used_ += size;
    return std::malloc(size);
  }
  void Free(void* block) override { std::free(block); }

private:
  static constexpr uint32_t kCap = 1u << 20;
  uint32_t used_ = 0;
};

class Context : public SND::ISndEffectContext {
public:
  bool IsEnvironmentalEffect() override { return false; }
};

constexpr uint32_t kFrames = 256;
constexpr int kBuffers = 3;
// The reverb's work to set up and per frame grows with its delay units, which a block
// may set to thousands: above twice what the seeds use, the block is read but the
// reverb neither set up nor run.
constexpr uint32_t kMaxReverbUnits = 32;

bool WorthRunning(const SND::SndBuiltinPlugin& entry, const SND::ISndPluginParam* params) {
  return entry.uPluginId != SND::kRoomReverbPluginId ||
         static_cast<const CSndRoomReverbFXParams*>(params)->setup.uDelayUnits <= kMaxReverbUnits;
}

// The loud signal, worked out once for the most channels a layout has.
const std::vector<float>& Signal() {
  static const std::vector<float> signal = [] {
    std::vector<float> s(kFrames * 6);
    for (size_t i = 0; i < s.size(); ++i) {
      s[i] = std::sin(0.05f * static_cast<float>(i));
    }
    return s;
  }();
  return signal;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  const auto& entry = quill::fuzz::EffectParamsFuzzEffect(data[0]);
  const uint32_t mask = quill::fuzz::EffectParamsFuzzMask(data[0]);

  CappedAlloc alloc;
  SND::ISndPluginParam* params = entry.pCreateParams(&alloc);
  if (params == nullptr) {
    return 0;
  }
  if (params->Init(&alloc, data + 1, static_cast<uint32_t>(size - 1)) != SND_Success ||
      !WorthRunning(entry, params)) {
    params->Term(&alloc);
    return 0;
  }
  auto* effect = static_cast<SND::ISndInPlaceEffectPlugin*>(entry.pCreate(&alloc));
  if (effect != nullptr) {
    Context context;
    if (effect->Init(&alloc, &context, params, quill::fuzz::EffectParamsFuzzFormat(data[0])) == SND_Success) {
      std::vector<float> samples(kFrames * SndChannelCount(mask));
      SndAudioBuffer buffer;
      buffer.data = samples.data();
      buffer.channelMask = mask;
      buffer.maxFrames = kFrames;
      for (int block = 0; block < kBuffers; ++block) {
        if (block == 0) {
          std::copy_n(Signal().begin(), samples.size(), samples.begin());
        } else {
          std::fill(samples.begin(), samples.end(), 0.0f);
        }
        buffer.validFrames = kFrames;
        buffer.status = SND_DataReady;
        effect->Execute(&buffer);
      }
    }
    effect->Term(&alloc);
  }
  params->Term(&alloc);
  return 0;
}
