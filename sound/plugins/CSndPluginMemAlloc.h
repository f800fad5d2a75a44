#pragma once
// The allocator the engine hands to plug-ins: every block comes from one pool of the
// memory manager. One serves the plug-in instances of the voice pipeline, another the
// parameter objects of effect share sets.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/plugins/SndPluginInterfaces.h"

class CSndPluginMemAlloc final : public SND::ISndPluginMemAlloc {
public:
  explicit CSndPluginMemAlloc(SndMemPoolId poolId = kSndInvalidPoolId) : m_poolId(poolId) {}

  void SetPoolId(SndMemPoolId poolId) { m_poolId = poolId; }
  SndMemPoolId GetPoolId() const { return m_poolId; }

  // Null for 0 bytes, when the pool is exhausted, or while no pool is set.
  [[nodiscard]] void* Malloc(uint32_t size) override;
  // Null is accepted.
  void Free(void* block) override;

private:
  SndMemPoolId m_poolId;
};
