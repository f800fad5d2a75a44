#pragma once
// The playlist of a dynamic sequence, as the game edits it between LockPlaylist and
// UnlockPlaylist.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

class SndExternalSourceArray;

namespace SND::SoundEngine::DynamicSequence {

// Type 0 joins the items sample-accurately; type 1 lets each item's transition apply.
enum DynamicSequenceType : uint32_t {
  DynamicSequenceType_SampleAccurate = 0,
  DynamicSequenceType_NormalTransition = 1,
};

struct PlaylistItem {
  SndUniqueID audioNodeID = 0; // 0: an empty item, reported as ended without sound
  uint32_t msDelay = 0;
  void* pCustomInfo = nullptr;                        // handed back to the game in callbacks
  SndExternalSourceArray* pExternalSources = nullptr; // a reference of the item's own
};

class Playlist : public SndPoolArray<PlaylistItem> {
public:
  Playlist() = default;
  ~Playlist() { Term(); }
  Playlist(const Playlist&) = delete;
  Playlist& operator=(const Playlist&) = delete;

  // Appends an item, taking a reference on its external sources. False when the array
  // cannot grow.
  bool Enqueue(SndUniqueID audioNodeID, uint32_t msDelay = 0, void* customInfo = nullptr,
               SndExternalSourceArray* externalSources = nullptr);
  // Items the game puts in whole hold their external sources as Enqueue's do: the game
  // may give back its own reference at once, and the item's goes when the item leaves.
  // Insert at the count appends; an index past it names no place and is refused (false),
  // as is an array that cannot grow.
  [[nodiscard]] bool Append(const PlaylistItem& item, uint32_t growBy = 4);
  [[nodiscard]] bool Insert(uint32_t index, const PlaylistItem& item, uint32_t growBy = 4);
  // Items the game takes out give back the playlist's reference on their external
  // sources. An index past the end names no item and changes nothing.
  void Erase(uint32_t index);
  void EraseSwap(uint32_t index);
  void Clear();
  // Takes the front item out with its reference, for the sequence that plays it. False
  // when the playlist is empty.
  bool TakeFront(PlaylistItem& item);
  // Releases every item's external sources and frees the array.
  void Term();

private:
  using Base = SndPoolArray<PlaylistItem>;
  static void ReleaseSources(PlaylistItem& item);
};

} // namespace SND::SoundEngine::DynamicSequence
