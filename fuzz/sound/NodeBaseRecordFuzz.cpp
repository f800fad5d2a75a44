// The node-base record of a hierarchy item, read into a small test sound that may join a
// loaded parent, bus and motion bus. The first byte picks how: bit 0 the bank's motion
// flag, bit 1 a second, partial read of the same bytes, bit 2 the bytes as they come
// (otherwise they are laid over a writer-made record that uses every part, and cut
// where the second byte says, so that short runs reach the deep parts too). A record
// that reads is then gathered, counted and driven by its game parameters. Releasing the
// node must leave its owners as they were and the index as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndNodeBaseWriter.h"
#include "tools/sound/SndTestNodes.h"

namespace {

using namespace quill::tools;

constexpr SndUniqueID kParent = 10;
constexpr SndUniqueID kBus = 20;
constexpr SndUniqueID kMotionBus = 21;
constexpr SndUniqueID kSound = 30;

std::vector<uint8_t> FullRecord(bool feedback) {
  SndNodeBaseDesc desc;
  desc.effects = {{0, 500, 1, 0}, {2, 501, 0, 1}, {3, 502, 0, 0}};
  desc.bypassBits = 0x05;
  desc.outputBusID = kBus;
  desc.parentID = kParent;
  desc.priority = 60;
  desc.priorityOverridesParent = 1;
  desc.volume = {-3.0f, -1.0f, 1.0f};
  desc.lfe = {-1.0f, 0.0f, 0.0f};
  desc.pitch = {100.0f, -50.0f, 50.0f};
  desc.lpf = {10.0f, 0.0f, 5.0f};
  desc.maxInstances = 2;
  desc.limitOverridesParent = 1;
  desc.curves = {LinearCurve(1, 0, 1, -10.0f), LinearCurve(2, 9, 2, 3.0f), LinearCurve(3, 25, 3, 1.0f),
                 LinearCurve(4, 8, 4, 70.0f)};
  desc.curves[0].points.insert(desc.curves[0].points.begin() + 1, {50.0f, -3.0f, 1}); // a shape of its own
  desc.feedback = {kMotionBus, {-2.0f, -1.0f, 0.0f}, {10.0f, 0.0f, 5.0f}};
  return NodeBaseRecord(desc, feedback);
}

struct Engine {
  Engine() {
    if (!engine.Ok()) {
      std::abort(); // a run without the services would only find faults of its own set-up
    }
    parent = SndTestContainer::Create(kParent);
    bus = SndTestBus::Create(kBus);
    motionBus = SndTestBus::Create(kMotionBus, true);
    records[0] = FullRecord(false);
    records[1] = FullRecord(true);
  }
  ~Engine() {
    parent->Release();
    bus->Release();
    motionBus->Release();
  }

  bool OwnersAlone() const {
    return parent->children.empty() && bus->children.empty() && motionBus->children.empty() &&
           g_pIndex->GetTable(SndIndexTable::AudioNodes).GetCount() == 3;
  }

  SndBankTestEngine engine;
  SndTestContainer* parent = nullptr;
  SndTestBus* bus = nullptr;
  SndTestBus* motionBus = nullptr;
  std::vector<uint8_t> records[2];
};

void Exercise(SndTestSound& sound) {
  SndAudioParams params;
  SndAudioParams ranges;
  sound.GetAudioParameters(params, kSndAudioParamAll, nullptr, nullptr, &ranges, true);
  (void)sound.GetPriority(nullptr);
  SndFxLookup fx;
  for (uint32_t slot = 0; slot < 5; ++slot) {
    sound.GetFX(slot, fx, nullptr);
    (void)sound.GetFXDataID(slot, 0);
  }
  if (fx.effect != nullptr) {
    fx.effect->Release();
  }
  (void)sound.GetBypassAllFX(nullptr);
  (void)sound.GetEffectiveFeedbackVolume(nullptr);
  (void)sound.GetEffectiveFeedbackLPF(nullptr);
  uint16_t virtualBehavior = 0;
  (void)sound.GetVirtualBehavior(virtualBehavior);
  uint32_t freed = 0;
  for (int i = 0; i < 3; ++i) {
    (void)sound.IncrementPlayCount(50.0f, nullptr, kSndCountAllRoutes, freed, false);
  }
  for (uint32_t rtpcID = 1; rtpcID <= 4; ++rtpcID) {
    (void)g_pRTPCMgr->SetRTPCInternal(rtpcID, 37.0f * rtpcID, nullptr);
  }
  sound.SetMaxNumInstances(1, nullptr);
  for (int i = 0; i < 3; ++i) {
    sound.DecrementPlayCount(nullptr, kSndCountAllRoutes);
  }
  if (sound.IsActive()) {
    __builtin_trap(); // every count given back leaves nothing active
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine engine;
  if (size < 2) {
    return 0;
  }
  const bool feedback = (data[0] & 1) != 0;
  const bool partialAgain = (data[0] & 2) != 0;
  std::vector<uint8_t> record;
  if ((data[0] & 4) != 0) {
    record.assign(data + 1, data + size);
  } else {
    record = engine.records[feedback ? 1 : 0];
    for (size_t i = 2; i < size; ++i) {
      record[(i - 2) % record.size()] ^= data[i];
    }
    record.resize(record.size() - data[1] % (record.size() / 4 + 1));
  }

  SndTestSound* const sound = SndTestSound::Create(kSound);
  if (sound == nullptr) {
    return 0;
  }
  plat::ByteReader reader(record.data(), record.size());
  const SNDRESULT result = sound->SetNodeBaseParams(reader, false, feedback);
  if (result == SND_Success) {
    if (partialAgain) {
      plat::ByteReader again(record.data(), record.size());
      (void)sound->SetNodeBaseParams(again, true, feedback);
    }
    Exercise(*sound);
  }
  if (sound->Release() != 0 || !engine.OwnersAlone()) {
    __builtin_trap(); // the node outlived its release, or stayed in an owner's list
  }
  return 0;
}
