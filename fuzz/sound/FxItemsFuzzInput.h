#pragma once
// The input of fuzz_fx_items, shared by the target and its seed writer:
//   u8   shape: bit 0 a custom effect (type 19) instead of a share set (18); bit 1 the
//        body is read a second time into the same object, as a later bank re-reads it;
//        bit 2 a sound (type 2) instead, bit 3 then its bank's motion flag
//   the item's body as a bank carries it, the ID first
// A parameter factory is registered for plug-in key FxFuzzKey() for the whole run.

#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>

#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/hierarchy/effects/CSndFxCustom.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "tools/sound/SndBankTestEngine.h"

namespace quill::fuzz {

inline constexpr uint8_t kFxFuzzCustom = 0x01;
inline constexpr uint8_t kFxFuzzReadAgain = 0x02;
inline constexpr uint8_t kFxFuzzSound = 0x04;
inline constexpr uint8_t kFxFuzzMotion = 0x08;
inline constexpr uint32_t kFxFuzzPluginID = 0x66;

inline constexpr SndPluginID FxFuzzKey() {
  return (kFxFuzzPluginID << 16) | SndPluginTypeEffect;
}

// Keeps the size of its block, after touching every byte of it.
class FxFuzzParams final : public SND::ISndPluginParam {
public:
  static SND::ISndPluginParam* Create(SND::ISndPluginMemAlloc* allocator) {
    void* const memory = allocator->Malloc(sizeof(FxFuzzParams));
    return memory != nullptr ? new (memory) FxFuzzParams() : nullptr;
  }
  ISndPluginParam* Clone(SND::ISndPluginMemAlloc* allocator) override { return Create(allocator); }
  SNDRESULT Init(SND::ISndPluginMemAlloc* /*allocator*/, const void* data, uint32_t size) override {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) {
      sum += static_cast<const uint8_t*>(data)[i];
    }
    checksum = sum;
    return size % 7 == 3 ? SND_Fail : SND_Success; // some blocks are refused
  }
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override {
    this->~FxFuzzParams();
    allocator->Free(this);
    return SND_Success;
  }
  SNDRESULT SetParamsBlock(const void* /*data*/, uint32_t /*size*/) override { return SND_Success; }
  SNDRESULT SetParam(int16_t /*paramId*/, const void* /*value*/, uint32_t /*size*/) override {
    return SND_Success;
  }
  uint32_t checksum = 0;
};

inline SND::ISndPlugin* FxFuzzNoPlugin(SND::ISndPluginMemAlloc* /*allocator*/) {
  return nullptr;
}

struct FxFuzzEngine {
  FxFuzzEngine() {
    if (!engine.Ok() ||
        CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, kFxFuzzPluginID, &FxFuzzNoPlugin,
                                       &FxFuzzParams::Create) != SND_Success) {
      std::abort();
    }
  }
  ~FxFuzzEngine() { CSndEffectsMgr::Term(); }
  FxFuzzEngine(const FxFuzzEngine&) = delete;
  FxFuzzEngine& operator=(const FxFuzzEngine&) = delete;

  tools::SndBankTestEngine engine;
};

// The object read from the body (released by the caller), and the last read's result.
inline CSndFxBase* FxFuzzRead(uint8_t shape, std::span<const uint8_t> body, SNDRESULT& result) {
  CSndFxBase* const fx = (shape & kFxFuzzCustom) != 0 ? static_cast<CSndFxBase*>(CSndFxCustom::Create(300))
                                                      : static_cast<CSndFxBase*>(CSndFxShareSet::Create(300));
  if (fx == nullptr) {
    std::abort();
  }
  const uint32_t size = static_cast<uint32_t>(body.size());
  result = fx->ReadFromBank(body.data(), size);
  if ((shape & kFxFuzzReadAgain) != 0) {
    result = fx->ReadFromBank(body.data(), size);
  }
  return fx;
}

// A sound read from the body (released by the caller), read again as a partial load
// when asked.
inline CSndSound* FxFuzzReadSound(uint8_t shape, std::span<const uint8_t> body, SNDRESULT& result) {
  CSndSound* const sound = CSndSound::Create(400);
  if (sound == nullptr) {
    std::abort();
  }
  const uint32_t size = static_cast<uint32_t>(body.size());
  const bool motion = (shape & kFxFuzzMotion) != 0;
  result = sound->ReadFromBank(body.data(), size, false, motion);
  if ((shape & kFxFuzzReadAgain) != 0) {
    result = sound->ReadFromBank(body.data(), size, true, motion);
  }
  return sound;
}

} // namespace quill::fuzz
