/*
 * Ends a bus's ducking once the delay is over, finding the bus by ID since it may be gone by then.
 */
#include "sound/hierarchy/buses/CSndActionDuckRelease.h"

#include "sound/core/engine/CSndIndex.h"
#include "sound/hierarchy/buses/CSndBus.h"

SNDRESULT CSndActionDuckRelease::Execute(SndPendingAction& /*record*/) {
  if (g_pIndex == nullptr) {
    return SND_Success;
  }
  CSndIndexable* const object = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(GetElementID());
  if (object == nullptr) {
    return SND_Success;
  }
  if (auto* const bus = dynamic_cast<CSndBus*>(object)) {
    bus->DuckReleaseDue();
  }
  // The look-up's reference goes back even when the node is no bus.
  object->Release();
  return SND_Success;
}
