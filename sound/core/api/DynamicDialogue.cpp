// Dialogue events resolve on the caller's thread: once loaded they are read-only.
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndDialogueEvent.h"

namespace {

// The argument names as IDs, in the default pool; null when one gives no ID or there is no room.
template <class Char> SndUniqueID* IdsOfNames(const Char** names, uint32_t count) {
  if (count > UINT32_MAX / sizeof(SndUniqueID)) {
    return nullptr;
  }
  auto* const ids =
      static_cast<SndUniqueID*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, count * sizeof(SndUniqueID)));
  if (ids == nullptr) {
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) {
    ids[i] = SND::SoundEngine::GetIDFromString(names[i]);
    if (ids[i] == 0) {
      SND::MemoryMgr::Free(g_DefaultPoolId, ids);
      return nullptr;
    }
  }
  return ids;
}

template <class Char>
SndUniqueID ResolveByName(const Char* eventName, const Char** argumentValueNames, uint32_t numArguments,
                          uint32_t reserved) {
  const SndUniqueID eventID = SND::SoundEngine::GetIDFromString(eventName);
  CSndIndex* const index = g_pIndex;
  if (eventID == 0 || index == nullptr || (numArguments != 0 && argumentValueNames == nullptr)) {
    return 0;
  }
  // The count is held against the event's depth before a name is read: a count larger
  // than the caller's list would otherwise read past it.
  auto* const event = static_cast<CSndDialogueEvent*>(
      index->GetTable(SndIndexTable::DialogueEvents).GetPtrAndAddRef(eventID));
  if (event == nullptr) {
    return 0;
  }
  const bool countFits = event->GetDepth() == numArguments;
  event->Release();
  if (!countFits) {
    return 0;
  }
  if (numArguments == 0) {
    return SND::SoundEngine::DynamicDialogue::ResolveDialogueEvent(eventID, nullptr, 0, reserved);
  }
  SndUniqueID* const ids = IdsOfNames(argumentValueNames, numArguments);
  if (ids == nullptr) {
    return 0;
  }
  const SndUniqueID node =
      SND::SoundEngine::DynamicDialogue::ResolveDialogueEvent(eventID, ids, numArguments, reserved);
  SND::MemoryMgr::Free(g_DefaultPoolId, ids);
  return node;
}

} // namespace

namespace SND::SoundEngine::DynamicDialogue {

SndUniqueID ResolveDialogueEvent(SndUniqueID eventID, const SndUniqueID* argumentValues,
                                 uint32_t numArguments, uint32_t /*reserved*/) {
  CSndIndex* const index = g_pIndex;
  if (index == nullptr || (numArguments != 0 && argumentValues == nullptr)) {
    return 0;
  }
  auto* const event = static_cast<CSndDialogueEvent*>(
      index->GetTable(SndIndexTable::DialogueEvents).GetPtrAndAddRef(eventID));
  if (event == nullptr) {
    return 0;
  }
  const SndUniqueID node = event->Resolve(argumentValues, numArguments);
  event->Release();
  return node;
}

SndUniqueID ResolveDialogueEvent(const char* eventName, const char** argumentValueNames,
                                 uint32_t numArguments, uint32_t reserved) {
  return ResolveByName(eventName, argumentValueNames, numArguments, reserved);
}

SndUniqueID ResolveDialogueEvent(const char16_t* eventName, const char16_t** argumentValueNames,
                                 uint32_t numArguments, uint32_t reserved) {
  return ResolveByName(eventName, argumentValueNames, numArguments, reserved);
}

} // namespace SND::SoundEngine::DynamicDialogue
