/*
 * Keeps one entry per playing ID with the last reported position, play rate and a time stamp, all
 * under one lock. UpdateTime sets a shared time for the buffer, and reports and rate changes stamp
 * their entry with it. GetSourcePlayPosition converts frames to milliseconds and can add the time
 * passed since that stamp, scaled by the rate. Init must run first, as it measures the clock that
 * this conversion divides by.
 */
#include "sound/core/engine/CSndPositionRepository.h"

#include <algorithm>
#include <limits>

#include "platform/system/Clock.h"

CSndPositionRepository* g_pPositionRepository = nullptr;

SNDRESULT CSndPositionRepository::Init() {
  const plat::CriticalSectionLock lock(m_lock);
  // A counter of 10,000,000 ticks per second gives 10,000 ticks per millisecond.
  m_ticksPerMs = static_cast<double>(plat::CounterFrequency()) / 1000.0;
  m_entries.Clear();
  return m_entries.Reserve(kInitialCapacity) ? SND_Success : SND_InsufficientMemory;
}

void CSndPositionRepository::Term() {
  const plat::CriticalSectionLock lock(m_lock);
  m_entries.Term();
}

void CSndPositionRepository::UpdateTime() {
  const plat::CriticalSectionLock lock(m_lock);
  // The clock is not read while nobody asked for positions; the first entry added afterwards takes
  // a fresh time itself.
  if (!m_entries.Empty()) {
    m_lastTimeStamp = plat::QueryCounter();
  }
}

SNDRESULT CSndPositionRepository::UpdatePositionInfo(SndPlayingID playingID, const SndPositionInfo& info,
                                                     const void* owner) {
  const plat::CriticalSectionLock lock(m_lock);
  Entry* entry = Find(playingID);
  if (entry == nullptr) {
    if (!m_entries.Append(Entry{playingID, info, 0, owner}, 1)) {
      return SND_Fail;
    }
    // Looked up after the append, since growing the array may move its entries.
    entry = &m_entries[m_entries.Count() - 1];
    // The shared time may be old, because UpdateTime skips it while there are no entries;
    // extrapolating from it would jump ahead.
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
    // The stamp moves along with the rate, so the new rate is not applied to time before the
    // change. Resuming after a 100 ms pause would otherwise add those 100 ms to the position.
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
  // Computed in double, as a frame count times 1000 would soon overflow 32 bits: 48000 Hz reaches
  // that after about 90 seconds.
  const double durationMs = static_cast<double>(info.duration) * 1000.0 / rateHz;
  double ms = static_cast<double>(info.position) * 1000.0 / rateHz;
  if (extrapolate) {
    // For example, frame 24000 at 48000 Hz is 500 ms; 10 ms later at rate 2 it reads 520 ms, and
    // at rate 0 it stays at 500.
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
  const Entry* const entry = Find(playingID);
  if (entry != nullptr) {
    m_entries.Erase(static_cast<uint32_t>(entry - m_entries.begin()));
  }
}

uint32_t CSndPositionRepository::GetNumEntries() {
  const plat::CriticalSectionLock lock(m_lock);
  return m_entries.Count();
}

// A linear search that needs the lock held. The pointer is good only until entries are added or
// erased.
CSndPositionRepository::Entry* CSndPositionRepository::Find(SndPlayingID playingID) {
  for (Entry& entry : m_entries) {
    if (entry.playingID == playingID) {
      return &entry;
    }
  }
  return nullptr;
}
