/*
 * Plays one music segment: makes voices for the clips of the chosen sub-tracks, cuts them at their
 * ends and posts the music sync callbacks. Init picks the sub-tracks, Prepare sets the position
 * and the look-ahead, ProcessFrameFrom begins playing and ProcessFrame carries on. The position
 * counts from the entry cue and is negative before it, while clips count from the segment's start;
 * adding or subtracting the cue converts between them. Clips that started wait in m_stops, ordered
 * by end, until they are cut or their instance reports that it ended.
 */
#include "sound/music/engine/CSndSegmentCtx.h"

#include <algorithm>

#include "sound/core/SndSourceFlags.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicPBI.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/engine/CSndMusicRoot.h"
#include "sound/music/engine/CSndScheduledItem.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicTrack.h"
#include "sound/music/nodes/SndMusicTime.h"

CSndSegmentCtx::CSndSegmentCtx(CSndMusicSegment& segment, CSndMusicCtx* parent)
    : CSndMusicCtx(parent), m_segment(segment) {
  m_segment.AddRef();
  const uint32_t count = m_segment.GetNumChildren();
  if (count == 0) {
    return;
  }
  // Without room the segment plays silence for its duration.
  m_pTracks =
      static_cast<CSndMusicTrack**>(SND::MemoryMgr::Malloc(g_DefaultPoolId, count * sizeof(CSndMusicTrack*)));
  m_pSubTracks = static_cast<uint16_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, count * sizeof(uint16_t)));
  // The destructor frees whichever array was made; with m_numTracks still 0, no loop touches
  // either.
  if (m_pTracks == nullptr || m_pSubTracks == nullptr) {
    return;
  }
  CSndIndexItem& nodes = g_pIndex->GetTable(SndIndexTable::AudioNodes);
  for (uint32_t i = 0; i < count; ++i) {
    CSndIndexable* const found = nodes.GetPtrAndAddRef(m_segment.GetChildID(i));
    // Children that are no tracks are dropped and the rest packed, so an index into m_pTracks need
    // not be the child's index.
    auto* const track = dynamic_cast<CSndMusicTrack*>(static_cast<CSndParameterNodeBase*>(found));
    if (track == nullptr) {
      if (found != nullptr) {
        found->Release();
      }
      continue;
    }
    m_pSubTracks[m_numTracks] = 0;
    m_pTracks[m_numTracks++] = track;
  }
}

CSndSegmentCtx::~CSndSegmentCtx() {
  FlushStops();
  for (uint32_t i = 0; i < m_numTracks; ++i) {
    m_pTracks[i]->Release();
  }
  if (m_pTracks != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pTracks);
  }
  if (m_pSubTracks != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pSubTracks);
  }
  m_stops.Term();
  m_segment.Release();
}

SNDRESULT CSndSegmentCtx::Init(CSndRegisteredObj* gameObj, const SndPlaybackInstanceUserParams& userParams) {
  const SNDRESULT result = CSndMusicCtx::Init(gameObj, userParams);
  if (result != SND_Success) {
    return result;
  }
  static_cast<void>(m_stops.Reserve(2));
  // The pick holds for the life of the context. Prepare measures look-ahead only for clips of
  // these sub-tracks, so Init has to come first.
  for (uint32_t i = 0; i < m_numTracks; ++i) {
    m_pSubTracks[i] = m_pTracks[i]->GetNextSubTrack();
  }
  return SND_Success;
}

CSndParameterNodeBase* CSndSegmentCtx::GetPlayingNode() const {
  return &m_segment;
}

SNDRESULT CSndSegmentCtx::GetPlayingSegmentInfo(SndSegmentInfo& info) {
  const double perMs = SndMusicSampleRate() / 1000.0;
  const auto toMs = [perMs](int32_t samples) { return static_cast<int32_t>(samples / perMs); };
  info.currentPosition = toMs(m_position);
  info.preEntryDuration = toMs(m_segment.EntryCuePos());
  info.activeDuration = toMs(m_segment.ActiveDuration());
  info.postExitDuration = toMs(m_segment.PostExitDuration());
  info.remainingLookAheadTime = toMs(std::max(m_lookAheadCounter, 0));
  return SND_Success;
}

// ---- placing -----------------------------------------------------------------------------------

int32_t CSndSegmentCtx::ClipLookAhead(const CSndMusicTrack& track, uint32_t clipIndex) const {
  const CSndSource* const source = track.GetSource(track.GetClip(clipIndex).sourceID);
  return source != nullptr && source->GetLocation() == kSndSourceLocationFile ? track.GetLookAhead() : 0;
}

int32_t CSndSegmentCtx::ComputeLookAhead(int32_t position) const {
  int32_t largest = 0;
  for (uint32_t t = 0; t < m_numTracks; ++t) {
    const CSndMusicTrack& track = *m_pTracks[t];
    for (uint32_t c = 0; c < track.GetNumClips(); ++c) {
      const SndTrackSrcInfo& clip = track.GetClip(c);
      if (clip.subTrack != m_pSubTracks[t]) {
        continue;
      }
      // Time left before the clip begins shortens what it needs: with a look-ahead of 4800, a clip
      // 1000 samples away needs 3800, one 6000 away none, and one already begun the full 4800.
      const int32_t ahead = ClipLookAhead(track, c);
      largest =
          std::max(largest, SndMusicAdd(ahead, -std::max(SndMusicAdd(clip.start, -int64_t{position}), 0)));
    }
  }
  return largest;
}

// The position starts a whole look-ahead before the place to be heard. With the cue at 4800,
// position -6000, pre-entry allowed and a look-ahead of 1000, the place is held to -4800, the
// position becomes -5800 and the lead is 1000 - 1200 = -200. A negative lead means a start after
// the point asked for.
int32_t CSndSegmentCtx::Prepare(int32_t position, bool allowPreEntry) {
  const int32_t lowest = allowPreEntry ? -m_segment.EntryCuePos() : 0;
  const int32_t clamped = std::max(position, lowest);
  const int32_t lookAhead = ComputeLookAhead(SndMusicAdd(m_segment.EntryCuePos(), clamped));
  m_lookAheadCounter = lookAhead;
  // Positions before the lowest are not there to play: the segment starts that much
  // later than asked, from the lowest.
  const int32_t lead = SndMusicAdd(lookAhead, int64_t{position} - clamped);
  m_position = SndMusicAdd(clamped, -int64_t{lookAhead});
  m_firstFrame = true;
  return lead;
}

// ---- the frame ---------------------------------------------------------------------------------

void CSndSegmentCtx::ProcessFrame(uint32_t frameLength) {
  // A shorter frame is taken as the tail of the buffer, so its offset is what it lacks to a full
  // one.
  ProcessFrameAt(kSndMusicFrameSamples - std::min(frameLength, kSndMusicFrameSamples));
}

void CSndSegmentCtx::ProcessFrameFrom(uint32_t frameOffset) {
  m_flags |= kPlaying;
  ProcessFrameAt(std::min(frameOffset, kSndMusicFrameSamples));
}

void CSndSegmentCtx::ProcessFrameAt(uint32_t frameOffset) {
  const auto length = static_cast<int32_t>(kSndMusicFrameSamples - frameOffset);
  AddRef(); // a clip that cannot start may end the context's other holders
  StepDelayedFade();
  if (IsPlaying()) {
    // Segments of the music's timeline only (a chain's, or one played alone), never a
    // stinger's.
    if (m_pOwner != nullptr || (m_heldUntilEnd && GetParentCtx() == nullptr)) {
      NotifyMusicSync(m_position, SndMusicAdd(m_position, length));
    }
    ScheduleClips(frameOffset, SndMusicAdd(m_segment.EntryCuePos(), m_position), length);
  }
  m_firstFrame = false;
  // After the clips, so that one starting and ending within this frame is cut in it; before the
  // position moves, since cuts are measured from it. Stops and both counters go on even when the
  // segment is not playing.
  ProcessStops(frameOffset, length);
  m_lookAheadCounter = SndMusicAdd(m_lookAheadCounter, -int64_t{length});
  m_position = SndMusicAdd(m_position, length);
  // The end is converted to a position from the cue: a duration of 100000 with the cue at 4800
  // ends at 95200. Clips still waiting for their cut put it off.
  if (m_heldUntilEnd && m_stops.Count() == 0 &&
      m_position >= SndMusicAdd(m_segment.GetDuration(), -int64_t{m_segment.EntryCuePos()})) {
    OnStopped(-1);
  }
  Release();
}

void CSndSegmentCtx::ScheduleClips(uint32_t frameOffset, int32_t windowStart, int32_t length) {
  const int32_t windowEnd = SndMusicAdd(windowStart, length);
  // While look-ahead is left, the window lies that far before the place to be heard: a window at
  // 9000 with 1000 left gives 10000.
  const int32_t now = SndMusicAdd(windowStart, m_lookAheadCounter > 0 ? m_lookAheadCounter : 0);
  for (uint32_t t = 0; t < m_numTracks; ++t) {
    CSndMusicTrack& track = *m_pTracks[t];
    for (uint32_t c = 0; c < track.GetNumClips(); ++c) {
      const SndTrackSrcInfo& clip = track.GetClip(c);
      // A source of no length has no place to start in (the offset is taken modulo it).
      if (clip.subTrack != m_pSubTracks[t] || clip.sourceDuration <= 0 ||
          track.GetSource(clip.sourceID) == nullptr) {
        continue;
      }
      const int32_t ahead = ClipLookAhead(track, c);
      const int32_t due = SndMusicAdd(clip.start, -int64_t{ahead});
      const int32_t end = SndMusicAdd(clip.start, clip.playableLength);
      if (m_firstFrame && clip.start <= now && now < end) {
        // Under way: its voice is made at once and heard from the place the music was
        // asked to start at, after what is left of the look-ahead, as far into its source
        // as that place is into the clip.
        const int64_t into = int64_t{clip.sourceOffset} + now - clip.start;
        const int64_t delay = int64_t{now} - windowStart + frameOffset;
        // With the window at 9000 and `now` at 10000, a clip from 4000 with source offset 500 and
        // source length 4000 is 6500 in: it starts at 6500 % 4000 = 2500 and is heard 1000 samples
        // after the frame offset.
        StartClip(track, c, static_cast<uint32_t>(into % clip.sourceDuration),
                  static_cast<uint32_t>(std::min<int64_t>(delay, INT32_MAX)));
      } else if (clip.start > now || !m_firstFrame) {
        // The first frame also takes clips whose due point lies before the window, as no earlier
        // frame could: with the window at 9000, one due at 8800 but starting after `now` is made
        // at once. Later frames take only due points inside the window, its end excluded, so that
        // neighbouring frames do not share one.
        const bool dueNow =
            m_firstFrame ? due < windowEnd && clip.start > now : due >= windowStart && due < windowEnd;
        if (dueNow) {
          const int64_t delay = std::max<int64_t>(int64_t{clip.start} - windowStart, 0) + frameOffset;
          StartClip(track, c, static_cast<uint32_t>(clip.sourceOffset),
                    static_cast<uint32_t>(std::min<int64_t>(delay, INT32_MAX)));
        }
      }
    }
  }
}

void CSndSegmentCtx::StartClip(CSndMusicTrack& track, uint32_t clipIndex, uint32_t sourceOffset,
                               uint32_t delay) {
  CSndMusicRenderer* const renderer = CSndMusicRenderer::Get();
  const CSndMusicRoot* const root = GetMusicRoot();
  if (renderer == nullptr || root == nullptr) {
    return;
  }
  const SndTrackSrcInfo& clip = track.GetClip(clipIndex);
  CSndMusicPBI* instance = nullptr;
  if (renderer->Play(*this, &track, track.GetSource(clip.sourceID), root->GetGameObj(), SndMusicCtxFade{},
                     root->GetUserParams(), &clip, sourceOffset, delay, instance) != SND_Success ||
      instance == nullptr) {
    return; // the clip stays unplayed; the segment goes on
  }
  // Converted to count from the entry cue, as m_position does: a clip from 4000, 20000 long, with
  // the cue at 4800 stops at 19200.
  const int32_t stopTime =
      SndMusicAdd(SndMusicAdd(clip.start, clip.playableLength), -int64_t{m_segment.EntryCuePos()});
  uint32_t at = m_stops.Count();
  // Keeps the list ordered by time, the earliest first; ProcessStops looks only at the front and
  // would miss an earlier end further back.
  while (at > 0 && m_stops[at - 1].time > stopTime) {
    --at;
  }
  if (m_stops.Count() >= kMaxStops || !m_stops.Insert(at, Stop{stopTime, instance})) {
    // Nothing would stop it at its end: it does not play past it.
    instance->OnStopped(static_cast<int32_t>(delay));
  }
}

void CSndSegmentCtx::ProcessStops(uint32_t frameOffset, int32_t length) {
  // A clip whose end falls inside this frame is cut on that sample of the frame's buffer,
  // however much of its source is left.
  const int32_t windowEnd = SndMusicAdd(m_position, length);
  while (m_stops.Count() != 0 && m_stops[0].time < windowEnd) {
    const Stop stop = m_stops[0];
    // Copied and erased before the instance is told, so that a call back into OnInstanceEnded
    // finds no entry for it. The loop reads the front anew each time.
    m_stops.Erase(0);
    const int64_t into = std::max<int64_t>(int64_t{stop.time} - m_position, 0);
    // With the position at 19000 and a stop at 19200, the cut falls 200 samples after the frame
    // offset; an overdue one falls on the offset itself.
    stop.instance->OnStopped(static_cast<int32_t>(int64_t{frameOffset} + into));
  }
}

// Only forgets the ends: the instances are not told and not stopped here.
void CSndSegmentCtx::FlushStops() {
  while (m_stops.Count() != 0) {
    m_stops.Erase(0);
  }
}

void CSndSegmentCtx::OnInstanceEnded(CSndMusicPBI& instance) {
  for (uint32_t i = 0; i < m_stops.Count(); ++i) {
    if (m_stops[i].instance == &instance) {
      // Erased in place, not swapped with the last, to keep the order by time.
      m_stops.Erase(i);
      return;
    }
  }
}

// The context's own reference keeps it alive through the base call and the release below. The
// owner only marks its item as ended; the chain removes it in a later pass.
void CSndSegmentCtx::OnStopped(int32_t frameOffset) {
  AddRef();
  FlushStops();
  CSndMusicCtx::OnStopped(frameOffset);
  if (m_pOwner != nullptr) {
    m_pOwner->OnSegmentEnded();
  }
  if (m_heldUntilEnd) {
    // Cleared before the release that goes with it, so that a second call does not drop that
    // reference twice.
    m_heldUntilEnd = false;
    Release();
  }
  Release();
}

// ---- sync callbacks ------------------------------------------------------------------------------

namespace {

// The points first + k x period (k whole) in [from, to); none for a period below 1.
uint32_t CountSteps(int64_t first, int64_t period, int64_t from, int64_t to) {
  if (period < 1 || to <= from) {
    return 0;
  }
  // Rounds up to the next point, also before `first`: with first 1000, period 400 and at 0, k is
  // -1000, steps -2 and the result 200.
  const auto firstAtOrAfter = [&](int64_t at) {
    const int64_t k = at - first;
    const int64_t steps = k <= 0 ? -((-k) / period) : (k + period - 1) / period;
    return first + steps * period;
  };
  const int64_t a = firstAtOrAfter(from);
  return a >= to ? 0 : static_cast<uint32_t>((to - 1 - a) / period + 1);
}

} // namespace

void CSndSegmentCtx::NotifyMusicSync(int32_t from, int32_t to) const {
  const CSndMusicRoot* const root = GetMusicRoot();
  if (root == nullptr || g_pPlayingMgr == nullptr) {
    return;
  }
  const SndPlaybackInstanceUserParams& params = root->GetUserParams();
  if ((params.callbackFlags & kSndMusicSyncBits) == 0 || params.playingID == 0) {
    return;
  }
  const SndMeterInfo meter = m_segment.GetMeterInfo();
  const uint32_t counts[4] = {
      static_cast<uint32_t>(meter.beatDuration), static_cast<uint32_t>(meter.barDuration),
      static_cast<uint32_t>(meter.gridPeriod), static_cast<uint32_t>(meter.gridOffset)};
  const uint32_t rate = SndMusicSampleRate();
  const auto post = [&](uint32_t type, uint32_t times) {
    for (uint32_t i = 0; i < times && (params.callbackFlags & type) != 0; ++i) {
      g_pPlayingMgr->NotifyMusic(params.playingID, static_cast<SndCallbackType>(type), counts, rate);
    }
  };
  const int64_t exit = m_segment.ActiveDuration();
  // Beats, bars and grid points of the active part only, from the entry cue on.
  const int64_t a = std::max<int64_t>(from, 0);
  const int64_t b = std::min<int64_t>(to, exit);
  post(kSndMusicSyncEntry, from <= 0 && to > 0 ? 1 : 0);
  post(kSndMusicSyncBar, CountSteps(0, meter.barDuration, a, b));
  post(kSndMusicSyncBeat, CountSteps(0, meter.beatDuration, a, b));
  post(kSndMusicSyncGrid, CountSteps(meter.gridOffset, meter.gridPeriod, a, b));
  // Counted over the whole window, so cues in the pre-entry and after the exit are posted too.
  post(kSndMusicSyncUserCue, m_segment.CountUserMarkers(from, to));
  // Here the window's end counts and its start does not, unlike the entry: an exit at 96000 is
  // posted by the window from 95488 to 96000, not by the one after.
  post(kSndMusicSyncExit, from < exit && exit <= to ? 1 : 0);
}
