/*
 * Counts a hierarchy node's references through the index's audio-node table, unlinks the node from
 * its parent and bus, and keeps the list of instances playing it. The list head and the play
 * counts sit in an activity record that is taken from the default pool on first need and given
 * back once it is idle. A null record therefore means no counts and no instances, and the readers
 * here answer null for it.
 */
#include "sound/core/engine/CSndHierarchyNode.h"

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

CSndHierarchyNode::~CSndHierarchyNode() {
  SndDelete(g_DefaultPoolId, m_pActivity);
  m_pActivity = nullptr;
}

uint32_t CSndHierarchyNode::AddRef() {
  return g_pIndex->GetTable(SndIndexTable::AudioNodes).AddRefObject(*this);
}

uint32_t CSndHierarchyNode::Release() {
  return g_pIndex->GetTable(SndIndexTable::AudioNodes).ReleaseObject(*this);
}

void CSndHierarchyNode::LeaveOwners() {
  // Each RemoveChild may give back the reference this node held on its owner, and with
  // it the owner's last: neither pointer is read again afterwards.
  CSndParameterNodeBase* const parent = m_pParentNode;
  CSndParameterNodeBase* const bus = m_pBusNode;
  if (parent != nullptr) {
    parent->RemoveChild(GetID());
  }
  if (bus != nullptr) {
    bus->RemoveChild(GetID());
  }
}

SndNodeActivity* CSndHierarchyNode::GetOrCreateActivity() {
  if (m_pActivity == nullptr) {
    m_pActivity = SndNew<SndNodeActivity>(g_DefaultPoolId);
  }
  return m_pActivity;
}

// Either count or one linked instance keeps the record. After a call m_pActivity may be null, so a
// pointer taken from it earlier must not be used again.
void CSndHierarchyNode::FreeActivityWhenIdle() {
  if (m_pActivity != nullptr && m_pActivity->playCount == 0 && m_pActivity->activityCount == 0 &&
      m_pActivity->pFirstInstance == nullptr) {
    SndDelete(g_DefaultPoolId, m_pActivity);
    m_pActivity = nullptr;
  }
}

// False means the pool had no room and the instance was not linked. A new instance goes to the
// front, so a walk meets the latest first.
bool CSndHierarchyNode::AddPlaybackInstance(CSndPlaybackInstance& instance) {
  SndNodeActivity* const activity = GetOrCreateActivity();
  if (activity == nullptr) {
    return false;
  }
  instance.m_pNextInNode = activity->pFirstInstance;
  activity->pFirstInstance = &instance;
  return true;
}

SNDRESULT CSndHierarchyNode::RemovePlaybackInstance(CSndPlaybackInstance& instance) {
  if (m_pActivity == nullptr) {
    return SND_Fail;
  }
  // `link` is the address of the pointer that leads to the current instance, so the head and a
  // later entry are unlinked by the same assignment.
  for (CSndPlaybackInstance** link = &m_pActivity->pFirstInstance; *link != nullptr;
       link = &(*link)->m_pNextInNode) {
    if (*link == &instance) {
      *link = instance.m_pNextInNode;
      instance.m_pNextInNode = nullptr;
      FreeActivityWhenIdle();
      return SND_Success;
    }
  }
  return SND_Fail;
}

CSndPlaybackInstance* CSndHierarchyNode::GetFirstPlaybackInstance() const {
  return m_pActivity != nullptr ? m_pActivity->pFirstInstance : nullptr;
}

const SndInstanceCount* CSndHierarchyNode::GetInstanceCount(CSndRegisteredObj* gameObj) const {
  return m_pActivity != nullptr ? m_pActivity->instanceCounts.Find(gameObj) : nullptr;
}
