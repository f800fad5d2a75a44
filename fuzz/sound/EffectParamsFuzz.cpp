// Random parameter blocks through every built-in effect: the block is read, the
// effect set up from it and run over a few short buffers: a loud signal, then silence
// for the effect's tail; every sample it hands on must be a number.
// Input: EffectParamsFuzzInput.h.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "sound/plugins/reverb/CSndRoomReverbFXParams.h"

#include "fuzz/sound/EffectParamsFuzzInput.h"
#include "fuzz/support/ScratchBuffer.h"

namespace {

// A parameter block may ask for delay lines of any length and any number of them;
// refusing more than the largest seed needs, with room to spare, keeps the work per
// input bounded (every block allocated is cleared and run), and exercises the effects'
// refusals.
//
// The blocks come from an arena kept for the run: an effect takes tens of them, up to a
// megabyte, and from the system allocator each input paid for them again (with the
// sanitizer's fill, quarantine and return of pages to the system). Under
// AddressSanitizer each block is open exactly over its size between poisoned gaps and
// is poisoned again when freed, so that a read past it or after its release is reported
// as it would be on the heap; a block still held when the input ends is a leak.
class CappedAlloc : public SND::ISndPluginMemAlloc {
public:
  CappedAlloc() { Held().clear(); }
  ~CappedAlloc() {
    if (!Held().empty()) {
      __builtin_trap(); // an effect kept memory past its Term
    }
  }

  void* Malloc(uint32_t size) override {
    if (size == 0 || size > kCap - used_) {
      return nullptr;
    }
    const size_t at = (end_ + kGap + kAlign - 1) / kAlign * kAlign;
    if (at + size > kArena) {
      return nullptr; // not reached: the cap leaves room for thousands of gaps
    }
    used_ += size;
    end_ = at + size;
    Held().push_back({g_arena.bytes + at, size});
    QUILL_FUZZ_UNPOISON(g_arena.bytes + at, size);
    return g_arena.bytes + at;
  }
  void Free(void* block) override {
    if (block == nullptr) {
      return;
    }
    auto& held = Held();
    const auto found =
        std::find_if(held.begin(), held.end(), [block](const Block& b) { return b.begin == block; });
    if (found == held.end()) {
      __builtin_trap(); // not a block this allocator holds
    }
    QUILL_FUZZ_POISON(found->begin, found->size);
    held.erase(found);
  }

private:
  static constexpr uint32_t kCap = 1u << 20;
  static constexpr size_t kAlign = 16;
  static constexpr size_t kGap = 128;
  static constexpr size_t kArena = 2u << 20;
  struct Arena {
    Arena() { QUILL_FUZZ_POISON(bytes, kArena); }
    alignas(kAlign) uint8_t bytes[kArena];
  };
  struct Block {
    uint8_t* begin;
    uint32_t size;
  };
  // Kept for the run, like the arena: an input only clears it.
  static std::vector<Block>& Held() {
    static std::vector<Block> held;
    return held;
  }
  static Arena g_arena;
  uint32_t used_ = 0;
  size_t end_ = 0;
};

CappedAlloc::Arena CappedAlloc::g_arena;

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

// The buffer the effect runs over, for the most channels a layout has; each input fills
// what it takes.
quill::fuzz::ScratchBuffer<kFrames * 6 * sizeof(float)> g_samples;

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
      // As the pipeline does: an effect's memory is cleared by its Reset, not by Init.
      (void)effect->Reset();
      const std::span<float> samples(
          static_cast<float*>(g_samples.Take(kFrames * SndChannelCount(mask) * sizeof(float))),
          kFrames * SndChannelCount(mask));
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
        // The input is a sine, then silence: whatever the block, what the effect hands
        // on stays a number, since one NaN or infinity reaching a bus stays in every bus
        // after it.
        for (const float sample : samples) {
          if (!std::isfinite(sample)) {
            __builtin_trap();
          }
        }
      }
    }
    effect->Term(&alloc);
  }
  params->Term(&alloc);
  return 0;
}
