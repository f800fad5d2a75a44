#pragma once

#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

// What a source last said about how far it has played.
struct SndPositionInfo {
  uint32_t position = 0;   // sample frames
  float rate = 0.0f;       // 1 at normal speed, 0 while paused
  uint32_t duration = 0;   // sample frames
  uint32_t sampleRate = 0; // Hz
};

// The play positions of the playing IDs whose posts asked for them: written by the
// sources on the audio thread, read by the game from any thread, and extrapolated
// between audio frames from the play rate and the time since the last frame.
class CSndPositionRepository {
public:
  static constexpr uint32_t kInitialCapacity = 8;

  CSndPositionRepository() = default;
  ~CSndPositionRepository() { Term(); }
  CSndPositionRepository(const CSndPositionRepository&) = delete;
  CSndPositionRepository& operator=(const CSndPositionRepository&) = delete;

  // Reserves the first entries and measures the counter's ticks per millisecond.
  // SND_InsufficientMemory when the pool has no room.
  [[nodiscard]] SNDRESULT Init();
  void Term();

  // Once per rendered buffer: the time that positions reported now are taken at.
  void UpdateTime();
  // The first source to report for a playing ID owns its entry; any other gets SND_Fail
  // and changes nothing. SND_Fail also when no entry can be added.
  [[nodiscard]] SNDRESULT UpdatePositionInfo(SndPlayingID playingID, const SndPositionInfo& info,
                                             const void* owner);
  // The voice paused (0) or resumed; nothing when the playing ID has no entry.
  void SetRate(SndPlayingID playingID, float rate);
  // The position in milliseconds, at most the duration; with `extrapolate`, moved on by
  // the time since the last report at the reported rate. SND_Fail and 0 when the
  // playing ID has no entry, SND_InvalidParameter for a null `positionMs`.
  [[nodiscard]] SNDRESULT GetSourcePlayPosition(SndPlayingID playingID, int32_t* positionMs,
                                                bool extrapolate);
  // The playing ID has ended.
  void Remove(SndPlayingID playingID);

  uint32_t GetNumEntries();

private:
  struct Entry {
    SndPlayingID playingID;
    SndPositionInfo info;
    int64_t timeStamp;
    const void* owner;
  };

  Entry* Find(SndPlayingID playingID);

  plat::CriticalSection m_lock;
  SndPoolArray<Entry> m_entries;
  int64_t m_lastTimeStamp = 0;
  double m_ticksPerMs = 1.0;
};

// The engine's one repository; null while the engine is down.
extern CSndPositionRepository* g_pPositionRepository;
