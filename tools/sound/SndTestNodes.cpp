#include "tools/sound/SndTestNodes.h"

#include <algorithm>

#include "platform/system/ByteReader.h"
#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/SndRTPCSubscription.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

namespace quill::tools {

namespace {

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
    notice.except.assign(except->objects, except->objects + except->count);
  }
  return notice;
}

// Looked for by walking the table, so that a node on its way out is not revived.
bool InNodeTable(SndUniqueID id) {
  CSndIndexItem& table = g_pIndex->GetTable(SndIndexTable::AudioNodes);
  const plat::CriticalSectionLock lock(table.GetLock());
  for (CSndIndexItem::Iterator it = table.Begin(); !it.End(); it.Next()) {
    if (it.Get()->GetID() == id) {
      return true;
    }
  }
  return false;
}

CSndParameterNodeBase* FindNode(SndUniqueID id) {
  return static_cast<CSndParameterNodeBase*>(
      g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id));
}

// Takes the child off the list; false when it is not there.
bool TakeOff(std::vector<CSndParameterNodeBase*>& children, SndUniqueID childID,
             std::vector<SndTestRemoval>& removals, CSndParameterNodeBase*& child) {
  const auto found = std::find_if(children.begin(), children.end(), [&](const CSndParameterNodeBase* node) {
    return node->GetID() == childID;
  });
  if (found == children.end()) {
    return false;
  }
  child = *found;
  children.erase(found);
  removals.push_back({childID, InNodeTable(childID)});
  return true;
}

} // namespace

// ---- sound --------------------------------------------------------------------------

SndTestSound* SndTestSound::Create(SndUniqueID id) {
  return MakeIndexed<SndTestSound>(id);
}

void SndTestSound::NotifyParams(const SndParamNotification& notification) {
  notices.push_back(Notice(SndTestNotice::Kind::Param, notification.property, notification.value, 0,
                           notification.gameObj, notification.except));
  for (CSndPlaybackInstance* instance = GetFirstPlaybackInstance(); instance != nullptr;
       instance = instance->m_pNextInNode) {
    if (notification.Concerns(instance->GetGameObj())) {
      instance->ApplyParamDelta(notification.property, false, notification.value);
    }
  }
}

void SndTestSound::PositioningChangeNotification(float value, uint32_t paramID, CSndRegisteredObj* gameObj,
                                                 const SndGameObjList* except) {
  notices.push_back(Notice(SndTestNotice::Kind::Positioning, paramID, value, 0, gameObj, except));
  const SndParamNotification filter{paramID, value, gameObj, except};
  for (CSndPlaybackInstance* instance = GetFirstPlaybackInstance(); instance != nullptr;
       instance = instance->m_pNextInNode) {
    if (filter.Concerns(instance->GetGameObj())) {
      instance->SetParam(paramID, value);
    }
  }
}

void SndTestSound::NotifyBypass(uint32_t bits, uint32_t mask, CSndRegisteredObj* gameObj,
                                const SndGameObjList* except) {
  notices.push_back(Notice(SndTestNotice::Kind::Bypass, bits, 0.0f, mask, gameObj, except));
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
    child->SetParent(nullptr);
  }
}

SNDRESULT SndTestContainer::AddChild(SndUniqueID childID) {
  if (childID == GetID()) {
    return static_cast<SNDRESULT>(23);
  }
  CSndParameterNodeBase* const child = FindNode(childID);
  if (child == nullptr) {
    return SND_IdNotFound;
  }
  SNDRESULT result = SND_Success;
  if (child->GetParentNode() != nullptr) {
    result = static_cast<SNDRESULT>(child->GetParentNode() == this ? 5 : 21);
  } else {
    children.push_back(child);
    child->SetParent(this);
    AddRef();
  }
  child->Release();
  return result;
}

SNDRESULT SndTestContainer::RemoveChild(SndUniqueID childID) {
  CSndParameterNodeBase* child = nullptr;
  if (!TakeOff(children, childID, removals, child)) {
    return SND_Fail;
  }
  child->SetParent(nullptr);
  Release();
  return SND_Success;
}

void SndTestContainer::NotifyParams(const SndParamNotification& notification) {
  notices.push_back(Notice(SndTestNotice::Kind::Param, notification.property, notification.value, 0,
                           notification.gameObj, notification.except));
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
    if (m_motion) {
      child->SetFeedbackBusNode(nullptr);
    } else {
      child->SetOutputBus(nullptr);
    }
  }
}

uint32_t SndTestBus::GetSubscriberType() const {
  return static_cast<uint32_t>(SndRTPCSubscriberKind::NodeGlobalOnly);
}

SNDRESULT SndTestBus::AddChild(SndUniqueID childID) {
  if (childID == GetID()) {
    return static_cast<SNDRESULT>(23);
  }
  CSndParameterNodeBase* const child = FindNode(childID);
  if (child == nullptr) {
    return SND_IdNotFound;
  }
  SNDRESULT result = SND_Success;
  if (std::find(children.begin(), children.end(), child) != children.end()) {
    result = static_cast<SNDRESULT>(5);
  } else {
    children.push_back(child);
    if (m_motion) {
      child->SetFeedbackBusNode(this);
    } else {
      child->SetOutputBus(this);
    }
    AddRef();
  }
  child->Release();
  return result;
}

SNDRESULT SndTestBus::RemoveChild(SndUniqueID childID) {
  CSndParameterNodeBase* child = nullptr;
  if (!TakeOff(children, childID, removals, child)) {
    return SND_Fail;
  }
  if (m_motion) {
    child->SetFeedbackBusNode(nullptr);
  } else {
    child->SetOutputBus(nullptr);
  }
  Release();
  return SND_Success;
}

void SndTestBus::NotifyParams(const SndParamNotification& notification) {
  notices.push_back(Notice(SndTestNotice::Kind::Param, notification.property, notification.value, 0,
                           notification.gameObj, notification.except));
  for (CSndParameterNodeBase* child : children) {
    child->NotifyParams(notification);
  }
}

CSndParameterNodeBase* SndTestBus::GetMixingBus() {
  return mixes ? this : CSndParameterNodeBase::GetMixingBus();
}

CSndParameterNodeBase* SndTestBus::GetLimitingBus() {
  return limitsOwn ? this : CSndParameterNodeBase::GetLimitingBus();
}

void SndTestBus::SetBase(int16_t volumeTenths, int16_t lfeTenths, int16_t pitch, uint8_t lpf) {
  m_volume = volumeTenths;
  m_lfe = lfeTenths;
  m_pitch = pitch;
  m_lpf = lpf;
}

// ---- item readers -------------------------------------------------------------------

namespace {

template <class Node> CSndIndexable* CreateNode(SndUniqueID id) {
  return Node::Create(id);
}

template <class Node> SNDRESULT ReadNode(CSndIndexable& object, const SndBankItem& item) {
  plat::ByteReader body(item.body, item.size);
  body.Skip(4); // the ID
  return static_cast<Node&>(object).SetNodeBaseParams(body, item.alreadyExists, item.feedback);
}

bool SoundWantsReread(CSndIndexable& object) {
  auto* const sound = dynamic_cast<SndTestSound*>(static_cast<CSndParameterNodeBase*>(&object));
  return sound != nullptr && sound->rereadWanted;
}

constexpr SndBankItemReader kSoundReader = {SndIndexTable::AudioNodes, &CreateNode<SndTestSound>, nullptr,
                                            &ReadNode<SndTestSound>,   &SoundWantsReread,         nullptr};
constexpr SndBankItemReader kContainerReader = {SndIndexTable::AudioNodes,
                                                &CreateNode<SndTestContainer>,
                                                nullptr,
                                                &ReadNode<SndTestContainer>,
                                                nullptr,
                                                nullptr};

} // namespace

void SndTestNodeReaders::Register() {
  CSndBankItemRegistry::Register(SndBankItemType::Sound, &kSoundReader);
  CSndBankItemRegistry::Register(SndBankItemType::ActorMixer, &kContainerReader);
}

void SndTestNodeReaders::Unregister() {
  CSndBankItemRegistry::Register(SndBankItemType::Sound, nullptr);
  CSndBankItemRegistry::Register(SndBankItemType::ActorMixer, nullptr);
}

} // namespace quill::tools
