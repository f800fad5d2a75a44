#pragma once
// An event of the index's event table: the actions a post runs, in bank order. The core
// sees the class here; its operations are implemented with the hierarchy
// (sound/hierarchy/objects).
//
// The event keeps its own array with one reference per listed occurrence, so that an
// action listed twice, or by several events, is counted once for each listing and no
// event's list can be cut by another's.

#include <cstdint>

#include "sound/core/engine/CSndIndexable.h"
#include "sound/core/memory/SndPoolArray.h"

class CSndAction;

class CSndEvent : public CSndIndexable {
public:
  // A new event with no action and one reference, not yet in the event table: a bank
  // enters it once its item is read. Null when the pool has no room.
  [[nodiscard]] static CSndEvent* Create(SndUniqueID id);
  // Gives back the reference of each listing, in order.
  ~CSndEvent() override;

  // Through the event table, under its lock.
  uint32_t AddRef() override;
  uint32_t Release() override;
  void AddToIndex();

  // The item body: the ID, a count, then that many action IDs, each looked up in the
  // action table and listed with the look-up's reference. 14 for an ID of 0, SND_Fail for
  // an action not loaded (those listed before it stay) or a count the item cannot
  // hold, SND_InsufficientMemory when the list cannot be made.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size);

  // The event holds its actions while it lives; the walk takes no reference.
  virtual uint32_t GetNumActions() const { return m_actions.Count(); }
  virtual CSndAction* GetAction(uint32_t index) const { return m_actions[index]; }

  // How many times the event is prepared (its play actions' banks and elements made
  // ready ahead of play). Only the bank thread touches it.
  uint32_t GetPreparationCount() const { return m_preparationCount; }
  void SetPreparationCount(uint32_t count) { m_preparationCount = count; }

protected:
  using CSndIndexable::CSndIndexable;

private:
  SndPoolArray<CSndAction*> m_actions;
  uint32_t m_preparationCount = 0;
};
