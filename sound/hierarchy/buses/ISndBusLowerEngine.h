#pragma once
// What a bus tells the lower engine's mixing buses: their volumes and LFE (set, or moved
// by a delta), their insert effects and bypass bits. The master bus has calls of its
// own. The lower engine implements this and sets g_pBusLowerEngine; while it is null
// the buses keep their values and tell nobody.

#include <cstdint>

#include "sound/core/SndTypes.h"

class ISndBusLowerEngine {
public:
  virtual void SetBusVolume(SndUniqueID busID, float db) = 0;
  virtual void SetBusLFE(SndUniqueID busID, float db) = 0;
  virtual void AddBusVolume(SndUniqueID busID, float deltaDb) = 0;
  virtual void AddBusLFE(SndUniqueID busID, float deltaDb) = 0;
  virtual void SetMasterBusVolume(float db) = 0;
  virtual void SetMasterBusLFE(float db) = 0;
  virtual void AddMasterBusVolume(float deltaDb) = 0;
  virtual void AddMasterBusLFE(float deltaDb) = 0;
  // `bits` under `mask`: bits 0-3 one slot each, bit 4 every slot.
  virtual void BypassBusFX(SndUniqueID busID, uint32_t bits, uint32_t mask) = 0;
  virtual void BypassMasterBusFX(uint32_t bits, uint32_t mask) = 0;
  // The effect of one slot changed (0: none).
  virtual void SetBusFX(SndUniqueID busID, uint32_t slot, SndUniqueID fxID, bool isShareSet) = 0;
  virtual void SetMasterBusFX(uint32_t slot, SndUniqueID fxID, bool isShareSet) = 0;

protected:
  ~ISndBusLowerEngine() = default;
};

inline ISndBusLowerEngine* g_pBusLowerEngine = nullptr;
