/*
 * Adds or drops a reference on the context's 3D path through the path manager, and does nothing to
 * it when either is missing.
 */
#include "sound/hierarchy/containers/SndContinuousContext.h"

#include "sound/hierarchy/CSndPathManager.h"

void SndContinuousContext::AddRefPath() const {
  if (path.pPath != nullptr && g_pPathManager != nullptr) {
    g_pPathManager->AddRefPath(path.pPath);
  }
}

void SndContinuousContext::ReleasePath() {
  if (path.pPath != nullptr && g_pPathManager != nullptr) {
    g_pPathManager->ReleasePath(path.pPath);
  }
  // Cleared even without a manager, so a second release finds no path.
  path = SndPathHandover{};
}
