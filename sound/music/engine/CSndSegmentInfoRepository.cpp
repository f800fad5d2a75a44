/*
 * Keeps a table of segment positions keyed by playing ID, searched linearly under one lock.
 * Creating and removing count an entry's users, updates overwrite its values and stamp, and reads
 * copy both out and advance only the copy, so extrapolation never feeds back into the table.
 */
#include "sound/music/engine/CSndSegmentInfoRepository.h"

#include <algorithm>

#include "platform/system/Clock.h"

SNDRESULT CSndSegmentInfoRepository::CreateEntry(SndPlayingID playingID) {
  const plat::CriticalSectionLock lock(m_lock);
  // Creating again zeroes the values for the earlier users too; only the count carries on.
  if (Entry* const existing = Find(playingID)) {
    *existing = Entry{playingID, SndSegmentInfo{}, plat::QueryCounter(), existing->users + 1};
    return SND_Success;
  }
  return m_entries.Append(Entry{playingID, SndSegmentInfo{}, plat::QueryCounter(), 1}, 1)
             ? SND_Success
             : SND_InsufficientMemory;
}

void CSndSegmentInfoRepository::RemoveEntry(SndPlayingID playingID) {
  const plat::CriticalSectionLock lock(m_lock);
  for (uint32_t i = 0; i < m_entries.Count(); ++i) {
    if (m_entries[i].playingID == playingID) {
      if (--m_entries[i].users == 0) {
        m_entries.EraseSwap(i);
      }
      return;
    }
  }
}

void CSndSegmentInfoRepository::UpdateEntry(SndPlayingID playingID, const SndSegmentInfo& info) {
  // Read before the lock, so that waiting for it does not make the values look newer than they
  // are.
  const int64_t now = plat::QueryCounter();
  const plat::CriticalSectionLock lock(m_lock);
  if (Entry* const entry = Find(playingID)) {
    entry->info = info;
    entry->timeStamp = now;
  }
}

SNDRESULT CSndSegmentInfoRepository::GetEntry(SndPlayingID playingID, SndSegmentInfo& info,
                                              bool extrapolate) {
  int64_t stamp = 0;
  {
    const plat::CriticalSectionLock lock(m_lock);
    const Entry* const entry = Find(playingID);
    if (entry == nullptr) {
      return SND_Fail;
    }
    info = entry->info;
    stamp = entry->timeStamp;
  }
  // A context without a segment reports zero durations: its position stands still.
  const bool hasDuration =
      info.preEntryDuration >= 1 || info.activeDuration >= 1 || info.postExitDuration >= 1;
  if (extrapolate && hasDuration) {
    const int64_t ticksPerMs = plat::CounterFrequency() / 1000;
    // A counter below 1000 ticks a second gives 0: the position stays as stored, with no division
    // by zero.
    if (ticksPerMs > 0) {
      // At 10,000 ticks per ms, 25,000 elapsed ticks add 2 ms: position -5 becomes -3.
      const int64_t elapsedMs = std::max<int64_t>(plat::QueryCounter() - stamp, 0) / ticksPerMs;
      const int64_t position = std::min<int64_t>(int64_t{info.currentPosition} + elapsedMs, INT32_MAX);
      info.currentPosition = static_cast<int32_t>(position);
    }
  }
  return SND_Success;
}

uint32_t CSndSegmentInfoRepository::GetNumEntries() {
  const plat::CriticalSectionLock lock(m_lock);
  return m_entries.Count();
}

void CSndSegmentInfoRepository::Term() {
  const plat::CriticalSectionLock lock(m_lock);
  m_entries.Term();
}

// Takes no lock itself: the caller holds m_lock for as long as it uses the pointer.
CSndSegmentInfoRepository::Entry* CSndSegmentInfoRepository::Find(SndPlayingID playingID) {
  for (uint32_t i = 0; i < m_entries.Count(); ++i) {
    if (m_entries[i].playingID == playingID) {
      return &m_entries[i];
    }
  }
  return nullptr;
}
