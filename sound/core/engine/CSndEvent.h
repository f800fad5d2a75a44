#pragma once
// What the core asks of an event of the index's event table: its actions in bank
// order. The sound hierarchy's event class derives from this and completes it.

#include <cstdint>

#include "sound/core/engine/CSndIndexable.h"

class CSndAction;

class CSndEvent : public CSndIndexable {
public:
  // The event holds its actions while it lives; the walk takes no reference.
  virtual uint32_t GetNumActions() const = 0;
  virtual CSndAction* GetAction(uint32_t index) const = 0;

  // How many times the event is prepared (its play actions' banks and elements made
  // ready ahead of play). Only the bank thread touches it.
  uint32_t GetPreparationCount() const { return m_preparationCount; }
  void SetPreparationCount(uint32_t count) { m_preparationCount = count; }

protected:
  using CSndIndexable::CSndIndexable;

private:
  uint32_t m_preparationCount = 0;
};
