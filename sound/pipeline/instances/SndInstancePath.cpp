/*
 * Ties a playback instance to a path held by the path manager and passes the instance's start,
 * pause, resume and looping on to it. Init attaches the path by registering this object as one of
 * its users, and Term undoes that. Without a path, whether Init found none or Term has run, the
 * other calls do nothing.
 */
#include "sound/pipeline/instances/SndInstancePath.h"

#include "sound/hierarchy/CSndPath.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/SndPositioningParams.h"
#include "sound/hierarchy/nodes/CSndParameterNode.h"

SNDRESULT SndInstancePath::Init(const SndPositioningParams& positioning, CSndParameterNode* node,
                                CSndPath* handedOver, SndUniqueID handedOverOwner, SndPlayingID playingID) {
  if (g_pPathManager == nullptr) {
    return SND_Fail;
  }
  CSndPath* path = nullptr;
  if (handedOver != nullptr && handedOverOwner == positioning.ownerNodeID) {
    path = handedOver;
  } else {
    path = g_pPathManager->AddPathToList();
    if (path == nullptr) {
      // The manager's list is full: the sound plays on without a path to move it.
      return SND_Success;
    }
    const SNDRESULT listed = g_pPathManager->SetPathsList(
        path, positioning.pPlaylist, positioning.numItems, positioning.pathMode,
        (positioning.flags & kSndPositioningLoopPath) != 0, node != nullptr ? node->GetPathState() : nullptr);
    // The new path has no user yet, so no later RemovePathUser would take it out of the manager's
    // list; it is removed here.
    if (listed != SND_Success) {
      static_cast<void>(g_pPathManager->RemovePathFromList(path));
      return listed;
    }
  }
  if (g_pPathManager->AddPathUser(path, this) != SND_Success) {
    // A path that takes no more users plays on for the others; a new one unused goes.
    if (path != handedOver && path->GetUserCount() == 0) {
      static_cast<void>(g_pPathManager->RemovePathFromList(path));
    }
    return SND_Success;
  }
  // Set only once the path has accepted this user, so a handed-over path that refuses it keeps its
  // owner and token.
  path->SetOwnerNodeID(positioning.ownerNodeID);
  path->SetOwnerToken(playingID);
  m_pPath = path;
  return SND_Success;
}

void SndInstancePath::Term() {
  if (m_pPath != nullptr && g_pPathManager != nullptr) {
    static_cast<void>(g_pPathManager->RemovePathUser(m_pPath, this));
  }
  // Cleared even when the manager is already gone, so a second Term does nothing.
  m_pPath = nullptr;
}

void SndInstancePath::Start(CSndParameterNode* node) {
  // A path that is not idle, such as one handed over while moving, carries on instead of beginning
  // again.
  if (m_pPath != nullptr && g_pPathManager != nullptr && m_pPath->IsIdle()) {
    // An item without vertices leaves the sound where it is.
    static_cast<void>(g_pPathManager->Start(m_pPath, node != nullptr ? node->GetPathState() : nullptr));
  }
}

void SndInstancePath::Pause() {
  if (m_pPath != nullptr && g_pPathManager != nullptr) {
    static_cast<void>(g_pPathManager->Pause(m_pPath));
  }
}

void SndInstancePath::Resume() {
  if (m_pPath != nullptr && g_pPathManager != nullptr) {
    static_cast<void>(g_pPathManager->Resume(m_pPath));
  }
}

void SndInstancePath::SetLooping(bool looping) {
  if (m_pPath != nullptr) {
    m_pPath->SetIsLooping(looping);
  }
}
