// Buses: children, mixing, instance limits and the master bus.
#include "sound/hierarchy/buses/CSndBus.h"

#include <algorithm>
#include <cmath>

#include "platform/system/CriticalSection.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/math/SndSaturate.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/buses/ISndBusLowerEngine.h"
#include "sound/hierarchy/nodes/CSndPerObjectParams.h"
#include "sound/hierarchy/nodes/SndMasterBuses.h"

namespace {

constexpr SNDRESULT kAlreadyAChild = static_cast<SNDRESULT>(5);
constexpr SNDRESULT kHasAParent = static_cast<SNDRESULT>(21);
constexpr SNDRESULT kItself = static_cast<SNDRESULT>(23);
// The motion pitch a motion bus hands on in place of the pitch.
constexpr uint32_t kSndParamFeedbackPitch = 31;

// The master buses are read and written by the bank thread that creates buses and by
// the audio thread: one lock for both.
plat::CriticalSection& MasterLock() {
  static plat::CriticalSection lock;
  return lock;
}
// Every user of the master lock takes the node table's lock first: a last Release holds
// that lock when a bus's destructor takes the master lock, and a look-up takes a
// reference (the table's lock) under the master lock.
class MasterGuard {
public:
  // Outside the analysis: the table's lock is taken only when there is an index.
  MasterGuard() NO_THREAD_SAFETY_ANALYSIS
      : table_(g_pIndex != nullptr ? &g_pIndex->GetTable(SndIndexTable::AudioNodes).GetLock() : nullptr) {
    if (table_ != nullptr) {
      table_->Enter();
    }
    MasterLock().Enter();
  }
  ~MasterGuard() NO_THREAD_SAFETY_ANALYSIS {
    MasterLock().Leave();
    if (table_ != nullptr) {
      table_->Leave();
    }
  }
  MasterGuard(const MasterGuard&) = delete;
  MasterGuard& operator=(const MasterGuard&) = delete;

private:
  plat::CriticalSection* table_;
};

CSndBus* s_pMasterBus = nullptr;
CSndFeedbackBus* s_pMasterMotionBus = nullptr;

CSndBus* ParentBusOf(const CSndParameterNodeBase& bus) {
  return static_cast<CSndBus*>(bus.GetParentNode());
}

// The audio and the motion master bus follow one rule each: the first bus of the kind
// becomes it, and it is read and handed out under the master lock.
template <class Bus> void SetMasterIfNone(Bus*& master, Bus* bus) {
  const MasterGuard lock;
  if (master == nullptr) {
    master = bus;
  }
}

// True when `bus` was the master, which it no longer is.
template <class Bus> bool ForgetIfMaster(Bus*& master, const Bus* bus) {
  const MasterGuard lock;
  if (master != bus) {
    return false;
  }
  master = nullptr;
  return true;
}

template <class Bus> Bus* MasterAndAddRef(Bus* const& master) {
  const MasterGuard lock;
  // The reference is taken under the lock, so that the bus cannot go in between.
  if (master != nullptr) {
    master->AddRef();
  }
  return master;
}

template <class Bus> Bus* CreateBus(SndUniqueID id, Bus*& master) {
  auto* const bus = SndNew<Bus>(g_DefaultPoolId, id);
  if (bus == nullptr) {
    return nullptr;
  }
  g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*bus);
  SetMasterIfNone(master, bus);
  return bus;
}

} // namespace

// ---- creation and the master bus ----------------------------------------------------

CSndBus* CSndBus::Create(SndUniqueID id) {
  return CreateBus(id, s_pMasterBus);
}

CSndBus::~CSndBus() {
  const bool wasMaster = ForgetIfMaster(s_pMasterBus, this);
  LetTargetsGo();
  ReleaseDuckEntries();
  // The states of the engine hang off the master bus: they go with it.
  if (wasMaster && g_pStateMgr != nullptr) {
    g_pStateMgr->RemoveStateGroups(true);
  }
}

CSndBus* CSndBus::GetMasterBusAndAddRef() {
  return MasterAndAddRef(s_pMasterBus);
}

void CSndBus::ClearMasterBus() {
  const MasterGuard lock;
  s_pMasterBus = nullptr;
}

void CSndBus::SetMasterBus(CSndBus* bus) {
  SetMasterIfNone(s_pMasterBus, bus);
}

bool CSndBus::IsMasterBus() const {
  const MasterGuard lock;
  return s_pMasterBus == this;
}

uint32_t CSndBus::GetSubscriberType() const {
  return static_cast<uint32_t>(SndRTPCSubscriberKind::NodeGlobalOnly);
}

CSndFeedbackBus* CSndFeedbackBus::Create(SndUniqueID id) {
  return CreateBus(id, s_pMasterMotionBus);
}

CSndFeedbackBus::~CSndFeedbackBus() {
  static_cast<void>(ForgetIfMaster(s_pMasterMotionBus, this));
}

CSndFeedbackBus* CSndFeedbackBus::GetMasterMotionBusAndAddRef() {
  return MasterAndAddRef(s_pMasterMotionBus);
}

CSndParameterNodeBase* SndGetMasterBusAndAddRef() {
  return CSndBus::GetMasterBusAndAddRef();
}

CSndParameterNodeBase* SndGetMasterMotionBusAndAddRef() {
  return CSndFeedbackBus::GetMasterMotionBusAndAddRef();
}

void CSndFeedbackBus::SetMasterMotionBus(CSndFeedbackBus* bus) {
  SetMasterIfNone(s_pMasterMotionBus, bus);
}

CSndFeedbackBus* CSndFeedbackBus::ClearMasterMotionBus() {
  const MasterGuard lock;
  CSndFeedbackBus* const bus = s_pMasterMotionBus;
  s_pMasterMotionBus = nullptr;
  if (bus != nullptr) {
    bus->AddRef();
  }
  return bus;
}

// ---- children -------------------------------------------------------------------------

bool CSndBus::IsBusChild(const CSndParameterNodeBase& child) const {
  return child.GetCategory() == kCategory;
}

bool CSndFeedbackBus::IsBusChild(const CSndParameterNodeBase& child) const {
  return child.GetCategory() == kCategory;
}

SNDRESULT CSndBus::CanAddChild(CSndParameterNodeBase& child) {
  const bool bus = IsBusChild(child);
  if (bus ? child.GetParentNode() != nullptr : child.GetOutputBusNode() != nullptr) {
    return kHasAParent;
  }
  if (m_children.Find(child.GetID()) != nullptr) {
    return kAlreadyAChild;
  }
  // A node on this bus's way up would close a loop that every walk up the routes follows.
  if (IsOrRoutesTo(child.GetID())) {
    return kItself;
  }
  return SND_Success;
}

SNDRESULT CSndFeedbackBus::CanAddChild(CSndParameterNodeBase& child) {
  if (m_children.Find(child.GetID()) != nullptr) {
    return kAlreadyAChild;
  }
  if (IsOrRoutesTo(child.GetID())) {
    return kItself;
  }
  return SND_Success;
}

void CSndBus::BindChild(CSndParameterNodeBase& child, CSndParameterNodeBase* bus) {
  if (IsBusChild(child)) {
    child.SetParent(bus);
  } else {
    child.SetOutputBus(bus);
  }
}

void CSndFeedbackBus::BindChild(CSndParameterNodeBase& child, CSndParameterNodeBase* bus) {
  // A motion bus takes a child that another owner already lists (no parent test keeps
  // it out): the child moves, or that owner would go on listing a node that may go
  // before it does.
  CSndParameterNodeBase* const previous =
      IsBusChild(child) ? child.GetParentNode() : child.GetFeedbackBusNode();
  if (bus != nullptr && previous != nullptr && previous != bus) {
    static_cast<void>(previous->RemoveChild(child.GetID()));
  }
  if (IsBusChild(child)) {
    child.SetParent(bus);
  } else {
    child.SetFeedbackBusNode(bus);
  }
}

SNDRESULT CSndBus::AddChild(SndUniqueID childID) {
  return m_children.Add(
      childID, [this](CSndParameterNodeBase& child) { return CanAddChild(child); },
      [this](CSndParameterNodeBase& child) {
        BindChild(child, this);
        AddRef();
      });
}

SNDRESULT CSndBus::RemoveChild(SndUniqueID childID) {
  if (!m_children.Remove(childID, [this](CSndParameterNodeBase& child) { BindChild(child, nullptr); })) {
    return SND_Fail;
  }
  // The child's reference on this bus goes last: it may be the bus's last.
  Release();
  return SND_Success;
}

void CSndBus::RemoveAllChildren() {
  while (!m_children.Empty()) {
    RemoveChild(m_children[0].key);
  }
}

SNDRESULT CSndBus::GetChildrenInfo(uint32_t maxCount, SndChildInfo* out, uint32_t& count, uint32_t depth) {
  m_children.GetInfo(GetID(), maxCount, out, count, depth);
  return SND_Success;
}

SNDRESULT CSndBus::PrepareData() {
  return m_children.PrepareAll();
}

void CSndBus::UnPrepareData() {
  m_children.UnprepareAll();
}

// ---- mixing ---------------------------------------------------------------------------

bool CSndBus::NeedsSubmix() const {
  if (m_bSubmix) {
    return true;
  }
  if (m_pFXChunk != nullptr) {
    for (const SndFxSlot& slot : m_pFXChunk->slots) {
      if (slot.effectID != 0) {
        return true;
      }
    }
  }
  return false;
}

CSndParameterNodeBase* CSndBus::GetMixingBus() {
  if (NeedsSubmix()) {
    return this;
  }
  CSndBus* const parent = ParentBusOf(*this);
  return parent != nullptr ? parent->GetMixingBus() : nullptr;
}

CSndParameterNodeBase* CSndBus::GetLimitingBus() {
  if (LimitsInstances()) {
    return this;
  }
  CSndBus* const parent = ParentBusOf(*this);
  return parent != nullptr ? parent->GetLimitingBus() : nullptr;
}

float CSndBus::GetAccumulatedVolume(uint32_t mode) const {
  SndAudioParams params;
  AddStateValues(params, kSndAudioParamVolume);
  float value = params.volume + m_volume * 0.1f + GetRTPCValue(SndParam_Volume, nullptr);
  if (m_pGlobalRecord != nullptr) {
    value += m_pGlobalRecord->GetOffset(SndObjectField::Volume);
  }
  value += GetDuckingVolume();
  const CSndBus* const parent = ParentBusOf(*this);
  if (parent != nullptr && (mode == 1 || !parent->NeedsSubmix())) {
    value += parent->GetAccumulatedVolume(mode);
  }
  return SndFiniteOrZero(value);
}

float CSndBus::GetAccumulatedLfe(uint32_t mode) const {
  SndAudioParams params;
  AddStateValues(params, kSndAudioParamLfe);
  float value = params.lfe + m_lfe * 0.1f + GetRTPCValue(SndParam_Lfe, nullptr);
  if (m_pGlobalRecord != nullptr) {
    value += m_pGlobalRecord->GetOffset(SndObjectField::Lfe);
  }
  value += GetDuckingVolume();
  const CSndBus* const parent = ParentBusOf(*this);
  if (parent != nullptr && (mode == 1 || !parent->NeedsSubmix())) {
    value += parent->GetAccumulatedLfe(mode);
  }
  return SndFiniteOrZero(value);
}

float CSndBus::GetMixVolume() const {
  return IsMasterBus() || !NeedsSubmix() ? 0.0f : GetAccumulatedVolume(0);
}

float CSndBus::GetMixLfe() const {
  return IsMasterBus() || !NeedsSubmix() ? 0.0f : GetAccumulatedLfe(0);
}

void CSndBus::RefreshLowerEngineVolumes() {
  if (NeedsSubmix() && g_pBusLowerEngine != nullptr) {
    const float volume = GetAccumulatedVolume(0);
    const float lfe = GetAccumulatedLfe(0);
    if (IsMasterBus()) {
      g_pBusLowerEngine->SetMasterBusVolume(volume);
      g_pBusLowerEngine->SetMasterBusLFE(lfe);
    } else {
      g_pBusLowerEngine->SetBusVolume(GetID(), volume);
      g_pBusLowerEngine->SetBusLFE(GetID(), lfe);
    }
  }
  for (uint32_t i = 0; i < m_children.Count(); ++i) {
    CSndParameterNodeBase* const child = m_children[i].value;
    if (IsBusChild(*child)) {
      static_cast<CSndBus*>(child)->RefreshLowerEngineVolumes();
    }
  }
}

SNDRESULT CSndBus::GetAudioParameters(SndAudioParams& params, uint32_t mask, CSndRegisteredObj* gameObj,
                                      CSndMuteMap* muteMap, SndAudioParams* ranges, bool /*busPending*/) {
  if (NeedsSubmix()) {
    // The bus applies its volume and LFE as a mix, not per voice.
    mask &= ~(kSndAudioParamVolume | kSndAudioParamLfe);
  } else {
    const float duck = GetDuckingVolume();
    if ((mask & kSndAudioParamVolume) != 0) {
      params.volume += duck;
    }
    if ((mask & kSndAudioParamLfe) != 0) {
      params.lfe += duck;
    }
  }
  return CSndParameterNodeBase::GetAudioParameters(params, mask, gameObj, muteMap, ranges, false);
}

SNDRESULT CSndFeedbackBus::GetAudioParameters(SndAudioParams& params, uint32_t mask,
                                              CSndRegisteredObj* gameObj, CSndMuteMap* muteMap,
                                              SndAudioParams* ranges, bool busPending) {
  // A motion voice takes the volume and pitch of its motion buses, ducking included.
  return CSndBus::GetAudioParameters(params, mask & (kSndAudioParamVolume | kSndAudioParamPitch), gameObj,
                                     muteMap, ranges, busPending);
}

// ---- notifications and actions ----------------------------------------------------

bool CSndBus::PassesToChildren(uint32_t /*property*/) const {
  return true;
}

void CSndBus::NotifyParams(const SndParamNotification& notification) {
  const bool volume = notification.property == SndParam_Volume;
  const bool lfe = notification.property == SndParam_Lfe;
  if ((volume || lfe) && NeedsSubmix()) {
    // A mixing bus applies its own volume and LFE to its mix.
    if (g_pBusLowerEngine != nullptr) {
      if (IsMasterBus()) {
        volume ? g_pBusLowerEngine->AddMasterBusVolume(notification.value)
               : g_pBusLowerEngine->AddMasterBusLFE(notification.value);
      } else {
        volume ? g_pBusLowerEngine->AddBusVolume(GetID(), notification.value)
               : g_pBusLowerEngine->AddBusLFE(GetID(), notification.value);
      }
    }
    return;
  }
  m_children.ForEachActive([&](CSndParameterNodeBase& child) { child.NotifyParams(notification); });
}

void CSndFeedbackBus::NotifyParams(const SndParamNotification& notification) {
  // What reaches a motion voice through its motion bus is its motion volume and pitch.
  SndParamNotification motion = notification;
  if (notification.property == SndParam_Volume) {
    motion.property = SndParam_FeedbackVolume;
  } else if (notification.property == SndParam_Pitch) {
    motion.property = kSndParamFeedbackPitch;
  }
  m_children.ForEachActive([&](CSndParameterNodeBase& child) { child.NotifyParams(motion); });
}

void CSndBus::MuteNotification(float ratio, CSndRegisteredObj* gameObj, const void* muteKey) {
  m_children.MuteNotification(ratio, gameObj, muteKey);
}

void CSndBus::MuteNotificationAll(float ratio, const void* muteKey) {
  m_children.MuteNotificationAll(ratio, muteKey);
}

void CSndBus::PositioningChangeNotification(float value, uint32_t paramID, CSndRegisteredObj* gameObj,
                                            const SndGameObjList* except) {
  m_children.PositioningChangeNotification(value, paramID, gameObj, except);
}

void CSndBus::ForAllPlaybackInstances(SndInstanceCallback callback, CSndRegisteredObj* gameObj,
                                      void* argument) {
  m_children.ForAllPlaybackInstances(callback, gameObj, argument);
}

void CSndBus::RecalcNotification() {
  RefreshLowerEngineVolumes();
  m_children.ForEachActive([](CSndParameterNodeBase& child) { child.RecalcNotification(); });
}

void CSndBus::NotifyBypass(uint32_t bits, uint32_t mask, CSndRegisteredObj* gameObj,
                           const SndGameObjList* except) {
  if (gameObj == nullptr && g_pBusLowerEngine != nullptr) {
    if (IsMasterBus()) {
      g_pBusLowerEngine->BypassMasterBusFX(bits, mask);
    } else {
      g_pBusLowerEngine->BypassBusFX(GetID(), bits, mask);
    }
  }
  // The bus that hosts the environmental sends bypasses them with its own bits.
  if (m_bSubmix && g_pEnvironmentMgr != nullptr) {
    g_pEnvironmentMgr->SetBypassAll((BypassBits(nullptr) & 0x11) != 0);
  }
  m_children.ForEachActive(
      [&](CSndParameterNodeBase& child) { child.NotifyBypass(bits, mask, gameObj, except); });
}

void CSndBus::UpdateFx(uint32_t slot) {
  if (g_pBusLowerEngine != nullptr && slot < kSndNumFxSlots) {
    const SndFxSlot held = m_pFXChunk != nullptr ? m_pFXChunk->slots[slot] : SndFxSlot{};
    if (IsMasterBus()) {
      g_pBusLowerEngine->SetMasterBusFX(slot, held.effectID, held.shareSet != 0);
    } else {
      g_pBusLowerEngine->SetBusFX(GetID(), slot, held.effectID, held.shareSet != 0);
    }
  }
}

SNDRESULT CSndBus::ExecuteAction(const SndNodeActionParams& params) {
  if (!IsActive()) {
    return SND_Success;
  }
  if (params.global) {
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
  // Last child first: a child that goes away takes only itself out of the list. Each is
  // held while it is told, since a stop that ends the last music playing a node whose
  // bank is gone takes the node's last reference inside its own action.
  for (uint32_t i = m_children.Count(); i-- > 0;) {
    if (i < m_children.Count() && m_children[i].value->IsActive() &&
        m_children[i].value->FirstReachedBy(params.walk)) {
      CSndParameterNodeBase* const child = m_children[i].value;
      child->AddRef();
      static_cast<void>(child->ExecuteAction(params));
      child->Release();
    }
  }
  return SND_Success;
}

void CSndBus::ExecuteActionExcept(const SndNodeActionExceptParams& params) {
  if (!IsActive()) {
    return;
  }
  if (params.gameObj == nullptr) {
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
  for (uint32_t i = m_children.Count(); i-- > 0;) {
    if (i < m_children.Count() && m_children[i].value->IsActive() &&
        !params.except.Contains(m_children[i].value->GetID()) &&
        m_children[i].value->FirstReachedBy(params.walk)) {
      CSndParameterNodeBase* const child = m_children[i].value;
      child->AddRef();
      // A node on this bus may have a parent too, which the exception list may name: what
      // lies below an excepted node is spared along every route.
      child->ExecuteActionExceptParentCheck(params);
      child->Release();
    }
  }
}

// ---- value setters ----------------------------------------------------------------

void CSndBus::SetBusVolume(float db) {
  SetInitialVolume(SndFiniteOrZero(db), 0.0f, 0.0f);
}

void CSndBus::SetBusLFE(float db) {
  SetInitialLFE(SndFiniteOrZero(db), 0.0f, 0.0f);
}

void CSndBus::SetBusPitch(float cents) {
  SetInitialPitch(SndFiniteOrZero(cents), 0.0f, 0.0f);
}

void CSndBus::SetBusLPF(float lpf) {
  SetInitialLPF(SndFiniteOrZero(lpf), 0.0f, 0.0f);
}
