#include "sound/core/engine/CSndPositionRepository.h"

#include <algorithm>
#include <limits>

#include "platform/system/Clock.h"
#include "sound/core/memory/MemoryMgr.h"

CSndPositionRepository* g_pPositionRepository = nullptr;

SNDRESULT CSndPositionRepository::Init() {
  const plat::CriticalSectionLock lock(m_lock);
  m_ticksPerMs = static_cast<double>(plat::CounterFrequency()) / 1000.0;
  if (m_pEntries == nullptr) {
    m_pEntries =
        static_cast<Entry*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, kInitialCapacity * sizeof(Entry)));
    if (m_pEntries == nullptr) {
      return SND_InsufficientMemory;
    }
    m_capacity = kInitialCapacity;
  }
  m_numEntries = 0;
  return SND_Success;
}

void CSndPositionRepository::Term() {
  const plat::CriticalSectionLock lock(m_lock);
  if (m_pEntries != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pEntries);
  }
  m_pEntries = nullptr;
  m_numEntries = 0;
  m_capacity = 0;
}

void CSndPositionRepository::UpdateTime() {
  const plat::CriticalSectionLock lock(m_lock);
  if (m_numEntries > 0) {
    m_lastTimeStamp = plat::QueryCounter();
  }
}

SNDRESULT CSndPositionRepository::UpdatePositionInfo(SndPlayingID playingID, const SndPositionInfo& info,
                                                     const void* owner) {
  const plat::CriticalSectionLock lock(m_lock);
  Entry* entry = Find(playingID);
  if (entry == nullptr) {
    if (m_numEntries == m_capacity && !GrowByOne()) {
      return SND_Fail;
    }
    entry = &m_pEntries[m_numEntries++];
    entry->playingID = playingID;
    entry->owner = owner;
    m_lastTimeStamp = plat::QueryCounter();
  } else if (entry->owner != owner) {
    return SND_Fail;
  }
  entry->info = info;
  entry->timeStamp = m_lastTimeStamp;
  return SND_Success;
}

void CSndPositionRepository::SetRate(SndPlayingID playingID, float rate) {
  const plat::CriticalSectionLock lock(m_lock);
  Entry* const entry = Find(playingID);
  if (entry != nullptr) {
    entry->timeStamp = m_lastTimeStamp;
    entry->info.rate = rate;
  }
}

SNDRESULT CSndPositionRepository::GetSourcePlayPosition(SndPlayingID playingID, int32_t* positionMs,
                                                        bool extrapolate) {
  if (positionMs == nullptr) {
    return SND_InvalidParameter;
  }
  const plat::CriticalSectionLock lock(m_lock);
  const Entry* const entry = Find(playingID);
  if (entry == nullptr) {
    *positionMs = 0;
    return SND_Fail;
  }
  const SndPositionInfo& info = entry->info;
  // A source that has not said its sample rate has no position in time yet.
  if (info.sampleRate == 0) {
    *positionMs = 0;
    return SND_Success;
  }
  const double rateHz = info.sampleRate;
  const double durationMs = static_cast<double>(info.duration) * 1000.0 / rateHz;
  double ms = static_cast<double>(info.position) * 1000.0 / rateHz;
  if (extrapolate) {
    const double elapsedMs = static_cast<double>(plat::QueryCounter() - entry->timeStamp) / m_ticksPerMs;
    ms += elapsedMs * static_cast<double>(info.rate);
  }
  // Kept inside what an int32 holds, so that no rate, clock or duration can make the
  // conversion overflow.
  ms = std::clamp(std::min(ms, durationMs), 0.0, static_cast<double>(std::numeric_limits<int32_t>::max()));
  *positionMs = ms >= 0.0 ? static_cast<int32_t>(ms) : 0; // also turns NaN into 0
  return SND_Success;
}

void CSndPositionRepository::Remove(SndPlayingID playingID) {
  const plat::CriticalSectionLock lock(m_lock);
  Entry* const entry = Find(playingID);
  if (entry != nullptr) {
    std::copy(entry + 1, m_pEntries + m_numEntries, entry);
    --m_numEntries;
  }
}

uint32_t CSndPositionRepository::GetNumEntries() {
  const plat::CriticalSectionLock lock(m_lock);
  return m_numEntries;
}

CSndPositionRepository::Entry* CSndPositionRepository::Find(SndPlayingID playingID) {
  for (uint32_t i = 0; i < m_numEntries; ++i) {
    if (m_pEntries[i].playingID == playingID) {
      return &m_pEntries[i];
    }
  }
  return nullptr;
}

bool CSndPositionRepository::GrowByOne() {
  const uint32_t capacity = m_capacity + 1;
  auto* const grown = static_cast<Entry*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, capacity * sizeof(Entry)));
  if (grown == nullptr) {
    return false;
  }
  if (m_pEntries != nullptr) {
    std::copy(m_pEntries, m_pEntries + m_numEntries, grown);
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pEntries);
  }
  m_pEntries = grown;
  m_capacity = capacity;
  return true;
}
