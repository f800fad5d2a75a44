#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/audio/CSndAudioThread.h"
#include "sound/core/audio/CSndPendingList.h"
#include "sound/core/engine/CSndMsgQueue.h"
#include "sound/core/engine/SndElementIDList.h"
#include "sound/core/memory/SndPoolArray.h"

class CSndRegisteredObj;
class ISndBankUsage;
class SndPendingAction;

// A per-frame callback of a behavioural extension; `lastCall` is true once, at Term.
using SndBehavioralExtension = void (*)(bool lastCall);

// The heart of the engine's frame: the message queue, the audio thread and the actions
// that wait for a later buffer or are paused.
//
// Each wake-up of the audio thread runs Perform under the main lock: the queued
// messages are carried out, then as many 1024-frame buffers are rendered as the output
// wants, launching the due pending actions and the neighbours' per-buffer steps before
// each. Delays and launch frames count in those buffers. Everything but posting (the
// queue's own business) runs under the main lock.
class CSndAudioMgr final : public ISndMsgHandler {
public:
  static constexpr uint32_t kInitialListNodes = 32;

  CSndAudioMgr() = default;
  ~CSndAudioMgr() { Term(); }
  CSndAudioMgr(const CSndAudioMgr&) = delete;
  CSndAudioMgr& operator=(const CSndAudioMgr&) = delete;

  // The queue with at most commandQueueSize / 2048 chunks and both lists; 52 when the
  // pool has no room.
  SNDRESULT Init(uint32_t commandQueueSize);
  // Starts the audio thread; 2 when it cannot be started as asked.
  SNDRESULT Start(const SndAudioThreadSettings& settings);
  // Waits for the audio thread to end.
  void Stop();
  // Stops the thread if it still runs, gives back what the queued records hold, flushes
  // the paused and then the pending list, and frees the queue and the lists.
  void Term();

  // One engine frame; the audio thread's, or a test's on its own thread.
  void Perform();
  // One buffer of a frame, whatever the output asks for: what a shut-down runs itself
  // when no audio thread does. Under the main lock.
  void PerformBuffer();
  void ProcessMsgQueue();

  // Takes over the record: runs its action now when its delay is under one buffer,
  // else queues it for its launch frame.
  void EnqueueOrExecuteAction(SndPendingAction* record);
  // Launches the records whose launch frame has come.
  void ProcessPendingActions();

  // Pending-action control, over the pending and the paused list. Removing a record
  // tells a play action that it no longer waits and gives back its playing ID's count.
  void RemovePendingActionsOfAction(SndUniqueID actionID);
  void PausePendingActionsOfAction(SndUniqueID actionID);
  void ResumePendingActionsOfAction(SndUniqueID actionID);
  void RemovePendingActionsOfPlayingID(SndPlayingID playingID);
  // Spares duck releases.
  void PausePendingActionsOfPlayingID(SndPlayingID playingID);
  void ResumePendingActionsOfPlayingID(SndPlayingID playingID);
  // The records whose target is the element or under it, for one game object (null:
  // any). Resume actions are paused only when asked; duck releases never.
  void PausePendingActions(SndUniqueID elementID, CSndRegisteredObj* gameObj, bool alsoResumeActions);
  void PausePendingActionsAllExcept(CSndRegisteredObj* gameObj, const SndElementIDList& except,
                                    bool alsoResumeActions);
  // Without `resumeAll`, a record paused more than once only counts one pause off.
  void ResumePausedPendingActions(SndUniqueID elementID, CSndRegisteredObj* gameObj, bool resumeAll);
  void ResumePausedPendingActionsAllExcept(CSndRegisteredObj* gameObj, const SndElementIDList& except,
                                           bool resumeAll);
  // Spare duck releases.
  void StopPendingActions(SndUniqueID elementID, CSndRegisteredObj* gameObj);
  void StopPendingActionsAllExcept(CSndRegisteredObj* gameObj, const SndElementIDList& except);
  // Play actions, and the play-and-continue actions whose continuation breaks there.
  void StopPendingPlayActions(SndUniqueID elementID, CSndRegisteredObj* gameObj);
  // An action or container that goes away, or a stop of an element for every game object,
  // takes its records with it; a bus's duck release stays.
  void ClearPendingItems(SndUniqueID elementID);
  void ClearPausedPendingItems(SndUniqueID elementID);
  // Pauses one pending record at once.
  void PausePendingAction(SndPendingAction& record);
  // A continuous playback instance that goes away is forgotten by every continuation.
  void ClearContinuationReferences(const void* instance);

  // Behavioural extensions are called once per buffer, the last added first. Adding
  // does nothing when the array cannot grow.
  void AddBehavioralExtension(SndBehavioralExtension extension);
  void RemoveBehavioralExtension(SndBehavioralExtension extension);
  void CallBehavioralExtensions(bool lastCall);
  // Shut-down: each extension is called once more, with true, and the array goes.
  void TermBehavioralExtensions();

  CSndMsgQueue& GetQueue() { return m_queue; }
  bool IsAudioThread() const { return m_thread.IsCurrentThread(); }
  // Whether the calling thread is inside a frame: the audio thread's, or one that
  // another thread runs in its stead (a Term that ends the music, a test). What the frame
  // calls back runs under the main lock there, as on the audio thread.
  static bool InFrameOnThisThread() { return t_frameDepth != 0; }
  // Held by a thread that does the audio thread's work under the main lock outside a
  // frame (a Term that stops the music itself): what that work calls back is taken for
  // a call from inside a frame.
  class FrameScope {
  public:
    FrameScope() { ++t_frameDepth; }
    ~FrameScope() { --t_frameDepth; }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
  };
  bool IsStopping() const { return m_thread.IsStopping(); }
  bool IsAudioThreadRunning() const { return m_thread.IsRunning(); }
  uint32_t GetBufferTick() const { return m_bufferTick; }
  uint32_t GetNumPending() const { return m_pending.Count(); }
  uint32_t GetNumPaused() const { return m_paused.Count(); }
  // The records of one playing ID waiting in the pending or the paused list, and the
  // action type of the first of them (0 without one). Under the main lock.
  struct PendingOfPlayingID {
    uint32_t pending = 0;
    uint32_t paused = 0;
    uint32_t firstActionType = 0;
  };
  PendingOfPlayingID FindPendingOfPlayingID(SndPlayingID playingID) const;

  // Carries out one queued record (ISndMsgHandler).
  void HandleMsg(const SndQueuedMsg& record) override;

  // Message 24, the end of a bank's unload: what plays from the bank stops at once,
  // then the bank's own reference goes. Under the main lock; also the bank thread's
  // way when the message cannot be queued.
  static void StopBankUsage(ISndBankUsage& bank);
  // Told by StopBankUsage, under the main lock, once the instances of the bank have
  // stopped and before the bank's reference goes: the music engine ends there the music
  // that no bank lists any more, whose clips the bank's media no longer feed. Set and
  // cleared under the main lock; null: none.
  using SndBankUnloadListener = void (*)();
  static void SetBankUnloadListener(SndBankUnloadListener listener) { s_bankUnloadListener = listener; }

private:
  // The frames and frame scopes under way on the thread.
  static inline thread_local uint32_t t_frameDepth = 0;
  static inline SndBankUnloadListener s_bankUnloadListener = nullptr;

  template <class Pred> void Remove(CSndPendingList& list, Pred select);
  template <class Pred> void Pause(Pred select);
  template <class Pred> void Resume(Pred select, bool resumeAll);
  // Unlinked already: the play notification, the playing ID's count, the action's
  // reference and the record itself go.
  static void Dispose(SndPendingAction* record);
  static void Execute(SndPendingAction* record);
  // Into the pending list by launch frame, or disposed of when the list cannot take it.
  void Requeue(SndPendingAction* record);
  void MoveToPaused(SndPendingAction* record);
  void FlushList(CSndPendingList& list);

  CSndMsgQueue m_queue;
  CSndPendingList m_pending; // by launch frame
  CSndPendingList m_paused;  // by target element
  CSndAudioThread m_thread;
  uint32_t m_bufferTick = 0;
  SndPoolArray<SndBehavioralExtension> m_extensions;
};

// The engine's one audio manager; null while the engine is down.
extern CSndAudioMgr* g_pAudioMgr;
