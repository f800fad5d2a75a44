#include "tools/sound/SndTestNodes.h"

#include <algorithm>

#include "platform/system/ByteReader.h"
#include "platform/system/ByteWriter.h"
#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/SndRTPCSubscription.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

namespace quill::tools {

namespace {

// The node is added to the table only once it is fully constructed. A failed allocation gives null
// and leaves the table alone, so callers of Create must check.
template <class Node, class... Args> Node* MakeIndexed(SndUniqueID id, Args... args) {
  auto* const node = SndNew<Node>(g_DefaultPoolId, id, args...);
  if (node != nullptr) {
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
  }
  return node;
}

SndTestNotice Notice(SndTestNotice::Kind kind, uint32_t id, float value, uint32_t mask,
                     CSndRegisteredObj* gameObj, const SndGameObjList* except) {
  SndTestNotice notice{kind, id, value, mask, gameObj, {}};
  if (except != nullptr) {
    // The list is copied because the notice outlives the call, while `except` belongs to the
    // caller. Only the pointers are copied, not the game objects; a null list leaves the copy
    // empty.
    notice.except.assign(except->objects, except->objects + except->count);
  }
  return notice;
}

// Looked for by walking the table, so that a node on its way out is not revived.
bool InNodeTable(SndUniqueID id) {
  CSndIndexItem& table = g_pIndex->GetTable(SndIndexTable::AudioNodes);
  // Held for the whole walk, early return included, so that the table cannot change under the
  // iterator.
  const plat::CriticalSectionLock lock(table.GetLock());
  for (CSndIndexItem::Iterator it = table.Begin(); !it.End(); it.Next()) {
    if (it.Get()->GetID() == id) {
      return true;
    }
  }
  return false;
}

// A node found here comes with a reference that the caller must release. The cast relies on the
// node table holding parameter nodes only.
CSndParameterNodeBase* FindNode(SndUniqueID id) {
  return static_cast<CSndParameterNodeBase*>(
      g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id));
}

// Looks the child up and, unless `refusal` gives a code, lists it, links it to `owner`
// and takes a reference on `owner` for it.
template <class Refusal, class Link>
SNDRESULT Adopt(CSndParameterNodeBase& owner, SndUniqueID childID,
                std::vector<CSndParameterNodeBase*>& children, Refusal refusal, Link link) {
  // Tested before the lookup, so a node can never become its own child and no reference has to be
  // given back on this path.
  if (childID == owner.GetID()) {
    return static_cast<SNDRESULT>(23);
  }
  CSndParameterNodeBase* const child = FindNode(childID);
  if (child == nullptr) {
    return SND_IdNotFound;
  }
  // The caller's rule decides while the lookup reference keeps the child alive. Any code but
  // SND_Success leaves the list, the link and the owner's count unchanged.
  const SNDRESULT result = refusal(*child);
  if (result == SND_Success) {
    children.push_back(child);
    link(*child, &owner);
    owner.AddRef();
  }
  // Gives back FindNode's reference whether or not the child was accepted. The list therefore
  // holds a plain pointer that does not keep the child alive; only the child's side holds a
  // reference, on `owner`.
  child->Release();
  return result;
}

// Takes the child off the list, noting whether the table still holds it, unlinks it and
// gives back its reference on `owner`; SND_Fail when it is not listed.
template <class Link>
SNDRESULT Disown(CSndParameterNodeBase& owner, SndUniqueID childID,
                 std::vector<CSndParameterNodeBase*>& children, std::vector<SndTestRemoval>& removals,
                 Link link) {
  // Searches the owner's own list rather than the node table, so a child that has already left the
  // table can still be removed.
  const auto found = std::find_if(children.begin(), children.end(), [&](const CSndParameterNodeBase* node) {
    return node->GetID() == childID;
  });
  if (found == children.end()) {
    return SND_Fail;
  }
  // Copied out first, because erase invalidates `found`.
  CSndParameterNodeBase* const child = *found;
  children.erase(found);
  removals.push_back({childID, InNodeTable(childID)});
  link(*child, nullptr);
  // Matches the AddRef in Adopt and comes last: both lists belong to `owner`, so nothing may touch
  // them once its count could reach zero.
  owner.Release();
  return SND_Success;
}

void LinkParent(CSndParameterNodeBase& child, CSndParameterNodeBase* parent) {
  child.SetParent(parent);
}

} // namespace

// ---- sound --------------------------------------------------------------------------

SndTestSound* SndTestSound::Create(SndUniqueID id) {
  return MakeIndexed<SndTestSound>(id);
}

void SndTestSound::NotifyParams(const SndParamNotification& notification) {
  // Recorded before the instances are filtered, so the notice is kept even when nothing is playing
  // or no instance is concerned.
  notices.push_back(Notice(SndTestNotice::Kind::Param, notification.property, notification.value, 0,
                           notification.gameObj, notification.except));
  for (CSndPlaybackInstance* instance = GetFirstPlaybackInstance(); instance != nullptr;
       instance = instance->m_pNextInNode) {
    // Instances whose game object the notification does not concern keep their values.
    if (notification.Concerns(instance->GetGameObj())) {
      instance->ApplyParamDelta(notification.property, false, notification.value);
    }
  }
}

void SndTestSound::PositioningChangeNotification(float value, uint32_t paramID, CSndRegisteredObj* gameObj,
                                                 const SndGameObjList* except) {
  notices.push_back(Notice(SndTestNotice::Kind::Positioning, paramID, value, 0, gameObj, except));
  // Built only so that instances are picked by the same Concerns test as in NotifyParams.
  const SndParamNotification filter{paramID, value, gameObj, except};
  for (CSndPlaybackInstance* instance = GetFirstPlaybackInstance(); instance != nullptr;
       instance = instance->m_pNextInNode) {
    if (filter.Concerns(instance->GetGameObj())) {
      // Sets the value outright, where NotifyParams applies a delta.
      instance->SetParam(paramID, value);
    }
  }
}

void SndTestSound::NotifyBypass(uint32_t bits, uint32_t mask, CSndRegisteredObj* gameObj,
                                const SndGameObjList* except) {
  notices.push_back(Notice(SndTestNotice::Kind::Bypass, bits, 0.0f, mask, gameObj, except));
  // Property and value are fillers here; the filter is needed for its game object and exception
  // list.
  const SndParamNotification filter{0, 0.0f, gameObj, except};
  for (CSndPlaybackInstance* instance = GetFirstPlaybackInstance(); instance != nullptr;
       instance = instance->m_pNextInNode) {
    if (filter.Concerns(instance->GetGameObj())) {
      instance->SetEffectBypass(bits, mask);
    }
  }
}

void SndTestSound::RecalcNotification() {
  ++recalcs;
  // No filter: every instance in the list is invalidated, whatever its game object.
  for (CSndPlaybackInstance* instance = GetFirstPlaybackInstance(); instance != nullptr;
       instance = instance->m_pNextInNode) {
    instance->InvalidateParams();
  }
}

void SndTestSound::UpdateFx(uint32_t slot) {
  updatedFx.push_back(slot);
  for (CSndPlaybackInstance* instance = GetFirstPlaybackInstance(); instance != nullptr;
       instance = instance->m_pNextInNode) {
    instance->UpdateFx(slot);
  }
}

// ---- container ----------------------------------------------------------------------

SndTestContainer* SndTestContainer::Create(SndUniqueID id) {
  return MakeIndexed<SndTestContainer>(id);
}

SndTestContainer::~SndTestContainer() {
  // Children hold a reference on their parent: none is left when it goes.
  for (CSndParameterNodeBase* child : children) {
    // Clears the link of any child still listed, so that it does not point at a destroyed
    // container.
    LinkParent(*child, nullptr);
  }
}

SNDRESULT SndTestContainer::AddChild(SndUniqueID childID) {
  return Adopt(
      *this, childID, children,
      [this](CSndParameterNodeBase& child) {
        const CSndParameterNodeBase* const parent = child.GetParentNode();
        // A child has one parent at most. Adding a free child succeeds, adding it again to this
        // container gives 5, and adding it to a second container gives 21.
        return parent == nullptr ? SND_Success : static_cast<SNDRESULT>(parent == this ? 5 : 21);
      },
      &LinkParent);
}

SNDRESULT SndTestContainer::RemoveChild(SndUniqueID childID) {
  return Disown(*this, childID, children, removals, &LinkParent);
}

void SndTestContainer::NotifyParams(const SndParamNotification& notification) {
  notices.push_back(Notice(SndTestNotice::Kind::Param, notification.property, notification.value, 0,
                           notification.gameObj, notification.except));
  // Each child records its own notice: one call on a container with two sounds leaves three
  // notices in all.
  for (CSndParameterNodeBase* child : children) {
    child->NotifyParams(notification);
  }
}

// ---- bus ----------------------------------------------------------------------------

SndTestBus* SndTestBus::Create(SndUniqueID id, bool motion) {
  return MakeIndexed<SndTestBus>(id, motion);
}

SndTestBus::~SndTestBus() {
  for (CSndParameterNodeBase* child : children) {
    Link(*child, nullptr);
  }
}

uint32_t SndTestBus::GetSubscriberType() const {
  return static_cast<uint32_t>(SndRTPCSubscriberKind::NodeGlobalOnly);
}

void SndTestBus::Link(CSndParameterNodeBase& child, CSndParameterNodeBase* bus) const {
  // Container children link through SetParent, bus children through one of these two. A node can
  // thus have a parent, an output bus and a motion bus at once.
  if (m_motion) {
    child.SetFeedbackBusNode(bus);
  } else {
    child.SetOutputBus(bus);
  }
}

SNDRESULT SndTestBus::AddChild(SndUniqueID childID) {
  return Adopt(
      *this, childID, children,
      [this](CSndParameterNodeBase& child) {
        // Looks only at this bus's own list, where the container asks the child for its parent. A
        // second add of the same child gives 5.
        const bool listed = std::find(children.begin(), children.end(), &child) != children.end();
        return listed ? static_cast<SNDRESULT>(5) : SND_Success;
      },
      [this](CSndParameterNodeBase& child, CSndParameterNodeBase* bus) { Link(child, bus); });
}

SNDRESULT SndTestBus::RemoveChild(SndUniqueID childID) {
  return Disown(*this, childID, children, removals,
                [this](CSndParameterNodeBase& child, CSndParameterNodeBase* bus) { Link(child, bus); });
}

void SndTestBus::NotifyParams(const SndParamNotification& notification) {
  notices.push_back(Notice(SndTestNotice::Kind::Param, notification.property, notification.value, 0,
                           notification.gameObj, notification.except));
  for (CSndParameterNodeBase* child : children) {
    child->NotifyParams(notification);
  }
}

CSndParameterNodeBase* SndTestBus::GetMixingBus() {
  // Unless the flag is set, the base class answers; the same holds for GetLimitingBus.
  return mixes ? this : CSndParameterNodeBase::GetMixingBus();
}

CSndParameterNodeBase* SndTestBus::GetLimitingBus() {
  return limitsOwn ? this : CSndParameterNodeBase::GetLimitingBus();
}

void SndTestBus::SetBase(int16_t volumeTenths, int16_t lfeTenths, int16_t pitch, uint8_t lpf) {
  // Writes the fields directly and sends no notification to the children.
  m_volume = volumeTenths;
  m_lfe = lfeTenths;
  m_pitch = pitch;
  m_lpf = lpf;
}

// ---- records ------------------------------------------------------------------------

SNDRESULT ReadNodeRecord(CSndParameterNodeBase& node, const SndNodeBaseDesc& desc, bool feedback) {
  // Kept in a local because the reader is given a pointer to these bytes.
  const std::vector<uint8_t> record = NodeBaseRecord(desc, feedback);
  plat::ByteReader reader(record.data(), record.size());
  // `false` stands where ReadNode passes item.alreadyExists, so the record is read as for a new
  // node.
  return node.SetNodeBaseParams(reader, false, feedback);
}

SNDRESULT ReadNodeCurves(CSndParameterNodeBase& node, const std::vector<SndNodeCurveDesc>& curves) {
  plat::ByteWriter writer;
  WriteNodeCurves(writer, curves);
  // Reads straight from the writer's buffer, so `writer` has to stay alive and unchanged until
  // SetInitialRTPC returns.
  plat::ByteReader reader(writer.Data().data(), writer.Data().size());
  return node.SetInitialRTPC(reader);
}

// ---- item readers -------------------------------------------------------------------

namespace {

template <class Node> CSndIndexable* CreateNode(SndUniqueID id) {
  return Node::Create(id);
}

template <class Node> SNDRESULT ReadNode(CSndIndexable& object, const SndBankItem& item) {
  plat::ByteReader body(item.body, item.size);
  // The node-base record must follow the ID directly, since reading starts right after these four
  // bytes.
  body.Skip(4); // the ID
  return static_cast<Node&>(object).SetNodeBaseParams(body, item.alreadyExists, item.feedback);
}

bool SoundWantsReread(CSndIndexable& object) {
  // An object that is not a SndTestSound gives null here and is not read again.
  auto* const sound = dynamic_cast<SndTestSound*>(static_cast<CSndParameterNodeBase*>(&object));
  return sound != nullptr && sound->rereadWanted;
}

constexpr SndBankItemReader kSoundReader = {SndIndexTable::AudioNodes, &CreateNode<SndTestSound>, nullptr,
                                            &ReadNode<SndTestSound>,   &SoundWantsReread,         nullptr};
// Has no reread hook, where the sound reader has SoundWantsReread.
constexpr SndBankItemReader kContainerReader = {SndIndexTable::AudioNodes,
                                                &CreateNode<SndTestContainer>,
                                                nullptr,
                                                &ReadNode<SndTestContainer>,
                                                nullptr,
                                                nullptr};

} // namespace

void SndTestNodeReaders::Register() {
  // The registry is given an address, which stays valid because the readers are constants at
  // namespace scope.
  CSndBankItemRegistry::Register(SndBankItemType::Sound, &kSoundReader);
  CSndBankItemRegistry::Register(SndBankItemType::ActorMixer, &kContainerReader);
}

void SndTestNodeReaders::Unregister() {
  // Sets both entries to null; a reader registered earlier for these types is not put back.
  CSndBankItemRegistry::Register(SndBankItemType::Sound, nullptr);
  CSndBankItemRegistry::Register(SndBankItemType::ActorMixer, nullptr);
}

} // namespace quill::tools
