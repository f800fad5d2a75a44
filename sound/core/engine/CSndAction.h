#pragma once
// An action of the index's action table: what a posted event runs, at once or from the
// audio manager's pending lists. The core sees the class here; its operations are
// implemented with the hierarchy (sound/hierarchy/actions), whose classes complete it.

#include <cstdint>

#include "sound/core/engine/CSndIndexable.h"

namespace plat {
class ByteReader;
} // namespace plat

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

// The scopes: the target element, everything, everything but an exception list.
inline constexpr uint32_t kSndActionScopeMask = 0xF0;
inline constexpr uint32_t kSndActionScopeElement = 0x10;
inline constexpr uint32_t kSndActionScopeAll = 0x20;
inline constexpr uint32_t kSndActionScopeAllExcept = 0x40;

// The whole type word: the action type in bits 0-23, the fade curve in bits 24-28, and
// bit 29 once a play action's parameters have been read.
inline constexpr uint32_t kSndActionTypeMask = 0xFFFFFF;
inline constexpr uint32_t kSndActionCurveShift = 24;
inline constexpr uint32_t kSndActionCurveMask = 0x1F;
inline constexpr uint32_t kSndActionParamsRead = 1u << 29;
inline constexpr uint32_t kSndActionDefaultCurve = 4; // linear

// A fade time and a delay, each with the range a random part is drawn from: fades in
// milliseconds, delays in samples of the output rate.
struct SndActionTiming {
  uint32_t transition = 0;
  uint32_t transitionMin = 0;
  uint32_t transitionMax = 0;
  uint32_t delay = 0;
  uint32_t delayMin = 0;
  uint32_t delayMax = 0;
};

class CSndAction : public CSndIndexable {
public:
  // The factory, by kind: a new action of that type with one reference, in the action
  // table unless `id` is 0 (the engine's own stop-all actions). Null for a kind it does
  // not make (play-and-continue and duck release among them) or when memory fails.
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id);

  ~CSndAction() override;
  // Through the action table, under its lock.
  uint32_t AddRef() override;
  uint32_t Release() override;

  // The action type alone, without the curve and the flag above it.
  uint32_t GetActionType() const { return m_type & kSndActionTypeMask; }
  uint32_t GetTypeWord() const { return m_type; }
  uint32_t GetKind() const { return m_type & kSndActionKindMask; }
  uint32_t GetCurve() const { return m_type >> kSndActionCurveShift & kSndActionCurveMask; }
  bool IsPlay() const { return GetActionType() == kSndActionPlay; }
  bool IsPlayAndContinue() const { return GetActionType() == kSndActionPlayAndContinue; }
  // The element the action works on (0 for actions on everything).
  SndUniqueID GetElementID() const { return m_elementID; }
  // Play actions: the bank that holds the data of their element, which an event's
  // preparation prepares before the element. All bits set when the action names none.
  virtual SndUniqueID GetBankID() const { return kSndNoBankID; }

  // Replaces the action type, keeping the curve and the flag.
  virtual void SetActionType(uint32_t type);
  virtual void SetElementID(SndUniqueID id) { m_elementID = id; }

  // Runs the action for the record's game object and playing ID.
  virtual SNDRESULT Execute(SndPendingAction& record) = 0;
  // The delay in samples, its random part drawn from plat::Rand at every call; 0
  // without a timing record. The sum saturates.
  virtual uint32_t GetDelay();
  // The fade time in milliseconds, drawn the same way.
  uint32_t GetTransitionTime();
  // Each stores the three words, making the timing record on first need (none is made
  // for three zeros); SND_Fail when it cannot be made.
  SNDRESULT SetDelay(uint32_t delay, uint32_t min, uint32_t max);
  SNDRESULT SetTransitionTime(uint32_t timeMs, uint32_t min, uint32_t max);
  // Null while no timing was set.
  const SndActionTiming* GetTiming() const { return m_pTiming; }

  // The bank record: the item body, the ID first. The target, the three delays turned
  // from milliseconds into samples of the output rate, then, when present, the class's
  // parameter block. SND_Fail for a record cut short.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size);
  // The class's parameter block; the base reads nothing.
  virtual SNDRESULT SetActionParams(plat::ByteReader& /*reader*/) { return SND_Success; }
  // The exception list: a count, then that many IDs; the base steps over it.
  virtual SNDRESULT SetExceptParams(plat::ByteReader& reader);
  // The 16-byte block of the class; the base steps over it.
  virtual SNDRESULT SetSpecificParams(plat::ByteReader& reader);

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
  // Play-and-continue only: carries on after a resume of its records; a master resume
  // undoes every pause.
  virtual void Resume(bool /*master*/) {}
  // Play-and-continue only: forgets a continuous playback instance that goes away.
  virtual void ClearContinuationReference(const void* /*instance*/) {}
  // Play-and-continue only: forgets its first (0) or second (1) fade, which has ended.
  virtual void ForgetFade(uint32_t /*which*/) {}

protected:
  // Only the action type of `type` is kept; the curve starts linear.
  CSndAction(SndUniqueID id, uint32_t type)
      : CSndIndexable(id),
        m_type((type & kSndActionTypeMask) | kSndActionDefaultCurve << kSndActionCurveShift) {}

  void SetCurve(uint32_t curve);
  void SetTypeFlags(uint32_t flags) { m_type |= flags; }
  // The fade of the active classes' blocks: time, range and curve.
  SNDRESULT ReadTransition(plat::ByteReader& reader);

  uint32_t m_type;
  SndUniqueID m_elementID = 0;

private:
  SndActionTiming* GetOrCreateTiming();

  SndActionTiming* m_pTiming = nullptr;
};
