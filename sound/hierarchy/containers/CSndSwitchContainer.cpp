#include "sound/hierarchy/containers/CSndSwitchContainer.h"

#include <algorithm>

#include "platform/system/ByteReader.h"
#include "platform/system/CriticalSection.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/core/engine/SndNodeActionParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/containers/CSndActionPlayAndContinue.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"

namespace {

constexpr SNDRESULT kDuplicatePackageChild = static_cast<SNDRESULT>(57);
constexpr uint32_t kPreallocated = 4;
constexpr uint32_t kLinearCurve = 4;
constexpr uint32_t kChildParamsSize = 18;

bool Contains(const SndPoolArray<SndUniqueID>* package, SndUniqueID id) {
  if (package == nullptr) {
    return false;
  }
  for (const SndUniqueID child : *package) {
    if (child == id) {
      return true;
    }
  }
  return false;
}

} // namespace

CSndSwitchContainer* CSndSwitchContainer::Create(SndUniqueID id) {
  auto* const node = SndNew<CSndSwitchContainer>(g_DefaultPoolId, id);
  if (node == nullptr) {
    return nullptr;
  }
  if (!node->m_packages.Reserve(kPreallocated) || !node->m_childParams.Reserve(kPreallocated) ||
      !node->m_requests.Reserve(kPreallocated) || !node->ReserveContinuationLists()) {
    SndDelete(g_DefaultPoolId, node);
    return nullptr;
  }
  g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
  return node;
}

CSndSwitchContainer::~CSndSwitchContainer() {
  Unsubscribe();
  LeavePreparationGroup();
  while (!m_requests.Empty()) {
    DropRequest(m_requests.Count() - 1);
  }
  for (Package& package : m_packages) {
    package.children->Term();
    SndDelete(g_DefaultPoolId, package.children);
  }
  m_packages.Term();
  m_childParams.Term();
  m_requests.Term();
}

SNDRESULT CSndSwitchContainer::CanAddChild(CSndParameterNodeBase& child) {
  return CheckContainerChild(child);
}

// ---- the group -----------------------------------------------------------------------

void CSndSwitchContainer::Unsubscribe() {
  if (!m_subscribed) {
    return;
  }
  if (g_pRTPCMgr != nullptr) {
    g_pRTPCMgr->UnSubscribeSwitch(this);
  }
  if (g_pStateMgr != nullptr) {
    g_pStateMgr->UnregisterSwitch(this);
  }
  m_subscribed = false;
}

SNDRESULT CSndSwitchContainer::SetSwitchGroup(uint32_t groupID, uint32_t groupType) {
  if (groupType != kSwitchGroup && groupType != kStateGroup) {
    return SND_InvalidParameter;
  }
  Unsubscribe();
  m_groupID = groupID;
  m_groupType = groupType;
  if (groupID == 0) {
    return SND_Success;
  }
  SNDRESULT result = SND_Fail;
  if (groupType == kSwitchGroup && g_pRTPCMgr != nullptr) {
    result = g_pRTPCMgr->SubscribeSwitch(this, groupID);
  } else if (groupType == kStateGroup && g_pStateMgr != nullptr) {
    result = g_pStateMgr->RegisterSwitch(this, groupID);
  }
  m_subscribed = result == SND_Success;
  return result;
}

uint32_t CSndSwitchContainer::GetCurrentValue(CSndRegisteredObj* gameObj) const {
  if (m_groupType == kSwitchGroup) {
    return g_pRTPCMgr != nullptr ? g_pRTPCMgr->GetSwitch(m_groupID, gameObj) : 0;
  }
  if (m_groupType == kStateGroup) {
    return g_pStateMgr != nullptr ? g_pStateMgr->GetState(m_groupID) : 0;
  }
  return 0;
}

// ---- packages and child parameters ------------------------------------------------------

const SndPoolArray<SndUniqueID>* CSndSwitchContainer::GetPackage(uint32_t switchID) const {
  for (const Package& package : m_packages) {
    if (package.switchID == switchID) {
      return package.children;
    }
  }
  return nullptr;
}

const SndPoolArray<SndUniqueID>* CSndSwitchContainer::PackageOrDefault(uint32_t switchID) const {
  const SndPoolArray<SndUniqueID>* const package = GetPackage(switchID);
  return package != nullptr ? package : GetPackage(m_defaultSwitch);
}

SndPoolArray<SndUniqueID>* CSndSwitchContainer::FindOrCreatePackage(uint32_t switchID) {
  auto* package = const_cast<SndPoolArray<SndUniqueID>*>(GetPackage(switchID));
  if (package != nullptr) {
    return package;
  }
  package = SndNew<SndPoolArray<SndUniqueID>>(g_DefaultPoolId);
  if (package != nullptr && !m_packages.Append(Package{switchID, package})) {
    SndDelete(g_DefaultPoolId, package);
    package = nullptr;
  }
  return package;
}

SNDRESULT CSndSwitchContainer::AddToPackage(uint32_t switchID, SndUniqueID childID) {
  if (childID == 0) {
    return SND_InvalidParameter;
  }
  SndPoolArray<SndUniqueID>* const package = FindOrCreatePackage(switchID);
  if (package == nullptr) {
    return SND_Fail;
  }
  if (Contains(package, childID)) {
    return kDuplicatePackageChild;
  }
  return package->Append(childID) ? SND_Success : SND_Fail;
}

SNDRESULT CSndSwitchContainer::SetChildParams(const SndSwitchChildParams& params) {
  for (SndSwitchChildParams& entry : m_childParams) {
    if (entry.childID == params.childID) {
      entry = params;
      return SND_Success;
    }
  }
  return m_childParams.Append(params) ? SND_Success : SND_Fail;
}

SndSwitchChildParams CSndSwitchContainer::GetChildParams(SndUniqueID childID) const {
  for (const SndSwitchChildParams& entry : m_childParams) {
    if (entry.childID == childID) {
      return entry;
    }
  }
  SndSwitchChildParams none;
  none.childID = childID;
  return none;
}

SNDRESULT CSndSwitchContainer::RemoveChild(SndUniqueID childID) {
  for (uint32_t i = 0; i < m_childParams.Count(); ++i) {
    if (m_childParams[i].childID == childID) {
      m_childParams.Erase(i);
      break;
    }
  }
  return CSndParentNode::RemoveChild(childID);
}

// ---- preparation -----------------------------------------------------------------------

SNDRESULT CSndSwitchContainer::PrepareChildren(const SndUniqueID* begin, const SndUniqueID* end) {
  for (const SndUniqueID* id = begin; id != end; ++id) {
    CSndParameterNodeBase* const child = LookUpChild(*id);
    if (child == nullptr) {
      continue;
    }
    const SNDRESULT result = child->PrepareData();
    child->Release();
    if (result != SND_Success) {
      UnprepareChildren(begin, id);
      return result;
    }
  }
  return SND_Success;
}

void CSndSwitchContainer::UnprepareChildren(const SndUniqueID* begin, const SndUniqueID* end) {
  for (const SndUniqueID* id = begin; id != end; ++id) {
    if (CSndParameterNodeBase* const child = LookUpChild(*id)) {
      child->UnPrepareData();
      child->Release();
    }
  }
}

SNDRESULT CSndSwitchContainer::PrepareListed(bool prepare) {
  return PrepareListedGameSyncs(
      m_groupType == kStateGroup ? SndGroupType::State : SndGroupType::Switch, m_groupID, prepare,
      m_packages.Count(), [this](uint32_t i) { return m_packages[i].switchID; },
      [this](uint32_t i, bool on) {
        const Package& package = m_packages[i];
        if (!on) {
          UnprepareChildren(package.children->begin(), package.children->end());
          return SND_Success;
        }
        return PrepareChildren(package.children->begin(), package.children->end());
      });
}

void CSndSwitchContainer::LeavePreparationGroup() {
  if (!m_prepared) {
    return;
  }
  CSndPreparationMember::LeavePreparationGroup(
      m_groupType == kStateGroup ? SndGroupType::State : SndGroupType::Switch, m_groupID);
  m_prepared = false;
}

SNDRESULT CSndSwitchContainer::PrepareData() {
  if (!g_SndInitSettings.prepareSwitchChildrenOnlyWhenListed || g_pStateMgr == nullptr) {
    return PrepareAllChildren();
  }
  if (m_prepared) {
    return SND_Success;
  }
  const CSndStateMgr::PreparationGuard lock(*g_pStateMgr);
  const SNDRESULT result = PrepareListed(true);
  m_prepared = result == SND_Success;
  return result;
}

void CSndSwitchContainer::UnPrepareData() {
  if (!g_SndInitSettings.prepareSwitchChildrenOnlyWhenListed || g_pStateMgr == nullptr) {
    UnprepareAllChildren();
    return;
  }
  if (!m_prepared) {
    return;
  }
  const CSndStateMgr::PreparationGuard lock(*g_pStateMgr);
  m_prepared = false;
  static_cast<void>(PrepareListed(false));
}

SNDRESULT CSndSwitchContainer::ModifyActiveState(uint32_t gameSyncID, bool prepare) {
  const SndPoolArray<SndUniqueID>* const package = GetPackage(gameSyncID);
  if (package == nullptr) {
    return SND_Success;
  }
  if (prepare) {
    return PrepareChildren(package->begin(), package->end());
  }
  UnprepareChildren(package->begin(), package->end());
  return SND_Success;
}

// ---- bank ------------------------------------------------------------------------------

SNDRESULT CSndSwitchContainer::ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad,
                                            bool feedback) {
  plat::ByteReader reader(data, size);
  SNDRESULT result = ReadNodeBaseRecord(reader, partialLoad, feedback);
  if (result != SND_Success || partialLoad) {
    return result;
  }
  uint32_t groupType = 0;
  uint32_t groupID = 0;
  uint32_t defaultSwitch = 0;
  uint8_t validation = 0;
  uint32_t childCount = 0;
  if (!reader.U32(groupType) || !reader.U32(groupID) || !reader.U32(defaultSwitch) ||
      !reader.U8(validation) || !reader.U32(childCount) || !reader.CanHold(childCount, 4)) {
    return SND_Fail;
  }
  result = SetSwitchGroup(groupID, groupType);
  if (result != SND_Success) {
    return result;
  }
  SetDefaultSwitch(defaultSwitch);
  SetContinuousValidation(validation != 0);
  result = ReadChildren(reader, childCount);
  uint32_t packageCount = 0;
  if (result == SND_Success && (!reader.U32(packageCount) || !reader.CanHold(packageCount, 8))) {
    result = SND_Fail;
  }
  for (uint32_t i = 0; i < packageCount && result == SND_Success; ++i) {
    uint32_t switchID = 0;
    uint32_t count = 0;
    if (!reader.U32(switchID) || !reader.U32(count) || !reader.CanHold(count, 4)) {
      result = SND_Fail;
      break;
    }
    // A value listed without children has a package all the same: it plays nothing,
    // where a value not listed at all takes the default switch's package.
    if (FindOrCreatePackage(switchID) == nullptr) {
      result = SND_Fail;
      break;
    }
    for (uint32_t j = 0; j < count && result == SND_Success; ++j) {
      SndUniqueID childID = 0;
      reader.U32(childID);
      result = AddToPackage(switchID, childID);
    }
  }
  uint32_t paramCount = 0;
  if (result == SND_Success && (!reader.U32(paramCount) || !reader.CanHold(paramCount, kChildParamsSize))) {
    result = SND_Fail;
  }
  for (uint32_t i = 0; i < paramCount && result == SND_Success; ++i) {
    SndSwitchChildParams params;
    uint8_t firstTimeOnly = 0;
    uint8_t continueAcross = 0;
    uint32_t mode = 0;
    reader.U32(params.childID);
    reader.U8(firstTimeOnly);
    reader.U8(continueAcross);
    reader.U32(mode);
    reader.U32(params.fadeOutMs);
    reader.U32(params.fadeInMs);
    params.flags = static_cast<uint8_t>((mode & SndSwitchChildParams::kModeMask) |
                                        (firstTimeOnly != 0 ? SndSwitchChildParams::kFirstTimeOnly : 0) |
                                        (continueAcross != 0 ? SndSwitchChildParams::kContinue : 0));
    result = SetChildParams(params);
  }
  if (result != SND_Success) {
    // Each child holds a reference on the node: kept, they would keep the failed node
    // alive in the node table, where a later bank would find it half read.
    RemoveAllChildren();
    Unsubscribe();
  }
  return result;
}

// ---- play ------------------------------------------------------------------------------

bool CSndSwitchContainer::AdvanceHistory(CSndRegisteredObj* gameObj, uint32_t value, uint32_t& count) const {
  SndSwitchHistItem history;
  if (g_pRegistryMgr != nullptr) {
    history = g_pRegistryMgr->GetSwitchHistory(gameObj, GetID());
  }
  count = history.lastSwitch != value ? 1 : history.numPlayed + 1;
  if (g_pRegistryMgr != nullptr && gameObj != nullptr) {
    static_cast<void>(g_pRegistryMgr->SetSwitchHistory(gameObj, GetID(), {value, count}));
  }
  return count == 1;
}

SNDRESULT CSndSwitchContainer::PlayChild(SndUniqueID childID, const SndPlaybackParams& params) const {
  CSndParameterNodeBase* const child = LookUpChild(childID);
  if (child == nullptr) {
    return SND_IdNotFound;
  }
  // Each child gets the request as it came: a child writes its own level into it.
  SndPlaybackParams copy = params;
  const SNDRESULT result = child->Play(copy);
  child->Release();
  return result;
}

SNDRESULT CSndSwitchContainer::Play(SndPlaybackParams& params) {
  SndContinuousContext* const context = params.pContinuousContext;
  const bool continuous = params.continuousKind == 1 && context != nullptr && context->pList != nullptr;
  if (m_continuousValidation) {
    if (!IncrementActivityCount(kSndCountAllRoutes)) {
      return SND_Fail;
    }
    // A play that starts paused is a paused request until a resume reaches it.
    Request stored{params, params.startPaused != 0 ? 1u : 0u, nullptr, false, nullptr};
    stored.params.pContinuousContext = nullptr;
    if (continuous) {
      stored.pList = context->pList;
      stored.pChain = ChainRoot(context->pList);
      stored.pauses = std::max(stored.pauses, context->pauseCount);
    }
    if (!m_requests.Append(stored)) {
      DecrementActivityCount(kSndCountAllRoutes);
      return SND_Fail;
    }
    // The copy outlives the request: it keeps the object it names, the chain, the post's
    // external sources and what makes its instances (a dynamic sequence that the game
    // may close while the play goes on), unless that is this container.
    if (params.gameObj != nullptr) {
      params.gameObj->AddRef();
    }
    if (stored.pList != nullptr) {
      stored.pList->AddRef();
      stored.pChain->AddRef();
    }
    if (stored.params.pExternalSources != nullptr) {
      stored.params.pExternalSources->AddRef();
    }
    if (stored.params.pCreator != nullptr && stored.params.pCreator != this) {
      stored.params.pCreator->AddRef();
    }
    if (g_pPlayingMgr != nullptr) {
      g_pPlayingMgr->AddItemActionCount(params.playingID);
    }
    // A chain that loops back here is the same play again: the request it left on its
    // last pass goes, or a change would start the new children once per pass. Below a
    // layer each pass comes on a list of its own, so the chain is known by its outermost.
    if (stored.pChain != nullptr) {
      for (uint32_t i = m_requests.Count() - 1; i-- > 0;) {
        if (m_requests[i].pChain == stored.pChain && m_requests[i].params.gameObj == params.gameObj) {
          DropRequest(i);
        }
      }
    }
  }
  const uint32_t value = GetCurrentValue(params.gameObj);
  const SndPoolArray<SndUniqueID>* const package = PackageOrDefault(value);
  bool started = false;
  SNDRESULT failure = SND_Fail;
  if (package != nullptr) {
    uint32_t count = 0;
    const bool firstTime = AdvanceHistory(params.gameObj, value, count);
    // In a chain, several children each go on on a list of their own and the chain waits
    // for the last of them; so does a single child of a container that may swap it for
    // another. Otherwise one child carries the chain on.
    const bool subChains = continuous && (package->Count() > 1 || m_continuousValidation);
    for (const SndUniqueID childID : *package) {
      const SndSwitchChildParams childParams = GetChildParams(childID);
      if ((childParams.flags & SndSwitchChildParams::kFirstTimeOnly) != 0 && !firstTime) {
        continue;
      }
      if (params.continuationID != 0 && started) {
        continue;
      }
      const SNDRESULT result = subChains
                                   ? PlayChildOnSubChain(childID, params, context->pList, context->pauseCount)
                                   : PlayChild(childID, params);
      if (result == SND_Success) {
        started = true;
      } else if (failure == SND_Fail) {
        failure = result;
      }
    }
  }
  if (continuous && !started) {
    // Nothing of this container plays: the chain goes on with the next item above. A play
    // that follows the switch stays held, and a later change plays the new children for
    // it as it does once its children have ended; waiting for that change would hold the
    // chain, and the items after this one, for as long as the value stays.
    const SNDRESULT result = SndPlayAndContinue(params);
    return result == SND_NotHandled ? SND_Success : result;
  }
  return started ? SND_Success : failure;
}

SNDRESULT CSndSwitchContainer::PlayChildOnSubChain(SndUniqueID childID, const SndPlaybackParams& params,
                                                   CSndContinuationList* list, uint32_t pauseCount) {
  CSndParameterNodeBase* const child = LookUpChild(childID);
  if (child == nullptr) {
    return SND_IdNotFound;
  }
  const SNDRESULT result = PlayOnSubChain(*child, params, list, pauseCount);
  child->Release();
  return result;
}

// ---- switch changes --------------------------------------------------------------------

void CSndSwitchContainer::SetSwitch(uint32_t switchID, CSndRegisteredObj* gameObj) {
  if (!m_continuousValidation) {
    return;
  }
  if (gameObj != nullptr) {
    ChangeSwitch(switchID, gameObj);
    return;
  }
  if (m_requests.Empty()) {
    if (g_pRegistryMgr != nullptr) {
      g_pRegistryMgr->ClearSwitchHistory(GetID(), nullptr);
    }
    return;
  }
  // Each request's object once; a change may end requests while it runs. A switch
  // group's global value reaches only the objects that follow it: one with a value of
  // its own keeps its package, as its next play would.
  SndPoolArray<Request>::Walk walk(m_requests);
  for (uint32_t i = 0; walk.Next(i);) {
    CSndRegisteredObj* const requestObj = m_requests[i].params.gameObj;
    if (m_groupType == kSwitchGroup && requestObj != nullptr && GetCurrentValue(requestObj) != switchID) {
      continue;
    }
    ChangeSwitch(switchID, requestObj);
  }
}

void CSndSwitchContainer::ChangeSwitch(uint32_t switchID, CSndRegisteredObj* gameObj) {
  SndSwitchHistItem history;
  if (g_pRegistryMgr != nullptr) {
    history = g_pRegistryMgr->GetSwitchHistory(gameObj, GetID());
  }
  if (history.lastSwitch == switchID) {
    return;
  }
  // What plays for the object is what its last value started: that value's package, or
  // the default switch's when the value has none and something was played under it.
  const SndPoolArray<SndUniqueID>* oldPackage = GetPackage(history.lastSwitch);
  if (oldPackage == nullptr && history.numPlayed != 0) {
    oldPackage = GetPackage(m_defaultSwitch);
  }
  const SndPoolArray<SndUniqueID>* const newPackage = PackageOrDefault(switchID);
  // The chains the object's requests play on are held through the change, so that the
  // old children's end does not let them go on before the new children join.
  for (Request& request : m_requests) {
    request.held = request.params.gameObj == gameObj && request.pList != nullptr &&
                   GetContinuationCount(request.pList) > 0 &&
                   AddContinuationList(request.pList) == SND_Success;
  }
  if (oldPackage != nullptr) {
    for (const SndUniqueID childID : *oldPackage) {
      const SndSwitchChildParams childParams = GetChildParams(childID);
      if ((childParams.flags & SndSwitchChildParams::kContinue) != 0 && Contains(newPackage, childID)) {
        continue;
      }
      // A node listed that is not a child is none of the container's to stop.
      CSndParameterNodeBase* const child = LookUpChild(childID);
      if (child == nullptr) {
        continue;
      }
      // What still waits to play of the child for the object goes first.
      if (g_pAudioMgr != nullptr) {
        g_pAudioMgr->StopPendingPlayActions(childID, gameObj);
      }
      if ((childParams.flags & SndSwitchChildParams::kModeMask) == SndSwitchChildParams::kStopWithFade) {
        child->Stop(gameObj, 0, childParams.fadeOutMs, kLinearCurve);
      } else {
        child->PlayToEnd(gameObj, GetID(), 0);
      }
      child->Release();
    }
  }
  if (g_pRegistryMgr != nullptr) {
    g_pRegistryMgr->ClearSwitchHistory(GetID(), gameObj);
  }
  SndSwitchHistItem updated{switchID, 0};
  SndPoolArray<Request>::Walk walk(m_requests);
  for (uint32_t i = 0; walk.Next(i);) {
    if (m_requests[i].params.gameObj != gameObj) {
      continue;
    }
    const Request request = m_requests[i];
    bool joined = false;
    if (newPackage != nullptr) {
      ++updated.numPlayed;
      const bool firstTime = updated.numPlayed == 1;
      for (const SndUniqueID childID : *newPackage) {
        const SndSwitchChildParams childParams = GetChildParams(childID);
        if ((childParams.flags & SndSwitchChildParams::kContinue) != 0 && Contains(oldPackage, childID)) {
          continue;
        }
        if ((childParams.flags & SndSwitchChildParams::kFirstTimeOnly) != 0 && !firstTime) {
          continue;
        }
        SndPlaybackParams copy = request.params;
        copy.transitionMs = childParams.fadeInMs;
        copy.curve = kLinearCurve;
        // The new child joins a paused play paused, held by as many pauses, to be heard
        // from the resume that brings the play back.
        copy.startPaused = request.pauses > 0 ? 1 : 0;
        copy.pauseCount = request.pauses;
        if (!request.held && dynamic_cast<CSndParameterNodeBase*>(copy.pCreator) == nullptr) {
          // Off a chain, a dynamic sequence's item has ended with its first child: the
          // new one is the container's own, not an item for the sequence to move on from.
          copy.pCreator = nullptr;
          copy.pSequence = nullptr;
        }
        const SNDRESULT result = request.held
                                     ? PlayChildOnSubChain(childID, copy, request.pList, request.pauses)
                                     : PlayChild(childID, copy);
        joined = joined || result == SND_Success;
      }
    }
    if (request.held) {
      // Nothing of the new package joined the chain: it goes on with its next item once
      // the old children, fading out or playing to their end, have left it (at once
      // when they are gone already).
      if (!joined) {
        GoOnWhenLeft(request.pList);
      }
      SndContinuousContext context;
      SndPlaybackParams params = OnRequestChain(request, context);
      static_cast<void>(ContinueAfterChild(params));
    }
  }
  if (g_pRegistryMgr != nullptr && gameObj != nullptr) {
    static_cast<void>(g_pRegistryMgr->SetSwitchHistory(gameObj, GetID(), updated));
  }
}

void CSndSwitchContainer::GoOnAfterLeft(CSndContinuationList* list) {
  for (const Request& request : m_requests) {
    if (request.pList != list) {
      continue;
    }
    SndContinuousContext context;
    SndPlaybackParams params = OnRequestChain(request, context);
    static_cast<void>(PlayAndContinue(params));
    return;
  }
}

CSndContinuationList* CSndSwitchContainer::ChainRoot(CSndContinuationList* list) {
  // A list a container opened names the chain above in its first level for as long as
  // the play is on it, as it is while the container plays.
  while (!list->Empty() && (*list)[0].pMultiPlayNode != nullptr && (*list)[0].pSubList != nullptr) {
    list = (*list)[0].pSubList;
  }
  return list;
}

SndPlaybackParams CSndSwitchContainer::OnRequestChain(const Request& request, SndContinuousContext& context) {
  context = SndContinuousContext{};
  context.pList = request.pList;
  context.pauseCount = request.pauses;
  SndPlaybackParams params = request.params;
  params.continuousKind = 1;
  params.pContinuousContext = &context;
  return params;
}

// ---- actions ---------------------------------------------------------------------------

void CSndSwitchContainer::DropRequest(uint32_t index) {
  const Request request = m_requests[index];
  m_requests.Erase(index);
  if (request.pList != nullptr) {
    request.pList->Release();
    request.pChain->Release();
  }
  if (g_pPlayingMgr != nullptr) {
    g_pPlayingMgr->RemoveItemActionCount(request.params.playingID);
  }
  DecrementActivityCount(kSndCountAllRoutes);
  if (request.params.gameObj != nullptr) {
    request.params.gameObj->Release();
  }
  if (request.params.pExternalSources != nullptr) {
    request.params.pExternalSources->Release();
  }
  if (request.params.pCreator != nullptr && request.params.pCreator != this) {
    request.params.pCreator->Release();
  }
}

template <class Match> bool CSndSwitchContainer::DropRequests(Match match) {
  bool dropped = false;
  for (uint32_t i = m_requests.Count(); i-- > 0;) {
    if (match(m_requests[i])) {
      DropRequest(i);
      dropped = true;
    }
  }
  return dropped;
}

template <class Match>
void CSndSwitchContainer::ApplyToRequests(SndNodeActionKind kind, CSndRegisteredObj* gameObj, bool resumeAll,
                                          Match concerns) {
  switch (kind) {
  case SndNodeActionKind::Stop:
  case SndNodeActionKind::Break:
    if (DropRequests(concerns) && g_pRegistryMgr != nullptr) {
      g_pRegistryMgr->ClearSwitchHistory(GetID(), gameObj);
    }
    break;
  case SndNodeActionKind::Pause:
    for (Request& request : m_requests) {
      if (concerns(request)) {
        ++request.pauses;
      }
    }
    break;
  case SndNodeActionKind::Resume:
    for (Request& request : m_requests) {
      if (concerns(request)) {
        request.pauses = resumeAll || request.pauses == 0 ? 0 : request.pauses - 1;
      }
    }
    break;
  default:
    break;
  }
}

SNDRESULT CSndSwitchContainer::ExecuteAction(const SndNodeActionParams& params) {
  ApplyToRequests(params.kind, params.gameObj, params.resumeAll, [&](const Request& request) {
    return (params.gameObj == nullptr || request.params.gameObj == params.gameObj) &&
           (params.playingID == 0 || request.params.playingID == params.playingID);
  });
  return CSndParentNode::ExecuteAction(params);
}

void CSndSwitchContainer::ExecuteActionExcept(const SndNodeActionExceptParams& params) {
  ApplyToRequests(params.kind, params.gameObj, params.resumeAll, [&](const Request& request) {
    return params.gameObj == nullptr || request.params.gameObj == params.gameObj;
  });
  CSndParentNode::ExecuteActionExcept(params);
}
