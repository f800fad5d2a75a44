/*
 * Links child nodes to a parent and passes changes, mutes and actions down to them. Each linked
 * child holds a reference on its parent, taken in AddChild and given back in RemoveChild, so a
 * parent outlives its links. Loading goes through ReadChildren, which adds the listed IDs one at a
 * time, while the Check methods decide whether a node may be linked. Most notifications are handed
 * to the child list, and ExecuteAction and ExecuteActionExcept also pause or resume the parent's
 * own state transitions when they apply to all game objects.
 */
#include "sound/hierarchy/nodes/CSndParentNode.h"

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"

// The first callback is the test for a new child, the second makes the link. SetParent and AddRef
// belong together: RemoveChild undoes both, so a change to one needs the same change in the other.
SNDRESULT CSndParentNode::AddChild(SndUniqueID childID) {
  return m_children.Add(
      childID, [this](CSndParameterNodeBase& child) { return CanAddChild(child); },
      [this](CSndParameterNodeBase& child) {
        child.SetParent(this);
        AddRef();
      });
}

SNDRESULT CSndParentNode::RemoveChild(SndUniqueID childID) {
  // A failed removal returns before Release, so an ID that isn't a child cannot cost the node a
  // reference.
  if (!m_children.Remove(childID, [](CSndParameterNodeBase& child) { child.SetParent(nullptr); })) {
    return SND_Fail;
  }
  // The child's reference on this node goes last: it may be the node's last.
  Release();
  return SND_Success;
}

void CSndParentNode::RemoveAllChildren() {
  // Each removal gives back a reference on this node; the caller holds one of its own.
  while (!m_children.Empty()) {
    RemoveChild(m_children[0].key);
  }
}

SNDRESULT CSndParentNode::GetChildrenInfo(uint32_t maxCount, SndChildInfo* out, uint32_t& count,
                                          uint32_t depth) {
  m_children.GetInfo(GetID(), maxCount, out, count, depth);
  return SND_Success;
}

void CSndParentNode::NotifyParams(const SndParamNotification& notification) {
  m_children.ForEachActive([&](CSndParameterNodeBase& child) { child.NotifyParams(notification); });
}

void CSndParentNode::MuteNotification(float ratio, CSndRegisteredObj* gameObj, const void* muteKey) {
  m_children.MuteNotification(ratio, gameObj, muteKey);
}

void CSndParentNode::MuteNotificationAll(float ratio, const void* muteKey) {
  m_children.MuteNotificationAll(ratio, muteKey);
}

void CSndParentNode::PositioningChangeNotification(float value, uint32_t paramID, CSndRegisteredObj* gameObj,
                                                   const SndGameObjList* except) {
  m_children.PositioningChangeNotification(value, paramID, gameObj, except);
}

void CSndParentNode::ForAllPlaybackInstances(SndInstanceCallback callback, CSndRegisteredObj* gameObj,
                                             void* argument) {
  m_children.ForAllPlaybackInstances(callback, gameObj, argument);
}

// RecalcStateValues ends with this call, which is how a state change on a parent reaches the
// active nodes beneath it.
void CSndParentNode::RecalcNotification() {
  m_children.ForEachActive([](CSndParameterNodeBase& child) { child.RecalcNotification(); });
}

void CSndParentNode::NotifyBypass(uint32_t bits, uint32_t mask, CSndRegisteredObj* gameObj,
                                  const SndGameObjList* except) {
  m_children.ForEachActive(
      [&](CSndParameterNodeBase& child) { child.NotifyBypass(bits, mask, gameObj, except); });
}

void CSndParentNode::UpdateFx(uint32_t slot) {
  m_children.ForEachActive([&](CSndParameterNodeBase& child) { child.UpdateFx(slot); });
}

SNDRESULT CSndParentNode::ExecuteAction(const SndNodeActionParams& params) {
  if (params.global) {
    // Every kind other than Pause passes false here, so a global action of another kind lets the
    // transitions run on.
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
  m_children.ForEachActive([&](CSndParameterNodeBase& child) {
    // A child for which FirstReachedBy answers no to this walk is passed over. Results from the
    // children are dropped, so the caller gets success whatever they return.
    if (child.FirstReachedBy(params.walk)) {
      static_cast<void>(child.ExecuteAction(params));
    }
  });
  return SND_Success;
}

void CSndParentNode::ExecuteActionExcept(const SndNodeActionExceptParams& params) {
  // A null game object stands for all of them here, as params.global does in ExecuteAction.
  if (params.gameObj == nullptr) {
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
  m_children.ForEachActive([&](CSndParameterNodeBase& child) {
    // The exception test comes first, so FirstReachedBy isn't called for an excepted child.
    // Skipping that child also keeps the action from passing through it to whatever lies below.
    if (!params.except.Contains(child.GetID()) && child.FirstReachedBy(params.walk)) {
      child.ExecuteActionExcept(params);
    }
  });
}

// The lookup comes with a reference: it is released here when the node has another parent, and
// otherwise passes to the caller, who must release it.
CSndParameterNodeBase* CSndParentNode::LookUpChild(SndUniqueID id) const {
  auto* const node = static_cast<CSndParameterNodeBase*>(SndIndexLookUp(SndIndexTable::AudioNodes, id));
  if (node != nullptr && node->GetParentNode() != this) {
    node->Release();
    return nullptr;
  }
  return node;
}

SNDRESULT CSndParentNode::CheckNewChild(const CSndParameterNodeBase& child) const {
  constexpr SNDRESULT kAlreadyAChild = static_cast<SNDRESULT>(5);
  constexpr SNDRESULT kHasAParent = static_cast<SNDRESULT>(21);
  constexpr SNDRESULT kItself = static_cast<SNDRESULT>(23);
  // Tested first, so a node already linked here is refused with 21, since its parent is this node;
  // 5 is left for a listed ID whose node has no parent.
  if (child.GetParentNode() != nullptr) {
    return kHasAParent;
  }
  if (HasChild(child.GetID())) {
    return kAlreadyAChild;
  }
  // Refuses a link that would close a loop. Climbs such as the one in GetStateSyncTypes run until
  // there is no parent left and would not end on one.
  if (IsOrRoutesTo(child.GetID())) {
    return kItself;
  }
  return SND_Success;
}

SNDRESULT CSndParentNode::CheckContainerChild(const CSndParameterNodeBase& child) const {
  constexpr SNDRESULT kChildIsNotPlayable = static_cast<SNDRESULT>(4);
  constexpr SNDRESULT kTooManyChildren = static_cast<SNDRESULT>(9);
  constexpr uint32_t kMaxChildren = 0xFFFF;
  // The list may reach 65535 children: the check passes at 65534 and refuses at 65535.
  if (GetNumChildren() >= kMaxChildren) {
    return kTooManyChildren;
  }
  switch (child.GetCategory()) {
  case 2:
  case 3:
  case 4:
  case 5:
  case 11:
    break;
  default:
    return kChildIsNotPlayable;
  }
  return CheckNewChild(child);
}

SNDRESULT CSndParentNode::ReadNodeBaseRecord(plat::ByteReader& reader, bool partialLoad, bool feedback) {
  // The first four bytes are stepped over without being looked at; the node-base part starts right
  // after them.
  if (!reader.Skip(4)) {
    return SND_Fail;
  }
  return SetNodeBaseParams(reader, partialLoad, feedback);
}

SNDRESULT CSndParentNode::ReadChildren(plat::ByteReader& reader, uint32_t count) {
  // A count the item cannot hold must not size the list.
  if (!reader.CanHold(count, sizeof(SndUniqueID))) {
    return SND_Fail;
  }
  SNDRESULT result = SND_Success;
  if (count != 0) {
    result = ReserveChildren(count);
  }
  // Stops at the first real failure and keeps the children linked before it. The check above
  // covers the bytes for all IDs, so the read needs no test of its own.
  for (uint32_t i = 0; i < count && result == SND_Success; ++i) {
    SndUniqueID childID = 0;
    reader.U32(childID);
    result = AddChild(childID);
    // Items come in no fixed order: a child read later names this node and links itself
    // then, and one in no loaded bank is passed over when played.
    if (result == SND_IdNotFound) {
      result = SND_Success;
    }
  }
  return result;
}
