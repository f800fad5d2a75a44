#pragma once
// Shared fixtures of the effect plug-in tests: an allocator over malloc that counts
// blocks and can be told to fail, an effect context, planar buffers, and noise from
// the reverb's generator.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "sound/plugins/SndPluginInterfaces.h"
#include "sound/plugins/reverb/SndReverbRandom.h"

namespace quill::test {

class FakePluginAlloc : public SND::ISndPluginMemAlloc {
public:
  ~FakePluginAlloc() override = default;
  void* Malloc(uint32_t size) override {
    if (size == 0 || failAfter == 0) {
      return nullptr;
    }
    if (failAfter > 0) {
      --failAfter;
    }
    void* block = std::malloc(size);
    live.insert(block);
    ++allocations;
    return block;
  }
  void Free(void* block) override {
    if (block != nullptr) {
      live.erase(block);
      std::free(block);
    }
  }
  // Allocations left before every further one fails; -1 never fails.
  int failAfter = -1;
  int allocations = 0;
  std::set<void*> live;
};

class FakeEffectContext : public SND::ISndEffectContext {
public:
  explicit FakeEffectContext(bool environmental = false) : environmental_(environmental) {}
  bool IsEnvironmentalEffect() override { return environmental_; }

private:
  bool environmental_;
};

// A planar 1024-frame buffer with its own storage.
struct TestBuffer {
  explicit TestBuffer(uint32_t mask, uint16_t frames = 1024)
      : storage(static_cast<size_t>(frames) * Count(mask)) {
    buffer.data = storage.data();
    buffer.channelMask = mask;
    buffer.maxFrames = frames;
    buffer.validFrames = frames;
    buffer.status = SND_DataReady;
  }
  static uint32_t Count(uint32_t mask) { return static_cast<uint32_t>(__builtin_popcount(mask)); }
  float* Channel(uint32_t c) { return buffer.Channel(c); }
  void Clear() { std::fill(storage.begin(), storage.end(), 0.0f); }
  std::vector<float> storage;
  SndAudioBuffer buffer;
};

inline SndAudioFormat MakeFormat(uint32_t mask, uint32_t rate = 48000) {
  SndAudioFormat format;
  format.sampleRate = rate;
  format.packed = mask | (32u << 18) | (1u << 29) | (1u << 31);
  return format;
}

// White noise in [-1, 1) from the reverb's generator and one of its seeds.
class Noise {
public:
  explicit Noise(uint32_t seed = SND::kSndReverbSeedDelays) : random_(seed) {}
  float Next() { return static_cast<float>(random_.Next() * 2.0 - 1.0); }

private:
  SND::SndReverbRandom random_;
};

} // namespace quill::test
