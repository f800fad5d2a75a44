#include "sound/core/engine/CSndRegisteredObj.h"

#include <algorithm>
#include <cmath>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/math/SndMath.h"
#include "sound/plugins/base/SndFxCommon.h"

CSndRegisteredObj::~CSndRegisteredObj() {
  if (m_pModifiedNodes != nullptr) {
    if (g_pIndex != nullptr) {
      CSndIndexItem& nodes = g_pIndex->GetTable(SndIndexTable::AudioNodes);
      for (const uint32_t nodeID : *m_pModifiedNodes) {
        CSndIndexable* const node = nodes.GetPtrAndAddRef(nodeID);
        if (node != nullptr) {
          static_cast<CSndParameterNodeBase*>(node)->ClearGameObject(this);
          node->Release();
        }
      }
    }
    SndDelete(g_DefaultPoolId, m_pModifiedNodes);
  }
  // The game-parameter manager keys values, switches and targeted subscriptions by this
  // record's address: none of them may outlive it, or a later record at the same address
  // would inherit them.
  SndForgetGameObjectSyncs(this);
  if (m_pPositions != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pPositions);
  }
}

uint32_t CSndRegisteredObj::Release() {
  const uint32_t count = m_refCount.fetch_sub(1) - 1;
  if (count == 0) {
    SndDelete(g_DefaultPoolId, this);
  }
  return count;
}

SNDRESULT CSndRegisteredObj::SetNodeAsModified(SndUniqueID nodeID) {
  if (m_pModifiedNodes == nullptr) {
    m_pModifiedNodes = SndNew<CSndKeyList>(g_DefaultPoolId);
    if (m_pModifiedNodes == nullptr) {
      return SND_Fail;
    }
  }
  return m_pModifiedNodes->FindOrInsert(nodeID) == SND_Success ? SND_Success : SND_Fail;
}

SNDRESULT CSndRegisteredObj::SetPosition(const SndSoundPosition* positions, uint16_t count,
                                         MultiPositionType type, int32_t listenerIndex) {
  if (count > 0 && positions == nullptr) {
    return SND_InvalidParameter;
  }
  // The mode keeps five bits of the index: one past the listeners would come back as
  // another's (32 as listener 0) and hold the sound in front of it.
  if (listenerIndex < -1 || listenerIndex >= static_cast<int32_t>(kSndMaxListeners)) {
    return SND_InvalidParameter;
  }
  // A position of no finite number is no place: its distance would be no number, and the
  // sound heard from every side at once. The sound stays where it was.
  for (uint16_t i = 0; i < count; ++i) {
    if (!SndMath::IsFinite(positions[i].position)) {
      return SND_InvalidParameter;
    }
  }
  if (count > m_positionCapacity) {
    auto* const grown = static_cast<SndSoundPosition*>(
        SND::MemoryMgr::Malloc(g_DefaultPoolId, count * sizeof(SndSoundPosition)));
    if (grown == nullptr) {
      return SND_InsufficientMemory;
    }
    if (m_pPositions != nullptr) {
      SND::MemoryMgr::Free(g_DefaultPoolId, m_pPositions);
    }
    m_pPositions = grown;
    m_positionCapacity = count;
  }
  std::copy(positions, positions + count, m_pPositions);
  m_numPositions = count;
  m_positionMode = static_cast<uint8_t>((static_cast<uint32_t>(type) & 0x7) | ((listenerIndex & 0x1F) << 3));
  return SND_Success;
}

MultiPositionType CSndRegisteredObj::GetMultiPositionType() const {
  return static_cast<MultiPositionType>(m_positionMode & 0x7);
}

int32_t CSndRegisteredObj::GetListenerIndex() const {
  const int32_t field = m_positionMode >> 3;
  return field >= 16 ? field - 32 : field; // five bits, signed
}

namespace {

// A game's level is applied as it comes, above 1 and below 0 alike, but one far past
// the loudest gain an effect's level may set (up to the largest float) turned the
// samples it multiplied into infinity, and silence into NaN, in the bus and every one
// after it.
float HeldGameLevel(float level) {
  return std::clamp(level, -SND::kSndFxMaxGain, SND::kSndFxMaxGain);
}

} // namespace

void CSndRegisteredObj::SetEnvironmentValues(const SndEnvironmentValue* values, uint32_t count) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count && values != nullptr; ++i) {
    // A level that is no finite number would reach the environment's effect, whose
    // state would keep it for good: it sends nothing, as an empty entry.
    if (values[i].environmentID != 0 && std::isfinite(values[i].controlValue) &&
        kept < kMaxEnvironmentValues) {
      m_environments[kept] = values[i];
      m_environments[kept].controlValue = HeldGameLevel(values[i].controlValue);
      ++kept;
    }
  }
  std::fill(m_environments + kept, m_environments + kMaxEnvironmentValues, SndEnvironmentValue{});
}

void CSndRegisteredObj::SetDryLevel(float level) {
  // Multiplied into every dry gain, NaN or infinity would reach the bus's mix.
  if (std::isfinite(level)) {
    m_dryLevel = HeldGameLevel(level);
  }
}

void CSndRegisteredObj::SetObstructionOcclusion(uint32_t listener, float obstruction, float occlusion) {
  if (listener >= kSndMaxListeners) {
    return;
  }
  m_obstruction[listener] = LevelToByte(obstruction);
  m_occlusion[listener] = LevelToByte(occlusion);
}

uint8_t CSndRegisteredObj::LevelToByte(float level) {
  if (!(level > 0.0f)) { // NaN too
    return 0;
  }
  if (level >= 1.0f) {
    return 255;
  }
  return static_cast<uint8_t>(level * 255.0f);
}

SndSwitchHistItem CSndRegisteredObj::GetSwitchHistory(SndUniqueID containerID) const {
  for (const SwitchHistEntry& entry : m_switchHist) {
    if (entry.containerID == containerID) {
      return entry.item;
    }
  }
  return {};
}

SNDRESULT CSndRegisteredObj::SetSwitchHistory(SndUniqueID containerID, const SndSwitchHistItem& item) {
  for (SwitchHistEntry& entry : m_switchHist) {
    if (entry.containerID == containerID) {
      entry.item = item;
      return SND_Success;
    }
  }
  return m_switchHist.Append({containerID, item}, kSwitchHistGrowBy) ? SND_Success : SND_InsufficientMemory;
}

void CSndRegisteredObj::ClearSwitchHistory(SndUniqueID containerID) {
  for (uint32_t i = 0; i < m_switchHist.Count(); ++i) {
    if (m_switchHist[i].containerID == containerID) {
      m_switchHist.Erase(i);
      return;
    }
  }
}
