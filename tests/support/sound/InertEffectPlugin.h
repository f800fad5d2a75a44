#pragma once
// Effect plug-ins that do nothing, or next to nothing, for tests about where effects run
// rather than what they do to the sound: the engine makes, starts, runs and ends them like
// any other.

#include <atomic>
#include <new>

#include "sound/plugins/SndPluginInterfaces.h"

namespace quill::test {

// An in-place effect that keeps no state the engine would reset and takes no setting: all
// but its run is the same for every such effect.
template <class Effect> class InPlaceEffect : public SND::ISndInPlaceEffectPlugin {
public:
  static SND::ISndPlugin* Create(SND::ISndPluginMemAlloc* allocator) {
    void* const memory = allocator->Malloc(sizeof(Effect));
    return memory != nullptr ? new (memory) Effect() : nullptr;
  }
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override {
    static_cast<Effect*>(this)->~Effect();
    allocator->Free(this);
    return SND_Success;
  }
  SNDRESULT Reset() override { return SND_Success; }
  SNDRESULT GetPluginInfo(SndPluginInfo& info) override {
    info.bIsInPlace = 1;
    return SND_Success;
  }
  SNDRESULT Init(SND::ISndPluginMemAlloc*, SND::ISndEffectContext*, SND::ISndPluginParam*,
                 const SndAudioFormat&) override {
    return SND_Success;
  }
  SNDRESULT TimeSkip(uint32_t) override { return SND_Success; }
};

// Runs in place and leaves the buffer as it came. It counts the instances made and the
// buffers run through them, for a test that watches an effect's state kept or lost (the
// test sets them to 0 first).
class PassEffect final : public InPlaceEffect<PassEffect> {
public:
  static inline std::atomic<int> made{0};
  static inline std::atomic<int> runs{0};

  static SND::ISndPlugin* Create(SND::ISndPluginMemAlloc* allocator) {
    SND::ISndPlugin* const effect = InPlaceEffect::Create(allocator);
    if (effect != nullptr) {
      made.fetch_add(1, std::memory_order_relaxed);
    }
    return effect;
  }
  void Execute(SndAudioBuffer* /*buffer*/) override { runs.fetch_add(1, std::memory_order_relaxed); }
};

// An in-place effect with a tail that it does not declare: each buffer it adds half of the
// last sample it gave out to every sample, so that after its input ends it rings on,
// halving every buffer, while the buffer's state and valid frames stay as they came.
class EchoEffect final : public InPlaceEffect<EchoEffect> {
public:
  SNDRESULT Reset() override {
    m_last = 0.0f;
    return SND_Success;
  }
  void Execute(SndAudioBuffer* buffer) override {
    const float echo = 0.5f * m_last;
    for (uint32_t c = 0; c < buffer->NumChannels(); ++c) {
      for (uint32_t f = 0; f < buffer->maxFrames; ++f) {
        buffer->Channel(c)[f] += echo;
      }
    }
    m_last = buffer->Channel(0)[buffer->maxFrames - 1];
  }

private:
  float m_last = 0.0f;
};

// A parameter object that takes every block and value and keeps none of them.
class NoParams final : public SND::ISndPluginParam {
public:
  static SND::ISndPluginParam* Create(SND::ISndPluginMemAlloc* allocator) {
    void* const memory = allocator->Malloc(sizeof(NoParams));
    return memory != nullptr ? new (memory) NoParams() : nullptr;
  }
  ISndPluginParam* Clone(SND::ISndPluginMemAlloc* allocator) override { return Create(allocator); }
  SNDRESULT Init(SND::ISndPluginMemAlloc*, const void*, uint32_t) override { return SND_Success; }
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override {
    this->~NoParams();
    allocator->Free(this);
    return SND_Success;
  }
  SNDRESULT SetParamsBlock(const void*, uint32_t) override { return SND_Success; }
  SNDRESULT SetParam(int16_t, const void*, uint32_t) override { return SND_Success; }

  // Left for the test: it counts here what it did with this object, to tell the
  // instances an engine walk hands back apart.
  int told = 0;
};

} // namespace quill::test
