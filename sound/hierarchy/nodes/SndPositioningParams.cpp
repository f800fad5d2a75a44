/*
 * Handles the ownership behind positioning values. The parameters hold a reference on their
 * attenuation and release it, while the path arrays are freed only through SndNodePositioning, so
 * a copy of the values borrows its source's arrays.
 */
#include "sound/hierarchy/SndPositioningParams.h"

#include "sound/core/engine/CSndIndexable.h"
#include "sound/core/memory/MemoryMgr.h"

SndPositioningParams::~SndPositioningParams() {
  if (pAttenuation != nullptr) {
    pAttenuation->Release();
    pAttenuation = nullptr;
  }
}

void SndPositioningParams::CopyValuesFrom(const SndPositioningParams& other) {
  // Must run before attenuationID is overwritten below. With the same ID the held attenuation
  // stays; with another the pointer is left null, as the source's pointer is not copied.
  if (pAttenuation != nullptr && attenuationID != other.attenuationID) {
    pAttenuation->Release(); // taken for another attenuation
    pAttenuation = nullptr;
  }
  ownerNodeID = other.ownerNodeID;
  type = other.type;
  attenuationID = other.attenuationID;
  attenuationValues[0] = other.attenuationValues[0];
  attenuationValues[1] = other.attenuationValues[1];
  for (int i = 0; i < 3; ++i) {
    unsetValues[i] = other.unsetValues[i];
  }
  pathMode = other.pathMode;
  pathTransitionMs = other.pathTransitionMs;
  // Only the pointer is copied, so the source's path must outlive its use here.
  pVertices = other.pVertices;
  numVertices = other.numVertices;
  pPlaylist = other.pPlaylist;
  numItems = other.numItems;
  flags = other.flags;
}

SndNodePositioning::~SndNodePositioning() {
  FreePath();
}

void SndNodePositioning::FreePath() {
  SND::MemoryMgr::Free(g_DefaultPoolId, pVertices);
  SND::MemoryMgr::Free(g_DefaultPoolId, pPlaylist);
  SND::MemoryMgr::Free(g_DefaultPoolId, pathState.pPlayed);
  pVertices = nullptr;
  numVertices = 0;
  pPlaylist = nullptr;
  numItems = 0;
  pathState = SndPathState{};
}
