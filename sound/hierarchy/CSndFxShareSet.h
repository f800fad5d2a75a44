#pragma once
// An effect share set of a bank (item type 18), in the index's share-set table. Game
// objects send to some of them as environments: the environments manager reads and
// writes their six speaker volumes and bypass flag.

#include <cstdint>

#include "sound/core/engine/SndEngineTypes.h"
#include "sound/hierarchy/CSndFxBase.h"

class CSndFxShareSet : public CSndFxBase {
public:
  // A new share set with one reference in its table; null when the pool has no room.
  [[nodiscard]] static CSndFxShareSet* Create(SndUniqueID id);

  uint32_t AddRef() override;
  uint32_t Release() override;

  // Unit gain on every speaker until the game sets others: an environment the game
  // never set is heard, not silenced.
  SndGameSpeakerVolumes m_environmentVolumes{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
  uint8_t m_bBypass = 0;

  explicit CSndFxShareSet(SndUniqueID id) : CSndFxBase(id) {}
};
