#pragma once
// An effect share set of a bank. Game objects send to some of them as environments: the
// environments manager reads and writes their six speaker volumes and bypass flag.

#include <cstdint>

#include "sound/core/engine/SndEngineTypes.h"
#include "sound/hierarchy/CSndFxBase.h"

class CSndFxShareSet : public CSndFxBase {
public:
  SndGameSpeakerVolumes m_environmentVolumes;
  uint8_t m_bBypass = 0;

protected:
  using CSndFxBase::CSndFxBase;
};
