#pragma once
// A music track (bank item type 11): the clips of a segment's track, each a stretch of
// one of its sources placed in the segment, on one of its sub-tracks. A track that
// another bank brought is read again: its sources and clips are completed, its own
// settings kept.

#include <cstdint>

#include "sound/core/engine/SndKeyArray.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/nodes/CSndSoundBase.h"
#include "sound/hierarchy/sources/CSndSource.h"
#include "sound/music/nodes/SndMusicTypes.h"

class CSndMusicTrack final : public CSndSoundBase {
public:
  enum class Type : uint32_t { Normal = 0, Random = 1, Sequence = 2 };

  [[nodiscard]] static CSndMusicTrack* Create(SndUniqueID id);
  explicit CSndMusicTrack(SndUniqueID id) : CSndSoundBase(id) {}
  ~CSndMusicTrack() override;

  uint32_t GetCategory() const override { return kSndMusicTrackCategory; }

  // The item body, the ID first: sources, clips, their sub-track count (only with
  // clips), the node-base record and, unless `reread`, the loop count and range, the
  // track type and the look-ahead. SND_Fail for a body cut short, a count it cannot
  // hold, a time that gives no sample count or a source that cannot be kept.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size, bool reread, bool feedback);

  // Nothing when the ID has a complete source already; a source listed without the place
  // of its media is set anew. SND_Fail when it cannot be kept.
  SNDRESULT AddSource(SndUniqueID sourceID, uint32_t codecID, uint32_t fileID, uint32_t offset, uint32_t size,
                      uint32_t flags);
  SNDRESULT AddSourcePlugin(SndUniqueID sourceID);
  // Null for an unknown ID.
  CSndSource* GetSource(SndUniqueID sourceID) const;
  uint32_t GetNumSources() const { return m_sources.Count(); }

  uint32_t GetNumClips() const { return m_clips.Count(); }
  const SndTrackSrcInfo& GetClip(uint32_t index) const { return m_clips[index]; }
  uint32_t GetNumSubTracks() const { return m_subTracks; }
  Type GetTrackType() const { return m_type; }
  void SetTrackType(Type type) { m_type = type; }
  // Samples; the bank's time scaled by the engine's look-ahead ratio.
  int32_t GetLookAhead() const { return m_lookAhead; }
  void SetLookAheadMs(uint32_t ms);

  // The sub-track a new play of the segment takes: a random one, the next one in turn,
  // or the first.
  uint16_t GetNextSubTrack();

  // Music tracks play through their segment's contexts only.
  SNDRESULT Play(SndPlaybackParams& params) override;
  // Only the node's own state transitions: its instances go with their contexts.
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override;
  void ExecuteActionExcept(const SndNodeActionExceptParams& params) override;
  // Every source; a failure unprepares those done.
  SNDRESULT PrepareData() override;
  void UnPrepareData() override;

private:
  void ClearSources();
  // A new source listed under `sourceID`, or the one listed there without the place of
  // its media, handed back in `added` to be set up; `added` stays null when the ID has a
  // complete source (SND_Success) or memory fails (SND_Fail).
  SNDRESULT ListSource(SndUniqueID sourceID, CSndSource*& added);

  SndKeyArray<SndUniqueID, CSndSource*, 4> m_sources;
  SndPoolArray<SndTrackSrcInfo> m_clips;
  uint32_t m_subTracks = 0;
  Type m_type = Type::Normal;
  uint16_t m_currentSubTrack = 0xFFFF; // the first sequence pick is 0
  int32_t m_lookAhead = 0;
};
