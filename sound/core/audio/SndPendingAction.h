#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndAction;
class CSndRegisteredObj;
class SndExternalSourceArray;

// The fade kinds a play-and-continue action hears the last step of.
inline constexpr uint32_t kSndFadeFirstA = 0x1000000;
inline constexpr uint32_t kSndFadeFirstB = 0x2000000;
inline constexpr uint32_t kSndFadeSecondPauses = 0x4000000;
inline constexpr uint32_t kSndFadeSecondB = 0x8000000;

// An action on its way to the frame in which it runs, or held paused. Made in the
// default pool by whoever launches an action (the post handler, nodes, buses, continuous
// playback) and handed to CSndAudioMgr::EnqueueOrExecuteAction, which owns it from then
// on. The action's reference is taken by the audio manager; the game object's and the
// external sources' references are the record's own, given back by its destructor.
class SndPendingAction {
public:
  SndPendingAction() = default;
  virtual ~SndPendingAction();
  SndPendingAction(const SndPendingAction&) = delete;
  SndPendingAction& operator=(const SndPendingAction&) = delete;

  // Takes a reference on each (either may be null).
  void SetGameObject(CSndRegisteredObj* gameObj);
  void SetExternalSources(SndExternalSourceArray* sources);

  // A fade of the record's play-and-continue action reached its last step.
  virtual void TransitionNotification(uint32_t fadeKind);

  CSndAction* pAction = nullptr;
  uint32_t launchFrame = 0;
  uint32_t sampleOffset = 0; // 0 to 1023, inside the launch buffer
  uint32_t pausedAtFrame = 0;
  uint32_t customParams[3] = {};
  SndExternalSourceArray* pExternalSources = nullptr;
  SndPlayingID playingID = 0;
  uint32_t pauseCount = 0;
  CSndRegisteredObj* pGameObj = nullptr; // null when the action is not bound to one
};
