/*
 * Maps a bank item's type to the reader that makes and fills its object. Register fills a static
 * table that Find looks up, while dialogue events get a constant reader defined here.
 */
#include "sound/core/banks/CSndBankItemRegistry.h"

#include "sound/core/syncs/CSndDialogueEvent.h"

namespace {

CSndIndexable* CreateDialogueEvent(SndUniqueID id) {
  return CSndDialogueEvent::Create(id);
}

SNDRESULT ReadDialogueEvent(CSndIndexable& object, const SndBankItem& item) {
  return static_cast<CSndDialogueEvent&>(object).SetInitialValues(item.body, item.size);
}

void AddDialogueEventToIndex(CSndIndexable& object) {
  static_cast<CSndDialogueEvent&>(object).AddToIndex();
}

// Without needsReread, a dialogue event already in the index is not read again by a later bank.
const SndBankItemReader kDialogueEventReader = {
    .table = SndIndexTable::DialogueEvents,
    .create = &CreateDialogueEvent,
    .read = &ReadDialogueEvent,
    .addToIndex = &AddDialogueEventToIndex,
};

// Type 15 is left out because Find answers it before looking at the table, so a reader registered
// there would never be used.
bool IsRegistrable(SndBankItemType type) {
  const auto n = static_cast<uint32_t>(type);
  return (n >= 1 && n <= 9) || n == 14 || (n >= 16 && n < kSndNumBankItemTypes);
}

} // namespace

const SndBankItemReader* CSndBankItemRegistry::s_readers[kSndNumBankItemTypes] = {};
const SndBankBusHooks* CSndBankItemRegistry::s_pBusHooks = nullptr;

bool CSndBankItemRegistry::Register(SndBankItemType type, const SndBankItemReader* reader) {
  if (!IsRegistrable(type)) {
    return false;
  }
  s_readers[static_cast<uint32_t>(type)] = reader;
  return true;
}

void CSndBankItemRegistry::UnregisterAll() {
  for (const SndBankItemReader*& reader : s_readers) {
    reader = nullptr;
  }
  s_pBusHooks = nullptr;
}

const SndBankItemReader* CSndBankItemRegistry::Find(uint8_t type) {
  if (type == static_cast<uint8_t>(SndBankItemType::DialogueEvent)) {
    return &kDialogueEventReader;
  }
  // The type can be any byte value, so it is checked before it indexes the table.
  return type < kSndNumBankItemTypes ? s_readers[type] : nullptr;
}
