#pragma once
// The context of an insert effect on a mixing, environmental or master bus: its slot,
// the bus and the environment it runs for. A bus plays for no post and is wet only when
// it is an environment's.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/plugins/SndPluginInterfaces.h"

class CSndBusFxContext final : public SND::ISndEffectContext {
public:
  CSndBusFxContext(uint32_t slot, SndUniqueID busID, SndUniqueID environmentID)
      : m_slot(slot), m_busID(busID), m_environmentID(environmentID) {}

  bool IsEnvironmentalEffect() override { return m_environmentID != 0; }
  uint32_t GetMaxBufferLength() const override { return kSndBufferFrames; }

  uint32_t GetSlot() const { return m_slot; }
  SndUniqueID GetBusID() const { return m_busID; }
  SndUniqueID GetEnvironmentID() const { return m_environmentID; }

private:
  const uint32_t m_slot;
  const SndUniqueID m_busID;
  const SndUniqueID m_environmentID;
};
