/*
 * Tracks each live playing ID as a pool-allocated item in a small chained hash table, all under
 * one lock. AddItem links an item that starts with one action count; actions and voices then raise
 * and lower the two counts, and CheckEnd unlinks and frees the item once both are zero. The Notify
 * methods look the item up, copy what the callback needs into an info structure and hand it to
 * Deliver, which lets go of the lock during the call. Cancelling first strips the callback under
 * the lock, then waits for the calls already running.
 */
#include "sound/core/engine/CSndPlayingMgr.h"

#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndPoolNew.h"

CSndPlayingMgr* g_pPlayingMgr = nullptr;

namespace {
// How deep the calling thread is in callbacks of a playing manager: a callback that
// cancels must not wait for itself to return.
thread_local uint32_t t_callbackDepth = 0;
} // namespace

SNDRESULT CSndPlayingMgr::Init() {
  return SND_Success;
}

// The position repository is not touched here: entries of posts that asked for a play position are
// removed only by CheckEnd.
void CSndPlayingMgr::Term() {
  const Lock lock(m_lock);
  for (Item*& head : m_buckets) {
    while (head != nullptr) {
      Item* const item = head;
      head = item->pNext;
      FreeItem(item);
    }
  }
  m_numItems = 0;
}

SNDRESULT CSndPlayingMgr::AddItem(const SndPlayingItemParams& params, SndCallbackFunc callback, void* cookie,
                                  uint32_t flags, SndUniqueID eventID) {
  // The item is allocated and filled before the lock is taken, so other threads wait only for the
  // linking below.
  Item* const item = SndNew<Item>(g_DefaultPoolId);
  if (item == nullptr) {
    return SND_InsufficientMemory;
  }
  if (callback == nullptr) {
    // Wants also demands a callback, so the marker flag kept here leads to no call; it only stays
    // visible in the flags that AddItemVoice returns.
    flags &= SndCallback_Marker | ~kSndCallbackCallbackBits;
  }
  item->eventID = eventID;
  item->gameObjID = params.gameObjID;
  for (uint32_t i = 0; i < 3; ++i) {
    item->customParams[i] = params.customParams[i];
  }
  item->pExternalSources = params.pExternalSources;
  // This reference is given back by FreeItem, whichever way the item goes.
  if (item->pExternalSources != nullptr) {
    item->pExternalSources->AddRef();
  }
  item->playingID = params.playingID;
  item->callback = callback;
  item->cookie = cookie;
  item->flags = flags;
  // Read after the masking above, which spares the play-position flag, so a post without a
  // callback can still have its position kept.
  item->keepsPosition = (flags & SndCallback_EnableGetSourcePlayPosition) != 0;

  const Lock lock(m_lock);
  // With 31 buckets, playing IDs 1 and 32 share bucket 1. The new item becomes the head of its
  // chain, and no search for an equal ID is made.
  Item*& head = m_buckets[BucketOf(item->playingID)];
  item->pNext = head;
  head = item;
  ++m_numItems;
  return SND_Success;
}

void CSndPlayingMgr::AddItemActionCount(SndPlayingID playingID) {
  if (playingID == 0) {
    return;
  }
  const Lock lock(m_lock);
  Item* const item = Find(playingID);
  if (item != nullptr) {
    ++item->actionCount;
  }
}

// Giving back the post's own count goes through here too. A post that started two actions stands
// at 3, and the item can end only after three removals, so an early action that finishes at once
// cannot end it while the post still holds its count.
void CSndPlayingMgr::RemoveItemActionCount(SndPlayingID playingID) {
  Lock lock(m_lock);
  Item** const link = FindLink(playingID);
  // A count given back twice must not wrap around and keep the item for ever.
  if (link != nullptr && (*link)->actionCount > 0) {
    --(*link)->actionCount;
    // CheckEnd may free the item and release the lock for the end callback, so neither the link
    // nor the item may be used after it.
    CheckEnd(lock, link);
  }
}

SNDRESULT CSndPlayingMgr::AddItemVoice(SndPlayingID playingID, uint32_t& flags) {
  const Lock lock(m_lock);
  Item* const item = Find(playingID);
  // Cleared before the item is tested, so a caller never reads a stale value for an unknown
  // playing ID.
  flags = 0;
  if (item != nullptr) {
    ++item->voiceCount;
    flags = item->flags;
  }
  return SND_Success;
}

void CSndPlayingMgr::RemoveItemVoice(SndPlayingID playingID) {
  Lock lock(m_lock);
  Item** const link = FindLink(playingID);
  if (link != nullptr && (*link)->voiceCount > 0) {
    --(*link)->voiceCount;
    CheckEnd(lock, link);
  }
}

// Takes the link rather than the item so that it can unlink without walking the chain again. The
// link must come from FindLink under the same hold of the lock, as another thread could change the
// chain in between.
void CSndPlayingMgr::CheckEnd(Lock& lock, Item** link) {
  Item* const item = *link;
  if (item->voiceCount != 0 || item->actionCount != 0) {
    return;
  }
  // The repository takes its own lock inside this one. Code that holds the repository's lock must
  // therefore not call into the manager, or two threads could block each other.
  if (item->keepsPosition && g_pPositionRepository != nullptr) {
    g_pPositionRepository->Remove(item->playingID);
  }
  *link = item->pNext;
  --m_numItems;
  // Everything the last callback needs is copied out here, because the item is freed before the
  // call.
  const SndCallbackFunc callback = item->callback;
  const bool wantsEnd = Wants(item, SndCallback_EndOfEvent);
  SndEventCallbackInfo info;
  FillHeader(*item, info);
  FreeItem(item);
  // By now the item is out of the table, so a callback that asks about its own playing ID finds
  // nothing, and no second end can be delivered.
  if (wantsEnd) {
    Deliver(lock, callback, SndCallback_EndOfEvent, info);
  }
}

// The caller has already taken the item out of its chain; this neither unlinks it nor adjusts the
// item count.
void CSndPlayingMgr::FreeItem(Item* item) {
  if (item->pExternalSources != nullptr) {
    item->pExternalSources->Release();
  }
  SndDelete(g_DefaultPoolId, item);
}

void CSndPlayingMgr::NotifyEndOfDynamicSequenceItem(SndPlayingID playingID, SndUniqueID audioNodeID,
                                                    void* customInfo) {
  Lock lock(m_lock);
  const Item* const item = Find(playingID);
  if (!Wants(item, SndCallback_EndOfDynamicSequenceItem)) {
    return;
  }
  // Filled by hand rather than by FillHeader, and without an event ID.
  SndDynamicSequenceItemCallbackInfo info;
  info.pCookie = item->cookie;
  info.gameObjID = item->gameObjID;
  info.playingID = item->playingID;
  info.audioNodeID = audioNodeID;
  info.pCustomInfo = customInfo;
  // The callback pointer is passed by value while the lock is still held. Once Deliver lets go,
  // another thread may end the item, so it must not be read after this call; the same holds in the
  // other Notify methods.
  Deliver(lock, item->callback, SndCallback_EndOfDynamicSequenceItem, info);
}

void CSndPlayingMgr::NotifyDuration(SndPlayingID playingID, float durationMs, float estimatedDurationMs,
                                    SndUniqueID audioNodeID) {
  Lock lock(m_lock);
  const Item* const item = Find(playingID);
  if (!Wants(item, SndCallback_Duration)) {
    return;
  }
  SndDurationCallbackInfo info;
  FillHeader(*item, info);
  info.duration = durationMs;
  info.estimatedDuration = estimatedDurationMs;
  info.audioNodeID = audioNodeID;
  Deliver(lock, item->callback, SndCallback_Duration, info);
}

void CSndPlayingMgr::NotifyMarker(SndPlayingID playingID, const SndMarker& marker) {
  Lock lock(m_lock);
  const Item* const item = Find(playingID);
  if (!Wants(item, SndCallback_Marker)) {
    return;
  }
  SndMarkerCallbackInfo info;
  FillHeader(*item, info);
  info.identifier = marker.identifier;
  info.position = marker.position;
  info.label = marker.label;
  Deliver(lock, item->callback, SndCallback_Marker, info);
}

// The lock is taken anew for each marker, as its callback runs outside the lock. One buffer may
// hold markers of several playing IDs, and those whose post is gone or did not ask are skipped.
void CSndPlayingMgr::NotifyMarkers(SndBufferMarkerList& markers) {
  for (uint32_t i = 0; i < markers.count; ++i) {
    NotifyMarker(markers.pMarkers[i].playingID, markers.pMarkers[i].marker);
  }
  if (markers.pMarkers != nullptr) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, markers.pMarkers);
  }
  // Emptied so that a second call with the same list neither notifies again nor frees the block
  // twice.
  markers = {};
}

void CSndPlayingMgr::NotifySpeakerVolumeMatrix(SndPlayingID playingID,
                                               SndSpeakerVolumeMatrixCallbackInfo& info) {
  Lock lock(m_lock);
  const Item* const item = Find(playingID);
  if (!Wants(item, SndCallback_SpeakerVolumeMatrix)) {
    return;
  }
  FillHeader(*item, info);
  Deliver(lock, item->callback, SndCallback_SpeakerVolumeMatrix, info);
}

void CSndPlayingMgr::NotifyMusicPlayStarted(SndPlayingID playingID) {
  Lock lock(m_lock);
  const Item* const item = Find(playingID);
  // The mask holds several bits, and any one of them is enough: a post that asked for just one
  // music kind is also told that the music started.
  if (!Wants(item, kSndCallbackMusicBits)) {
    return;
  }
  SndEventCallbackInfo info;
  FillHeader(*item, info);
  Deliver(lock, item->callback, SndCallback_MusicPlayStarted, info);
}

void CSndPlayingMgr::NotifyMusic(SndPlayingID playingID, SndCallbackType musicType,
                                 const uint32_t (&sampleCounts)[4], uint32_t outputSampleRate) {
  Lock lock(m_lock);
  const Item* const item = Find(playingID);
  // Refuses a kind outside the music bits even when the post asked for it, since the info built
  // below is the music one.
  if ((musicType & kSndCallbackMusicBits) == 0 || !Wants(item, musicType)) {
    return;
  }
  SndMusicCallbackInfo info;
  info.pCookie = item->cookie;
  info.gameObjID = item->gameObjID;
  info.playingID = item->playingID;
  info.musicType = musicType;
  // Without a sample rate there is no division and the durations keep their initial values.
  // Otherwise 96000 samples at 48000 Hz become 2 seconds.
  if (outputSampleRate != 0) {
    for (uint32_t i = 0; i < 4; ++i) {
      info.durations[i] = static_cast<float>(sampleCounts[i]) / static_cast<float>(outputSampleRate);
    }
  }
  Deliver(lock, item->callback, musicType, info);
}

void CSndPlayingMgr::CancelEventCallback(SndPlayingID playingID) {
  Lock lock(m_lock);
  Item* const item = Find(playingID);
  if (item != nullptr) {
    // The item itself stays, since its actions and voices still hold it; it later ends without a
    // callback.
    item->callback = nullptr;
    item->flags = 0;
  }
  // Waits even when no item was found: CheckEnd frees the item before its end callback runs, so
  // that callback may still be in progress.
  WaitForRunningCallbacks(lock);
}

void CSndPlayingMgr::CancelEventCallbackCookie(const void* cookie) {
  Lock lock(m_lock);
  // The table is keyed by playing ID, so finding a cookie means walking every chain. Several posts
  // may share one cookie, hence no early exit.
  for (Item* head : m_buckets) {
    for (Item* item = head; item != nullptr; item = item->pNext) {
      if (item->cookie == cookie) {
        item->callback = nullptr;
        item->flags &= ~kSndCallbackCallbackBits;
      }
    }
  }
  WaitForRunningCallbacks(lock);
}

uint32_t CSndPlayingMgr::GetNumItems() {
  const Lock lock(m_lock);
  return m_numItems;
}

CSndPlayingMgr::ItemState CSndPlayingMgr::Inspect(SndPlayingID playingID) {
  const Lock lock(m_lock);
  ItemState state;
  if (const Item* const item = Find(playingID)) {
    state.found = true;
    state.actionCount = item->actionCount;
    state.voiceCount = item->voiceCount;
    state.wantsEnd = Wants(item, SndCallback_EndOfEvent);
  }
  return state;
}

// Returns the address of the pointer that leads to the item, either the bucket head or the
// previous item's pNext, so that writing through it unlinks the item without a special case for
// the head. The lock must be held.
CSndPlayingMgr::Item** CSndPlayingMgr::FindLink(SndPlayingID playingID) {
  for (Item** link = &m_buckets[BucketOf(playingID)]; *link != nullptr; link = &(*link)->pNext) {
    if ((*link)->playingID == playingID) {
      return link;
    }
  }
  return nullptr;
}

CSndPlayingMgr::Item* CSndPlayingMgr::Find(SndPlayingID playingID) {
  Item** const link = FindLink(playingID);
  return link != nullptr ? *link : nullptr;
}

// Accepts null so that callers can pass the result of Find directly. A mask of several kinds
// matches when any of its bits is set.
bool CSndPlayingMgr::Wants(const Item* item, uint32_t kind) {
  return item != nullptr && item->callback != nullptr && (item->flags & kind) != 0;
}

void CSndPlayingMgr::FillHeader(const Item& item, SndEventCallbackInfo& info) {
  info.pCookie = item.cookie;
  info.gameObjID = item.gameObjID;
  info.playingID = item.playingID;
  info.eventID = item.eventID;
}

// The info is passed by address and mostly lives on the notifier's stack, so a callback must not
// keep the pointer after it returns.
template <class Info>
void CSndPlayingMgr::Deliver(Lock& lock, SndCallbackFunc callback, SndCallbackType type, Info& info) {
  // Listed under the lock that found the callback, so a canceller that took the lock
  // after this point waits for this call; one that took it before has already removed
  // the callback, and it was not found.
  m_running.Run(lock, nullptr, t_callbackDepth, [&] { callback(type, &info); });
}

// The filter accepts every running callback, so cancelling one post also waits for those of other
// posts.
void CSndPlayingMgr::WaitForRunningCallbacks(Lock& lock) {
  // Only the calls already running can be of what was just cancelled.
  m_running.WaitForStarted(lock, t_callbackDepth, [](const void*) { return true; });
}
