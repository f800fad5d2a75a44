#pragma once
// The context of an insert effect on a mixing, environmental or master bus: its slot,
// the bus and the environment it runs for, and the bank media its effect names,
// fetched once and held while the effect runs. A bus plays for no post and is wet only
// when it is an environment's.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/nodes/SndHeldFxMedia.h"
#include "sound/plugins/SndPluginInterfaces.h"

class CSndBus;
class CSndUsageSlot;

class CSndBusFxContext final : public SND::ISndEffectContext {
public:
  // `busNode` null: the master bus node's effects.
  CSndBusFxContext(uint32_t slot, CSndBus* busNode, SndUniqueID environmentID)
      : m_slot(slot), m_pBusNode(busNode), m_environmentID(environmentID) {}
  // Gives back every medium it holds.
  ~CSndBusFxContext() override;
  CSndBusFxContext(const CSndBusFxContext&) = delete;
  CSndBusFxContext& operator=(const CSndBusFxContext&) = delete;

  bool IsEnvironmentalEffect() override { return m_environmentID != 0; }
  SND::ISndStreamMgr* GetStreamMgr() const override;
  uint32_t GetMaxBufferLength() const override { return kSndBufferFrames; }
  // Held media first; else the media ID from the environment's share set or from the
  // bus node's effect, fetched from the bank manager and held. Null and 0 for none.
  void GetMedia(uint32_t index, const uint8_t*& data, uint32_t& size) override;

  uint32_t GetSlot() const { return m_slot; }
  SndUniqueID GetEnvironmentID() const { return m_environmentID; }
  // Whether it holds media of that bank (the bank is being unloaded).
  bool UsesBank(const CSndUsageSlot* bank) const;

private:
  SndUniqueID MediaIDOf(uint32_t index) const;

  const uint32_t m_slot;
  CSndBus* const m_pBusNode; // held by the bus mix record
  const SndUniqueID m_environmentID;
  SndHeldFxMedia m_media;
};
