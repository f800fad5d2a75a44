#pragma once
// A bus of the hierarchy (bank item type 8): sounds route to it, buses nest under it up
// to the master bus. It carries volume, LFE, pitch and low-pass to everything below, an
// instance limit counted over all that plays under it, up to four insert effects, and
// ducking: while anything plays under it, it lowers other buses by set amounts, with
// fades and a recovery delay before it lets them go.
//
// Everything runs on the audio thread under the engine's main lock, except the master
// bus's accessors, which the bank thread also reaches.

#include <cstdint>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndKeyArray.h"
#include "sound/hierarchy/buses/SndDuckItem.h"
#include "sound/hierarchy/nodes/SndChildList.h"

// One ducking rule: what this bus does to the target bus while something plays under it.
struct SndDuckInfo {
  float duckVolume = 0.0f; // dB
  uint32_t fadeOutMs = 0;  // towards the duck volume
  uint32_t fadeInMs = 0;   // back to 0 dB
  uint8_t curve = 4;
};

enum class SndDuckState : uint8_t { Idle = 0, Ducking = 1, Recovering = 2 };

class CSndBus : public CSndParameterNodeBase {
public:
  static constexpr uint32_t kMaxDuckRules = 100;
  static constexpr uint32_t kMaxDuckEntries = 100;
  static constexpr uint32_t kCategory = 0;
  static constexpr float kMinDuckVolume = -96.3f;

  // A new bus in the node table with one reference; the first while no master bus is
  // set becomes the master bus. Null when the pool has no room.
  [[nodiscard]] static CSndBus* Create(SndUniqueID id);
  // A bus's effects are its own: its bank record carries no override byte, and a child
  // bus that reported its parent's would run them on its own mix as well as the parent's.
  explicit CSndBus(SndUniqueID id) : CSndParameterNodeBase(id) { m_flagsB |= kSndNodeFxOverrideParent; }
  ~CSndBus() override;

  // The master bus with a reference, or null.
  static CSndBus* GetMasterBusAndAddRef();
  // Forgets the master bus: the next bus created becomes it.
  static void ClearMasterBus();
  // Sets it when none is set (a bus made otherwise than by Create).
  static void SetMasterBus(CSndBus* bus);
  bool IsMasterBus() const;

  uint32_t GetCategory() const override { return kCategory; }
  uint32_t GetSubscriberType() const override;

  // The item body, the ID first (see the bank writer's BusItem). Stops at the first
  // failing section with its result; counts that the item cannot hold fail before
  // anything is read or made.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size, bool feedback);

  // ---- children ----
  // 14 for ID 0, 15 when not loaded, 21 when the child already routes to a bus (a bus:
  // has a parent bus), 5 when already a child, 23 for itself or a bus above it.
  SNDRESULT AddChild(SndUniqueID childID) override;
  SNDRESULT RemoveChild(SndUniqueID childID) override;
  void RemoveAllChildren() override;
  SNDRESULT GetChildrenInfo(uint32_t maxCount, SndChildInfo* out, uint32_t& count, uint32_t depth) override;
  uint32_t GetNumChildren() const { return m_children.Count(); }
  SNDRESULT PrepareData() override;
  void UnPrepareData() override;

  // ---- mixing ----
  // An insert effect in a slot, or the bank's submix flag.
  bool NeedsSubmix() const;
  // The bank's submix flag alone: the bus hosts the environmental sends.
  bool HasSubmixFlag() const { return m_bSubmix; }
  CSndParameterNodeBase* GetMixingBus() override;
  CSndParameterNodeBase* GetLimitingBus() override;
  // Volume (or LFE) of the bus and its parents in dB; mode 1 goes up past mixing
  // parents, other modes stop below them.
  float GetAccumulatedVolume(uint32_t mode) const;
  float GetAccumulatedLfe(uint32_t mode) const;
  // What a mix record made for this bus ramps, in dB: the accumulated values of a bus that
  // mixes by itself below the master; nothing of any other. The master's volumes are its
  // own mix's when it mixes by itself, and a bus that mixes nothing has them folded into
  // its voices (the master into the voices under no bus at all), so that each is heard once.
  float GetMixVolume() const;
  float GetMixLfe() const;
  // A mixing bus gives the lower engine its accumulated volume and LFE, then its child
  // buses do the same.
  void RefreshLowerEngineVolumes();
  uint32_t GetChannelMask() const { return m_channelMask; }

  SNDRESULT GetAudioParameters(SndAudioParams& params, uint32_t mask, CSndRegisteredObj* gameObj,
                               CSndMuteMap* muteMap, SndAudioParams* ranges, bool busPending) override;

  // ---- counts, limits and ducking ----
  bool IncrementPlayCount(float priority, CSndRegisteredObj* gameObj, uint32_t routes, uint32_t& freed,
                          bool counted) override;
  void DecrementPlayCount(CSndRegisteredObj* gameObj, uint32_t routes, bool uncounted = false) override;
  void SetMaxNumInstances(uint16_t limit, CSndRegisteredObj* gameObj,
                          const SndGameObjList* except = nullptr) override;
  void SetParamComplex(SndRTPCSubscription* subscription, uint32_t paramID, uint32_t rtpcID, float value,
                       CSndRegisteredObj* gameObj, const SndGameObjList* keepOwn) override;
  uint16_t GetBusPlayCount() const { return m_playCount; }

  // The first ducking entry below -0.01 dB, or null.
  const SndDuckItem* IsDucked() const;
  // max(maximum duck volume, the sum of the entries).
  float GetDuckingVolume() const;
  SndDuckState GetDuckState() const { return m_duckState; }
  uint32_t GetNumDuckRules() const { return m_duckRules.Count(); }
  uint32_t GetNumDuckEntries() const { return m_duckEntries.Count(); }
  const SndDuckItem* GetDuckEntry(SndUniqueID duckingBusID) const;
  uint32_t GetRecoveryTime() const { return m_recoverySamples; } // samples
  float GetMaxDuckVolume() const { return m_maxDuckVolume; }
  // The duck-release action's turn: a bus still recovering lets its targets go.
  void DuckReleaseDue();
  // A duck entry moved this bus's ducking total.
  void DuckingVolumeChanged(float deltaDb);

  // ---- notifications and actions ----
  void NotifyParams(const SndParamNotification& notification) override;
  void MuteNotification(float ratio, CSndRegisteredObj* gameObj, const void* muteKey) override;
  void MuteNotificationAll(float ratio, const void* muteKey) override;
  void PositioningChangeNotification(float value, uint32_t paramID, CSndRegisteredObj* gameObj,
                                     const SndGameObjList* except) override;
  void ForAllPlaybackInstances(SndInstanceCallback callback, CSndRegisteredObj* gameObj,
                               void* argument) override;
  void RecalcNotification() override;
  void NotifyBypass(uint32_t bits, uint32_t mask, CSndRegisteredObj* gameObj,
                    const SndGameObjList* except) override;
  void UpdateFx(uint32_t slot) override;
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override;
  void ExecuteActionExcept(const SndNodeActionExceptParams& params) override;

  // ---- value setters from the game side: the change is told, then stored ----
  void SetBusVolume(float db);
  void SetBusLFE(float db);
  void SetBusPitch(float cents);
  void SetBusLPF(float lpf);

protected:
  // 1, or the refusal code.
  virtual SNDRESULT CanAddChild(CSndParameterNodeBase& child);
  // Binds a child to this bus, or (null) lets it go.
  virtual void BindChild(CSndParameterNodeBase& child, CSndParameterNodeBase* bus);
  virtual bool IsBusChild(const CSndParameterNodeBase& child) const;
  // Parameters 0 and 2 (feedback buses: 29 and 31) are what a bus passes on.
  virtual bool PassesToChildren(uint32_t property) const;
  // The bus parameters and the FX chunk of the item.
  SNDRESULT ReadBusParams(plat::ByteReader& reader);
  SNDRESULT ReadDuckRules(plat::ByteReader& reader);
  SNDRESULT ReadBusFx(plat::ByteReader& reader);
  void SetMaxNumInstancesBus(uint16_t limit, CSndRegisteredObj* gameObj, bool fromRTPC);
  void ApplyDuckRules();
  // A bus that goes while it ducks, or before its release comes, releases its targets.
  void LetTargetsGo();
  void ReleaseDuckEntries();
  uint16_t CurrentLimit() const;

  SndChildList m_children;
  SndKeyArray<SndUniqueID, SndDuckInfo, 4> m_duckRules;
  SndKeyArray<SndUniqueID, SndDuckItem*, 4> m_duckEntries;
  uint32_t m_channelMask = 0x3F;
  uint32_t m_recoverySamples = 0;
  float m_maxDuckVolume = kMinDuckVolume;
  uint16_t m_playCount = 0;
  uint16_t m_limitBase = 0;
  SndDuckState m_duckState = SndDuckState::Idle;
  bool m_bSubmix = false;
};

// The motion path's bus (bank item type 16): the same code; its children route their
// motion to it.
class CSndFeedbackBus : public CSndBus {
public:
  static constexpr uint32_t kCategory = 10;

  // The first constructed becomes the master motion bus. Null when the pool has no room.
  [[nodiscard]] static CSndFeedbackBus* Create(SndUniqueID id);
  explicit CSndFeedbackBus(SndUniqueID id) : CSndBus(id) {}
  ~CSndFeedbackBus() override;

  static CSndFeedbackBus* GetMasterMotionBusAndAddRef();
  // Sets it when none is set.
  static void SetMasterMotionBus(CSndFeedbackBus* bus);
  // Takes the master motion bus out and returns it with a reference, or null.
  static CSndFeedbackBus* ClearMasterMotionBus();

  uint32_t GetCategory() const override { return kCategory; }
  SNDRESULT GetAudioParameters(SndAudioParams& params, uint32_t mask, CSndRegisteredObj* gameObj,
                               CSndMuteMap* muteMap, SndAudioParams* ranges, bool busPending) override;
  void NotifyParams(const SndParamNotification& notification) override;

  // The small motion record a motion bus keeps.
  uint32_t m_motion[2] = {};

protected:
  SNDRESULT CanAddChild(CSndParameterNodeBase& child) override;
  void BindChild(CSndParameterNodeBase& child, CSndParameterNodeBase* bus) override;
  bool IsBusChild(const CSndParameterNodeBase& child) const override;
};

// Bus hooks for the bank reader, and the readers of item types 8 and 16.
struct SndBusItemReaders {
  static void Register();
  static void Unregister();
};
