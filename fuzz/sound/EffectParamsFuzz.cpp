// Random parameter blocks through every built-in effect: the block is read, the
// effect set up from it and run over a few buffers of a loud signal.
// Input: 1 byte choosing the effect and the channel layout, then the block.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"

namespace {

// A parameter block may ask for delay lines of any length; refusing large blocks
// keeps the run inside the fuzzer's memory limit, and exercises the effects' refusals.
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
  static constexpr uint32_t kCap = 64u << 20;
  uint32_t used_ = 0;
};

class Context : public SND::ISndEffectContext {
public:
  bool IsEnvironmentalEffect() override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  constexpr size_t kEffects = sizeof(SND::kSndBuiltinEffects) / sizeof(SND::kSndBuiltinEffects[0]);
  const auto& entry = SND::kSndBuiltinEffects[(data[0] & 0x0F) % kEffects];
  static constexpr uint32_t kMasks[] = {kSndMaskMono, kSndMaskStereo, kSndMask51, kSndMaskQuad};
  const uint32_t mask = kMasks[(data[0] >> 4) & 3];

  CappedAlloc alloc;
  SND::ISndPluginParam* params = entry.pCreateParams(&alloc);
  if (params == nullptr) {
    return 0;
  }
  if (params->Init(&alloc, data + 1, static_cast<uint32_t>(size - 1)) != SND_Success) {
    params->Term(&alloc);
    return 0;
  }
  auto* effect = static_cast<SND::ISndInPlaceEffectPlugin*>(entry.pCreate(&alloc));
  if (effect != nullptr) {
    SndAudioFormat format;
    format.SetAll(48000, mask, 32, 4, SndSampleType::Float, true);
    Context context;
    if (effect->Init(&alloc, &context, params, format) == SND_Success) {
      std::vector<float> samples(1024 * SndChannelCount(mask));
      SndAudioBuffer buffer;
      buffer.data = samples.data();
      buffer.channelMask = mask;
      buffer.maxFrames = 1024;
      for (int block = 0; block < 3; ++block) {
        for (size_t i = 0; i < samples.size(); ++i) {
          samples[i] = block == 0 ? std::sin(0.05f * static_cast<float>(i)) : 0.0f;
        }
        buffer.validFrames = 1024;
        buffer.status = SND_DataReady;
        effect->Execute(&buffer);
      }
    }
    effect->Term(&alloc);
  }
  params->Term(&alloc);
  return 0;
}
