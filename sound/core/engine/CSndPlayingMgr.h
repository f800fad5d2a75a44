#pragma once

#include <cstdint>
#include <mutex>

#include "platform/system/CriticalSection.h"
#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndCallback.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/core/engine/SndRunningCallbacks.h"

class SndExternalSourceArray;

// Who posted a playing ID, as the post hands it over.
struct SndPlayingItemParams {
  SndGameObjectID gameObjID = 0;
  SndPlayingID playingID = 0;
  uint32_t customParams[3] = {};
  SndExternalSourceArray* pExternalSources = nullptr; // the item takes its own reference
};

// A marker that a rendered buffer carries for the voice of one playing ID: the buffer's
// own entry, which the voice hands over in the list below once the buffer is played.
struct SndBufferMarker {
  SndPlayingID playingID = 0;
  SndMarker marker;
  uint32_t bufferOffset = 0; // frames from the buffer's first frame
};

// The markers of one rendered buffer; the array is a block of the lower engine's pool.
struct SndBufferMarkerList {
  SndBufferMarker* pMarkers = nullptr;
  uint32_t count = 0;
};

// One item per live playing ID: who posted it, which callbacks it asked for, and the
// actions and voices that keep it alive. When both counts reach zero the item goes and
// the end-of-event callback, when asked for, is its last callback.
//
// Game threads add items and cancel callbacks; the audio thread moves the counts and
// delivers the callbacks. Callbacks run outside the manager's lock, on the thread that
// delivers them. Once a cancellation returns, no callback of the items it touched is
// running or will start; a callback may cancel itself without waiting for itself.
class CSndPlayingMgr {
public:
  static constexpr uint32_t kNumBuckets = 31;

  CSndPlayingMgr() = default;
  ~CSndPlayingMgr() { Term(); }
  CSndPlayingMgr(const CSndPlayingMgr&) = delete;
  CSndPlayingMgr& operator=(const CSndPlayingMgr&) = delete;

  [[nodiscard]] SNDRESULT Init();
  // Frees the items still present without calling back.
  void Term();

  // A new item held by one action count, the post's own. Without a callback only the
  // marker flag and the flags from the play-position flag up are kept.
  // SND_InsufficientMemory when the pool has no room.
  [[nodiscard]] SNDRESULT AddItem(const SndPlayingItemParams& params, SndCallbackFunc callback, void* cookie,
                                  uint32_t flags, SndUniqueID eventID);

  // The counts; nothing for a playing ID without an item. A decrement that brings both
  // counts to zero ends the item.
  void AddItemActionCount(SndPlayingID playingID);
  void RemoveItemActionCount(SndPlayingID playingID);
  // `flags` receives the callbacks the post asked for (0 when it has no item). Always
  // SND_Success.
  SNDRESULT AddItemVoice(SndPlayingID playingID, uint32_t& flags);
  void RemoveItemVoice(SndPlayingID playingID);

  // Each calls the post's callback when it asked for that kind.
  void NotifyEndOfDynamicSequenceItem(SndPlayingID playingID, SndUniqueID audioNodeID, void* customInfo);
  void NotifyDuration(SndPlayingID playingID, float durationMs, float estimatedDurationMs,
                      SndUniqueID audioNodeID);
  void NotifyMarker(SndPlayingID playingID, const SndMarker& marker);
  // Every marker of the buffer, then frees the buffer's list.
  void NotifyMarkers(SndBufferMarkerList& markers);
  // Fills the header of `info`; the voice has filled the rest and reads the volumes back.
  void NotifySpeakerVolumeMatrix(SndPlayingID playingID, SndSpeakerVolumeMatrixCallbackInfo& info);
  void NotifyMusicPlayStarted(SndPlayingID playingID);
  // One music callback kind; the four sample counts are handed on in seconds.
  void NotifyMusic(SndPlayingID playingID, SndCallbackType musicType, const uint32_t (&sampleCounts)[4],
                   uint32_t outputSampleRate);

  // The item keeps no callback and no flag, though its play position, if one was kept,
  // still goes when the item ends.
  void CancelEventCallback(SndPlayingID playingID);
  // Every item of that cookie loses its callback and callback flags; the play-position
  // flag stays.
  void CancelEventCallbackCookie(const void* cookie);

  uint32_t GetNumItems();

  // What keeps a playing ID alive, for a check that finds one that never ended.
  struct ItemState {
    bool found = false;
    uint32_t actionCount = 0;
    uint32_t voiceCount = 0;
    bool wantsEnd = false;
  };
  ItemState Inspect(SndPlayingID playingID);

private:
  struct Item {
    uint32_t voiceCount = 0;
    uint32_t actionCount = 1;
    SndUniqueID eventID = 0;
    SndGameObjectID gameObjID = 0;
    uint32_t customParams[3] = {};
    SndExternalSourceArray* pExternalSources = nullptr;
    SndPlayingID playingID = 0;
    SndCallbackFunc callback = nullptr;
    void* cookie = nullptr;
    uint32_t flags = 0;
    // Set at creation and never cleared, so that a cancelled post still gives back its
    // position entry when it ends.
    bool keepsPosition = false;
    Item* pNext = nullptr;
  };
  using Lock = std::unique_lock<plat::CriticalSection>;

  static uint32_t BucketOf(SndPlayingID id) { return id % kNumBuckets; }
  Item** FindLink(SndPlayingID playingID);
  Item* Find(SndPlayingID playingID);
  // Ends the item when both counts are zero; `lock` is held on entry and may be released.
  void CheckEnd(Lock& lock, Item** link);
  void FreeItem(Item* item);
  // The item asked for `kind` and still has a callback.
  static bool Wants(const Item* item, uint32_t kind);
  // Fills the common part of an event's info from the item.
  static void FillHeader(const Item& item, SndEventCallbackInfo& info);
  // Calls back outside the lock, which is held on entry and again on return.
  template <class Info> void Deliver(Lock& lock, SndCallbackFunc callback, SndCallbackType type, Info& info);
  // Returns once every callback that started before `lock` was taken has returned;
  // at once inside a callback. `lock` is held on entry and on return.
  void WaitForRunningCallbacks(Lock& lock);

  plat::CriticalSection m_lock;
  SndRunningCallbacks m_running;
  Item* m_buckets[kNumBuckets] = {};
  uint32_t m_numItems = 0;
};

// The engine's one playing manager; null while the engine is down.
extern CSndPlayingMgr* g_pPlayingMgr;
