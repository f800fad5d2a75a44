#pragma once
// The music renderer: the one owner of every top-level music context. It starts the
// clips of the music tracks as playback instances of the upper renderer, stops, pauses,
// resumes and seeks what a music node plays, drives every context tree once a frame,
// keeps the segment positions the game reads, and holds back state changes until the
// point where the playing music asks for them. Everything but the segment positions runs
// on the audio thread under the main lock.

#include <atomic>
#include <cstdint>

#include "platform/system/Event.h"
#include "sound/core/SndTypes.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndSegmentInfoRepository.h"
#include "sound/music/engine/SndMusicTypes.h"
#include "sound/music/nodes/ISndMusicNodeHost.h"

class CSndMusicCtx;
class CSndMusicPBI;
class CSndParameterNodeBase;
class CSndRegisteredObj;
class CSndScheduledItem;
class CSndSource;
class CSndUsageSlot;
struct SndTrackSrcInfo;

// A state change the music holds until its point.
struct SndPendingStateChange {
  static constexpr uint32_t kApplied = 0x1; // applied, or superseded by a later one
  static constexpr uint32_t kScheduled = 0x2;

  SndPendingStateChange* pNext = nullptr;
  uint32_t stateGroupID = 0;
  uint32_t stateID = 0;
  uint32_t flags = 0;
};

class CSndMusicRenderer final : public ISndMusicNodeHost {
public:
  explicit CSndMusicRenderer(float lookAheadRatio) : m_lookAheadRatio(lookAheadRatio) {}
  ~CSndMusicRenderer();
  CSndMusicRenderer(const CSndMusicRenderer&) = delete;
  CSndMusicRenderer& operator=(const CSndMusicRenderer&) = delete;

  // The engine's one renderer, null while the music engine is down; safe from any thread.
  static CSndMusicRenderer* Get() { return s_pInstance.load(std::memory_order_acquire); }
  static void SetInstance(CSndMusicRenderer* renderer) {
    s_pInstance.store(renderer, std::memory_order_release);
  }

  // The hooks the sound engine calls.
  static void BehavioralExtension(bool lastCall);
  static bool ExternalStateHandler(uint32_t stateGroupID, uint32_t stateID);
  static void ExternalStateBypass(uint32_t stateGroupID);
  static SNDRESULT ExternalBankHandler(const uint8_t* item, CSndUsageSlot* bank, uint32_t size);
  static void BankUnloadListener();

  float GetLookAheadRatio() const override { return m_lookAheadRatio; }

  // ---- clips -------------------------------------------------------------------------------

  // Starts one clip of a track as a music playback instance of `segmentCtx`: 31 for a
  // null node; 3 when the memory threshold or the node's instance limit refuses (the
  // play count is given back); 2 when the instance cannot be made or its Init fails.
  // `startDelay`: the sample of the frame at which it starts. A fade of 0 ms: none.
  SNDRESULT Play(CSndMusicCtx& segmentCtx, CSndParameterNodeBase* trackNode, CSndSource* source,
                 CSndRegisteredObj* gameObj, const SndMusicCtxFade& fade,
                 const SndPlaybackInstanceUserParams& userParams, const SndTrackSrcInfo* srcInfo,
                 uint32_t sourceOffset, uint32_t startDelay, CSndMusicPBI*& instance);

  // ---- what a music node plays (game object null: any; playing ID 0: any) -----------

  // 1, or 2 when a context failed.
  SNDRESULT Stop(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, const SndMusicCtxFade& transition,
                 SndPlayingID playingID);
  SNDRESULT Pause(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, const SndMusicCtxFade& transition);
  SNDRESULT Resume(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, const SndMusicCtxFade& transition,
                   bool masterResume);
  // 1 when every matching context sought (each then tells its posting again that its
  // music started), else the first failure.
  SNDRESULT SeekTimeAbsolute(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, int32_t positionMs,
                             bool snapToMarker);
  SNDRESULT SeekPercent(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, float fraction,
                        bool snapToMarker);

  // Whether a top-level context plays the node for the game object (null: any); an
  // action on a container for one game object passes such a child by.
  bool PlaysAtTopLevel(const CSndParameterNodeBase& node, const CSndRegisteredObj* gameObj) const;

  // ---- what the music nodes ask (ISndMusicNodeHost) -----------------------------------------

  SNDRESULT Stop(CSndMusicNode& node, CSndRegisteredObj* gameObj, uint32_t transitionMs, uint32_t curve,
                 SndPlayingID playingID) override;
  SNDRESULT Pause(CSndMusicNode& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                  uint32_t curve) override;
  SNDRESULT Resume(CSndMusicNode& node, CSndRegisteredObj* gameObj, uint32_t transitionMs, uint32_t curve,
                   bool masterResume) override;
  SNDRESULT SeekTimeAbsolute(CSndMusicNode& node, CSndRegisteredObj* gameObj, int32_t ms, bool snap) override;
  SNDRESULT SeekPercent(CSndMusicNode& node, CSndRegisteredObj* gameObj, float fraction, bool snap) override;
  bool PlaysAtTopLevel(const CSndMusicNode& node, CSndRegisteredObj* gameObj) const override;
  // The node's context, made, committed and played; SND_Fail for a node that makes none.
  SNDRESULT PlayNode(CSndMusicNode& node, SndPlaybackParams& params) override;

  // ---- top-level contexts --------------------------------------------------------------

  // A context without a parent joins the list: its music root is made (2 when it
  // cannot be), its node's activity raised (52 when refused), and a posting with a
  // playing ID counts it as a voice and, when it asked for flag 0x20000, gets a
  // segment-position entry.
  SNDRESULT AddTopLevelContext(CSndMusicCtx& context, const SndPlaybackInstanceUserParams& userParams,
                               CSndRegisteredObj* gameObj);
  // At the context's last release: 1 when it was listed, else 2. Undoes what Add did and
  // signals whoever waits for the list to empty.
  SNDRESULT RemoveTopLevelContext(CSndMusicCtx& context);
  // Stops every top-level context at once, without fade.
  void StopAllContexts();
  // Stops at once, without fade, every top-level context whose node, or the node of any
  // context under it, no bank lists any more: a bank unloaded under it took its media,
  // and nothing would end it.
  void StopContextsOfUnloadedBanks();
  // What is left of contexts that never ended: their roots go and they leave the list,
  // so that nothing of them reaches a renderer that is gone.
  void DetachAllContexts();

  // Once per audio buffer: the segment positions asked for, then each tree's frame.
  void OnFrame();

  // ---- state changes -------------------------------------------------------------------

  // The state handler: true when the music holds the change until its point.
  bool SetState(uint32_t stateGroupID, uint32_t stateID);
  // The smallest wait of the playing top-level contexts for a change of the group, minus
  // one frame; -1024 when none plays or none of the music follows the group. `context` and `item` receive where it waits.
  int32_t GetDelayedStateChangeData(uint32_t stateGroupID, CSndMusicCtx*& context, CSndScheduledItem*& item);
  // The point of a held change is reached: it is applied unless superseded, and every
  // other change of its group held so far is superseded.
  void PerformDelayedStateChange(SndPendingStateChange& change);
  // The item that held the change went before its point: another context takes it, or it
  // is applied now.
  void RescheduleDelayedStateChange(SndPendingStateChange& change);
  // Frees every change no longer held by an item.
  void PurgePendingStateChanges();

  // ---- inspection ------------------------------------------------------------------------

  uint32_t GetNumTopLevelContexts() const { return m_numTopLevel.load(std::memory_order_acquire); }
  CSndMusicCtx* GetFirstTopLevelContext() const { return m_pFirstTopLevel; }
  CSndSegmentInfoRepository& GetSegmentInfo() { return m_segmentInfo; }
  uint32_t GetNumPendingStateChanges() const;
  // Signalled at each removal of a top-level context.
  plat::Event& GetRemovedEvent() { return m_removed; }

private:
  // Applies the state now, through the sound engine, without asking this handler again.
  void ApplyState(SndPendingStateChange& change);
  // Marks the others of the group superseded; frees what no item holds.
  void SupersedeGroup(const SndPendingStateChange& applied);
  // A change of the group applied at once: every change held for it so far is older.
  void SupersedeHeld(uint32_t stateGroupID);
  bool Schedule(SndPendingStateChange& change, CSndMusicCtx& context, CSndScheduledItem* item, int32_t delay);
  void FreeStateChanges();
  template <class Apply>
  SNDRESULT ForMatching(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, SndPlayingID playingID,
                        Apply apply);

  static inline std::atomic<CSndMusicRenderer*> s_pInstance{nullptr};

  const float m_lookAheadRatio;
  CSndMusicCtx* m_pFirstTopLevel = nullptr;
  CSndMusicCtx* m_pLastTopLevel = nullptr;
  std::atomic<uint32_t> m_numTopLevel{0};
  plat::Event m_removed{plat::EventReset::Auto, false};
  CSndSegmentInfoRepository m_segmentInfo;
  SndPendingStateChange* m_pFirstStateChange = nullptr;
};
