#pragma once
// The playing segment's position of every music posting that asked for it: refreshed by
// the audio thread once a frame, read by the game from any thread, and extrapolated in
// between on the platform's counter. The one piece of music data the game thread
// touches; it has its own lock.

#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/music/MusicEngine.h"

class CSndSegmentInfoRepository {
public:
  CSndSegmentInfoRepository() = default;
  ~CSndSegmentInfoRepository() { Term(); }
  CSndSegmentInfoRepository(const CSndSegmentInfoRepository&) = delete;
  CSndSegmentInfoRepository& operator=(const CSndSegmentInfoRepository&) = delete;

  // A zeroed entry stamped now; SND_InsufficientMemory when the table cannot grow. The
  // contexts of one posting share its entry: it goes with the last of them to remove it.
  [[nodiscard]] SNDRESULT CreateEntry(SndPlayingID playingID);
  void RemoveEntry(SndPlayingID playingID);
  // New values stamped now; nothing for a playing ID without an entry.
  void UpdateEntry(SndPlayingID playingID, const SndSegmentInfo& info);
  // SND_Fail for a playing ID without an entry. With `extrapolate`, a segment that has
  // any duration of 1 ms or more moves on by the whole milliseconds since the stamp.
  [[nodiscard]] SNDRESULT GetEntry(SndPlayingID playingID, SndSegmentInfo& info, bool extrapolate);
  uint32_t GetNumEntries();
  void Term();

private:
  struct Entry {
    SndPlayingID playingID;
    SndSegmentInfo info;
    int64_t timeStamp;
    uint32_t users; // the contexts that created it and have not removed it
  };

  Entry* Find(SndPlayingID playingID);

  plat::CriticalSection m_lock;
  SndPoolArray<Entry> m_entries;
};
