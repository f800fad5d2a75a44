#pragma once
// What the core asks of an action of the index's action table. The sound hierarchy's
// action classes derive from this and complete it.

#include <cstdint>

#include "sound/core/engine/CSndIndexable.h"

class CSndRegisteredObj;
class SndPendingAction;

// Action type words: the kind in bits 12-19, the scope in bits 4-6, and bit 0 set when
// the action applies to the game object that posted it.
inline constexpr uint32_t kSndActionKindMask = 0xFF000;
inline constexpr uint32_t kSndActionKindStop = 0x1000;
inline constexpr uint32_t kSndActionKindPause = 0x2000;
inline constexpr uint32_t kSndActionKindResume = 0x3000;
inline constexpr uint32_t kSndActionBoundToGameObject = 0x1;
inline constexpr uint32_t kSndActionPlay = 0x4011;
inline constexpr uint32_t kSndActionPlayAndContinue = 0x5011;
inline constexpr uint32_t kSndActionDuckRelease = 0x50100;
inline constexpr uint32_t kSndActionStopAll = 0x1020;
inline constexpr uint32_t kSndActionStopAllOfGameObject = 0x1021;
// A play action's bank until its parameters name one.
inline constexpr SndUniqueID kSndNoBankID = 0xFFFFFFFF;

class CSndAction : public CSndIndexable {
public:
  uint32_t GetActionType() const { return m_type; }
  uint32_t GetKind() const { return m_type & kSndActionKindMask; }
  bool IsPlay() const { return m_type == kSndActionPlay; }
  bool IsPlayAndContinue() const { return m_type == kSndActionPlayAndContinue; }
  // The element the action works on (0 for actions on everything).
  SndUniqueID GetElementID() const { return m_elementID; }
  // Play actions: the bank that holds the data of their element, which an event's
  // preparation prepares before the element. All bits set when the action names none.
  virtual SndUniqueID GetBankID() const { return kSndNoBankID; }

  // Runs the action for the record's game object and playing ID.
  virtual void Execute(SndPendingAction& record) = 0;
  // The delay in sample frames; a random part is drawn from plat::Rand.
  virtual uint32_t GetDelay() = 0;

  // Play and play-and-continue actions are told when a record of theirs joins the
  // pending lists (`queued`) and when it leaves them, launched or removed. A
  // play-and-continue action that takes no part answers false to the first question.
  virtual bool WantsPendingNotification() const { return true; }
  virtual void PendingNotification(const SndPendingAction& /*record*/, bool /*queued*/) {}

  // Play-and-continue only: whether stopping the plays of `elementID` on `gameObj` cancels
  // this waiting continuation.
  virtual bool BreakToNode(SndUniqueID /*elementID*/, CSndRegisteredObj* /*gameObj*/) { return false; }
  // Play-and-continue only: the action's own pause count.
  virtual uint32_t GetPauseCount() const { return 0; }
  // Play-and-continue only: carries on after a resume of its paused records.
  virtual void Resume() {}
  // Play-and-continue only: forgets a continuous playback instance that goes away.
  virtual void ClearContinuationReference(const void* /*instance*/) {}
  // Play-and-continue only: forgets its first (0) or second (1) fade, which has ended.
  virtual void ForgetFade(uint32_t /*which*/) {}

protected:
  CSndAction(SndUniqueID id, uint32_t type) : CSndIndexable(id), m_type(type) {}

  uint32_t m_type;
  SndUniqueID m_elementID = 0;
};
