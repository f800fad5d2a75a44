#pragma once
// A dialogue event of a bank: the argument groups it is resolved with and the decision
// tree that maps their values to an audio node. Found by ID in the object index's
// dialogue-event table; read-only once loaded, so resolution runs on the caller's
// thread while it holds a reference.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndIndexable.h"
#include "sound/core/syncs/SndDecisionTree.h"

class CSndDialogueEvent final : public CSndIndexable {
public:
  // Made in the default pool; null when the pool has no room. It enters its table only
  // through AddToIndex, once read: the game resolves without the engine's lock, so a
  // look-up must never find an event whose tree is still being written.
  [[nodiscard]] static CSndDialogueEvent* Create(SndUniqueID id);
  void AddToIndex();

  uint32_t AddRef() override;
  uint32_t Release() override;

  // Takes the body of the bank item (the ID first). SND_InsufficientMemory when a copy
  // cannot be made; SND_BadMediaHeader when the body ends early or its tree points
  // outside itself. The event keeps nothing of a body it refuses.
  [[nodiscard]] SNDRESULT SetInitialValues(const uint8_t* body, uint32_t size);

  SndUniqueID Resolve(const uint32_t* arguments, uint32_t count) const {
    return m_tree.ResolveDialogueEvent(arguments, count);
  }

  uint32_t GetDepth() const { return m_tree.m_uDepth; }
  // The state or switch group of each argument, in path order.
  const uint32_t* GetArgumentGroups() const { return m_pArguments; }
  const SndDecisionTree& GetTree() const { return m_tree; }

  // Use Create; the last Release destroys the event.
  explicit CSndDialogueEvent(SndUniqueID id) : CSndIndexable(id) {}
  ~CSndDialogueEvent() override;

private:
  void FreeData();

  uint32_t* m_pArguments = nullptr;
  SndDecisionTree m_tree;
};
