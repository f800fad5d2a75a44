#pragma once

#include "platform/system/ThreadSafety.h"

#include <atomic>
#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "platform/system/Thread.h"
#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndPlaybackInstanceAware.h"
#include "sound/core/engine/SndPlaylist.h"

class CSndParameterNodeBase;
class CSndRegisteredObj;
class SndExternalSourceArray;

// A playlist of audio nodes that play one after the other on one game object, each
// after its delay, while the game edits the playlist (dialogue, typically). Its ID is
// the playing ID that Open returned; it sits in the index's dynamic-sequence table.
//
// The game edits the playlist only under the playlist lock; the audio thread takes
// items under the same lock. Everything else but the state and the closed flag is
// touched on the audio thread under the main lock.
class CSndDynamicSequence final : public CSndPlaybackInstanceAware {
public:
  using Playlist = SND::SoundEngine::DynamicSequence::Playlist;
  using DynamicSequenceType = SND::SoundEngine::DynamicSequence::DynamicSequenceType;

  // Commands of message 23.
  static constexpr uint32_t kCmdPlay = 0;
  static constexpr uint32_t kCmdPause = 1;
  static constexpr uint32_t kCmdResume = 2;
  static constexpr uint32_t kCmdClose = 3;
  static constexpr uint32_t kCmdStop = 4;
  static constexpr uint32_t kCmdBreak = 5;
  static constexpr uint32_t kCmdPlaylistChanged = 6;

  // Commands of HandleStopPauseResume.
  static constexpr uint32_t kGlobalStop = 0;
  static constexpr uint32_t kGlobalPause = 1;
  static constexpr uint32_t kGlobalResume = 2;

  enum class State : uint32_t { Stopped = 0, Playing = 1, Waiting = 2 };

  // An item as it plays, or as it waits to follow the one that plays.
  struct Item {
    SndUniqueID audioNodeID = 0;
    uint32_t msDelay = 0;
    void* pCustomInfo = nullptr;
    SndExternalSourceArray* pExternalSources = nullptr; // the item's own reference
  };

  // A new, stopped sequence with one reference, in the dynamic-sequence table; null
  // when the pool has no room.
  static CSndDynamicSequence* Create(SndPlayingID playingID, DynamicSequenceType type);

  uint32_t AddRef() override;
  // The last release destroys the sequence, and with it may go the game object's record,
  // which the registry and the game-parameter manager share with the audio thread under
  // the main lock: it happens under that lock, at once when the lock is free (or the
  // caller's), else on the audio thread at its next frame (ReleaseHandedOver). 0 then.
  uint32_t Release() override;
  // The last releases handed over by threads that could not take the main lock; the
  // audio thread calls it under the main lock each frame, the audio manager at its end.
  static void ReleaseHandedOver();
  // At the engine's end, once no frame runs again: every sequence the game never closed
  // is closed as its Close would be carried out, so that its playing ID ends once and
  // the sequence goes.
  static void CloseAllOpen();

  // Each item's instance reports the item's end to the game with its custom information
  // and hands over to the next item; made by the voice pipeline for the item that
  // starts, which is the next item. Null when it cannot be made.
  CSndPlaybackInstance* CreatePlaybackInstance(CSndSource* source, SndPlaybackParams& params,
                                               const SndPriorityRecord& priority) override;

  // Message 22: the sequence plays on this game object (a reference is taken).
  void SetGameObject(CSndRegisteredObj* gameObj);
  CSndRegisteredObj* GetGameObject() const { return m_pGameObj; }

  // The game's side. Lock returns the playlist; every Lock needs its Unlock on the
  // same thread. Unlock is false when the calling thread holds no lock of it.
  Playlist& LockPlaylist() ACQUIRE(m_playlistLock);
  // Releases only on the thread that locked, which the analysis cannot see.
  bool UnlockPlaylist() NO_THREAD_SAFETY_ANALYSIS;

  // Message 23; 3 (close) is the audio manager's.
  void HandleCommand(uint32_t command, uint32_t transitionMs, uint32_t curve);
  // The actions that apply to every dynamic sequence; `gameObj` null for every object.
  void HandleStopPauseResume(uint32_t command, CSndRegisteredObj* gameObj);
  // The playback of the running item moves on: the next item becomes the current one,
  // and the one after it is fetched. The current item's node with a reference (null
  // when there is no next item), and its delay in sample frames of the output.
  CSndParameterNodeBase* GetNextToPlay(uint32_t& delayFrames);
  // The next item could not start: a node it was to play went while it waited to start
  // (its bank unloaded during the item's delay). It is told to the game as ended and the
  // items after it play on.
  void PlayOnPastLostItem();

  // False when it was closed already: of two closes at once, one goes ahead.
  bool MarkClosed() { return !m_bClosed.exchange(true); }
  bool IsClosed() const { return m_bClosed.load(); }
  State GetState() const { return static_cast<State>(m_state.load()); }
  uint32_t GetPauseCount() const { return m_pauseCount; }
  SndPlayingID GetPlayingID() const { return GetID(); }
  DynamicSequenceType GetType() const { return m_type; }
  uint32_t GetContinuationID() const { return m_continuationID; }
  const Item& GetCurrentItem() const { return m_current; }
  const Item& GetNextItem() const { return m_next; }

  // For the pool helpers only: use Create; the last Release destroys the sequence.
  CSndDynamicSequence(SndPlayingID playingID, DynamicSequenceType type);
  ~CSndDynamicSequence() override;

private:
  void Play(uint32_t transitionMs, uint32_t curve);
  void Pause(uint32_t transitionMs, uint32_t curve);
  void Resume(uint32_t transitionMs, uint32_t curve);
  void Stop(uint32_t transitionMs, uint32_t curve);
  void Break();
  // Takes the next item with a node from the front of the playlist, reporting empty
  // items as ended; waiting when none is left. Its node ID, or 0.
  SndUniqueID FetchNextItem();
  SNDRESULT PlayItem(const Item& item, uint32_t transitionMs, uint32_t curve);
  // Plays the items from the front of the playlist until one starts; each that cannot
  // start is told to the game as ended.
  void PlayFirstThatStarts(uint32_t transitionMs, uint32_t curve);
  // What plays of the current and the next item's nodes, for this sequence alone.
  void ActOnNodes(uint32_t kind, uint32_t transitionMs, uint32_t curve);
  void ReportEnded(const Item& item);
  // The next item leaves the sequence (a stop, a break). Taken from the playlist, one not
  // yet started would otherwise never reach the game as ended: it is told here. One whose
  // voice started is told by that voice.
  void DropNext();
  void SetState(State state) { m_state.store(static_cast<uint32_t>(state)); }
  static void ClearItem(Item& item);

  Playlist m_playlist;
  plat::CriticalSection m_playlistLock;
  std::atomic<plat::ThreadId> m_lockOwner{0};
  uint32_t m_lockDepth = 0; // under the playlist lock
  std::atomic<uint32_t> m_state{static_cast<uint32_t>(State::Stopped)};
  CSndRegisteredObj* m_pGameObj = nullptr;
  SndExternalSourceArray* m_pExternalSources = nullptr; // of the item being started
  std::atomic<bool> m_bClosed{false};
  const DynamicSequenceType m_type;
  Item m_current;
  Item m_next;
  bool m_nextStarted = false; // an instance of the next item was made
  uint32_t m_pauseCount = 0;
  uint32_t m_continuationID = 0;
  CSndDynamicSequence* m_pNextHandedOver = nullptr;

  static std::atomic<CSndDynamicSequence*> s_pHandedOver;
};
