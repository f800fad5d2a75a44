#include "sound/music/nodes/CSndRSNode.h"

#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/containers/SndContainerPlaylist.h"

CSndRSSub::~CSndRSSub() {
  Clear();
}

bool CSndRSSub::AddChild(CSndRSNode* node) {
  if (!m_children.Append(node, kGrowth)) {
    return false;
  }
  node->pParent = this;
  if (node->weight != 50) {
    weighted = true;
  }
  if (node->IsSegment()) {
    for (CSndRSSub* group = this; group != nullptr && !group->hasSegment; group = group->pParent) {
      group->hasSegment = true;
    }
  }
  return true;
}

void CSndRSSub::Clear() {
  // Depth first without recursion: a node is taken down once it has no children left,
  // so no destructor below reaches a child of its own.
  CSndRSSub* group = this;
  while (group != nullptr) {
    if (group->m_children.Empty()) {
      group->m_children.Term();
      SndDelete(g_DefaultPoolId, group->pState);
      group->pState = nullptr;
      group = group == this ? nullptr : group->pParent;
      continue;
    }
    CSndRSNode* const last = group->m_children[group->m_children.Count() - 1];
    if (!last->IsSegment() && !static_cast<CSndRSSub*>(last)->m_children.Empty()) {
      group = static_cast<CSndRSSub*>(last);
      continue;
    }
    group->m_children.Erase(group->m_children.Count() - 1);
    SndDelete(g_DefaultPoolId, last);
  }
  hasSegment = false;
  weighted = false;
}
