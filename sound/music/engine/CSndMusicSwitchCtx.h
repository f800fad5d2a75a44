#pragma once
// A playing music switch container: it follows its switch group (or state group) and,
// when the value changes, moves from the piece of music that plays to the one the new
// value names at the sync point of the transition rule between them, fading the one
// out and the other in on their exact samples. A change that arrives while a transition
// is still on its way waits until that transition's destination starts. Audio thread,
// under the main lock.

#include <cstdint>

#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/CSndSwitchAware.h"
#include "sound/music/engine/CSndMusicCtx.h"
#include "sound/music/nodes/SndMusicTypes.h"

class CSndMusicSwitchContainer;
class CSndScheduledItem;

class CSndMusicSwitchCtx final : public CSndMusicCtx, public CSndSwitchAware {
public:
  CSndMusicSwitchCtx(CSndMusicSwitchContainer& container, CSndMusicCtx* parent);
  ~CSndMusicSwitchCtx() override;

  // The base's Init; follows the container's group and moves to its current value at
  // once. SND_Fail when the group cannot be followed.
  SNDRESULT Init(CSndRegisteredObj* gameObj, const SndPlaybackInstanceUserParams& userParams);

  // From the switch or state manager. Another game object's switch is ignored (a state
  // applies to all); a change while a transition is still on its way is kept until that
  // transition's destination starts.
  void SetSwitch(uint32_t switchID, CSndRegisteredObj* gameObj) override;
  // Moves to the value's piece of music by the rule between the two.
  void ChangeSwitch(uint32_t switchID);
  // The destination of the transition that just reached its point started: a change kept
  // meanwhile is applied now.
  void OnTransitionDone();
  // A switch above moved to the music this one is part of: a change kept for that move
  // is applied now, here and in the switches below.
  void OnOuterTransitionDone();

  void HoldUntilEnd() { m_heldUntilEnd = true; }
  uint32_t GetCurrentSwitch() const { return m_currentSwitch; }
  bool HasDeferredSwitch() const { return m_hasDeferred; }
  uint32_t GetNumPendingTransitions() const;
  // The node whose music plays now (the active transition's destination); null for none.
  CSndParameterNodeBase* GetActiveNode() const;

  void ProcessFrame(uint32_t frameLength) override;
  void OnStopped(int32_t frameOffset) override;
  void CommitLookAhead() override;
  SNDRESULT GetPlayingSegmentInfo(SndSegmentInfo& info) override;
  CSndSegmentChain* GetChain() override;
  // Held state changes wait on the music that plays now.
  int32_t GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item) override;
  bool ScheduleStateChange(CSndScheduledItem* item, int32_t delay, SndPendingStateChange& change) override;
  CSndParameterNodeBase* GetPlayingNode() const override;

private:
  // Whether a transition of this context or of a switch above it is still on its way.
  bool IsMovePending() const;

  struct Transition {
    CSndMusicCtx* pDestination;       // referenced; null: silence
    CSndParameterNodeBase* pDestNode; // referenced; null: silence
    CSndMusicCtx* pSource;            // referenced; null: nothing played before
    int32_t timeToSwitch;             // samples from the next frame's start to the switch point
    int32_t lead;                     // the destination starts this long before the point
    SndMusicCtxFade fadeIn;
    SndMusicCtxFade fadeOut;
    int32_t fadeOutStart; // relative to the switch point
    bool destinationStarted;
    bool fadeOutPending;
    bool reached; // the switch point has passed
  };

  CSndMusicCtx* CreateDestinationCtx(CSndParameterNodeBase* node);
  // Places the destination for an entry by `rule` at `sourcePosition`; its lead, or -1
  // when it cannot be entered there.
  int32_t PrepareDestination(CSndMusicCtx& destination, const SndMusicTransitionRule& rule,
                             int32_t sourcePosition);
  // As the destination of an outer switch: the music this context is on its way to is
  // placed again for the outer rule; its lead, or -1 when it cannot be entered there.
  int32_t PrepareAsDestination(const SndMusicTransitionRule& rule, int32_t sourcePosition);
  void ScheduleTransition(CSndMusicCtx* destination, CSndParameterNodeBase* node);
  // The switch point in `item` (samples from now through `timeToSwitch`) and the lead.
  // `postExit`: how long the source may play on past the point (its post-exit when the
  // point is its exit cue, else 0).
  bool FindSyncPoint(const SndMusicTransitionRule& rule, CSndScheduledItem& item, CSndMusicCtx* destination,
                     int32_t& timeToSwitch, int32_t& lead, int32_t& postExit);
  // `source`: what stops for it (null: nothing).
  void ScheduleOne(const SndMusicTransitionRule& rule, CSndMusicCtx* destination, CSndParameterNodeBase* node,
                   int32_t timeToSwitch, int32_t lead, int32_t postExit, CSndMusicCtx* source);
  // The source into the rule's transition segment, then out of it into the destination.
  bool ScheduleThroughTransitionSegment(const SndMusicTransitionRule& rule, CSndScheduledItem& item,
                                        CSndMusicCtx* source, CSndMusicCtx* destination,
                                        CSndParameterNodeBase* node);
  // Drops the reference on music made for a move; stopped first when no transition took
  // it, so that it lets go of what it prepared.
  void LetGo(CSndMusicCtx& context) const;
  // Moves what `context` has lined up `samples` later.
  static void Delay(CSndMusicCtx& context, int32_t samples);
  void Cancel(Transition* transition, bool reverseFades);
  void NotifySwitchPoint(const Transition& transition) const;
  // At the switch point the state changes held for the points of the music that goes
  // (it may play on, fading or through its post-exit) are handed back, to wait for the
  // music that now plays.
  static void GiveBackHeldChanges(CSndMusicCtx& source);
  void Destroy(Transition* transition);
  void Unsubscribe();
  Transition* Active() const { return m_pActive; }

  CSndMusicSwitchContainer& m_container;
  SndPoolArray<Transition*> m_transitions; // in the order of their switch points
  Transition* m_pActive = nullptr;
  CSndRegisteredObj* m_pGameObj = nullptr;
  SndPlaybackInstanceUserParams m_userParams;
  uint32_t m_currentSwitch = 0;
  uint32_t m_deferredSwitch = 0;
  bool m_hasDeferred = false;
  bool m_subscribed = false;
  bool m_heldUntilEnd = false;
  uint32_t m_groupType = 0;
  uint32_t m_groupID = 0;
};
