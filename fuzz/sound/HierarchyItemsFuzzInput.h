#pragma once
// The input of fuzz_hierarchy_items, shared by the target and its seed writer:
//   u8   shape: bits 0-2 the reader (modulo 6: state, action, event, actor-mixer,
//        attenuation, motion node); bit 3 the bank's motion flag; bit 4 a motion node
//        read a second time, as a later bank completes it
//   the item's body as a bank carries it, the ID first (an action's type word second)
// The objects items name are loaded once for the run: a parent (10), a bus (20), a
// motion bus (21), two sounds (31, 32) and two actions (41 plays 31, 42 stops 32).

#include <cstdint>
#include <cstdlib>
#include <span>

#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndTestNodes.h"

namespace quill::fuzz {

inline constexpr SndUniqueID kHierarchyFuzzParent = 10;
inline constexpr SndUniqueID kHierarchyFuzzBus = 20;
inline constexpr SndUniqueID kHierarchyFuzzMotionBus = 21;
inline constexpr SndUniqueID kHierarchyFuzzSounds[2] = {31, 32};
inline constexpr SndUniqueID kHierarchyFuzzActions[2] = {41, 42};

inline constexpr uint8_t kHierarchyFuzzTypes[6] = {1, 3, 4, 7, 14, 17};
inline constexpr uint8_t kHierarchyFuzzMotion = 0x08;
inline constexpr uint8_t kHierarchyFuzzReadAgain = 0x10;

inline uint8_t HierarchyFuzzType(uint8_t shape) {
  return kHierarchyFuzzTypes[(shape & 7) % 6];
}

inline uint8_t HierarchyFuzzShape(uint8_t type, uint8_t flags = 0) {
  for (uint8_t i = 0; i < 6; ++i) {
    if (kHierarchyFuzzTypes[i] == type) {
      return static_cast<uint8_t>(i | flags);
    }
  }
  std::abort();
}

// The engine as a bank load finds it, with the hierarchy's readers and the objects
// items name; set up once for the whole run.
struct HierarchyFuzzEngine {
  HierarchyFuzzEngine() {
    if (!engine.Ok()) {
      std::abort(); // a run without the services would only find faults of its own set-up
    }
    SndHierarchyItemReaders::Register();
    parent = tools::SndTestContainer::Create(kHierarchyFuzzParent);
    bus = tools::SndTestBus::Create(kHierarchyFuzzBus);
    motionBus = tools::SndTestBus::Create(kHierarchyFuzzMotionBus, true);
    for (int i = 0; i < 2; ++i) {
      sounds[i] = tools::SndTestSound::Create(kHierarchyFuzzSounds[i]);
      actions[i] = CSndAction::Create(i == 0 ? kSndActionPlay : 0x1010, kHierarchyFuzzActions[i]);
      if (actions[i] == nullptr) {
        std::abort();
      }
      actions[i]->SetElementID(kHierarchyFuzzSounds[i]);
    }
  }
  ~HierarchyFuzzEngine() {
    for (int i = 0; i < 2; ++i) {
      actions[i]->Release();
      sounds[i]->Release();
    }
    parent->Release();
    bus->Release();
    motionBus->Release();
    SndHierarchyItemReaders::Unregister();
  }
  HierarchyFuzzEngine(const HierarchyFuzzEngine&) = delete;
  HierarchyFuzzEngine& operator=(const HierarchyFuzzEngine&) = delete;

  tools::SndBankTestEngine engine;
  tools::SndTestContainer* parent = nullptr;
  tools::SndTestBus* bus = nullptr;
  tools::SndTestBus* motionBus = nullptr;
  tools::SndTestSound* sounds[2] = {};
  CSndAction* actions[2] = {};
};

// The item read as the bank reader reads a new one: made (an action by the factory), read
// under the main lock, entered (events) or released when the read fails. The object
// with its creation reference, or null.
inline CSndIndexable* HierarchyFuzzRead(uint8_t shape, std::span<const uint8_t> body, SNDRESULT& result) {
  const SndBankItemReader* const reader = CSndBankItemRegistry::Find(HierarchyFuzzType(shape));
  result = SND_Fail;
  const size_t fixed = HierarchyFuzzType(shape) == 3 ? 8 : 4;
  if (reader == nullptr || body.size() < fixed || body.size() > UINT32_MAX) {
    return nullptr;
  }
  const SndUniqueID id = body[0] | body[1] << 8 | body[2] << 16 | static_cast<uint32_t>(body[3]) << 24;
  // An ID of the run's own objects is listed, not made: nothing of this reader's to read.
  if (CSndIndexable* const listed = g_pIndex->GetTable(reader->table).GetPtrAndAddRef(id)) {
    listed->Release();
    result = SND_NotHandled;
    return nullptr;
  }
  CSndIndexable* object = nullptr;
  const plat::CriticalSectionLock lock(g_SndMainLock);
  if (reader->createAction != nullptr) {
    const uint32_t type = body[4] | body[5] << 8 | body[6] << 16 | static_cast<uint32_t>(body[7]) << 24;
    object = reader->createAction(type, id);
  } else {
    object = reader->create(id);
  }
  if (object == nullptr) {
    return nullptr;
  }
  const SndBankItem item{body.data(), static_cast<uint32_t>(body.size()), false,
                         (shape & kHierarchyFuzzMotion) != 0, 77};
  result = reader->read(*object, item);
  if (result == SND_Success && (shape & kHierarchyFuzzReadAgain) != 0 && reader->needsReread != nullptr &&
      reader->needsReread(*object)) {
    const SndBankItem again{item.body, item.size, true, item.feedback, 78};
    result = reader->read(*object, again);
  }
  if (result != SND_Success) {
    object->Release();
    return nullptr;
  }
  if (reader->addToIndex != nullptr) {
    reader->addToIndex(*object);
  }
  return object;
}

} // namespace quill::fuzz
