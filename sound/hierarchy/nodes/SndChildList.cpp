/*
 * Passes a node's calls down to its children. Listing and media preparation don't ask whether a
 * child is active, while mute, positioning and playback-instance calls go through ForEachActive
 * and skip inactive ones. Those walks go by index and reread the count at each step.
 */
#include "sound/hierarchy/nodes/SndChildList.h"

void SndChildList::GetInfo(SndUniqueID ownerID, uint32_t maxCount, SndChildInfo* out, uint32_t& count,
                           uint32_t depth) const {
  for (const auto& entry : *this) {
    if (count < maxCount && out != nullptr) {
      // The shared count is also the next free slot, so each child's own listing continues where
      // this one stopped.
      out[count] = {entry.key, ownerID, depth};
    }
    // Counted even when nothing was written: with room for 2 and 5 nodes below, two entries are
    // filled and count ends at 5.
    ++count;
    entry.value->GetChildrenInfo(maxCount, out, count, depth + 1);
  }
}

namespace {

SNDRESULT PrepareHeld(CSndParameterNodeBase& child) {
  child.AddRef();
  const SNDRESULT result = child.PrepareData();
  // The result is taken first, as the child may not outlive this release.
  child.Release();
  return result;
}

void UnprepareHeld(CSndParameterNodeBase& child) {
  child.AddRef();
  child.UnPrepareData();
  child.Release();
}

} // namespace

SNDRESULT SndChildList::PrepareAll() {
  for (uint32_t i = 0; i < Count(); ++i) {
    const SNDRESULT result = PrepareHeld(*(*this)[i].value);
    if (result != SND_Success) {
      // Child i is not undone here: a failure at index 2 unprepares 0 and 1 only.
      for (uint32_t done = 0; done < i; ++done) {
        UnprepareHeld(*(*this)[done].value);
      }
      return result;
    }
  }
  return SND_Success;
}

void SndChildList::UnprepareAll() {
  for (uint32_t i = 0; i < Count(); ++i) {
    UnprepareHeld(*(*this)[i].value);
  }
}

void SndChildList::MuteNotification(float ratio, CSndRegisteredObj* gameObj, const void* muteKey) {
  ForEachActive([&](CSndParameterNodeBase& child) { child.MuteNotification(ratio, gameObj, muteKey); });
}

void SndChildList::MuteNotificationAll(float ratio, const void* muteKey) {
  ForEachActive([&](CSndParameterNodeBase& child) { child.MuteNotificationAll(ratio, muteKey); });
}

void SndChildList::PositioningChangeNotification(float value, uint32_t paramID, CSndRegisteredObj* gameObj,
                                                 const SndGameObjList* except) {
  ForEachActive([&](CSndParameterNodeBase& child) {
    child.PositioningChangeNotification(value, paramID, gameObj, except);
  });
}

void SndChildList::ForAllPlaybackInstances(SndInstanceCallback callback, CSndRegisteredObj* gameObj,
                                           void* argument) {
  ForEachActive(
      [&](CSndParameterNodeBase& child) { child.ForAllPlaybackInstances(callback, gameObj, argument); });
}
