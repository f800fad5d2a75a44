/*
 * Gives the children of a container extra parameter values and a cross-fade ratio for their
 * voices. An association is stored by child ID, and Link turns it into a link only when the child
 * is in the index and its parent is the layer's owner. Voices gathering their parameters pull both
 * through GetAudioParameters; later changes are pushed through SetRTPC, NotifyActiveChildren and
 * ForgetCrossFade. Pull and push use the same RatioOf and the same mute key, so they meet at one
 * entry. LetGo undoes links, subscriptions and registration.
 */
#include "sound/hierarchy/containers/CSndContainerLayer.h"

#include <cmath>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndNodeParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/math/SndSaturate.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/nodes/CSndParameterNode.h"
#include "sound/hierarchy/nodes/SndRTPCMove.h"
#include "sound/hierarchy/objects/SndCurvePoints.h"
#include "sound/pipeline/CSndMuteMap.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

namespace {

constexpr SNDRESULT kNoAssociation = static_cast<SNDRESULT>(16);
constexpr uint32_t kAssociationGrowth = 4;
constexpr uint32_t kNumLayerParams = 4;    // volume, LFE, pitch, low-pass
// Two 32-bit fields, the least an association takes in the bank; its points come on top.
constexpr size_t kAssociationHeadSize = 8; // child, point count
// The depth below 0 dB at which the ratio reaches 0; kPerDb scales that span to 1.
constexpr float kSilenceDb = 96.3f;
constexpr float kPerDb = 0.010384216f; // 1 / 96.3

// Bit 0 of a layer's mute key: the ratio comes from a value that is not the game
// object's own (the global one, or the layer's default). An object's own entry then
// stands against later global changes.
constexpr uint32_t kNotOwnValue = 1;

// What the voices of one associated child take from one cross-fade value: the ratio is
// worked out at the first voice and kept for the others.
struct CrossFadeVisit {
  const CSndConversionTable* curve;
  // The layer, which sets its mute entries apart from those that others make on the same voice.
  const void* owner;
  float value;
  uint32_t flags;
  bool replaceOwn;
  // False until the first voice is reached; ratio means nothing before that.
  bool evaluated;
  float ratio;
};

// Called for each playback instance the child passes on, all sharing one visit through the untyped
// argument, which must therefore be a CrossFadeVisit.
void ApplyCrossFade(CSndPlaybackInstance& instance, void* argument) {
  auto& visit = *static_cast<CrossFadeVisit*>(argument);
  if (!visit.evaluated) {
    visit.ratio = CSndContainerLayer::RatioOf(*visit.curve, visit.value);
    visit.evaluated = true;
  }
  // The own-value entry has flags 0. It is set to the neutral 1.0 before the new ratio is written,
  // or a value that is gone would go on shaping the voice.
  if (visit.replaceOwn) {
    static_cast<void>(instance.SetMuteMapEntry(1.0f, SndMuteKey{visit.owner, 0}, false));
  }
  // A voice without room keeps its former ratio: nothing better can be done here.
  static_cast<void>(instance.SetMuteMapEntry(visit.ratio, SndMuteKey{visit.owner, visit.flags}, true));
}

} // namespace

// The layer enters the index table only once it exists, so a full pool leaves no trace there.
CSndContainerLayer* CSndContainerLayer::Create(SndUniqueID id) {
  auto* const layer = SndNew<CSndContainerLayer>(g_DefaultPoolId, id);
  if (layer != nullptr) {
    g_pIndex->GetTable(SndIndexTable::Layers).Add(*layer);
  }
  return layer;
}

// LetGo walks the associations to unlink children and free curves, so it has to run before the
// array's storage goes.
CSndContainerLayer::~CSndContainerLayer() {
  LetGo();
  m_associations.Term();
}

uint32_t CSndContainerLayer::AddRef() {
  return g_pIndex->GetTable(SndIndexTable::Layers).AddRefObject(*this);
}

uint32_t CSndContainerLayer::Release() {
  return g_pIndex->GetTable(SndIndexTable::Layers).ReleaseObject(*this);
}

void CSndContainerLayer::LeaveOwners() {
  LetGo();
}

// Children are unlinked before the array is cleared, since the entries hold the only pointers to
// them. Running it twice does no harm to the links: the second pass finds an empty array and no
// registered cross-fade parameter.
void CSndContainerLayer::LetGo() {
  for (Association& association : m_associations) {
    Unlink(association);
    FreeCurve(association);
  }
  m_associations.Clear();
  m_pOwner = nullptr;
  if (g_pRTPCMgr != nullptr) {
    g_pRTPCMgr->UnSubscribeAll(RTPCSubscriber());
    // The ID is still needed here to name the registration, so it is zeroed only afterwards.
    if (m_crossFadeRTPC != 0) {
      g_pRTPCMgr->UnregisterLayer(m_crossFadeRTPC, this);
    }
  }
  m_crossFadeRTPC = 0;
  m_rtpcBits = 0;
}

// ---- the bank ---------------------------------------------------------------------------

SNDRESULT CSndContainerLayer::ReadFromBank(plat::ByteReader& reader) {
  uint16_t curveCount = 0;
  // The count is checked against what the item can still hold before any curve is read, so a bad
  // count fails at once.
  if (!reader.U16(curveCount) || !reader.CanHold(curveCount, kSndRTPCCurveHeadSize)) {
    return SND_Fail;
  }
  // One buffer serves the game-parameter curves and the association curves in turn; failures after
  // this point break out of the loops and still reach Term at the end.
  SndPoolArray<SndRTPCGraphPoint> points;
  SNDRESULT result = SND_Success;
  for (uint32_t i = 0; i < curveCount && result == SND_Success; ++i) {
    SndRTPCCurveHead head;
    result = SndReadRTPCCurve(reader, head, points);
    if (result != SND_Success) {
      break;
    }
    // A curve for a parameter the layer does not drive is dropped with SND_Success, so one with
    // paramID 4 is read past and the next curve still starts at the right place.
    result =
        SetRTPCCurve(head.rtpcID, head.paramID, head.curveID, head.scaling, points.begin(), points.Count());
  }
  uint32_t crossFadeRTPC = 0;
  float crossFadeDefault = 0.0f;
  uint32_t associationCount = 0;
  if (result == SND_Success &&
      (!reader.U32(crossFadeRTPC) || !reader.F32(crossFadeDefault) || !reader.U32(associationCount) ||
       !reader.CanHold(associationCount, kAssociationHeadSize))) {
    result = SND_Fail;
  }
  if (result == SND_Success) {
    SetCrossFadeDefault(crossFadeDefault);
    result = SetCrossFadeRTPC(crossFadeRTPC);
  }
  // This is an upper bound: a child ID that is already associated, or repeated in the item, reuses
  // its entry.
  if (result == SND_Success && associationCount != 0 &&
      !m_associations.Reserve(m_associations.Count() + associationCount)) {
    result = SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < associationCount && result == SND_Success; ++i) {
    SndUniqueID childID = 0;
    uint32_t numPoints = 0;
    if (!reader.U32(childID) || !reader.U32(numPoints)) {
      result = SND_Fail;
      break;
    }
    result = SndReadCurvePoints(reader, numPoints, points);
    if (result != SND_Success) {
      break;
    }
    result = SetChildAssociation(childID, points.begin(), numPoints);
  }
  points.Term();
  return result;
}

// ---- game parameters ---------------------------------------------------------------------

SNDRESULT CSndContainerLayer::SetRTPCCurve(uint32_t rtpcID, uint32_t paramID, uint32_t curveID,
                                           uint32_t scaling, const SndRTPCGraphPoint* points,
                                           uint32_t count) {
  if (paramID >= kNumLayerParams || count == 0 || g_pRTPCMgr == nullptr) {
    return SND_Success;
  }
  const uint32_t bit = 1u << paramID;
  // Remembered because one parameter can have several curves: a failed addition must not clear the
  // bit that an earlier curve still needs.
  const bool wasDriven = (m_rtpcBits & bit) != 0;
  // Parameter 2 (pitch) sets bit value 4. GetAudioParameters skips parameters whose bit is clear,
  // without asking the manager.
  m_rtpcBits |= bit;
  const SNDRESULT result = g_pRTPCMgr->SubscribeRTPC(RTPCSubscriber(), rtpcID, paramID, curveID, scaling,
                                                     points, count, nullptr, SndRTPCSubscriberKind::Layer);
  if (result != SND_Success && !wasDriven) {
    m_rtpcBits &= ~bit;
  }
  return result;
}

SNDRESULT CSndContainerLayer::SetCrossFadeRTPC(uint32_t rtpcID) {
  if (rtpcID == m_crossFadeRTPC) {
    return SND_Success;
  }
  if (m_crossFadeRTPC != 0 && g_pRTPCMgr != nullptr) {
    g_pRTPCMgr->UnregisterLayer(m_crossFadeRTPC, this);
  }
  // Cleared before the new registration is tried, so a failure leaves the layer with no cross-fade
  // parameter rather than one it is not registered for.
  m_crossFadeRTPC = 0;
  SNDRESULT result = SND_Success;
  if (rtpcID != 0) {
    result = g_pRTPCMgr != nullptr ? g_pRTPCMgr->RegisterLayer(rtpcID, this) : SND_Fail;
    if (result == SND_Success) {
      m_crossFadeRTPC = rtpcID;
    }
  }
  // Done on failure too, as the ratios the children hold came from the parameter just left.
  RefreshActiveChildren();
  return result;
}

void CSndContainerLayer::SetCrossFadeDefault(float value) {
  // A default of no number would lie past every curve's last point; the one in force
  // stays, as it does for a game parameter's own default.
  if (std::isnan(value) || value == m_crossFadeDefault) {
    return;
  }
  m_crossFadeDefault = value;
  RefreshActiveChildren();
}

// The line runs from 0 at -96.3 dB to about 1 at 0 dB: -48.15 dB gives (48.15) / 96.3 = 0.5, and
// -100 dB would give about -0.04 and is returned as 0. There is no upper limit, so +6 dB gives
// about 1.06.
float CSndContainerLayer::RatioOf(const CSndConversionTable& curve, float value) {
  const float db = curve.Convert(value);
  const float ratio = (db + kSilenceDb) * kPerDb;
  // A curve past silence, or a value the curve cannot take, leaves no negative or
  // undefined gain on the voice.
  if (!std::isfinite(ratio) || ratio < 0.0f) {
    return 0.0f;
  }
  return ratio;
}

bool CSndContainerLayer::HasActiveChild() {
  for (const Association& association : m_associations) {
    if (association.pChild != nullptr && association.pChild->IsActive()) {
      return true;
    }
  }
  return false;
}

void CSndContainerLayer::SetRTPC(SndRTPCSubscription* subscription, uint32_t paramID, uint32_t rtpcID,
                                 float value, CSndRegisteredObj* gameObj, const SndGameObjList* keepOwn) {
  if (paramID >= kNumLayerParams) {
    return;
  }
  // As a node does; the children hear the difference.
  const SndRTPCMove move = SndMoveOfRTPC(subscription, rtpcID, value, gameObj);
  // A child told may take another out of the list.
  SndPoolArray<Association>::Walk walk(m_associations);
  for (uint32_t i = 0; walk.Next(i);) {
    CSndParameterNode* const child = m_associations[i].pChild;
    if (child != nullptr && child->IsActive()) {
      // Children receive a difference, not a value: a move from -6 to -2 is passed on as +4.
      child->ParamNotification(paramID, move.now - move.before, gameObj, keepOwn);
    }
  }
}

// A value that comes with an object is that object's own; one without an object is filed under the
// not-own key.
void CSndContainerLayer::NotifyActiveChildren(CSndRegisteredObj* gameObj, float value) {
  CrossFadeActiveChildren(gameObj, value, gameObj != nullptr, false);
}

void CSndContainerLayer::ForgetCrossFade(CSndRegisteredObj* gameObj) {
  // What a voice starting now takes: the global value, else the layer's default. An
  // object with a value of its own keeps it through the global one's going.
  bool own = false;
  const float value = CrossFadeValue(gameObj, own);
  // The fallback ratio goes under the not-own key. Own entries are neutralised only when an object
  // is named; with null they stay.
  CrossFadeActiveChildren(gameObj, value, false, gameObj != nullptr);
}

float CSndContainerLayer::CrossFadeValue(CSndRegisteredObj* gameObj, bool& own) const {
  float value = m_crossFadeDefault;
  own = false;
  // Both outputs are set again after a failed lookup, so nothing it may have written to them is
  // used.
  if (g_pRTPCMgr == nullptr || !g_pRTPCMgr->GetRTPCValue(m_crossFadeRTPC, gameObj, value, own)) {
    value = m_crossFadeDefault;
    own = false;
  }
  return value;
}

void CSndContainerLayer::CrossFadeActiveChildren(CSndRegisteredObj* gameObj, float value, bool own,
                                                 bool replaceOwn) {
  SndPoolArray<Association>::Walk walk(m_associations);
  for (uint32_t i = 0; walk.Next(i);) {
    const Association& association = m_associations[i];
    if (association.pChild == nullptr || association.pCurve == nullptr || !association.pChild->IsActive()) {
      continue;
    }
    // Each child needs a fresh visit, because the kept ratio belongs to that child's curve.
    CrossFadeVisit visit{association.pCurve, this, value, own ? 0u : kNotOwnValue, replaceOwn, false, 1.0f};
    association.pChild->ForAllPlaybackInstances(&ApplyCrossFade, gameObj, &visit);
  }
}

void CSndContainerLayer::RefreshActiveChildren() {
  SndPoolArray<Association>::Walk walk(m_associations);
  for (uint32_t i = 0; walk.Next(i);) {
    CSndParameterNode* const child = m_associations[i].pChild;
    if (child != nullptr && child->IsActive()) {
      child->RecalcNotification();
    }
  }
}

void CSndContainerLayer::GetAudioParameters(const CSndParameterNodeBase& child, SndAudioParams& params,
                                            uint32_t mask, CSndRegisteredObj* gameObj, CSndMuteMap* muteMap) {
  if (m_rtpcBits != 0 && g_pRTPCMgr != nullptr) {
    static constexpr uint32_t kMaskOf[kNumLayerParams] = {kSndAudioParamVolume, kSndAudioParamLfe,
                                                          kSndAudioParamPitch, kSndAudioParamLpf};
    for (uint32_t paramID = 0; paramID < kNumLayerParams; ++paramID) {
      // A value is fetched only if the layer drives the parameter and the caller's mask asks for
      // it; the results are added to what params already holds.
      if ((m_rtpcBits & (1u << paramID)) == 0 || (mask & kMaskOf[paramID]) == 0) {
        continue;
      }
      const float value =
          SndFiniteOrZero(g_pRTPCMgr->GetRTPCConvertedValue(RTPCSubscriber(), paramID, gameObj));
      switch (paramID) {
      case SndParam_Volume:
        params.volume += value;
        break;
      case SndParam_Lfe:
        params.lfe += value;
        break;
      case SndParam_Pitch:
        params.pitch += value;
        break;
      default:
        params.lpf += value;
        break;
      }
    }
  }
  // Without a mute map there is nowhere to put a ratio, so the caller gets only the parameter
  // sums.
  if (m_crossFadeRTPC == 0 || muteMap == nullptr) {
    return;
  }
  const int32_t index = FindLinked(child);
  if (index < 0 || m_associations[static_cast<uint32_t>(index)].pCurve == nullptr) {
    return;
  }
  bool own = false;
  const float value = CrossFadeValue(gameObj, own);
  const float ratio = RatioOf(*m_associations[static_cast<uint32_t>(index)].pCurve, value);
  // A ratio of 1 from the global value or the default changes nothing and needs no entry. An
  // object's own 1 is still stored, since it has to stand against later global changes.
  if (ratio == 1.0f && !own) {
    return;
  }
  // A map without room plays the voice at the ratio it had.
  static_cast<void>(muteMap->Set(SndMuteKey{this, own ? 0u : kNotOwnValue}, ratio));
}

// ---- associations and the owner ------------------------------------------------------------

int32_t CSndContainerLayer::Find(SndUniqueID childID) const {
  // SetChildAssociation looks here before it appends, so an ID has at most one entry and the first
  // match is the only one.
  for (uint32_t i = 0; i < m_associations.Count(); ++i) {
    if (m_associations[i].childID == childID) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t CSndContainerLayer::FindLinked(const CSndParameterNodeBase& child) const {
  for (uint32_t i = 0; i < m_associations.Count(); ++i) {
    if (m_associations[i].pChild == &child) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool CSndContainerLayer::IsLinked(SndUniqueID childID) const {
  const int32_t index = Find(childID);
  return index >= 0 && m_associations[static_cast<uint32_t>(index)].pChild != nullptr;
}

uint32_t CSndContainerLayer::GetCurvePointCount(SndUniqueID childID) const {
  const int32_t index = Find(childID);
  if (index < 0) {
    return 0;
  }
  const CSndConversionTable* const curve = m_associations[static_cast<uint32_t>(index)].pCurve;
  return curve != nullptr ? curve->Count() : 0;
}

void CSndContainerLayer::FreeCurve(Association& association) {
  SndDelete(g_DefaultPoolId, association.pCurve);
  // A null curve is how the other methods recognise an association without points.
  association.pCurve = nullptr;
}

SNDRESULT CSndContainerLayer::SetChildAssociation(SndUniqueID childID, const SndRTPCGraphPoint* points,
                                                  uint32_t count) {
  int32_t index = Find(childID);
  if (index < 0) {
    if (!m_associations.Append(Association{childID, nullptr, nullptr}, kAssociationGrowth)) {
      return SND_InsufficientMemory;
    }
    index = static_cast<int32_t>(m_associations.Count() - 1);
    // Without an owner or a parent nothing is linked yet; a child of another parent is
    // left unlinked, its association kept for a later owner.
    static_cast<void>(Link(m_associations[static_cast<uint32_t>(index)]));
  }
  // Taken after the append, so it cannot refer to storage from before the array grew.
  Association& association = m_associations[static_cast<uint32_t>(index)];
  SNDRESULT result = SND_Success;
  if (count == 0) {
    FreeCurve(association);
  } else {
    if (association.pCurve == nullptr) {
      association.pCurve = SndNew<CSndConversionTable>(g_DefaultPoolId);
    }
    if (association.pCurve == nullptr) {
      result = SND_InsufficientMemory;
    } else {
      result = association.pCurve->Set(points, count, kAssociationScaling);
      // A curve that could not be set is removed entirely; the association stays and simply has no
      // cross-fade.
      if (result != SND_Success) {
        FreeCurve(association);
      }
    }
  }
  // Also reached after a failure, because the curve the child was using may just have been freed.
  if (association.pChild != nullptr) {
    association.pChild->RecalcNotification();
  }
  return result;
}

SNDRESULT CSndContainerLayer::LinkChild(SndUniqueID childID) {
  const int32_t index = Find(childID);
  return index >= 0 ? Link(m_associations[static_cast<uint32_t>(index)]) : SND_Success;
}

// Succeeds without linking when the child is not in the index, has no parent, or the layer has no
// owner; those cases can be tried again later. Only a different parent, or a refusal by
// AssociateLayer, is reported as a failure.
SNDRESULT CSndContainerLayer::Link(Association& association) {
  if (association.pChild != nullptr) {
    return SND_Success;
  }
  auto* const child =
      static_cast<CSndParameterNodeBase*>(SndIndexLookUp(SndIndexTable::AudioNodes, association.childID));
  if (child == nullptr) {
    return SND_Success;
  }
  SNDRESULT result = SND_Success;
  const CSndParameterNodeBase* const parent = child->GetParentNode();
  if (m_pOwner != nullptr && parent != nullptr) {
    if (parent != m_pOwner) {
      result = SND_Fail;
    } else {
      // Children of a container are nodes that are not buses.
      auto* const node = static_cast<CSndParameterNode*>(child);
      result = node->AssociateLayer(this);
      if (result == SND_Success) {
        // Set only once the child has accepted the layer, so a non-null pChild means both sides
        // know of the link.
        association.pChild = node;
      }
    }
  }
  // Gives back the reference from the index lookup; the link itself holds none.
  child->Release();
  return result;
}

void CSndContainerLayer::Unlink(Association& association) {
  if (association.pChild == nullptr) {
    return;
  }
  CSndParameterNode* const child = association.pChild;
  // Cleared before the child is told, so anything that call leads back to here already sees the
  // association as unlinked.
  association.pChild = nullptr;
  static_cast<void>(child->DissociateLayer(this));
}

SNDRESULT CSndContainerLayer::RemoveChildAssociation(SndUniqueID childID) {
  const int32_t index = Find(childID);
  if (index < 0) {
    return kNoAssociation;
  }
  Association& association = m_associations[static_cast<uint32_t>(index)];
  // The child must drop the layer while the entry still names it; after Erase the reference above
  // is no longer valid.
  Unlink(association);
  FreeCurve(association);
  m_associations.Erase(static_cast<uint32_t>(index));
  return SND_Success;
}

// Works in two passes, as Link compares each child's parent with m_pOwner: old links go first,
// then the owner changes, then linking is tried again. With a null owner the second pass links
// nothing and returns SND_Success.
SNDRESULT CSndContainerLayer::SetOwner(CSndParameterNodeBase* owner) {
  for (Association& association : m_associations) {
    Unlink(association);
  }
  m_pOwner = owner;
  SNDRESULT first = SND_Success;
  for (Association& association : m_associations) {
    const SNDRESULT result = Link(association);
    if (first == SND_Success) {
      first = result;
    }
  }
  return first;
}
