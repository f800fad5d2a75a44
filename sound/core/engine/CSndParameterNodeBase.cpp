/*
 * Pins a node found by ID while its media is prepared: a successful prepare leaves one reference
 * held, which the matching unprepare returns.
 */
#include "sound/core/engine/CSndParameterNodeBase.h"

#include "sound/core/engine/CSndIndex.h"

namespace {

CSndParameterNodeBase* FindNode(SndUniqueID nodeID) {
  return static_cast<CSndParameterNodeBase*>(SndIndexLookUp(SndIndexTable::AudioNodes, nodeID));
}

} // namespace

SNDRESULT CSndParameterNodeBase::PrepareNodeData(SndUniqueID nodeID) {
  CSndParameterNodeBase* const node = FindNode(nodeID);
  if (node == nullptr) {
    return SND_Fail;
  }
  const SNDRESULT result = node->PrepareData();
  if (result != SND_Success) {
    // Nothing stays held after a failure, so the caller must not unprepare.
    node->Release();
  }
  return result;
}

void CSndParameterNodeBase::UnPrepareNodeData(SndUniqueID nodeID) {
  CSndParameterNodeBase* const node = FindNode(nodeID);
  if (node == nullptr) {
    return;
  }
  // Must precede the releases, which may drop the last reference.
  node->UnPrepareData();
  node->Release(); // the look-up's
  node->Release(); // the one the preparation kept
}
