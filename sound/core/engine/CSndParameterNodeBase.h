#pragma once
// What buses and every other node share: base volume, LFE, pitch and low-pass,
// priority, four insert-effect slots, game-parameter curves, instance limits, motion
// settings, and the node-base record of the bank through which every node class reads
// them.
//
// The core sees the class here: the object index, the audio frame and the game-sync
// managers reach nodes through it. Its operations are implemented with the hierarchy
// (sound/hierarchy/nodes), where the managers they use are in reach.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndHierarchyNode.h"
#include "sound/core/engine/SndKeyArray.h"
#include "sound/core/engine/SndNodeActionParams.h"
#include "sound/core/engine/SndNodeParams.h"
#include "sound/core/memory/SndPoolArray.h"

namespace plat {
class ByteReader;
} // namespace plat

class CSndMuteMap;
class CSndPerObjectParams;
class CSndRegisteredObj;
class CSndStateGroupChunk;
class SndStateGroupChunk;
struct SndFeedbackParams;
struct SndPlaybackParams;
struct SndRTPCSubscription;

// Node categories above this one are the motion buses and motion nodes.
inline constexpr uint32_t kSndLastAudioNodeCategory = 9;

// The first flag byte.
inline constexpr uint8_t kSndNodeNewerWinsOnTie = 0x01;         // the instance limit's equal-priority rule
inline constexpr uint8_t kSndNodeVirtualOverridesParent = 0x02; // virtual-voice settings
inline constexpr uint8_t kSndNodeLimitOverridesParent = 0x04;   // the instance limit
inline constexpr uint8_t kSndNodeApplyDistanceOffset = 0x08;    // the priority's distance offset
inline constexpr uint8_t kSndNodePriorityOverridesParent = 0x10;
inline constexpr uint8_t kSndNodeUseStates = 0x20;
inline constexpr uint8_t kSndNodeBeingDestroyed = 0x40; // no state group may be made any more
inline constexpr uint8_t kSndNodePositioningOverridesParent = 0x80;
// The second flag byte.
inline constexpr uint8_t kSndNodeFxOverrideParent = 0x01;

// Routes that play and activity counts follow besides the parent.
inline constexpr uint32_t kSndCountRouteBus = 0x1;
inline constexpr uint32_t kSndCountRouteFeedbackBus = 0x2;
inline constexpr uint32_t kSndCountAllRoutes = 0x3;

// Above every priority: the limit's own kills.
inline constexpr float kSndPriorityAboveAll = 101.0f;

// A node's motion settings, made on first need.
struct SndFeedbackInfo {
  int16_t volume = 0; // tenths of dB
  CSndParameterNodeBase* pBus = nullptr;
  float lpf = 0.0f;
};

using SndInstanceCallback = void (*)(CSndPlaybackInstance& instance, void* argument);

class CSndParameterNodeBase : public CSndHierarchyNode {
public:
  ~CSndParameterNodeBase() override;

  // ---- what the core calls --------------------------------------------------------

  // Drops every per-object record the node keeps for this game object, which is going away.
  virtual void ClearGameObject(CSndRegisteredObj* gameObj);
  // A game parameter moved: `value` is the sum of the subscription's curves bound to it,
  // told before the manager stores the new value. `gameObj` is null for a global
  // change; `keepOwn` then lists the objects whose own value stands.
  virtual void SetParamComplex(SndRTPCSubscription* subscription, uint32_t paramID, uint32_t rtpcID,
                               float value, CSndRegisteredObj* gameObj, const SndGameObjList* keepOwn);
  // Recomputes what depends on states and game parameters.
  virtual void RecalcNotification() {}
  // The node's record of one state group, or null when it does not follow the group.
  virtual SndStateGroupChunk* GetStateGroupChunk(uint32_t stateGroupID);
  // 0 to 9 for sound objects, containers and buses; 10 and 11 for motion buses and nodes.
  virtual uint32_t GetCategory() const { return 0; }
  // Plays for the request's game object and playing ID.
  virtual SNDRESULT Play(SndPlaybackParams& /*params*/) { return SND_NotImplemented; }
  // Stops, pauses, resumes, breaks or seeks what plays of the node (and below it); the
  // node's answer, which the action on it passes on.
  virtual SNDRESULT ExecuteAction(const SndNodeActionParams& /*params*/) { return SND_Success; }
  // Lets the current item of a continuous playback finish without going on.
  virtual void PlayToEnd(CSndRegisteredObj* /*gameObj*/, SndUniqueID /*nodeID*/, SndPlayingID /*playingID*/) {
  }
  // Puts an effect (a share set, or a custom effect) into one of the node's slots.
  virtual void SetEffect(uint32_t slot, SndUniqueID effectID, bool isShareSet);

  // ---- actions on what plays -------------------------------------------------------

  virtual void ExecuteActionExcept(const SndNodeActionExceptParams& /*params*/) {}
  // Whether the request numbered `walk` reaches the node for the first time; it is
  // marked as reached. An owner passes a request on to a child only then, so that a node
  // reached along two routes acts once.
  bool FirstReachedBy(uint32_t walk) {
    if (m_actionWalk == walk) {
      return false;
    }
    m_actionWalk = walk;
    return true;
  }
  // Nothing when the parent or a further ancestor is excepted, else ExecuteActionExcept.
  virtual void ExecuteActionExceptParentCheck(const SndNodeActionExceptParams& params);
  virtual SNDRESULT Break(CSndRegisteredObj* /*gameObj*/, SndUniqueID /*targetID*/,
                          SndPlayingID /*playingID*/) {
    return SND_Success;
  }
  // Requests of kind stop, pause and resume for ExecuteAction.
  void Stop(CSndRegisteredObj* gameObj, SndPlayingID playingID, uint32_t transitionMs, uint32_t curve);
  void Pause(CSndRegisteredObj* gameObj, SndPlayingID playingID, uint32_t transitionMs, uint32_t curve);
  void Resume(CSndRegisteredObj* gameObj, SndPlayingID playingID, uint32_t transitionMs, uint32_t curve);

  // ---- notifications toward the playing instances ----------------------------------

  virtual void NotifyParams(const SndParamNotification& /*notification*/) {}
  virtual void NotifyParamsToChildren(const SndParamNotification& notification) {
    NotifyParams(notification);
  }
  // Builds the notification (a non-finite delta counts as 0) and hands it to NotifyParams.
  virtual void ParamNotification(uint32_t property, float delta, CSndRegisteredObj* gameObj,
                                 const SndGameObjList* except = nullptr);
  virtual void MuteNotification(float /*ratio*/, CSndRegisteredObj* /*gameObj*/, const void* /*muteKey*/) {}
  virtual void MuteNotificationAll(float /*ratio*/, const void* /*muteKey*/) {}
  virtual void PositioningChangeNotification(float /*value*/, uint32_t /*paramID*/,
                                             CSndRegisteredObj* /*gameObj*/,
                                             const SndGameObjList* /*except*/ = nullptr) {}
  virtual void ForAllPlaybackInstances(SndInstanceCallback /*callback*/, CSndRegisteredObj* /*gameObj*/,
                                       void* /*argument*/) {}
  virtual void NotifyBypass(uint32_t /*bits*/, uint32_t /*mask*/, CSndRegisteredObj* /*gameObj*/,
                            const SndGameObjList* /*except*/ = nullptr) {}
  virtual void UpdateFx(uint32_t /*slot*/) {}

  // ---- children --------------------------------------------------------------------

  // A node that takes no children answers 0 to both.
  virtual SNDRESULT AddChild(SndUniqueID /*childID*/) { return static_cast<SNDRESULT>(0); }
  virtual SNDRESULT RemoveChild(SndUniqueID /*childID*/) { return static_cast<SNDRESULT>(0); }
  virtual void RemoveAllChildren() {}
  virtual SNDRESULT GetChildrenInfo(uint32_t /*maxCount*/, SndChildInfo* /*out*/, uint32_t& /*count*/,
                                    uint32_t /*depth*/) {
    return SND_Success;
  }

  // ---- the hierarchy above ---------------------------------------------------------

  // The bus that mixes what plays here, asked of the output bus, else of the parent;
  // null at the top. A bus answers itself when it mixes.
  virtual CSndParameterNodeBase* GetMixingBus();
  // The same walk; a bus answers itself when it limits its own instances.
  virtual CSndParameterNodeBase* GetLimitingBus();
  // Whether the ID is this node's, or that of a node above it, or of the first output bus
  // met or one of its parents. Past a node whose instance limit overrides its parent's,
  // the nodes above are not compared.
  bool IsOrIsChildOf(SndUniqueID id) const;
  // The same without that stop.
  bool IsOrIsChildOfBus(SndUniqueID id) const;
  // Whether the ID is this node's or that of a node met going up by any route that
  // counting a play or gathering parameters follows: parent, output bus, motion bus.
  // A link that would make a node its own way up is refused with it. A web of routes
  // too large to walk answers true, which refuses the link too.
  bool IsOrRoutesTo(SndUniqueID id) const;
  virtual bool HasPositioning() const { return false; }
  virtual bool PriorityOverridesParent() const { return (m_flagsA & kSndNodePriorityOverridesParent) != 0; }

  // ---- counts and instance limits --------------------------------------------------

  // Counts a new play here and up every route (`routes`: kSndCountRoute* bits; the
  // parent always). The nearest node that limits instances counts it for the game
  // object and, over the limit, asks the voice pipeline to kill the lowest-priority
  // instance; `freed` counts the instances already killed on the way. False when the
  // play must be refused; the caller then gives the count back with DecrementPlayCount,
  // which follows the same routes whatever failed.
  virtual bool IncrementPlayCount(float priority, CSndRegisteredObj* gameObj, uint32_t routes,
                                  uint32_t& freed, bool counted);
  // `uncounted`: a node below already took the instance off its game object's count.
  virtual void DecrementPlayCount(CSndRegisteredObj* gameObj, uint32_t routes, bool uncounted = false);
  virtual bool IncrementActivityCount(uint32_t routes);
  virtual void DecrementActivityCount(uint32_t routes);
  // A new limit for one game object, or with null for every one but those excepted (and
  // then the node's own maximum).
  virtual void SetMaxNumInstances(uint16_t limit, CSndRegisteredObj* gameObj,
                                  const SndGameObjList* except = nullptr);
  // Bit 2, or no parent.
  bool LimitsInstances() const;
  uint16_t GetMaxNumInstances() const { return m_maxNumInstances; }

  // ---- media -----------------------------------------------------------------------

  // Makes the media of the node's sources ready to play (through the bank manager's
  // media preparation); SND_Success, or a failure having undone what it did. A node
  // without media of its own has nothing to prepare.
  virtual SNDRESULT PrepareData() { return SND_Success; }
  virtual void UnPrepareData() {}
  // Looks the node up and prepares it, keeping the look-up's reference on success.
  // SND_Fail when no node has the ID.
  static SNDRESULT PrepareNodeData(SndUniqueID id);
  // Unprepares and gives back both references; nothing when no node has the ID.
  static void UnPrepareNodeData(SndUniqueID id);

  // ---- parameters ------------------------------------------------------------------

  // Adds the node's terms for the mask's bits to `params`, and with `ranges` a random
  // value from each of its ranges to `ranges`, then asks the nodes above: with
  // `busPending` and an output bus of its own, the parent and then the bus, each
  // without the flag; otherwise the parent with the flag as it is. Every term is
  // finite; a non-finite one counts as 0.
  virtual SNDRESULT GetAudioParameters(SndAudioParams& params, uint32_t mask, CSndRegisteredObj* gameObj,
                                       CSndMuteMap* muteMap, SndAudioParams* ranges, bool busPending);
  // The priority of the nearest node (itself first) that overrides its parent's, or of
  // the top node, with that node's distance offset when it applies one.
  SndNodePriority GetPriority(CSndRegisteredObj* gameObj) const;

  // Whether curves drive the parameter.
  bool IsRTPCDriven(uint32_t paramID) const;
  // The parameter's value through the node's curves (global only for nodes that follow
  // global values only); 0 when not driven, and when not finite.
  float GetRTPCValue(uint32_t paramID, CSndRegisteredObj* gameObj) const;
  // Takes out one curve; the parameter stops being driven once no curve is left.
  virtual void UnsetRTPC(uint32_t paramID, uint32_t curveID);
  virtual void UpdatePositioningRTPCFlag() {}
  // Its value for SndRTPCSubscriberKind: 2 for nodes, 1 for buses, which follow global
  // values only.
  virtual uint32_t GetSubscriberType() const;

  void SetUseState(bool useState);

  // ---- state groups ----------------------------------------------------------------

  // The record of the group, made on first need: the node joins the group with the
  // state manager and takes the group's current state. Null when the node is being
  // destroyed, the group is unknown or the pool has no room.
  CSndStateGroupChunk* GetOrCreateStateGroupChunk(uint32_t stateGroupID);
  // Each group's offsets back to its current state's values, then RecalcNotification.
  virtual void RecalcStateValues();
  // Pauses, or resumes, every running state transition.
  virtual void PauseTransitions(bool pause);
  // With use states on, every group's offsets for the mask's bits.
  void AddStateValues(SndAudioParams& params, uint32_t mask) const;
  // Whether the state changes of a group wait for a synchronisation point: asks the
  // node, then once the first output bus met, then each parent, and stops at the first
  // that answers. A group the node follows at once (type 0) leaves only 0 in `types`
  // and answers true; any other type joins `types`.
  bool GetStateSyncTypes(uint32_t stateGroupID, SndPoolArray<uint32_t>& types);
  // Every mapping of every group goes, then RecalcStateValues.
  void RemoveAllStates();
  uint32_t GetNumStateGroups() const { return m_pStateGroups != nullptr ? m_pStateGroups->Count() : 0; }

  // ---- per-object overrides (value kinds: 0 back to the default, 1 absolute, 2 relative)
  //
  // A null game object means every game object: the node's global record. Changes with
  // a time fade through the transition manager's fade list; a change while one fades
  // retargets it.

  virtual void SetPitch(CSndRegisteredObj* gameObj, uint32_t kind, float value, uint32_t curve,
                        uint32_t timeMs);
  virtual void ResetPitch(uint32_t curve, uint32_t timeMs);
  virtual void SetVolume(CSndRegisteredObj* gameObj, uint32_t kind, float value, uint32_t curve,
                         uint32_t timeMs);
  virtual void ResetVolume(uint32_t curve, uint32_t timeMs);
  virtual void SetLFE(CSndRegisteredObj* gameObj, uint32_t kind, float value, uint32_t curve,
                      uint32_t timeMs);
  virtual void ResetLFE(uint32_t curve, uint32_t timeMs);
  virtual void SetLPF(CSndRegisteredObj* gameObj, uint32_t kind, float value, uint32_t curve,
                      uint32_t timeMs);
  virtual void ResetLPF(uint32_t curve, uint32_t timeMs);
  // Fades the mute ratio to 0; Unmute fades an existing record's ratio back to 1.
  virtual void Mute(CSndRegisteredObj* gameObj, uint32_t curve, uint32_t timeMs);
  virtual void Unmute(CSndRegisteredObj* gameObj, uint32_t curve, uint32_t timeMs);
  virtual void UnmuteAll(uint32_t curve, uint32_t timeMs);
  virtual void UnmuteAllObjects(uint32_t curve, uint32_t timeMs);
  // Effect bypass bits under the mask for one game object, or with null for the global
  // record and every game object's; the reset takes the bank's bits back.
  virtual void BypassFX(uint32_t bits, uint32_t mask, CSndRegisteredObj* gameObj);
  virtual void ResetBypassFX(uint32_t mask, CSndRegisteredObj* gameObj);
  // Every game object's record takes the bits under the mask.
  virtual void BypassFXOnAllObjects(uint32_t bits, uint32_t mask);
  // The record of the game object made on first need (and the node listed as changed
  // for it), or the global one for null; null when it cannot be made. Only nodes keep
  // records of single game objects: the base answers null for them.
  virtual CSndPerObjectParams* GetPerObjectRecord(CSndRegisteredObj* gameObj);
  // The record if it exists, without making it.
  CSndPerObjectParams* FindPerObjectRecord(const CSndRegisteredObj* gameObj) const;
  uint32_t GetNumObjectRecords() const { return m_pObjectRecords != nullptr ? m_pObjectRecords->Count() : 0; }

  // ---- effects ---------------------------------------------------------------------

  // The slot's effect with a reference (releasing one `out` held) and its bypass,
  // answered by the parent unless the node's effects override it.
  virtual void GetFX(uint32_t slot, SndFxLookup& out, CSndRegisteredObj* gameObj);
  // The same walk: the media ID the slot's effect uses under `dataIndex` (0 when none),
  // 0xFFFFFFFF without an effect.
  virtual SndUniqueID GetFXDataID(uint32_t slot, uint32_t dataIndex);
  virtual bool GetBypassAllFX(CSndRegisteredObj* gameObj);
  // The node's own slot, without the walk.
  bool IsFXBypassed(uint32_t slot, CSndRegisteredObj* gameObj) const;
  // SND_InvalidParameter for a slot of 4 or more, SND_InsufficientMemory without room
  // for the effects.
  SNDRESULT SetFX(uint32_t slot, SndUniqueID effectID, bool isShareSet);
  // SND_Fail when the node has no effects.
  SNDRESULT RemoveFX(uint32_t slot);
  SNDRESULT SetFXRendered(uint32_t slot, bool rendered);
  SNDRESULT SetFXBypass(uint32_t bits, uint32_t mask);
  const SndFXChunk* GetFXChunk() const { return m_pFXChunk; }

  // ---- motion ----------------------------------------------------------------------

  // The motion volume and low-pass of the node and of those above it for the game
  // object; `first` on the call that starts the walk.
  virtual void GetFeedbackParameters(SndFeedbackParams& record, CSndRegisteredObj* gameObj, bool first);
  virtual void SetFeedbackVolume(CSndRegisteredObj* gameObj, uint32_t kind, float value, uint32_t curve,
                                 uint32_t timeMs);
  virtual void ResetFeedbackVolumeAllObjects(uint32_t curve, uint32_t timeMs);
  // The range goes to nodes that keep ranges.
  virtual void SetInitialFeedbackVolume(float db, float min = 0.0f, float max = 0.0f);
  virtual void SetInitialFeedbackLPF(float lpf, float min = 0.0f, float max = 0.0f);
  virtual CSndParameterNodeBase* GetFeedbackBusNode() const;
  virtual void SetFeedbackBusNode(CSndParameterNodeBase* bus);
  // The node's own motion bus or, when it has none, the master motion bus, which the
  // node then joins as a child; null when neither exists.
  CSndParameterNodeBase* GetFeedbackBus();
  virtual float GetEffectiveFeedbackVolume(CSndRegisteredObj* gameObj);
  virtual float GetEffectiveFeedbackLPF(CSndRegisteredObj* gameObj);
  const SndFeedbackInfo* GetFeedbackInfo() const { return m_pFeedback; }

  // ---- the bank --------------------------------------------------------------------

  // The node-base record at the reader's position: 1, or the first failure (the rest of
  // the record is not read). A partial load refreshes the effects of a node that
  // exists and reads nothing after them; `feedback` is the bank's flag.
  SNDRESULT SetNodeBaseParams(plat::ByteReader& reader, bool partialLoad, bool feedback);
  virtual SNDRESULT SetInitialFxParams(plat::ByteReader& reader, bool partialLoad);
  virtual SNDRESULT SetInitialParams(plat::ByteReader& reader);
  virtual SNDRESULT SetPositioningParams(plat::ByteReader& /*reader*/) { return SND_Success; }
  virtual SNDRESULT SetAdvSettingsParams(plat::ByteReader& /*reader*/) { return SND_Success; }
  SNDRESULT SetInitialRTPC(plat::ByteReader& reader);
  // Part of the record: the state groups the node follows and their states.
  SNDRESULT SetInitialStateGroups(plat::ByteReader& reader);
  SNDRESULT SetInitialFeedbackParams(plat::ByteReader& reader);
  // dB (stored in tenths, rounded half away from zero), cents and the low-pass value
  // (both truncated), each with its range. The playing instances are told the change.
  virtual void SetInitialVolume(float db, float min, float max);
  virtual void SetInitialLFE(float db, float min, float max);
  virtual void SetInitialPitch(float cents, float min, float max);
  virtual void SetInitialLPF(float lpf, float min, float max);
  virtual void SetLoopRange(uint16_t /*min*/, uint16_t /*max*/) {}

  // Picks and launches the next item of a continuous play; SND_Fail where nothing can.
  virtual SNDRESULT PlayAndContinue(SndPlaybackParams& /*params*/) { return SND_Fail; }

  int16_t GetBaseVolume() const { return m_volume; } // tenths of dB
  int16_t GetBaseLFE() const { return m_lfe; }       // tenths of dB
  int16_t GetBasePitch() const { return m_pitch; }
  uint8_t GetBaseLPF() const { return m_lpf; }
  uint8_t GetFlags() const { return m_flagsA; }
  uint8_t GetFlagsB() const { return m_flagsB; }

protected:
  using CSndHierarchyNode::CSndHierarchyNode;

  // The records a node keeps for single game objects.
  using SndObjectRecords = SndKeyArray<CSndRegisteredObj*, CSndPerObjectParams*, 8>;
  using SndStateGroupList = SndKeyArray<uint32_t, CSndStateGroupChunk*, 1>;

  // A node whose state transitions still run gives their activity back up its routes
  // before it leaves them.
  void LeaveOwners() override;

  // The effect bypass bits in force for the game object.
  uint8_t BypassBits(const CSndRegisteredObj* gameObj) const;
  // The node's own answer of GetStateSyncTypes.
  bool GetOwnStateSyncTypes(uint32_t stateGroupID, SndPoolArray<uint32_t>& types) const;
  // Steps of the destruction.
  void DestroyObjectRecords();
  void EndStateGroups();
  void StopStateTransitions();
  // The record's offsets for the mask's bits, and its mute ratio into the map.
  static void AddRecordValues(const CSndPerObjectParams& record, SndAudioParams& params, uint32_t mask,
                              CSndMuteMap* muteMap);
  // The feedback offsets of the global record and of the game object's.
  float GetRecordsFeedbackVolume(CSndRegisteredObj* gameObj) const;
  // Makes a record of a single game object; null when it cannot be made.
  CSndPerObjectParams* GetOrCreateObjectRecord(CSndRegisteredObj* gameObj);
  // The resets of one offset (SndObjectField): kind 0 for every game object's record
  // whose offset is set, then for the global record when there is one.
  void ResetAllRecords(uint32_t field, uint32_t curve, uint32_t timeMs);

  static void SetFlag(uint8_t& flags, uint8_t bit, bool set) {
    flags = set ? static_cast<uint8_t>(flags | bit) : static_cast<uint8_t>(flags & ~bit);
  }

  // The pointer the game-parameter manager knows the node by.
  void* RTPCSubscriber() { return static_cast<CSndParameterNodeBase*>(this); }
  const void* RTPCSubscriber() const { return static_cast<const CSndParameterNodeBase*>(this); }

  // Steps of GetAudioParameters: the node's own terms, then the nodes above.
  void AddOwnAudioParameters(SndAudioParams& params, uint32_t mask, CSndRegisteredObj* gameObj) const;
  SNDRESULT GetAudioParametersAbove(SndAudioParams& params, uint32_t mask, CSndRegisteredObj* gameObj,
                                    CSndMuteMap* muteMap, SndAudioParams* ranges, bool busPending);

  // The limit for a game object that starts counting here.
  uint16_t InitialInstanceLimit(CSndRegisteredObj* gameObj) const;
  void ApplyMaxNumInstances(uint16_t limit, CSndRegisteredObj* gameObj, SndInstanceCount& entry);
  // Asks the voice pipeline to kill the lowest-priority instance of the object under
  // this node; false when nothing could be.
  bool KillLowestPriorityInstance(float priority, CSndRegisteredObj* gameObj,
                                  CSndParameterNodeBase*& killedNode);

  SndFXChunk* GetOrCreateFXChunk();
  SndFeedbackInfo* GetOrCreateFeedback();

  SndStateGroupList* m_pStateGroups = nullptr;
  CSndPerObjectParams* m_pGlobalRecord = nullptr;
  SndObjectRecords* m_pObjectRecords = nullptr; // only nodes fill it
  SndFXChunk* m_pFXChunk = nullptr;
  int16_t m_volume = 0;           // tenths of dB
  int16_t m_lfe = 0;              // tenths of dB
  int16_t m_pitch = 0;            // cents
  uint16_t m_maxNumInstances = 0; // per game object; 0: no limit
  float m_priority = 50.0f;
  float m_distanceOffset = 0.0f;
  uint8_t m_lpf = 0;
  uint8_t m_flagsA = kSndNodeUseStates;
  uint8_t m_flagsB = 0;
  // Bit n while curves drive parameter n: one bit per parameter, so that taking out the
  // curves of one never leaves another undriven.
  uint64_t m_rtpcMask = 0;
  SndFeedbackInfo* m_pFeedback = nullptr;
  uint32_t m_actionWalk = 0; // the last request that reached the node
};
