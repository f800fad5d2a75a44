#pragma once
// A random/sequence container (bank item type 5): plays its children one at a time,
// picked at random (weights, avoid-repeat, shuffle) or in sequence (optionally back and
// forth), one child per play or a whole run of them one after another. Where it stands
// in its playlist is kept per game object, or once for every game object.

#include <cstdint>

#include "sound/core/engine/SndKeyArray.h"
#include "sound/hierarchy/containers/SndContainerPlaylist.h"
#include "sound/hierarchy/nodes/CSndParentNode.h"

struct SndPlayHistory;

// The flag byte.
inline constexpr uint8_t kSndRSPlayModeMask = 0x07; // 0 random, 1 sequence
inline constexpr uint8_t kSndRSUseWeights = 0x08;
inline constexpr uint8_t kSndRSResetEachPlay = 0x10;
inline constexpr uint8_t kSndRSRestartBackward = 0x20;
inline constexpr uint8_t kSndRSContinuous = 0x40;
inline constexpr uint8_t kSndRSGlobal = 0x80;

// The play history as containers write and unwind it.
struct SndPlayHistoryOps {
  // Appends a level with that index. Past the levels kept only the depth grows.
  static void Push(SndPlayHistory& history, uint16_t index, bool continuous);
  // Whether a level plays continuously; levels past those kept never do.
  static bool IsContinuous(const SndPlayHistory& history, uint32_t level);
  // Lowers the depth while the level below it does not play continuously; stops at 0.
  static void UnwindToContinuous(SndPlayHistory& history);
};

// A time in milliseconds as samples of the output rate, rounded half away from zero.
// Only a finite, positive time counts: NaN and negatives give 0, and a time too long
// for 32 bits gives the largest count.
uint32_t SndMsToSamples(float ms);

class CSndRandomSequenceContainer final : public CSndParentNode {
public:
  static constexpr uint32_t kTransitionTimeParam = 4;

  // A new container of that play mode without children, in the node table with one
  // reference; null when the pool has no room.
  [[nodiscard]] static CSndRandomSequenceContainer* Create(SndUniqueID id, uint8_t playMode);
  CSndRandomSequenceContainer(SndUniqueID id, uint8_t playMode);
  ~CSndRandomSequenceContainer() override;

  uint32_t GetCategory() const override { return 2; }

  // The item body, the ID first: the node-base record, the container's settings, the
  // children and the playlist. A partial load reads the record alone. SND_Fail for a
  // count the item cannot hold, 31 for an unknown play mode, 35 for an ID twice in a
  // random playlist, 52 when a list cannot grow; the children joined so far let go.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad, bool feedback);

  // Step play: the next child plays the request; without a child SND_Fail, or in a
  // chain the chain goes on. A continuous container walks its children one after
  // another on the chain's continuation list (its own when it starts the chain); one
  // that is not plays one child for its turn in a chain.
  SNDRESULT Play(SndPlaybackParams& params) override;
  // The next item of the chain the request carries.
  SNDRESULT PlayAndContinue(SndPlaybackParams& params) override;
  // For an item of a continuous play, an instance that carries the chain on; otherwise
  // the node's own.
  CSndPlaybackInstance* CreatePlaybackInstance(CSndSource* source, SndPlaybackParams& params,
                                               const SndPriorityRecord& priority) override;

  // The child that a step play plays next for the game object, with a reference, its
  // index and ID; null when none is loaded or none may be picked.
  CSndParameterNodeBase* GetNextToPlay(CSndRegisteredObj* gameObj, uint16_t& index, SndUniqueID& childID);
  // The next child of a continuous run whose own state is `itemState` (made on the
  // first step; the caller destroys it with DestroyState) and whose passes `loop`
  // counts; null at the end of the run.
  CSndParameterNodeBase* GetNextToPlayContinuous(CSndRegisteredObj* gameObj, uint16_t& index,
                                                 SndUniqueID& childID, SndPlaylistState*& itemState,
                                                 SndLoopRecord& loop);
  static void DestroyState(SndPlaylistState* state);

  // One pick of the random mode from `state`; `valid` false when the run stops or
  // nothing may be picked (every weight 0, every item excluded).
  uint16_t PickRandom(SndPlaylistState& state, bool& valid, SndLoopRecord* loop);
  // One step of the sequence mode; `valid` false when the run stops.
  uint16_t StepSequence(SndPlaylistState& state, bool& valid, SndLoopRecord* loop);

  // The time between continuous items for the game object, in ms, never negative nor
  // infinite.
  float GetTransitionTime(CSndRegisteredObj* gameObj);
  uint8_t GetTransitionMode() const { return m_modeByte & 0x0F; }
  SndLoopRecord GetLoopRecord() const { return SndLoopRecord::FromLoopCount(m_loopCount); }

  // The transition time follows its curve when it is read; every other parameter goes
  // to what plays.
  void SetParamComplex(SndRTPCSubscription* subscription, uint32_t paramID, uint32_t rtpcID, float value,
                       CSndRegisteredObj* gameObj, const SndGameObjList* keepOwn) override;
  // Forgets the object's playlist state too.
  void ClearGameObject(CSndRegisteredObj* gameObj) override;
  // Every child's media, in order; a failure unprepares those done before it and is
  // returned.
  SNDRESULT PrepareData() override;
  void UnPrepareData() override;

  // ---- settings: each change but the loop count and times forgets every state and,
  // once the container has played, stops what plays of it and drops its pending actions.
  void SetAvoidRepeatCount(uint16_t count);
  void SetTransitionMode(uint8_t mode);
  void SetRandomMode(uint8_t mode); // 0 standard, 1 shuffle
  // Replaces the playlist by one of the mode. SND_InsufficientMemory (no playlist) when
  // it cannot be made.
  SNDRESULT SetPlayMode(uint8_t mode);
  void SetResetEachPlay(bool on) { SetFlag(kSndRSResetEachPlay, on); }
  void SetRestartBackward(bool on) {
    m_flags = on ? (m_flags | kSndRSRestartBackward) : (m_flags & ~kSndRSRestartBackward);
  }
  void SetContinuous(bool on) { SetFlag(kSndRSContinuous, on); }
  void SetGlobal(bool on) { SetFlag(kSndRSGlobal, on); }
  void SetLoopCount(uint16_t count) { m_loopCount = count; }
  void SetTransitionTimes(float ms, float randomMin, float randomMax);
  // Appends to the playlist; a weight other than 50 makes the container use weights.
  // 35 for an ID already in a random playlist, 52 when the list cannot grow.
  SNDRESULT AddPlaylistItem(SndUniqueID id, uint8_t weight);
  void RemovePlaylistItem(SndUniqueID id);

  uint8_t GetFlags() const { return m_flags; }
  uint8_t GetRandomMode() const { return (m_modeByte >> 4) & 0x3; }
  uint16_t GetAvoidRepeatCount() const { return m_avoidRepeat; }
  uint16_t GetLoopCount() const { return m_loopCount; }
  const SndContainerPlaylist* GetPlaylist() const { return m_pPlaylist; }
  uint32_t GetNumObjectStates() const { return m_objectStates.Count(); }
  bool HasGlobalState() const { return m_pGlobalState != nullptr; }
  bool HasBeenPlayed() const { return m_played != 0; }

protected:
  // 9 past 65535 children; 4 for a node that is not a sound or a container; 21 for a
  // node that has a parent; 5 for a child; 23 for itself or a node above it.
  SNDRESULT CanAddChild(CSndParameterNodeBase& child) override;

private:
  SNDRESULT PlayStep(SndPlaybackParams& params);
  SNDRESULT PlayContinuous(SndPlaybackParams& params);
  void SetFlag(uint8_t bit, bool on);
  void ResetStates();
  void DestroyStates();
  // A state of the current mode for a playlist of the current length; null when the
  // pool has no room.
  SndPlaylistState* NewState();
  // The playlist's items that a pick may give: those of a weight above 0 when the
  // weights count.
  uint16_t PickableCount() const;
  // The global state, or the object's; made on first use. Null when it cannot be made.
  SndPlaylistState* GetOrCreateState(CSndRegisteredObj* gameObj);
  void UpdateAvoidRepeatHistory(SndPlaylistState& state, uint16_t index);
  bool UsesWeights() const { return (m_flags & kSndRSUseWeights) != 0; }
  bool IsShuffle() const { return GetRandomMode() == 1; }
  bool IsSequence() const { return m_pPlaylist != nullptr && m_pPlaylist->IsSequence(); }

  SndContainerPlaylist* m_pPlaylist = nullptr;
  SndKeyArray<CSndRegisteredObj*, SndPlaylistState*, 8> m_objectStates;
  SndPlaylistState* m_pGlobalState = nullptr;
  float m_transitionTime = 0.0f;
  float m_transitionMin = 0.0f;
  float m_transitionMax = 0.0f;
  uint16_t m_avoidRepeat = 0;
  uint8_t m_modeByte = 0;
  uint8_t m_flags = 0;
  uint16_t m_loopCount = 1;
  uint8_t m_played = 0;
};
