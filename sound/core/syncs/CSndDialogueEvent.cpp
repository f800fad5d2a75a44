#include "sound/core/syncs/CSndDialogueEvent.h"

#include <cstring>

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"

CSndDialogueEvent* CSndDialogueEvent::Create(SndUniqueID id) {
  if (g_pIndex == nullptr) {
    return nullptr;
  }
  CSndDialogueEvent* const event = SndNew<CSndDialogueEvent>(g_DefaultPoolId, id);
  if (event != nullptr) {
    g_pIndex->GetTable(SndIndexTable::DialogueEvents).Add(*event);
  }
  return event;
}

CSndDialogueEvent::~CSndDialogueEvent() {
  FreeData();
}

uint32_t CSndDialogueEvent::AddRef() {
  return g_pIndex->GetTable(SndIndexTable::DialogueEvents).AddRefObject(*this);
}

uint32_t CSndDialogueEvent::Release() {
  return g_pIndex->GetTable(SndIndexTable::DialogueEvents).ReleaseObject(*this);
}

void CSndDialogueEvent::FreeData() {
  SND::MemoryMgr::Free(g_DefaultPoolId, m_pArguments);
  SND::MemoryMgr::Free(g_DefaultPoolId, const_cast<uint8_t*>(m_tree.m_pTree));
  m_pArguments = nullptr;
  m_tree = SndDecisionTree{};
}

SNDRESULT CSndDialogueEvent::SetInitialValues(const uint8_t* body, uint32_t size) {
  FreeData();
  plat::ByteReader reader(body, size);
  uint32_t id = 0;
  uint32_t depth = 0;
  if (!reader.U32(id) || !reader.U32(depth) || !reader.CanHold(depth, sizeof(uint32_t))) {
    return SND_BadMediaHeader;
  }
  uint32_t* arguments = nullptr;
  if (depth != 0) {
    arguments = static_cast<uint32_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, depth * sizeof(uint32_t)));
    if (arguments == nullptr) {
      return SND_InsufficientMemory;
    }
    for (uint32_t i = 0; i < depth; ++i) {
      reader.U32(arguments[i]);
    }
  }
  SndDecisionTree tree;
  tree.m_uDepth = depth;
  uint32_t treeSize = 0;
  if (!reader.U32(treeSize) || !reader.U8(tree.m_uProbability) || !reader.U8(tree.m_uMode) ||
      !reader.CanHold(treeSize, 1)) {
    SND::MemoryMgr::Free(g_DefaultPoolId, arguments);
    return SND_BadMediaHeader;
  }
  uint8_t* copy = nullptr;
  if (treeSize != 0) {
    copy = static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, treeSize));
    if (copy == nullptr) {
      SND::MemoryMgr::Free(g_DefaultPoolId, arguments);
      return SND_InsufficientMemory;
    }
    reader.Bytes(copy, treeSize);
  }
  tree.m_pTree = copy;
  tree.m_uTreeSize = treeSize;
  const SNDRESULT valid = tree.Validate();
  if (valid != SND_Success) {
    SND::MemoryMgr::Free(g_DefaultPoolId, arguments);
    SND::MemoryMgr::Free(g_DefaultPoolId, copy);
    return valid;
  }
  m_pArguments = arguments;
  m_tree = tree;
  return SND_Success;
}
