#pragma once
// An effect share set of a bank. Game objects send to some of them as environments: the
// environments manager reads and writes their six speaker volumes and bypass flag.

#include <cstdint>

#include "sound/core/engine/CSndIndexable.h"
#include "sound/core/engine/SndEngineTypes.h"

class CSndFxShareSet : public CSndIndexable {
public:
  SndSpeakerVolumes m_environmentVolumes;
  uint8_t m_bBypass = 0;

protected:
  using CSndIndexable::CSndIndexable;
};
