#pragma once
// The input of fuzz_bus_items, shared by the target and its seed writer:
//   u8   shape: bit 0 a motion bus (item type 16), else a bus (8); bit 1 the bank's
//        motion flag
//   the item's body as a bank carries it, the ID first
// The run loads once a master bus (20) that items may name as their parent, a motion bus
// (21) for their motion part, and a bus (22) that their duck rules may name.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "tools/sound/SndBankTestEngine.h"

namespace quill::fuzz {

inline constexpr SndUniqueID kBusFuzzParent = 20;
inline constexpr SndUniqueID kBusFuzzMotion = 21;
inline constexpr SndUniqueID kBusFuzzTarget = 22;
inline constexpr uint32_t kBusFuzzRunObjects = 3;
inline constexpr uint8_t kBusFuzzMotionBus = 0x01;
inline constexpr uint8_t kBusFuzzMotionFlag = 0x02;

struct BusFuzzEngine {
  BusFuzzEngine() {
    if (!engine.Ok()) {
      std::abort();
    }
    SndHierarchyItemReaders::Register();
    parent = CSndBus::Create(kBusFuzzParent);
    motion = CSndFeedbackBus::Create(kBusFuzzMotion);
    target = CSndBus::Create(kBusFuzzTarget);
    if (parent == nullptr || motion == nullptr || target == nullptr ||
        parent->AddChild(kBusFuzzTarget) != SND_Success) {
      std::abort();
    }
  }
  ~BusFuzzEngine() {
    parent->RemoveAllChildren();
    target->Release();
    motion->Release();
    parent->Release();
    SndHierarchyItemReaders::Unregister();
  }
  BusFuzzEngine(const BusFuzzEngine&) = delete;
  BusFuzzEngine& operator=(const BusFuzzEngine&) = delete;

  tools::SndBankTestEngine engine;
  CSndBus* parent = nullptr;
  CSndFeedbackBus* motion = nullptr;
  CSndBus* target = nullptr;
};

// The item read as the bank reader reads a new one; the bus with its creation
// reference, or null (released when the read fails).
inline CSndBus* BusFuzzRead(uint8_t shape, std::span<const uint8_t> body, SNDRESULT& result) {
  const uint8_t type = (shape & kBusFuzzMotionBus) != 0 ? 16 : 8;
  const SndBankItemReader* const reader = CSndBankItemRegistry::Find(type);
  result = SND_Fail;
  if (reader == nullptr || body.size() < 4 || body.size() > UINT32_MAX) {
    return nullptr;
  }
  const SndUniqueID id = body[0] | body[1] << 8 | body[2] << 16 | static_cast<uint32_t>(body[3]) << 24;
  if (CSndIndexable* const listed = g_pIndex->GetTable(reader->table).GetPtrAndAddRef(id)) {
    listed->Release();
    result = SND_NotHandled;
    return nullptr;
  }
  const plat::CriticalSectionLock lock(g_SndMainLock);
  CSndIndexable* const object = reader->create(id);
  if (object == nullptr) {
    return nullptr;
  }
  const SndBankItem item{body.data(), static_cast<uint32_t>(body.size()), false,
                         (shape & kBusFuzzMotionFlag) != 0, 77};
  result = reader->read(*object, item);
  if (result != SND_Success) {
    object->Release();
    return nullptr;
  }
  return static_cast<CSndBus*>(static_cast<CSndParameterNodeBase*>(object));
}

} // namespace quill::fuzz
