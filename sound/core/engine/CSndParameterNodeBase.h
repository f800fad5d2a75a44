#pragma once
// What the core asks of an object of the index's node table. Only the operations that
// the core calls are declared here; the sound hierarchy's node classes derive from
// this and complete it.

#include <cstdint>

#include "sound/core/engine/CSndIndexable.h"

class CSndRegisteredObj;
class SndStateGroupChunk;
struct SndPlaybackParams;
struct SndRTPCSubscription;

// What an action operation does to what plays of a node.
enum class SndNodeActionKind : uint32_t { Stop = 0, Pause = 1, Resume = 2, Seek = 4 };
inline constexpr uint32_t kSndSeekFraction = 0x1;   // the seek position is a fraction of the duration
inline constexpr uint32_t kSndSeekSecondFlag = 0x2; // the seek call's second flag

struct SndNodeActionParams {
  SndNodeActionKind kind = SndNodeActionKind::Stop;
  CSndRegisteredObj* gameObj = nullptr; // null: every game object
  SndPlayingID playingID = 0;           // 0: every playing ID
  uint32_t transitionMs = 0;
  uint32_t curve = 4; // linear
  uint32_t seekMs = 0;
  float seekFraction = 0.0f;
  uint32_t seekFlags = 0;
};

// Node categories above this one are the motion buses and motion nodes.
inline constexpr uint32_t kSndLastAudioNodeCategory = 9;

// Game objects that keep a value of their own for a game parameter, handed along with
// a global change so that their sounds are left alone.
struct SndGameObjList {
  CSndRegisteredObj* const* objects = nullptr;
  uint32_t count = 0;
};

class CSndParameterNodeBase : public CSndIndexable {
public:
  // Drops every per-object record the node keeps for this game object, which is going away.
  virtual void ClearGameObject(CSndRegisteredObj* gameObj) = 0;

  // A game parameter moved: `value` is the sum of the subscription's curves bound to it.
  // The node decides which parameter IDs it acts on. `gameObj` is null for a global
  // change; `keepOwn` then lists the objects whose own value stands.
  virtual void SetParamComplex(SndRTPCSubscription* /*subscription*/, uint32_t /*paramID*/,
                               uint32_t /*rtpcID*/, float /*value*/, CSndRegisteredObj* /*gameObj*/,
                               const SndGameObjList* /*keepOwn*/) {}
  // Recomputes what depends on states and game parameters.
  virtual void RecalcNotification() {}
  // The node's record of one state group, or null when it does not follow the group.
  virtual SndStateGroupChunk* GetStateGroupChunk(uint32_t /*stateGroupID*/) { return nullptr; }

  // 0 to 9 for sound objects, containers and buses; 10 and 11 for motion buses and nodes.
  virtual uint32_t GetCategory() const { return 0; }
  // Plays for the request's game object and playing ID.
  virtual SNDRESULT Play(SndPlaybackParams& /*params*/) { return SND_NotImplemented; }
  // Stops, pauses, resumes or seeks what plays of the node.
  virtual void ExecuteAction(const SndNodeActionParams& /*params*/) {}
  // Lets the current item of a continuous playback finish without going on.
  virtual void PlayToEnd(CSndRegisteredObj* /*gameObj*/, SndUniqueID /*nodeID*/, SndPlayingID /*playingID*/) {
  }
  // Puts an effect (a share set, or a custom effect) into one of the node's slots.
  virtual void SetEffect(uint32_t /*slot*/, SndUniqueID /*effectID*/, bool /*isShareSet*/) {}
  // The node's parent, and the bus it outputs to; neither carries a reference.
  virtual CSndParameterNodeBase* GetParentNode() const { return nullptr; }
  virtual CSndParameterNodeBase* GetOutputBusNode() const { return nullptr; }

  // Makes the media of the node's sources ready to play (through the bank manager's
  // media preparation); 1, or a failure having undone what it did. A node without
  // media of its own has nothing to prepare.
  virtual SNDRESULT PrepareData() { return SND_Success; }
  virtual void UnPrepareData() {}

  // The data preparation of the node with that ID, as the bank manager asks for it when
  // it prepares an event: on success the node keeps the reference of the look-up, which
  // the unpreparation gives back. 2 when no node has the ID; the unpreparation of an
  // unknown ID does nothing.
  static SNDRESULT PrepareNodeData(SndUniqueID nodeID);
  static void UnPrepareNodeData(SndUniqueID nodeID);

protected:
  using CSndIndexable::CSndIndexable;
};
