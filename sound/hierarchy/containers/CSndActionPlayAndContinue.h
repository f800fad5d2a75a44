#pragma once
// The engine's own action that plays the next item of a continuous play: made when an
// item is about to end, queued (possibly delayed), and when it runs it plays its target
// with a request that carries the chain on. Never in banks, never indexed.

#include <cstdint>

#include "sound/core/ISndTransitionUser.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/hierarchy/actions/CSndActionPlay.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

class CSndContinuationList;
class CSndParameterNodeBase;
class CSndPlaybackInstanceAware;
class CSndTransition;
class SndPendingAction;

class CSndActionPlayAndContinue final : public CSndActionPlay {
public:
  CSndActionPlayAndContinue(SndUniqueID id, uint32_t type) : CSndActionPlay(id, type) {}
  ~CSndActionPlayAndContinue() override;
  // A new action on `list` (a reference taken); null when the pool has no room.
  [[nodiscard]] static CSndActionPlayAndContinue* Create(CSndContinuationList* list);

  void SetPlayHistory(const SndPlayHistory& history) { m_history = history; }
  // The container (or dynamic sequence) that makes the next item's instance (a
  // reference taken).
  void SetInstanceCreator(CSndPlaybackInstanceAware* creator);
  void SetSequenceID(uint32_t id) { m_sequenceID = id; }
  void SetStartPaused() { m_startPaused = 1; }
  void SetInitialPlayFlag(bool first) { m_firstPlay = first; }
  void SetPauseCount(uint32_t count) { m_pauseCount = count; }
  // The item that fades out as the target fades in, over `crossFadeMs`.
  void SetPreviousInstance(CSndPlaybackInstance* instance, uint32_t crossFadeMs) {
    m_pPrevious = instance;
    m_crossFadeMs = crossFadeMs;
  }
  void ClearContinuationReference(const void* instance) override { ClearPreviousInstance(instance); }
  void ClearPreviousInstance(const void* instance) {
    if (m_pPrevious == instance) {
      m_pPrevious = nullptr;
    }
  }
  // The fades running on the chain, joined on behalf of `record` (whose pause fade,
  // once it ends, pauses the record) until the target's instance takes them over. The
  // transition manager's refusal, or SND_Success.
  SNDRESULT SetFadeTransition(CSndTransition* transition, bool isStopFade, SndPendingAction* record);
  SNDRESULT SetPauseTransition(CSndTransition* transition, bool isPauseFade, SndPendingAction* record);
  void UnsetPauseTransition();
  // The path that moves the chain, with an extra reference until the target takes it.
  void SetPathInfo(const SndPathHandover& path);
  // A held fade reached its end: 0 the fade, 1 the pause fade.
  void ForgetFade(uint32_t which) override;
  CSndTransition* GetFadeTransition() const { return m_pFade; }
  CSndTransition* GetPauseTransition() const { return m_pPauseFade; }
  uint32_t GetPauseCount() const override { return m_pauseCount; }
  // A resume reached its record: the chain counts one pause fewer (none after a master
  // resume), and the item it starts takes what is left.
  void Resume(bool master) override { m_pauseCount = master || m_pauseCount == 0 ? 0 : m_pauseCount - 1; }
  CSndContinuationList* GetContinuationList() const { return m_pList; }
  const SndPlayHistory& GetPlayHistory() const { return m_history; }

  // Plays the target with a continuous request that carries the list on. 15 when the
  // target is not loaded.
  SNDRESULT Execute(SndPendingAction& record) override;
  // A break of `elementID` reached the waiting action: the levels of the chain at or
  // below it go. True (cancel) when nothing is left to play; false when the container
  // of the level left gave a next child, which the action now targets.
  bool BreakToNode(SndUniqueID elementID, CSndRegisteredObj* gameObj) override;
  // Takes no part in the pending lists' notifications.
  bool WantsPendingNotification() const override { return false; }

private:
  // What the transitions tell the pending record.
  class RecordUser final : public ISndTransitionUser {
  public:
    explicit RecordUser(CSndActionPlayAndContinue& owner) : m_owner(owner) {}
    void TransitionUpdate(uint32_t target, float value, bool lastStep) override;

  private:
    CSndActionPlayAndContinue& m_owner;
  };

  void DropList();
  SNDRESULT Hold(CSndTransition*& slot, CSndTransition* transition, SndPendingAction* record);
  void Leave(CSndTransition*& slot);
  void LeaveTransitions();
  void ReleasePathInfo();

  RecordUser m_user{*this};
  CSndTransition* m_pFade = nullptr;
  CSndTransition* m_pPauseFade = nullptr;
  uint8_t m_fadeFlags = 0; // bit 0 the fade is a stop fade, bit 1 the pause fade pauses
  SndPendingAction* m_pRecord = nullptr;
  SndPathHandover m_path;

  CSndContinuationList* m_pList = nullptr;
  CSndPlaybackInstanceAware* m_pCreator = nullptr;
  SndPlayHistory m_history;
  uint32_t m_startPaused = 0;
  uint32_t m_sequenceID = 0;
  uint32_t m_pauseCount = 0;
  bool m_firstPlay = false;
  CSndPlaybackInstance* m_pPrevious = nullptr;
  uint32_t m_crossFadeMs = 0;
};

// Picks and launches the next item of the continuous play that `params` carries, from
// the last level of its list up: a play-and-continue action for the next child, queued
// with the audio manager. SND_Success when one was queued; SND_NotHandled when a level
// needs a sub-chain this cannot rebuild; SND_Fail when the chain has ended.
SNDRESULT SndPlayAndContinue(SndPlaybackParams& params);
