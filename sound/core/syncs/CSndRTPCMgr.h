#pragma once
// Game parameters and switches: their values, globally and per game object, pushed
// through the subscribers' curves to plug-in parameters, nodes, layers and playing
// sounds; the switch of every group per game object; switch groups that follow a game
// parameter through a curve.
//
// Everything runs on the audio thread, or on the bank thread, under the engine's main
// lock: the manager has no lock of its own. A game object is its registered record;
// null means global.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/core/syncs/CSndConversionTable.h"
#include "sound/core/syncs/SndRTPCSubscription.h"

class CSndLayer;
class CSndRegisteredObj;
class CSndSwitchAware;
struct SndGameObjList;

class CSndRTPCMgr {
public:
  static constexpr uint32_t kNumBuckets = 193;

  CSndRTPCMgr() = default;
  ~CSndRTPCMgr() { Term(); }
  CSndRTPCMgr(const CSndRTPCMgr&) = delete;
  CSndRTPCMgr& operator=(const CSndRTPCMgr&) = delete;

  // SND_InsufficientMemory when the switch-subscriber list cannot be set up.
  [[nodiscard]] SNDRESULT Init();
  void Term();

  // Game-parameter values. SND_InvalidParameter for a value of no number (nothing
  // changes), SND_Fail when an entry or a value slot cannot be had.
  [[nodiscard]] SNDRESULT SetRTPCInternal(uint32_t rtpcID, float value, CSndRegisteredObj* gameObj);
  // The object's value (`specific` true), else the global one; false when neither exists.
  bool GetRTPCValue(uint32_t rtpcID, CSndRegisteredObj* gameObj, float& value, bool& specific) const;
  void ResetRTPC(uint32_t rtpcID, CSndRegisteredObj* gameObj);
  // No notification; a value of no number keeps the default. SND_Fail when the entry
  // cannot be made.
  [[nodiscard]] SNDRESULT SetDefaultParamValue(uint32_t rtpcID, float value);

  // Subscriptions. The subscriber is the pointer to the interface its kind names.
  [[nodiscard]] SNDRESULT SubscribeRTPC(void* subscriber, uint32_t rtpcID, uint32_t paramID, uint32_t curveID,
                                        uint32_t scaling, const SndRTPCGraphPoint* points, uint32_t count,
                                        CSndRegisteredObj* target, SndRTPCSubscriberKind kind);
  // `stillSubscribed`, when given, tells whether curves remain for the parameter.
  void UnSubscribeRTPCParam(void* subscriber, uint32_t paramID, uint32_t curveID,
                            bool* stillSubscribed = nullptr);
  void UnSubscribeRTPC(void* subscriber, uint32_t paramID);
  void UnSubscribeAll(void* subscriber);

  // 0.0 without a subscription.
  float GetRTPCConvertedValue(void* subscriber, uint32_t paramID, CSndRegisteredObj* gameObj) const;
  float ComputeSubscriptionValue(const SndRTPCSubscription& subscription, CSndRegisteredObj* gameObj) const;
  // The part of that value the curves bound to one game parameter give: what a
  // subscriber told of a change of that game parameter compares the new part with.
  float ComputeCurvesValue(const SndRTPCSubscription& subscription, uint32_t rtpcID,
                           CSndRegisteredObj* gameObj) const;

  // Switches. SND_Fail when no entry could be had; the subscribers are told all the same.
  [[nodiscard]] SNDRESULT SetSwitchInternal(uint32_t groupID, uint32_t switchID, CSndRegisteredObj* gameObj);
  uint32_t GetSwitch(uint32_t groupID, CSndRegisteredObj* gameObj) const;
  [[nodiscard]] SNDRESULT SubscribeSwitch(CSndSwitchAware* subscriber, uint32_t groupID,
                                          bool plainOnly = false);
  void UnSubscribeSwitch(CSndSwitchAware* subscriber);
  // Binds a switch group to a game parameter through a curve whose y values are switch IDs.
  [[nodiscard]] SNDRESULT AddSwitchRTPC(uint32_t groupID, uint32_t rtpcID, const SndRTPCGraphPoint* points,
                                        uint32_t count);
  void RemoveSwitchRTPC(uint32_t groupID);

  // Layers follow their cross-fade game parameter.
  [[nodiscard]] SNDRESULT RegisterLayer(uint32_t rtpcID, CSndLayer* layer);
  void UnregisterLayer(uint32_t rtpcID, CSndLayer* layer);

  // Forgets everything kept for the object, telling nobody.
  void UnregisterGameObject(CSndRegisteredObj* gameObj);

private:
  struct ValueSlot {
    CSndRegisteredObj* gameObj;
    float value;
  };
  struct Entry {
    uint32_t id = 0;
    Entry* pNext = nullptr;
    float defaultValue = 0.0f;
    SndPoolArray<ValueSlot> values;                 // by game-object address, global first
    SndPoolArray<SndRTPCSubscription*> subscribers; // by address, no duplicates
  };
  struct SwitchEntry {
    SwitchEntry* pNext;
    uint32_t groupID;
    CSndRegisteredObj* gameObj;
    uint32_t switchID;
  };
  struct SwitchSubscriber {
    CSndSwitchAware* subscriber;
    uint32_t groupID;
  };
  struct BoundSwitchGroup {
    BoundSwitchGroup* pNext = nullptr;
    uint32_t groupID = 0;
    uint32_t rtpcID = 0;
    CSndConversionTable curve;
    SndPoolArray<CSndSwitchAware*> members;
  };
  struct LayerNode {
    uint32_t rtpcID;
    CSndLayer* layer;
  };

  Entry* FindEntry(uint32_t rtpcID) const;
  Entry* FindOrCreateEntry(uint32_t rtpcID);
  static int32_t FindValue(const Entry& entry, const CSndRegisteredObj* gameObj, uint32_t& insertAt);
  // The object's value, else the global one, else the default; 0 without an entry.
  float ValueFor(uint32_t rtpcID, const CSndRegisteredObj* gameObj) const;
  static bool HasOwnValue(const Entry& entry, const CSndRegisteredObj* gameObj);

  SndRTPCSubscription* FindSubscription(void* subscriber, uint32_t paramID) const;
  static uint32_t SubscriptionBucket(const void* subscriber, uint32_t paramID);
  // Takes one curve out, and the subscription out of the entry it leaves when no
  // other curve binds the subscription to that game parameter.
  void RemoveCurve(SndRTPCSubscription& subscription, uint32_t curveID);
  void RemoveFromEntry(uint32_t rtpcID, SndRTPCSubscription* subscription);
  void FreeSubscription(SndRTPCSubscription* subscription);
  void UnlinkSubscription(SndRTPCSubscription* subscription);
  void UpdateSubscriptions(void* subscriber);
  void UpdateSubscription(SndRTPCSubscription& subscription);

  // `reset`: the value of `gameObj` goes after the notification, and the layers, which
  // fall back on a default of their own, are told once it has gone (ForgetCrossFade).
  void NotifySubscribers(Entry& entry, const float* previous, float value, CSndRegisteredObj* gameObj,
                         bool reset = false);
  // Calls `tell` for each layer registered on the game parameter.
  template <class Tell> void TellLayers(uint32_t rtpcID, Tell tell);
  // Where a walk over the entry's subscribers resumes after telling the one at `told`,
  // which was at `index` before it was told.
  static uint32_t NextSubscriberAfter(const Entry& entry, uint32_t index, uintptr_t told);
  static float SumCurves(const SndRTPCSubscription& subscription, uint32_t rtpcID, float value);
  bool BuildOwnValueList(const Entry& entry, SndPoolArray<CSndRegisteredObj*>& list,
                         SndGameObjList& out) const;

  SwitchEntry* FindSwitch(uint32_t groupID, const CSndRegisteredObj* gameObj) const;
  static uint32_t SwitchBucket(uint32_t groupID, const CSndRegisteredObj* gameObj);
  BoundSwitchGroup* FindBoundGroup(uint32_t groupID) const;
  void FreeBoundGroup(BoundSwitchGroup* group);

  Entry* m_entries[kNumBuckets] = {};
  uint32_t m_numEntries = 0;
  SwitchEntry* m_switches[kNumBuckets] = {};
  uint32_t m_numSwitches = 0;
  SndRTPCSubscription* m_subscriptions[kNumBuckets] = {};
  uint32_t m_numSubscriptions = 0;
  SndPoolArray<SwitchSubscriber> m_switchSubscribers;
  BoundSwitchGroup* m_pBoundGroups = nullptr;
  SndPoolArray<LayerNode> m_layers; // by game-parameter ID
};

// The engine's one game-parameter manager; null while the engine is down.
extern CSndRTPCMgr* g_pRTPCMgr;
