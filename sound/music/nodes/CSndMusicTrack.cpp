/*
 * Keeps the sources and clips of a music track and turns the clips' millisecond times into sample
 * positions. ReadFromBank goes through sources and clips twice: the first pass checks and counts,
 * the second stores, so a malformed record is found before either list changes. Sources are owned
 * by the track in a map keyed by source ID, and clips name them by that ID. PrepareData and
 * UnPrepareData act on the whole map, while GetNextSubTrack picks a sub-track by the track's type.
 */
#include "sound/music/nodes/CSndMusicTrack.h"

#include "platform/system/ByteReader.h"
#include "platform/system/Random.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/banks/SndSourceRecord.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndNodeActionParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/nodes/ISndMusicNodeHost.h"
#include "sound/music/nodes/SndMusicTime.h"

namespace {

// Two 32-bit IDs and four 64-bit times.
constexpr size_t kClipSize = 40;

bool IsPluginSource(const SndSourceRecord& record) {
  // The kind of source sits in the type bits of the plugin ID. The two kinds accepted here are
  // listed without a file, offset or size.
  const uint32_t type = record.pluginID & kSndPluginTypeMask;
  return type == kSndPluginTypeSource || type == kSndPluginTypeMotionSource;
}

// One clip of the bank in samples. False when a time gives no sample count; `keep` is
// false for a clip that plays nothing.
bool ReadClip(plat::ByteReader& reader, uint32_t rate, SndTrackSrcInfo& clip, bool& keep) {
  double playAt = 0.0;
  double beginTrim = 0.0;
  double endTrim = 0.0;
  double sourceDuration = 0.0;
  reader.U32(clip.subTrack);
  reader.U32(clip.sourceID);
  reader.F64(playAt);
  reader.F64(beginTrim);
  reader.F64(endTrim);
  reader.F64(sourceDuration);
  int32_t beginSamples = 0;
  // The begin trim moves the start later and shortens the clip, and a negative end trim shortens
  // it further. Played at 1000 ms with trims 200 and -300 on a 2000 ms source, the clip starts at
  // 1200 ms and lasts 1500 ms.
  if (!SndMusicMsToSamples(playAt + beginTrim, rate, clip.start) ||
      !SndMusicMsToSamples(endTrim + sourceDuration - beginTrim, rate, clip.playableLength) ||
      !SndMusicMsToSamples(sourceDuration, rate, clip.sourceDuration) ||
      !SndMusicMsToSamples(beginTrim, rate, beginSamples)) {
    return false;
  }
  // A clip whose source or playable part is under one sample plays nothing, and its
  // offset could not be taken modulo the source.
  keep = endTrim + sourceDuration - beginTrim > 0.0 && clip.playableLength >= 1 && clip.sourceDuration >= 1;
  if (keep) {
    // The offset ends up from 0 to one below the source's length. For a source of 1000 samples a
    // begin trim of 2500 gives 500; one of -300 leaves a remainder of -300, as % keeps the sign,
    // and becomes 700.
    int32_t offset = beginSamples % clip.sourceDuration;
    if (offset < 0) {
      offset += clip.sourceDuration;
    }
    clip.sourceOffset = offset;
  }
  return true;
}

} // namespace

CSndMusicTrack* CSndMusicTrack::Create(SndUniqueID id) {
  auto* const track = SndNew<CSndMusicTrack>(g_DefaultPoolId, id);
  if (track != nullptr) {
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*track);
  }
  return track;
}

CSndMusicTrack::~CSndMusicTrack() {
  ClearSources();
  m_clips.Term();
}

void CSndMusicTrack::ClearSources() {
  // The map holds plain pointers, so the sources are deleted before it is released.
  for (auto& entry : m_sources) {
    SndDelete(g_DefaultPoolId, entry.value);
  }
  m_sources.Term();
}

// A non-null `added` is a source the caller must fill in. Null with SND_Success means a complete
// one is already listed, and null with SND_Fail that there was no room.
SNDRESULT CSndMusicTrack::ListSource(SndUniqueID sourceID, CSndSource*& added) {
  added = nullptr;
  if (CSndSource* const* const listed = m_sources.Find(sourceID)) {
    // An earlier bank listed it without the place of its media: this bank's record
    // completes it, as a sound's is. A complete source stays as it is.
    if (!(*listed)->IsComplete()) {
      added = *listed;
    }
    return SND_Success;
  }
  auto* const source = SndNew<CSndSource>(g_DefaultPoolId);
  if (source == nullptr) {
    return SND_Fail;
  }
  // Without a place in the map nothing owns the new source, so it is deleted here.
  if (m_sources.Set(sourceID, source) == nullptr) {
    SndDelete(g_DefaultPoolId, source);
    return SND_Fail;
  }
  added = source;
  return SND_Success;
}

SNDRESULT CSndMusicTrack::AddSource(SndUniqueID sourceID, uint32_t codecID, uint32_t fileID, uint32_t offset,
                                    uint32_t size, uint32_t flags) {
  CSndSource* source = nullptr;
  const SNDRESULT result = ListSource(sourceID, source);
  // The pointer is tested rather than the result, because success also covers a source that must
  // be left as it is.
  if (source != nullptr) {
    source->SetSource(codecID, sourceID, fileID, offset, size, flags);
  }
  return result;
}

SNDRESULT CSndMusicTrack::AddSourcePlugin(SndUniqueID sourceID) {
  CSndSource* source = nullptr;
  const SNDRESULT result = ListSource(sourceID, source);
  if (source != nullptr) {
    source->SetSourcePlugin(sourceID);
  }
  return result;
}

CSndSource* CSndMusicTrack::GetSource(SndUniqueID sourceID) const {
  CSndSource* const* const found = m_sources.Find(sourceID);
  return found != nullptr ? *found : nullptr;
}

void CSndMusicTrack::SetLookAheadMs(uint32_t ms) {
  // The ratio is 1 when there is no host to ask. The look-ahead is stored in samples, so a later
  // change of the host's ratio does not reach it.
  const float ratio = g_pMusicNodeHost != nullptr ? g_pMusicNodeHost->GetLookAheadRatio() : 1.0f;
  m_lookAhead = SndMusicLookAheadSamples(ms, ratio, SndMusicSampleRate());
}

SNDRESULT CSndMusicTrack::ReadFromBank(const uint8_t* data, uint32_t size, bool reread, bool feedback) {
  plat::ByteReader reader(data, size);
  uint32_t numSources = 0;
  if (!reader.Skip(4) || !reader.U32(numSources)) {
    return SND_Fail;
  }
  // Sources and clips are checked whole before anything is kept.
  const uint8_t* const sources = reader.Current();
  for (uint32_t i = 0; i < numSources; ++i) {
    SndSourceRecord record;
    const SNDRESULT result = SndSourceRecord::LoadSource(reader, record);
    if (result != SND_Success) {
      return result;
    }
  }
  // The end of the source list is known only after every record has been loaded; the length lets
  // the second pass read exactly the same bytes.
  const size_t sourcesSize = static_cast<size_t>(reader.Current() - sources);
  uint32_t numClips = 0;
  if (!reader.U32(numClips) || !reader.CanHold(numClips, kClipSize)) {
    return SND_Fail;
  }
  const uint8_t* const clips = reader.Current();
  const uint32_t rate = SndMusicSampleRate();
  uint32_t kept = 0;
  // Counts the clips that play something, so that room can be made for just those. The raw count
  // was checked against the bytes left, so the reads inside ReadClip cannot run short.
  for (uint32_t i = 0; i < numClips; ++i) {
    SndTrackSrcInfo clip;
    bool keep = false;
    if (!ReadClip(reader, rate, clip, keep)) {
      return SND_Fail;
    }
    kept += keep ? 1 : 0;
  }
  uint32_t numSubTracks = 0;
  // The sub-track count is in the body only when there are clips; otherwise it stays 0 and nothing
  // is read.
  if (numClips != 0 && !reader.U32(numSubTracks)) {
    return SND_Fail;
  }
  // Sources and clips have been checked by now but not stored, so a failure here leaves both lists
  // as they were.
  SNDRESULT result = SetNodeBaseParams(reader, reread, feedback);
  if (result != SND_Success) {
    return result;
  }
  int16_t loopCount = 0;
  uint16_t loopMin = 0;
  uint16_t loopMax = 0;
  uint32_t type = 0;
  uint32_t lookAheadMs = 0;
  // A reread stops before these fields, and the loop settings, type and look-ahead keep their
  // values.
  if (!reread && (!reader.I16(loopCount) || !reader.U16(loopMin) || !reader.U16(loopMax) ||
                  !reader.U32(type) || !reader.U32(lookAheadMs))) {
    return SND_Fail;
  }

  // Room is made while the old clips are still there, so the appends after Clear cannot fail. No
  // more is needed when the list already holds as many.
  if (kept > m_clips.Count() && !m_clips.Reserve(kept)) {
    return SND_Fail;
  }
  plat::ByteReader sourceReader(sources, sourcesSize);
  for (uint32_t i = 0; i < numSources; ++i) {
    SndSourceRecord record;
    static_cast<void>(SndSourceRecord::LoadSource(sourceReader, record));
    // Sources are added to those already listed and none is removed. If one fails, the earlier
    // ones stay listed and the old clips are still in place.
    result = IsPluginSource(record) ? AddSourcePlugin(record.sourceID)
                                    : AddSource(record.sourceID, record.pluginID, record.fileID,
                                                record.offset, record.size, record.flags);
    if (result != SND_Success) {
      return SND_Fail;
    }
  }
  // ReadClip gives the same `keep` for the same bytes and rate, so exactly `kept` clips are
  // appended.
  m_clips.Clear();
  plat::ByteReader clipReader(clips, size_t{numClips} * kClipSize);
  for (uint32_t i = 0; i < numClips; ++i) {
    SndTrackSrcInfo clip;
    bool keep = false;
    static_cast<void>(ReadClip(clipReader, rate, clip, keep));
    if (keep) {
      static_cast<void>(m_clips.Append(clip)); // reserved
    }
  }
  m_subTracks = numSubTracks;
  if (!reread) {
    SetBaseLoopCount(loopCount);
    SetLoopRange(loopMin, loopMax);
    m_type = static_cast<Type>(type);
    SetLookAheadMs(lookAheadMs);
  }
  return SND_Success;
}

uint16_t CSndMusicTrack::GetNextSubTrack() {
  switch (m_type) {
  case Type::Random:
    // The test for 0 avoids a remainder by zero, and the unsigned cast a negative one.
    return m_subTracks == 0 ? 0 : static_cast<uint16_t>(static_cast<uint32_t>(plat::Rand()) % m_subTracks);
  case Type::Sequence: {
    // The choice moves on by one and is remembered for the next call: with three sub-tracks, 1
    // goes to 2 and 2 wraps to 0. With no sub-tracks the result is 0.
    uint32_t next = static_cast<uint16_t>(m_currentSubTrack + 1);
    if (next >= m_subTracks) {
      next = 0;
    }
    m_currentSubTrack = static_cast<uint16_t>(next);
    return m_currentSubTrack;
  }
  default:
    return 0;
  }
}

SNDRESULT CSndMusicTrack::Play(SndPlaybackParams& /*params*/) {
  return SND_Fail;
}

SNDRESULT CSndMusicTrack::ExecuteAction(const SndNodeActionParams& params) {
  // Relies on the order of the enum: kinds after Resume do nothing here, and of those up to it
  // Pause pauses the transitions while any other resumes them. An action that is not global is
  // ignored but still succeeds.
  if (params.global && params.kind <= SndNodeActionKind::Resume) {
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
  return SND_Success;
}

void CSndMusicTrack::ExecuteActionExcept(const SndNodeActionExceptParams& params) {
  // A null game object plays the part of the global flag above.
  if (params.gameObj == nullptr && params.kind <= SndNodeActionKind::Resume) {
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
}

SNDRESULT CSndMusicTrack::PrepareData() {
  for (uint32_t i = 0; i < m_sources.Count(); ++i) {
    const SNDRESULT result = m_sources[i].value->PrepareData();
    if (result != SND_Success) {
      // All or nothing: if the third source fails, the first two are unprepared and the failing
      // one is left alone. UnPrepareData, which covers every source, therefore belongs only after
      // a success.
      for (uint32_t j = 0; j < i; ++j) {
        m_sources[j].value->UnPrepareData();
      }
      return result;
    }
  }
  return SND_Success;
}

void CSndMusicTrack::UnPrepareData() {
  for (auto& entry : m_sources) {
    entry.value->UnPrepareData();
  }
}
