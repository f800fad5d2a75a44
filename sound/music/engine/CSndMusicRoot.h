#pragma once
// What a whole tree of music contexts shares: the user parameters of the posting that
// started it, its game object (referenced) and its subscription to the game object's
// triggers. The renderer makes it for each top-level context and drives it once a frame.
// Audio thread, under the main lock.

#include <cstdint>

#include "sound/music/CSndTriggerAware.h"
#include "sound/music/engine/SndMusicTypes.h"

class CSndMusicCtx;
class CSndRegisteredObj;
class CSndScheduledItem;

class CSndMusicRoot final : public CSndTriggerAware {
public:
  explicit CSndMusicRoot(CSndMusicCtx& topCtx) : m_topCtx(topCtx) {}
  ~CSndMusicRoot() { Term(); }
  CSndMusicRoot(const CSndMusicRoot&) = delete;
  CSndMusicRoot& operator=(const CSndMusicRoot&) = delete;

  // Copies the user parameters (the external sources referenced), references the game
  // object and subscribes to its triggers. SND_Fail when the subscription cannot be had.
  SNDRESULT Init(const SndPlaybackInstanceUserParams& userParams, CSndRegisteredObj* gameObj);
  // Gives back what Init took; safe twice.
  void Term();

  // One frame of the tree: nothing while the top context is paused (the timeline stands
  // still) or not playing; else the top context's frame. A reference on the top context
  // is held for the call.
  void ProcessFrame();
  // Samples until a change of the state group may be applied (0: nothing waits), and the
  // chain item that holds that point.
  int32_t GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item);

  void Trigger(uint32_t triggerID) override;

  const SndPlaybackInstanceUserParams& GetUserParams() const { return m_userParams; }
  SndPlaybackInstanceUserParams& UserParams() { return m_userParams; }
  CSndRegisteredObj* GetGameObj() const { return m_pGameObj; }

private:
  CSndMusicCtx& m_topCtx;
  SndPlaybackInstanceUserParams m_userParams;
  CSndRegisteredObj* m_pGameObj = nullptr;
  bool m_triggersRegistered = false;
};
