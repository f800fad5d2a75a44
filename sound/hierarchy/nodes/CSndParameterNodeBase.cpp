/*
 * Answers for a node's sound parameters, priority, effects, bypasses and motion values, mostly by
 * walking from the node toward its parents and buses. Gathering adds up values along the way,
 * while priority and effects come from the nearest node that overrides its parent, or from the top
 * one. Game-parameter curves count when the node's bit mask marks the parameter as driven, and
 * their value then comes from the RTPC manager. Changes run the other way: a setter stores the
 * value first and then notifies. The records for effects and motion come from the default pool on
 * first need.
 */
#include "sound/core/engine/CSndParameterNodeBase.h"

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/math/SndSaturate.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/SndRTPCSubscription.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/hierarchy/nodes/CSndPerObjectParams.h"
#include "sound/hierarchy/nodes/SndMasterBuses.h"
#include "sound/hierarchy/nodes/SndRTPCMove.h"

namespace {

// What GetFXDataID answers when there is no effect to ask.
constexpr SndUniqueID kNoEffect = 0xFFFFFFFF;

// SetParamComplex sends these IDs to PositioningChangeNotification. An ID that is neither here nor
// a case of its switch is dropped without notice.
bool IsPositioningParam(uint32_t paramID) {
  switch (paramID) {
  case 11:
  case 12:
  case 13:
  case 14:
  case SndParam_PanLeftRight:
  case SndParam_PanFrontRear:
  case 32:
  case 34:
  case 35:
  case SndParam_PathTransitionTime:
  case 37:
    return true;
  default:
    return false;
  }
}

// The nearest node, itself first, that answers for effects: the first whose effects
// override its parent's, or the top node.
const CSndParameterNodeBase* EffectsOwner(const CSndParameterNodeBase* node) {
  while ((node->GetFlagsB() & kSndNodeFxOverrideParent) == 0 && node->GetParentNode() != nullptr) {
    node = node->GetParentNode();
  }
  return node;
}

} // namespace

CSndParameterNodeBase::~CSndParameterNodeBase() {
  // Set ahead of the teardown, so that whatever the calls below reach can already see it.
  m_flagsA |= kSndNodeBeingDestroyed;
  DestroyObjectRecords();
  SndDelete(g_DefaultPoolId, m_pFXChunk);
  m_pFXChunk = nullptr;
  // Only the node's own curves set the bits; a node without any never told the manager.
  if (m_rtpcMask != 0 && g_pRTPCMgr != nullptr) {
    g_pRTPCMgr->UnSubscribeAll(RTPCSubscriber());
  }
  m_rtpcMask = 0;
  SndDelete(g_DefaultPoolId, m_pGlobalRecord);
  m_pGlobalRecord = nullptr;
  EndStateGroups();
  if (m_pFeedback != nullptr) {
    // The bus is told by ID while the record still holds its pointer; with the record deleted
    // first, the node could no longer find the bus that lists it.
    if (m_pFeedback->pBus != nullptr) {
      m_pFeedback->pBus->RemoveChild(GetID());
    }
    SndDelete(g_DefaultPoolId, m_pFeedback);
    m_pFeedback = nullptr;
  }
}

void CSndParameterNodeBase::LeaveOwners() {
  // Running state transitions keep the node and the nodes above it active; the counts
  // go back while the parent and the bus are still linked.
  StopStateTransitions();
  CSndHierarchyNode::LeaveOwners();
}

// ---- game parameters ----------------------------------------------------------------

bool CSndParameterNodeBase::IsRTPCDriven(uint32_t paramID) const {
  // The range test has to come first, because shifting a 64-bit value by 64 or more is undefined.
  // Parameter 3 tests bit 3, the value 8.
  return paramID < kSndNumNodeParamBits && (m_rtpcMask & (uint64_t{1} << paramID)) != 0;
}

uint32_t CSndParameterNodeBase::GetSubscriberType() const {
  return static_cast<uint32_t>(SndRTPCSubscriberKind::Node);
}

// An undriven parameter gives 0.0, so callers that add the curve to a stored value need no test.
// Callers where the curve replaces the stored value, such as GetPriority and IsFXBypassed, must
// ask IsRTPCDriven first, or they would take that 0.0 for a real value.
float CSndParameterNodeBase::GetRTPCValue(uint32_t paramID, CSndRegisteredObj* gameObj) const {
  if (!IsRTPCDriven(paramID) || g_pRTPCMgr == nullptr) {
    return 0.0f;
  }
  // A subscriber of the global-only kind asks without a game object, whichever object the caller
  // named.
  const bool globalOnly = GetSubscriberType() == static_cast<uint32_t>(SndRTPCSubscriberKind::NodeGlobalOnly);
  return SndFiniteOrZero(g_pRTPCMgr->GetRTPCConvertedValue(const_cast<void*>(RTPCSubscriber()), paramID,
                                                           globalOnly ? nullptr : gameObj));
}

// Turns a moved game parameter into a notice for the playing instances. Parameters that are summed
// along the hierarchy send the difference; the others send the new value, and priority and the
// instance limit do so only when this node is the one that decides them.
void CSndParameterNodeBase::SetParamComplex(SndRTPCSubscription* subscription, uint32_t paramID,
                                            uint32_t rtpcID, float value, CSndRegisteredObj* gameObj,
                                            const SndGameObjList* keepOwn) {
  const SndRTPCMove move = SndMoveOfRTPC(subscription, rtpcID, value, gameObj);
  const float before = move.before;
  const float now = move.now;
  switch (paramID) {
  case SndParam_Volume:
  case SndParam_Lfe:
  case SndParam_Pitch:
  case SndParam_Lpf:
  case SndParam_FeedbackVolume:
  case SndParam_FeedbackLpf:
    // Instances already carry the old value in their sum, so a volume curve going from -6 to -2 dB
    // sends +4.
    ParamNotification(paramID, now - before, gameObj, keepOwn);
    break;
  case SndParam_Priority:
    // The same rule by which GetPriority picks its node: below a parent that decides, this node's
    // curve has no say.
    if (PriorityOverridesParent() || GetParentNode() == nullptr) {
      NotifyParams(SndParamNotification{SndParam_Priority, now, gameObj, keepOwn});
    }
    break;
  case SndParam_MaxInstances:
    if (LimitsInstances()) {
      // The curve's float is clamped to 16 bits, so 70000 becomes 65535 rather than wrapping round
      // to a small limit.
      SetMaxNumInstances(SndSaturateCast<uint16_t>(now), gameObj, keepOwn);
    }
    break;
  case SndParam_BypassFx0:
  case SndParam_BypassFx0 + 1:
  case SndParam_BypassFx0 + 2:
  case SndParam_BypassFx0 + 3:
  case SndParam_BypassAllFx: {
    // The bypass IDs run on from SndParam_BypassFx0, so the third slot's, SndParam_BypassFx0 + 2,
    // gives 1 << 2 = 4. The same bit serves as the mask, which leaves the other slots' state
    // alone.
    const uint32_t bit = 1u << (paramID - SndParam_BypassFx0);
    NotifyBypass(now != 0.0f ? bit : 0u, bit, gameObj, keepOwn);
    break;
  }
  default:
    if (IsPositioningParam(paramID)) {
      PositioningChangeNotification(now, paramID, gameObj, keepOwn);
    }
    break;
  }
}

void CSndParameterNodeBase::UnsetRTPC(uint32_t paramID, uint32_t curveID) {
  bool stillDriven = false;
  if (g_pRTPCMgr != nullptr) {
    g_pRTPCMgr->UnSubscribeRTPCParam(RTPCSubscriber(), paramID, curveID, &stillDriven);
  }
  // Another curve may still drive the parameter, and then the bit has to stay, or GetRTPCValue
  // would ignore that curve. Without a manager nothing drives it and the bit goes.
  if (!stillDriven && paramID < kSndNumNodeParamBits) {
    m_rtpcMask &= ~(uint64_t{1} << paramID);
  }
  // Comes after the mask is settled, because GetRTPCValue reads the mask to decide whether a curve
  // counts.
  RecalcNotification();
  UpdatePositioningRTPCFlag();
}

void CSndParameterNodeBase::ParamNotification(uint32_t property, float delta, CSndRegisteredObj* gameObj,
                                              const SndGameObjList* except) {
  NotifyParams(SndParamNotification{property, SndFiniteOrZero(delta), gameObj, except});
}

void CSndParameterNodeBase::SetUseState(bool useState) {
  SetFlag(m_flagsA, kSndNodeUseStates, useState);
  RecalcStateValues();
}

// ---- gathering ----------------------------------------------------------------------

void CSndParameterNodeBase::AddOwnAudioParameters(SndAudioParams& params, uint32_t mask,
                                                  CSndRegisteredObj* gameObj) const {
  // m_volume and m_lfe count tenths of a dB: a stored -35 adds -3.5. Pitch and low-pass are stored
  // in whole units. A parameter outside the mask is skipped together with its curve look-up.
  if ((mask & kSndAudioParamVolume) != 0) {
    params.volume += m_volume * 0.1f + GetRTPCValue(SndParam_Volume, gameObj);
  }
  if ((mask & kSndAudioParamPitch) != 0) {
    params.pitch += static_cast<float>(m_pitch) + GetRTPCValue(SndParam_Pitch, gameObj);
  }
  if ((mask & kSndAudioParamLpf) != 0) {
    params.lpf += static_cast<float>(m_lpf) + GetRTPCValue(SndParam_Lpf, gameObj);
  }
  if ((mask & kSndAudioParamLfe) != 0) {
    params.lfe += m_lfe * 0.1f + GetRTPCValue(SndParam_Lfe, gameObj);
  }
}

// `busPending` stays true until the voice's output bus has been entered, so that one bus chain is
// counted and no second. Take a sound without a bus, its parent P on bus B, and P's parent G on
// bus C. The sound passes true to P; P has a bus, so it passes false to G and then adds B. G finds
// false and leaves C out.
SNDRESULT CSndParameterNodeBase::GetAudioParametersAbove(SndAudioParams& params, uint32_t mask,
                                                         CSndRegisteredObj* gameObj, CSndMuteMap* muteMap,
                                                         SndAudioParams* ranges, bool busPending) {
  CSndParameterNodeBase* const parent = GetParentNode();
  CSndParameterNodeBase* const bus = GetOutputBusNode();
  if (busPending && bus != nullptr) {
    if (parent != nullptr) {
      parent->GetAudioParameters(params, mask, gameObj, muteMap, ranges, false);
    }
    // From here the bus climbs through its own parents, with false so that neither they nor the
    // master are entered a second time.
    bus->GetAudioParameters(params, mask, gameObj, muteMap, ranges, false);
  } else if (parent != nullptr) {
    parent->GetAudioParameters(params, mask, gameObj, muteMap, ranges, busPending);
  } else if (busPending) {
    // Under no bus at all the voice is mixed on the master, whose values it carries as
    // any voice does those of its buses.
    if (CSndParameterNodeBase* const master = SndGetMasterBusAndAddRef()) {
      master->GetAudioParameters(params, mask, gameObj, muteMap, ranges, false);
      // Gives back the reference the getter took; the master was needed just for the call above.
      master->Release();
    }
  }
  return SND_Success;
}

// The plain form, with state, own and global values. Single-object records, layers and random
// draws are added by CSndParameterNode's override, so a value added here has to be added there as
// well.
SNDRESULT CSndParameterNodeBase::GetAudioParameters(SndAudioParams& params, uint32_t mask,
                                                    CSndRegisteredObj* gameObj, CSndMuteMap* muteMap,
                                                    SndAudioParams* ranges, bool busPending) {
  AddStateValues(params, mask);
  AddOwnAudioParameters(params, mask, gameObj);
  if (m_pGlobalRecord != nullptr) {
    AddRecordValues(*m_pGlobalRecord, params, mask, muteMap);
  }
  return GetAudioParametersAbove(params, mask, gameObj, muteMap, ranges, busPending);
}

// The priority and the distance offset come from the same node, the first that overrides its
// parent or else the top one. A driven priority replaces the stored one and is not added to it.
SndNodePriority CSndParameterNodeBase::GetPriority(CSndRegisteredObj* gameObj) const {
  const CSndParameterNodeBase* node = this;
  while ((node->m_flagsA & kSndNodePriorityOverridesParent) == 0 && node->GetParentNode() != nullptr) {
    node = node->GetParentNode();
  }
  SndNodePriority priority;
  priority.priority = node->IsRTPCDriven(SndParam_Priority) ? node->GetRTPCValue(SndParam_Priority, gameObj)
                                                            : node->m_priority;
  priority.distanceOffset =
      (node->m_flagsA & kSndNodeApplyDistanceOffset) != 0 ? node->m_distanceOffset : 0.0f;
  return priority;
}

// ---- the hierarchy ------------------------------------------------------------------

namespace {

// Where a walk toward the buses goes on from a node that is not a bus: its own output
// bus, else its parent, whose bus it then shares.
CSndParameterNodeBase* TowardBus(const CSndParameterNodeBase& node) {
  CSndParameterNodeBase* const bus = node.GetOutputBusNode();
  return bus != nullptr ? bus : node.GetParentNode();
}

} // namespace

bool CSndParameterNodeBase::IsOrRoutesTo(SndUniqueID id) const {
  // Depth first over a small stack of its own: no bank can make the walk recurse.
  constexpr uint32_t kMaxPending = 64;
  constexpr uint32_t kMaxVisits = 4096;
  const CSndParameterNodeBase* pending[kMaxPending];
  uint32_t count = 0;
  pending[count++] = this;
  for (uint32_t visits = 0; count != 0; ++visits) {
    const CSndParameterNodeBase* const node = pending[--count];
    // Both limits answer true, so false means that every route was followed to its end. Visited
    // nodes are not remembered: a bus reached by two routes is walked twice, and a loop such as A
    // to B to A runs until the visit limit.
    if (node->GetID() == id || visits == kMaxVisits) {
      return true;
    }
    for (const CSndParameterNodeBase* const next :
         {node->GetParentNode(), node->GetOutputBusNode(), node->GetFeedbackBusNode()}) {
      if (next == nullptr) {
        continue;
      }
      if (count == kMaxPending) {
        return true;
      }
      pending[count++] = next;
    }
  }
  return false;
}

// Passes the question one step toward the buses at a time. This version ends in null where a node
// has neither an output bus nor a parent; GetLimitingBus works the same way.
CSndParameterNodeBase* CSndParameterNodeBase::GetMixingBus() {
  CSndParameterNodeBase* const next = TowardBus(*this);
  return next != nullptr ? next->GetMixingBus() : nullptr;
}

CSndParameterNodeBase* CSndParameterNodeBase::GetLimitingBus() {
  CSndParameterNodeBase* const next = TowardBus(*this);
  return next != nullptr ? next->GetLimitingBus() : nullptr;
}

namespace {

bool IsOrIsAbove(const CSndParameterNodeBase* node, SndUniqueID id) {
  for (; node != nullptr; node = node->GetParentNode()) {
    if (node->GetID() == id) {
      return true;
    }
  }
  return false;
}

} // namespace

// Two conditions run along one walk up the parents. `compare` lets parents match until a node with
// its own instance limit has been passed; `busExamined` makes sure that just the nearest output
// bus, with the buses above it, is looked at. For a sound with its own limit under P, where P
// plays on bus B, the sound and B match but P does not.
bool CSndParameterNodeBase::IsOrIsChildOf(SndUniqueID id) const {
  bool compare = true;
  bool busExamined = false;
  for (const CSndParameterNodeBase* node = this; node != nullptr; node = node->GetParentNode()) {
    if (compare && node->GetID() == id) {
      return true;
    }
    const CSndParameterNodeBase* const bus = node->GetOutputBusNode();
    if (!busExamined && bus != nullptr) {
      busExamined = true;
      if (IsOrIsAbove(bus, id)) {
        return true;
      }
    }
    // Tested after the comparison, so a node with its own limit still matches its own ID and cuts
    // off just the nodes above.
    if ((node->m_flagsA & kSndNodeLimitOverridesParent) != 0) {
      compare = false;
    }
  }
  return false;
}

// The walk of IsOrIsChildOf without the cut-off: a parent matches even above a node that has its
// own limit.
bool CSndParameterNodeBase::IsOrIsChildOfBus(SndUniqueID id) const {
  bool busExamined = false;
  for (const CSndParameterNodeBase* node = this; node != nullptr; node = node->GetParentNode()) {
    if (node->GetID() == id) {
      return true;
    }
    const CSndParameterNodeBase* const bus = node->GetOutputBusNode();
    if (!busExamined && bus != nullptr) {
      busExamined = true;
      if (IsOrIsAbove(bus, id)) {
        return true;
      }
    }
  }
  return false;
}

// ---- actions ------------------------------------------------------------------------

void CSndParameterNodeBase::ExecuteActionExceptParentCheck(const SndNodeActionExceptParams& params) {
  // Starts at the parent, since an excepted node spares everything below it. The node itself is
  // not tested here; ExecuteActionExcept receives the same list.
  for (const CSndParameterNodeBase* node = GetParentNode(); node != nullptr; node = node->GetParentNode()) {
    if (params.except.Contains(node->GetID())) {
      return;
    }
  }
  ExecuteActionExcept(params);
}

namespace {

// Fields not set here keep the defaults of SndNodeActionParams. Stop, Pause and Resume differ in
// nothing but the kind they pass.
SndNodeActionParams PlainRequest(SndNodeActionKind kind, CSndRegisteredObj* gameObj, SndPlayingID playingID,
                                 uint32_t transitionMs, uint32_t curve) {
  SndNodeActionParams params;
  params.kind = kind;
  params.gameObj = gameObj;
  params.playingID = playingID;
  params.transitionMs = transitionMs;
  params.curve = curve;
  return params;
}

} // namespace

void CSndParameterNodeBase::Stop(CSndRegisteredObj* gameObj, SndPlayingID playingID, uint32_t transitionMs,
                                 uint32_t curve) {
  ExecuteAction(PlainRequest(SndNodeActionKind::Stop, gameObj, playingID, transitionMs, curve));
}

void CSndParameterNodeBase::Pause(CSndRegisteredObj* gameObj, SndPlayingID playingID, uint32_t transitionMs,
                                  uint32_t curve) {
  ExecuteAction(PlainRequest(SndNodeActionKind::Pause, gameObj, playingID, transitionMs, curve));
}

void CSndParameterNodeBase::Resume(CSndRegisteredObj* gameObj, SndPlayingID playingID, uint32_t transitionMs,
                                   uint32_t curve) {
  ExecuteAction(PlainRequest(SndNodeActionKind::Resume, gameObj, playingID, transitionMs, curve));
}

// ---- media --------------------------------------------------------------------------

SNDRESULT CSndParameterNodeBase::PrepareNodeData(SndUniqueID id) {
  if (g_pIndex == nullptr) {
    return SND_Fail;
  }
  auto* const node =
      static_cast<CSndParameterNodeBase*>(g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id));
  if (node == nullptr) {
    return SND_Fail;
  }
  const SNDRESULT result = node->PrepareData();
  // On success the look-up's reference is kept as the preparation's hold on the node, until
  // UnPrepareNodeData gives it back. A failed prepare holds nothing and must not be undone.
  if (result != SND_Success) {
    node->Release();
  }
  return result;
}

// Call it once for each successful PrepareNodeData. With one other holder the count goes from 2 to
// 3 at the look-up and down to 1 after the two releases; an extra call would give back a reference
// that belongs to someone else.
void CSndParameterNodeBase::UnPrepareNodeData(SndUniqueID id) {
  if (g_pIndex == nullptr) {
    return;
  }
  auto* const node =
      static_cast<CSndParameterNodeBase*>(g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id));
  if (node == nullptr) {
    return;
  }
  node->UnPrepareData();
  node->Release(); // the look-up's
  node->Release(); // the one the prepare kept
}

// ---- effects ------------------------------------------------------------------------

SndFXChunk* CSndParameterNodeBase::GetOrCreateFXChunk() {
  if (m_pFXChunk == nullptr) {
    m_pFXChunk = SndNew<SndFXChunk>(g_DefaultPoolId);
  }
  return m_pFXChunk;
}

void CSndParameterNodeBase::SetEffect(uint32_t slot, SndUniqueID effectID, bool isShareSet) {
  // The core's callers have checked the slot; nothing else can fail but memory, which
  // leaves the slot empty.
  (void)SetFX(slot, effectID, isShareSet);
}

SNDRESULT CSndParameterNodeBase::SetFX(uint32_t slot, SndUniqueID effectID, bool isShareSet) {
  if (slot >= kSndNumFxSlots) {
    return SND_InvalidParameter;
  }
  SndFXChunk* const chunk = GetOrCreateFXChunk();
  if (chunk == nullptr) {
    return SND_InsufficientMemory;
  }
  SndFxSlot& held = chunk->slots[slot];
  const uint8_t shareSet = isShareSet ? 1 : 0;
  // The same effect of the same kind ends here, so setting it again disturbs no playing voice. The
  // same ID with the other kind goes on, because it is looked up in another table.
  if (held.effectID == effectID && held.shareSet == shareSet) {
    return SND_Success;
  }
  // Both fields are written before the two calls, so that a GetFX made from within them finds the
  // new effect.
  held.effectID = effectID;
  held.shareSet = shareSet;
  RecalcNotification();
  UpdateFx(slot);
  return SND_Success;
}

// A node that has no effects record fails, while an empty slot in an existing record succeeds
// without a notification. An effect ID of 0 marks the empty slot.
SNDRESULT CSndParameterNodeBase::RemoveFX(uint32_t slot) {
  if (slot >= kSndNumFxSlots) {
    return SND_InvalidParameter;
  }
  if (m_pFXChunk == nullptr) {
    return SND_Fail;
  }
  SndFxSlot& held = m_pFXChunk->slots[slot];
  if (held.effectID != 0) {
    held.effectID = 0;
    held.shareSet = 0;
    RecalcNotification();
    UpdateFx(slot);
  }
  return SND_Success;
}

SNDRESULT CSndParameterNodeBase::SetFXRendered(uint32_t slot, bool rendered) {
  if (slot >= kSndNumFxSlots) {
    return SND_InvalidParameter;
  }
  // Having no record already means not rendered, so none is made just to store that.
  if (m_pFXChunk == nullptr && !rendered) {
    return SND_Success;
  }
  SndFXChunk* const chunk = GetOrCreateFXChunk();
  if (chunk == nullptr) {
    return SND_InsufficientMemory;
  }
  chunk->slots[slot].rendered = rendered ? 1 : 0;
  // A slot marked as rendered gives up the effect it holds. The mark is stored first and stays,
  // since RemoveFX clears just the ID and the share-set mark.
  if (rendered && chunk->slots[slot].effectID != 0) {
    return RemoveFX(slot);
  }
  return SND_Success;
}

// Bits outside the mask keep their value. With 0101 stored, bits 0010 and mask 0011, `wanted` is
// 0010, the stored part left over is 0100, and the result is 0110.
SNDRESULT CSndParameterNodeBase::SetFXBypass(uint32_t bits, uint32_t mask) {
  const auto wanted = static_cast<uint8_t>(bits & mask & kSndFxBypassBits);
  if (m_pFXChunk == nullptr && wanted == 0) {
    return SND_Success;
  }
  SndFXChunk* const chunk = GetOrCreateFXChunk();
  if (chunk == nullptr) {
    return SND_InsufficientMemory;
  }
  chunk->bypassBits = static_cast<uint8_t>((chunk->bypassBits & ~mask) | wanted);
  // Records of game objects are consulted before the node's own bits, so they have to take the
  // change too, or their objects would go on with the old setting.
  BypassFXOnAllObjects(wanted, mask);
  NotifyBypass(wanted, mask, nullptr);
  return SND_Success;
}

uint8_t CSndParameterNodeBase::BypassBits(const CSndRegisteredObj* gameObj) const {
  // The game object's record, else the global one, else the bank's bits.
  if (gameObj != nullptr) {
    // The first record found answers alone; its bits are not merged with those of the global
    // record or the node.
    if (const CSndPerObjectParams* const record = FindPerObjectRecord(gameObj)) {
      return record->GetBypassBits();
    }
  }
  if (m_pGlobalRecord != nullptr) {
    return m_pGlobalRecord->GetBypassBits();
  }
  return m_pFXChunk != nullptr ? m_pFXChunk->bypassBits : 0;
}

// Looks at this node's own slots, without a walk to the parent. An empty slot counts as not
// bypassed, and a driven parameter replaces the stored bits even when its value is zero.
bool CSndParameterNodeBase::IsFXBypassed(uint32_t slot, CSndRegisteredObj* gameObj) const {
  if (m_pFXChunk == nullptr || slot >= kSndNumFxSlots || m_pFXChunk->slots[slot].effectID == 0) {
    return false;
  }
  if (IsRTPCDriven(SndParam_BypassFx0 + slot)) {
    return GetRTPCValue(SndParam_BypassFx0 + slot, gameObj) != 0.0f;
  }
  return (BypassBits(gameObj) & (1u << slot)) != 0;
}

// The nearest node that overrides its parent fills `out`, or the top one. `out` owns a reference
// on its effect: it must come in holding null or a referenced effect, and the caller has to
// release what it holds in the end.
void CSndParameterNodeBase::GetFX(uint32_t slot, SndFxLookup& out, CSndRegisteredObj* gameObj) {
  if ((m_flagsB & kSndNodeFxOverrideParent) == 0 && GetParentNode() != nullptr) {
    GetParentNode()->GetFX(slot, out, gameObj);
    return;
  }
  CSndIndexable* effect = nullptr;
  bool bypassed = false;
  if (m_pFXChunk != nullptr && slot < kSndNumFxSlots && m_pFXChunk->slots[slot].effectID != 0 &&
      g_pIndex != nullptr) {
    const SndFxSlot& held = m_pFXChunk->slots[slot];
    const SndIndexTable table = held.shareSet != 0 ? SndIndexTable::FxShareSets : SndIndexTable::FxCustoms;
    effect = g_pIndex->GetTable(table).GetPtrAndAddRef(held.effectID);
    bypassed = IsFXBypassed(slot, gameObj);
  }
  // The old effect is released after the new one has been referenced. When both are the same
  // object, the other order could drop its last reference in between. An empty slot also clears
  // what `out` held.
  if (out.effect != nullptr) {
    out.effect->Release();
  }
  out.effect = effect;
  out.bypassed = bypassed;
}

SndUniqueID CSndParameterNodeBase::GetFXDataID(uint32_t slot, uint32_t dataIndex) {
  const CSndParameterNodeBase* const owner = EffectsOwner(this);
  const SndFXChunk* const chunk = owner->m_pFXChunk;
  if (chunk == nullptr || slot >= kSndNumFxSlots || chunk->slots[slot].effectID == 0 || g_pIndex == nullptr) {
    return kNoEffect;
  }
  const SndFxSlot& held = chunk->slots[slot];
  const SndIndexTable table = held.shareSet != 0 ? SndIndexTable::FxShareSets : SndIndexTable::FxCustoms;
  CSndIndexable* const effect = g_pIndex->GetTable(table).GetPtrAndAddRef(held.effectID);
  if (effect == nullptr) {
    return kNoEffect;
  }
  // Both effect tables are taken to hold CSndFxBase objects, which the cast relies on. The
  // reference covers just this question, so the ID is copied out before the release.
  const SndUniqueID mediaID = static_cast<CSndFxBase*>(effect)->GetMediaID(dataIndex);
  effect->Release();
  return mediaID;
}

// Finds its node the way GetFX does. Without an effects record there the answer is false before a
// curve or a game object's bits are asked; with one, a driven parameter goes before the stored
// bits.
bool CSndParameterNodeBase::GetBypassAllFX(CSndRegisteredObj* gameObj) {
  if ((m_flagsB & kSndNodeFxOverrideParent) == 0 && GetParentNode() != nullptr) {
    return GetParentNode()->GetBypassAllFX(gameObj);
  }
  if (m_pFXChunk == nullptr) {
    return false;
  }
  if (IsRTPCDriven(SndParam_BypassAllFx)) {
    return GetRTPCValue(SndParam_BypassAllFx, gameObj) != 0.0f;
  }
  return (BypassBits(gameObj) & kSndBypassAllFx) != 0;
}

// ---- motion -------------------------------------------------------------------------

SndFeedbackInfo* CSndParameterNodeBase::GetOrCreateFeedback() {
  if (m_pFeedback == nullptr) {
    m_pFeedback = SndNew<SndFeedbackInfo>(g_DefaultPoolId);
  }
  return m_pFeedback;
}

CSndParameterNodeBase* CSndParameterNodeBase::GetFeedbackBusNode() const {
  return m_pFeedback != nullptr ? m_pFeedback->pBus : nullptr;
}

void CSndParameterNodeBase::SetFeedbackBusNode(CSndParameterNodeBase* bus) {
  // Clearing a bus that was never set makes no record. When a record cannot be made for a new bus,
  // the node silently stays without one, which GetFeedbackBusNode then shows as null.
  if (bus == nullptr && m_pFeedback == nullptr) {
    return;
  }
  if (SndFeedbackInfo* const feedback = GetOrCreateFeedback()) {
    feedback->pBus = bus;
  }
}

// More than a getter: a node without a motion bus of its own is added to the master motion bus by
// the first call, and later calls find that link.
CSndParameterNodeBase* CSndParameterNodeBase::GetFeedbackBus() {
  if (CSndParameterNodeBase* const own = GetFeedbackBusNode()) {
    return own;
  }
  CSndParameterNodeBase* const master = SndGetMasterMotionBusAndAddRef();
  if (master == nullptr) {
    return nullptr;
  }
  // The result can be dropped because the link itself is read back below, and that gives null if
  // joining did not set it.
  static_cast<void>(master->AddChild(GetID()));
  master->Release();
  return GetFeedbackBusNode();
}

// A driven parameter replaces the stored volume here. The stored one counts tenths of a dB, so -45
// gives -4.5; without a motion record it is 0.0.
float CSndParameterNodeBase::GetEffectiveFeedbackVolume(CSndRegisteredObj* gameObj) {
  if (IsRTPCDriven(SndParam_FeedbackVolume)) {
    return GetRTPCValue(SndParam_FeedbackVolume, gameObj);
  }
  return m_pFeedback != nullptr ? m_pFeedback->volume * 0.1f : 0.0f;
}

float CSndParameterNodeBase::GetEffectiveFeedbackLPF(CSndRegisteredObj* gameObj) {
  const float stored = m_pFeedback != nullptr ? m_pFeedback->lpf : 0.0f;
  // Unlike the motion volume, the curve adds to the stored value, and an undriven parameter adds
  // 0.0.
  return stored + GetRTPCValue(SndParam_FeedbackLpf, gameObj);
}
