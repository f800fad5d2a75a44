#pragma once
// The instance of one item of a continuous play: beside its sound it carries the chain
// (the continuation list, the play history and the container that makes the items'
// instances), and before or when its sound ends it asks the chain for the next child
// and launches it through a play-and-continue action, timed by the container's
// transition mode.

#include <cstdint>

#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

class CSndContinuationList;
class SndPendingAction;

class CSndContinuousPlaybackInstance : public CSndPlaybackInstance {
public:
  static constexpr uint32_t kFallbackDelaySamples = 10240;

  // The base's, then the request's chain: a reference on its list (null without one)
  // and on `creator`; the history unwound to its last continuous level.
  CSndContinuousPlaybackInstance(CSndParameterNodeBase& node, CSndSource* source,
                                 const SndPlaybackParams& params, uint32_t sequenceID,
                                 const SndPriorityRecord& priority, CSndPlaybackInstanceAware* creator);
  ~CSndContinuousPlaybackInstance() override;

  // No next item is looked for once stopped.
  void StopImmediately(uint32_t reason, bool skipCommand) override;
  // The base's, then the fades taken over from the item before are joined: one that has
  // ended meanwhile is let go (an ended stop fade stops this item at once, an ended pause
  // fade starts it paused), a running one goes on here. A chain paused without a pause
  // fade starts paused.
  SNDRESULT Init(const SndPathHandover& handover) override;
  // The next item starts now unless one was launched already or the item was stopped:
  // at once after a sound that ended well (the container's delay in mode 3), at least
  // 10240 samples later after a failed voice or another reason.
  void Term(uint32_t reason) override;
  // A next item outside `target` keeps the chain; otherwise the chain is cut back to
  // the levels above `target`.
  void PlayToEnd(CSndParameterNodeBase* target) override;
  // Refused where a container of the chain times its items by a cross-fade or a rate.
  void SeekTimeAbsolute(uint32_t ms, bool snapToMarker) override;
  void SeekPercent(float fraction, bool snapToMarker) override;
  // Once the voice runs and its length is known: a cross-fade (modes 1 and 2, items of
  // 50 ms or more) launches the next item min(time, half the item) before the end, with
  // this instance to fade out; the trigger rate (mode 5) launches it after its time, at
  // least 1024 samples.
  void SetEstimatedDuration(float ms) override;
  // Sample-accurate chaining (mode 4): the next item is launched at once, so that its
  // voice exists while this one plays.
  void NotifyStarted() override;

  // Asks the chain for its next child, once.
  virtual void PrepareNext(bool waitForTriggerRate);

  SndUniqueID GetNextItem() const { return m_nextItem; }
  // The start state handed over: 0 as usual, 1 start paused, 2 stop at once.
  uint8_t GetStartState() const { return m_voiceState & kStartStateMask; }
  uint32_t GetTransitionMode() const { return m_transitionMode; }
  float GetTransitionTime() const { return m_transitionTimeMs; }
  const SndPlayHistory& GetPlayHistory() const { return m_history; }
  CSndContinuationList* GetContinuationList() const { return m_pList; }

protected:
  bool NextLookedFor() const { return (m_chainFlags & kNextLookedFor) != 0; }
  // The next item, found outside the chain's list: `creator` makes its instance.
  void SetNextItem(SndUniqueID id, uint32_t transitionMode, float timeMs, CSndPlaybackInstanceAware* creator);

private:
  static constexpr uint8_t kFirstPlay = 0x1;
  static constexpr uint8_t kNextLookedFor = 0x4;

  void ReleaseList();
  bool SeeksRefused() const;
  bool PauseFading() const { return m_pPauseFade != nullptr && (m_transitionFlags & kPauseFadeIsPause) != 0; }
  struct Launch {
    uint32_t delay = 0; // samples
    bool passFirstPlay = false;
    bool crossFade = false; // this instance fades out over crossFadeMs as the next fades in
    uint32_t crossFadeMs = 0;
    bool startPaused = false;
    bool sameSequence = false; // the next voice goes on from this one's, sample-accurately
    bool handFade = false;     // the next item takes the fade running here
    bool handPause = false;    // and the pause fade
    bool bothRequired = false; // nothing is launched unless both are taken
  };
  // Queues the play-and-continue action of the next item. The record while it waits, or
  // null (executed at once, or nothing launched).
  SndPendingAction* LaunchNext(const Launch& launch);
  void SetStartState(uint8_t state) {
    m_voiceState = static_cast<uint8_t>((m_voiceState & ~kStartStateMask) | state);
  }
  // Joins a fade taken over; false when it is to be forgotten. `ended` tells whether it
  // had ended meanwhile (it is then let go).
  bool JoinAdopted(CSndTransition*& fade, bool& ended);

  CSndContinuationList* m_pList = nullptr;
  SndPlayHistory m_history;
  CSndPlaybackInstanceAware* m_pCreator = nullptr;
  CSndPlaybackInstanceAware* m_pNextCreator = nullptr; // what gave the next item
  float m_transitionTimeMs = 0.0f;
  SndUniqueID m_nextItem = 0;
  uint32_t m_transitionMode = 0;
  uint8_t m_chainFlags = 0;
  bool m_launched = false;
  bool m_adoptedFade = false;
  bool m_adoptedPauseFade = false;
  bool m_playCountGiven = false;
};
