/*
 * Holds a stretch of music as a duration and a marker list, both in samples, and works out where
 * playback may leave or enter it. The first marker is the entry cue and the last the exit cue; the
 * position queries index the list without testing for empty, so it must never be empty. Init puts
 * two markers in before the segment enters the node table, and SetMarkers and ReadFromBank replace
 * them only with at least one. Markers are stored from the segment's start but the sync and entry
 * queries speak in positions from the entry cue, so they keep adding or subtracting the entry, in
 * 64 bits.
 */
#include "sound/music/nodes/CSndMusicSegment.h"

#include <cstdlib>

#include "platform/system/ByteReader.h"
#include "platform/system/Random.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/nodes/SndMusicTime.h"

namespace {

// A 32-bit ID and a 64-bit time in milliseconds.
constexpr size_t kMarkerSize = 12;

// The first multiple of `step` from `origin` at or after `position`, counting from the
// origin itself; false when the meter gives no step.
bool NextStep(int64_t origin, int64_t step, int64_t position, int64_t& out) {
  if (step <= 0) {
    return false;
  }
  // Steps before the origin are not counted: any earlier position, such as one in the pre-entry,
  // gets the origin itself.
  if (position <= origin) {
    out = origin;
    return true;
  }
  // Division rounded up; the position is past the origin here, so nothing is negative. With origin
  // 100 and step 50, position 160 gives (60 + 49) / 50 = 2, so 200, while 150 gives 1 and stays at
  // 150.
  const int64_t k = (position - origin + step - 1) / step;
  out = origin + k * step;
  return true;
}

} // namespace

CSndMusicSegment* CSndMusicSegment::Create(SndUniqueID id) {
  auto* const segment = SndNew<CSndMusicSegment>(g_DefaultPoolId, id);
  if (segment == nullptr) {
    return nullptr;
  }
  // The two starting markers must be in before the segment is listed in the node table, since the
  // cue getters read the first and last marker unchecked.
  if (!segment->Init()) {
    SndDelete(g_DefaultPoolId, segment);
    return nullptr;
  }
  g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*segment);
  return segment;
}

bool CSndMusicSegment::Init() {
  // Entry and exit cue at the start until a bank says otherwise.
  return m_markers.Reserve(2) && m_markers.Append({0, 0}) && m_markers.Append({0, 0});
}

CSndMusicSegment::~CSndMusicSegment() {
  m_markers.Term();
}

SNDRESULT CSndMusicSegment::CanAddChild(CSndParameterNodeBase& child) {
  return CanAddChildOf(child, 1u << kSndMusicTrackCategory);
}

bool CSndMusicSegment::SetMarkers(const SndMusicMarker* markers, uint32_t count) {
  // Room is made before the old markers are cleared, so a failure leaves them in place.
  if (count == 0 || !m_markers.Reserve(count)) {
    return false;
  }
  m_markers.Clear();
  for (uint32_t i = 0; i < count; ++i) {
    static_cast<void>(m_markers.Append(markers[i])); // reserved
  }
  return true;
}

SNDRESULT CSndMusicSegment::ReadFromBank(const uint8_t* data, uint32_t size, bool feedback) {
  plat::ByteReader reader(data, size);
  SNDRESULT result = ReadNodeBaseRecord(reader, false, feedback);
  if (result != SND_Success) {
    return result;
  }
  Block block;
  double durationMs = 0.0;
  uint32_t numMarkers = 0;
  int32_t duration = 0;
  // CanHold compares the count with the bytes left, which is why the marker loops below can read
  // without checking each result.
  if (!ParseBlock(reader, block) || !reader.F64(durationMs) || !reader.U32(numMarkers) ||
      !reader.CanHold(numMarkers, kMarkerSize) ||
      !SndMusicMsToSamples(durationMs, SndMusicSampleRate(), duration)) {
    return SND_Fail;
  }
  // Every marker gives a sample position before anything is kept.
  const uint8_t* const markers = reader.Current();
  for (uint32_t i = 0; i < numMarkers; ++i) {
    uint32_t markerID = 0;
    double positionMs = 0.0;
    int32_t position = 0;
    reader.U32(markerID);
    reader.F64(positionMs);
    if (!SndMusicMsToSamples(positionMs, SndMusicSampleRate(), position)) {
      return SND_Fail;
    }
  }
  // Done before the block is applied, so that no step after ApplyBlock can fail. A body with no
  // markers keeps those the segment already has.
  if (numMarkers != 0 && !m_markers.Reserve(numMarkers)) {
    return SND_Fail;
  }
  result = ApplyBlock(block);
  if (result != SND_Success) {
    return result;
  }
  if (numMarkers != 0) {
    m_markers.Clear();
    // Second pass over the bytes already checked above; the same conversions succeed again, so
    // their results are dropped.
    plat::ByteReader again(markers, size_t{numMarkers} * kMarkerSize);
    for (uint32_t i = 0; i < numMarkers; ++i) {
      SndMusicMarker marker;
      double positionMs = 0.0;
      again.U32(marker.markerID);
      again.F64(positionMs);
      static_cast<void>(SndMusicMsToSamples(positionMs, SndMusicSampleRate(), marker.position));
      static_cast<void>(m_markers.Append(marker)); // reserved
    }
  }
  m_duration = duration;
  return SND_Success;
}

// ---- positions -----------------------------------------------------------------------------

int32_t CSndMusicSegment::ActiveDuration() const {
  // An entry cue at 1000 and an exit cue at 9000 give 8000. The cue is widened before it is
  // negated, so the negation cannot overflow.
  return SndMusicAdd(ExitCuePos(), -int64_t{EntryCuePos()});
}

int32_t CSndMusicSegment::PostExitDuration() const {
  return SndMusicAdd(m_duration, -int64_t{ExitCuePos()});
}

SNDRESULT CSndMusicSegment::GetExitSyncPos(int32_t position, uint32_t syncType, bool skipPreEntry,
                                           int32_t& out) const {
  const int64_t entry = EntryCuePos();
  const int64_t active = ActiveDuration();
  int64_t p = position;
  // A position in the pre-entry either counts as the entry cue, 0, or is held at -entry, the first
  // sample of the segment.
  if (skipPreEntry && p < 0) {
    p = 0;
  } else if (p < -entry) {
    p = -entry;
  }
  // The type is checked here, before the cast, because the switch below has no default case.
  if (p > active || syncType > static_cast<uint32_t>(SndMusicSyncType::ExitCue)) {
    return SND_Fail;
  }
  int64_t point = 0;
  switch (static_cast<SndMusicSyncType>(syncType)) {
  case SndMusicSyncType::Immediate:
    point = p;
    break;
  // The grid starts at its own offset, unlike bars and beats, which count from the entry cue. With
  // offset 1000 and period 4000, position 6000 gives 9000.
  case SndMusicSyncType::NextGrid: {
    const SndMeterInfo meter = GetMeterInfo();
    if (!NextStep(meter.gridOffset, meter.gridPeriod, p, point)) {
      return SND_Fail;
    }
    break;
  }
  case SndMusicSyncType::NextBar:
    if (!NextStep(0, GetMeterInfo().barDuration, p, point)) {
      return SND_Fail;
    }
    break;
  case SndMusicSyncType::NextBeat:
    if (!NextStep(0, GetMeterInfo().beatDuration, p, point)) {
      return SND_Fail;
    }
    break;
  case SndMusicSyncType::NextMarker: {
    bool found = false;
    // Index 0 is the entry cue. It is left out with skipPreEntry, where a position moved up to 0
    // would otherwise match it at once.
    for (uint32_t i = skipPreEntry ? 1 : 0; i < m_markers.Count() && !found; ++i) {
      if (m_markers[i].position >= entry + p) {
        point = m_markers[i].position - entry;
        found = true;
      }
    }
    if (!found) {
      return SND_Fail;
    }
    break;
  }
  case SndMusicSyncType::NextUserMarker: {
    bool found = false;
    // The bounds leave out both cues, and with fewer than three markers the loop does not run. The
    // comparison is strict, unlike that of NextMarker: with the entry at 1000 and a user cue at
    // 1500, position 499 gives 500 but position 500 passes over it.
    for (uint32_t i = 1; i + 1 < m_markers.Count() && !found; ++i) {
      if (m_markers[i].position > entry + p) {
        point = m_markers[i].position - entry;
        found = true;
      }
    }
    if (!found) {
      return SND_Fail;
    }
    break;
  }
  case SndMusicSyncType::EntryCue:
    // Position 0 is the cue itself and can still sync to it; from 1 on it has gone by.
    if (p >= 1 || skipPreEntry) {
      return SND_Fail;
    }
    point = 0;
    break;
  case SndMusicSyncType::ExitCue:
    point = active;
    break;
  }
  // A step may land beyond the exit cue: with an active part of 10000 and bars of 4000, position
  // 9000 rounds up to 12000 and is refused.
  if (point > active) {
    return SND_Fail;
  }
  out = SndMusicAdd(point, 0);
  return SND_Success;
}

SNDRESULT CSndMusicSegment::GetEntryPos(uint32_t entryType, int32_t sourcePosition, int32_t& out) const {
  const int64_t entry = EntryCuePos();
  const uint32_t count = m_markers.Count();
  switch (entryType) {
  case static_cast<uint32_t>(SndMusicEntryType::EntryCue):
    out = 0;
    return SND_Success;
  case static_cast<uint32_t>(SndMusicEntryType::SameTime):
    // Only the upper end is tested, so a source still in its pre-entry passes its negative
    // position on.
    if (sourcePosition >= ActiveDuration()) {
      return SND_Fail;
    }
    out = sourcePosition;
    return SND_Success;
  case static_cast<uint32_t>(SndMusicEntryType::RandomMarker):
    // Never the exit cue; a segment whose only marker is both cues is entered there.
    if (count < 2) {
      out = 0;
      return SND_Success;
    }
    // The cast keeps the remainder from being negative. With four markers the index is 0 to 2, the
    // entry cue included.
    out = SndMusicAdd(m_markers[static_cast<uint32_t>(plat::Rand()) % (count - 1)].position, -entry);
    return SND_Success;
  case static_cast<uint32_t>(SndMusicEntryType::RandomUserMarker):
    if (count < 3) {
      out = 0;
      return SND_Success;
    }
    // With four markers the remainder is 0 or 1 and the index 1 or 2, so neither cue is picked.
    out = SndMusicAdd(m_markers[static_cast<uint32_t>(plat::Rand()) % (count - 2) + 1].position, -entry);
    return SND_Success;
  default:
    return SND_Fail;
  }
}

uint32_t CSndMusicSegment::CountUserMarkers(int32_t from, int32_t to) const {
  const int64_t entry = EntryCuePos();
  uint32_t count = 0;
  for (uint32_t i = 1; i + 1 < m_markers.Count(); ++i) {
    const int64_t position = m_markers[i].position;
    // Half-open, so that ranges laid end to end count each cue once: a cue 500 after the entry is
    // in 500 to 1000, not in 0 to 500.
    if (entry + from <= position && position < entry + to) {
      ++count;
    }
  }
  return count;
}

int32_t CSndMusicSegment::GetNearestMarkerPos(int32_t position) const {
  const int64_t entry = EntryCuePos();
  // Starts from the entry cue, whose relative position is 0. With markers at 0 and 1000, position
  // 500 is a tie and gives 0.
  int64_t best = m_markers[0].position - entry;
  int64_t bestDistance = std::llabs(best - position);
  for (uint32_t i = 1; i < m_markers.Count(); ++i) {
    const int64_t candidate = m_markers[i].position - entry;
    const int64_t distance = std::llabs(candidate - position);
    if (distance < bestDistance || (distance == bestDistance && candidate < best)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return SndMusicAdd(best, 0);
}
