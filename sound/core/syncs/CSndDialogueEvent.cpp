/*
 * Reads a dialogue event out of a bank item's body and ties its lifetime to the object index.
 * SetInitialValues checks the body where it lies, copies the argument groups and the tree into the
 * default pool, and hands both to the members in one step at the end. AddToIndex belongs after a
 * successful read; AddRef and Release then go through the same index table.
 */
#include "sound/core/syncs/CSndDialogueEvent.h"

#include <cstring>
#include <span>

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"

CSndDialogueEvent* CSndDialogueEvent::Create(SndUniqueID id) {
  // AddToIndex, AddRef and Release use the index without a check, so no event is made while there
  // is none.
  if (g_pIndex == nullptr) {
    return nullptr;
  }
  return SndNew<CSndDialogueEvent>(g_DefaultPoolId, id);
}

void CSndDialogueEvent::AddToIndex() {
  g_pIndex->GetTable(SndIndexTable::DialogueEvents).Add(*this);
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
  // The old data goes first: after a failed call the event is empty and does not hold its former
  // tree.
  FreeData();
  plat::ByteReader reader(body, size);
  uint32_t id = 0;
  uint32_t depth = 0;
  uint32_t treeSize = 0;
  std::span<const uint8_t> argumentBytes;
  std::span<const uint8_t> treeBytes;
  SndDecisionTree tree;
  // With depth 3 the tree starts at byte 26: ID 4, depth 4, groups 12, tree size 4, probability 1,
  // mode 1.
  if (!reader.U32(id) || !reader.U32(depth) || !reader.CanHold(depth, sizeof(uint32_t)) ||
      !reader.View(size_t{depth} * sizeof(uint32_t), argumentBytes) || !reader.U32(treeSize) ||
      !reader.U8(tree.m_uProbability) || !reader.U8(tree.m_uMode) || !reader.View(treeSize, treeBytes)) {
    return SND_BadMediaHeader;
  }
  // The tree is checked where it lies, so that nothing is allocated for a body refused.
  tree.m_uDepth = depth;
  tree.m_pTree = treeBytes.data();
  tree.m_uTreeSize = treeSize;
  const SNDRESULT valid = tree.Validate();
  if (valid != SND_Success) {
    return valid;
  }
  auto* const arguments = depth == 0 ? nullptr
                                     : static_cast<uint32_t*>(SND::MemoryMgr::Malloc(
                                           g_DefaultPoolId, depth * static_cast<uint32_t>(sizeof(uint32_t))));
  auto* const copy =
      treeSize == 0 ? nullptr : static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, treeSize));
  if ((depth != 0 && arguments == nullptr) || (treeSize != 0 && copy == nullptr)) {
    SND::MemoryMgr::Free(g_DefaultPoolId, arguments);
    SND::MemoryMgr::Free(g_DefaultPoolId, copy);
    return SND_InsufficientMemory;
  }
  plat::ByteReader argumentReader(argumentBytes);
  for (uint32_t i = 0; i < depth; ++i) {
    // The result can be ignored, because argumentBytes was cut to exactly depth values.
    argumentReader.U32(arguments[i]);
  }
  if (treeSize != 0) {
    std::memcpy(copy, treeBytes.data(), treeSize);
  }
  // Until here the tree points into the caller's body; sorting and later look-ups need the event's
  // own copy.
  tree.m_pTree = copy;
  if (tree.SortChildren(copy) != SND_Success) {
    SND::MemoryMgr::Free(g_DefaultPoolId, arguments);
    SND::MemoryMgr::Free(g_DefaultPoolId, copy);
    return SND_InsufficientMemory;
  }
  m_pArguments = arguments;
  m_tree = tree;
  return SND_Success;
}
