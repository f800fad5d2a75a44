/*
 * Wraps the pool array's edits so that each stored item holds its own reference on its external
 * sources. Enqueue and Append both end in Insert, which takes the reference. Removal gives it
 * back, except in TakeFront, which hands it to the caller.
 */
#include "sound/core/engine/SndPlaylist.h"

#include "sound/core/engine/SndExternalSourceArray.h"

namespace SND::SoundEngine::DynamicSequence {

bool Playlist::Enqueue(SndUniqueID audioNodeID, uint32_t msDelay, void* customInfo,
                       SndExternalSourceArray* externalSources) {
  return Append(PlaylistItem{audioNodeID, msDelay, customInfo, externalSources});
}

bool Playlist::Append(const PlaylistItem& item, uint32_t growBy) {
  return Insert(Count(), item, growBy);
}

bool Playlist::Insert(uint32_t index, const PlaylistItem& item, uint32_t growBy) {
  if (index > Count() || !Base::Insert(index, item, growBy)) {
    return false;
  }
  // Only after the base has stored the item, so a refused insert leaves the reference count
  // untouched.
  if (item.pExternalSources != nullptr) {
    item.pExternalSources->AddRef();
  }
  return true;
}

void Playlist::ReleaseSources(PlaylistItem& item) {
  if (item.pExternalSources != nullptr) {
    item.pExternalSources->Release();
    item.pExternalSources = nullptr;
  }
}

void Playlist::Erase(uint32_t index) {
  if (index < Count()) {
    ReleaseSources((*this)[index]);
    Base::Erase(index);
  }
}

void Playlist::EraseSwap(uint32_t index) {
  if (index < Count()) {
    ReleaseSources((*this)[index]);
    Base::EraseSwap(index);
  }
}

void Playlist::Clear() {
  for (PlaylistItem& item : *this) {
    ReleaseSources(item);
  }
  Base::Clear();
}

bool Playlist::TakeFront(PlaylistItem& item) {
  if (Empty()) {
    return false;
  }
  item = (*this)[0];
  // The base's Erase, since this class's own would release the reference just copied into item.
  Base::Erase(0);
  return true;
}

void Playlist::Term() {
  for (PlaylistItem& item : *this) {
    ReleaseSources(item);
  }
  Base::Term();
}

} // namespace SND::SoundEngine::DynamicSequence
