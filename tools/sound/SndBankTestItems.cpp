/*
 * Supplies test objects in place of the engine's own for bank items. RegisterAll puts a reader for
 * each covered type in the registry; its callbacks create objects through Make, read a short test
 * layout and report to the static counters and hooks of SndTestBankItems. Music items take another
 * path, MusicHandler, which also creates through Make but keeps its references in a list.
 * References are counted by the index, so ReleaseHeld and Reset must run while `g_pIndex` is still
 * set if anything is held.
 */
#include "tools/sound/SndBankTestItems.h"

#include <utility>

#include "platform/system/ByteReader.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"

namespace quill::tools {

namespace {

constexpr uint8_t kAction = static_cast<uint8_t>(SndBankItemType::Action);
constexpr uint8_t kEvent = static_cast<uint8_t>(SndBankItemType::Event);
constexpr uint8_t kSound = static_cast<uint8_t>(SndBankItemType::Sound);

// The callback receives only an ID, so the type is baked into the function, one instance per type.
template <uint8_t Type> CSndIndexable* Create(SndUniqueID id) {
  return SndTestBankItems::Make(Type, id);
}

CSndIndexable* CreateAction(uint32_t actionType, SndUniqueID id) {
  return SndTestBankItems::Make(kAction, id, actionType);
}

// The test layout is the ID, the type word for actions only, then a mode byte, so the mode sits at
// offset 8 in an action and at 4 elsewhere. A sound whose mode asks for it has a source record
// next. The object must be one that Make created, as the cast is unchecked.
template <uint8_t Type> SNDRESULT Read(CSndIndexable& object, const SndBankItem& item) {
  auto& made = static_cast<SndTestBankObject&>(object);
  plat::ByteReader body(item.body, item.size);
  uint32_t id = 0;
  uint32_t typeWord = 0;
  uint8_t mode = 0;
  body.U32(id);
  if (Type == kAction) {
    body.U32(typeWord);
  }
  body.U8(mode);
  SndSourceRecord source;
  const bool withSource = Type == kSound && (mode & kSndTestWithSource) != 0;
  const SNDRESULT sourceResult = withSource ? SndSourceRecord::LoadSource(body, source) : SND_Success;
  // Called before any failure is returned, so a test also sees items whose read fails; the source
  // is null if it was absent or could not be loaded.
  if (SndTestBankItems::onRead) {
    SndTestBankItems::onRead(
        {Type, object, item, withSource && sourceResult == SND_Success ? &source : nullptr});
  }
  if (sourceResult != SND_Success) {
    return sourceResult;
  }
  // A failed source record returns before this count, while a failure requested by the mode byte
  // comes after it.
  ++made.reads;
  if ((mode & kSndTestFail) != 0) {
    return kSndTestReadFailure;
  }
  // Set anew by each successful read, so a later item without the flag makes the object incomplete
  // again.
  made.complete = (mode & kSndTestComplete) != 0;
  return SND_Success;
}

// A table holds objects of several types: one of another type sharing the ID is not
// this type's to complete.
template <uint8_t Type> bool SourcesPending(CSndIndexable& object) {
  const auto& made = static_cast<SndTestBankObject&>(object);
  return made.type == Type && !made.complete;
}

bool PlayNotFinal(CSndIndexable& object) {
  const uint32_t type = static_cast<SndTestBankObject&>(object).typeWord;
  // The mask drops the curve and bit 29: a curve of 4 adds 0x04000000, which does not disturb the
  // comparison. Bit 29 is then tested alone, and a play action that has it is not read again. The
  // word is the one given at creation.
  return (type & 0xFFFFFF) == kSndActionPlay && (type & (1u << 29)) == 0;
}

// Make leaves events out of the index, so this callback is what enters them.
void AddEvent(CSndIndexable& object) {
  g_pIndex->GetTable(SndIndexTable::Events).Add(object);
}

template <uint8_t Type> constexpr SndBankItemReader ReaderOf() {
  SndBankItemReader reader;
  reader.table = SndTestBankItems::TableOf(Type);
  reader.create = &Create<Type>;
  reader.read = &Read<Type>;
  if (Type == kSound || Type == static_cast<uint8_t>(SndBankItemType::FeedbackNode)) {
    reader.needsReread = &SourcesPending<Type>;
  }
  if (Type == kAction) {
    // An action needs its type word at creation, which the plain callback cannot pass.
    reader.create = nullptr;
    reader.createAction = &CreateAction;
    reader.needsReread = &PlayNotFinal;
  }
  if (Type == kEvent) {
    reader.addToIndex = &AddEvent;
  }
  return reader;
}

template <uint8_t... Types> void RegisterTypes(std::integer_sequence<uint8_t, Types...>) {
  // Static because the registry is given the addresses of these entries, which must outlive this
  // call.
  static const SndBankItemReader readers[] = {ReaderOf<Types>()...};
  const uint8_t types[] = {Types...};
  for (size_t i = 0; i < sizeof...(Types); ++i) {
    CSndBankItemRegistry::Register(static_cast<SndBankItemType>(types[i]), &readers[i]);
  }
}

void ClearMasterBus() {
  ++SndTestBankItems::masterBusClears;
}

CSndIndexable* ClearMasterMotionBus() {
  return std::exchange(SndTestBankItems::masterMotionBus, nullptr); // the slot's reference goes along
}

void SetMasterMotionBus(CSndIndexable* bus) {
  // The first bus wins. The slot takes a reference of its own, so the caller still has to release
  // the one it holds, such as that from ClearMasterMotionBus.
  if (SndTestBankItems::masterMotionBus == nullptr && bus != nullptr) {
    bus->AddRef();
    SndTestBankItems::masterMotionBus = bus;
  }
}

const SndBankBusHooks kBusHooks = {&ClearMasterBus, &ClearMasterMotionBus, &SetMasterMotionBus};

} // namespace

SndTestBankObject::SndTestBankObject(SndUniqueID id, SndIndexTable table, uint8_t type, uint32_t typeWord)
    : CSndParameterNodeBase(id), table(table), type(type), typeWord(typeWord) {}

SndTestBankObject::~SndTestBankObject() {
  // Make counts creations, so 3 created and 2 destroyed leave one object alive.
  ++SndTestBankItems::destroyed;
}

uint32_t SndTestBankObject::AddRef() {
  // The count is kept through the table Make chose, so `table` must not change during the object's
  // life.
  return g_pIndex->GetTable(table).AddRefObject(*this);
}

uint32_t SndTestBankObject::Release() {
  return g_pIndex->GetTable(table).ReleaseObject(*this);
}

SndIndexTable SndTestBankItems::TableOf(uint8_t type) {
  switch (static_cast<SndBankItemType>(type)) {
  case SndBankItemType::State:
    return SndIndexTable::States;
  case SndBankItemType::Action:
    return SndIndexTable::Actions;
  case SndBankItemType::Event:
    return SndIndexTable::Events;
  case SndBankItemType::Attenuation:
    return SndIndexTable::Attenuations;
  case SndBankItemType::DialogueEvent:
    return SndIndexTable::DialogueEvents;
  case SndBankItemType::FxShareSet:
    return SndIndexTable::FxShareSets;
  case SndBankItemType::FxCustom:
    return SndIndexTable::FxCustoms;
  default:
    // Sounds, buses and the other types not named above share this table, which is why
    // SourcesPending compares the type as well.
    return SndIndexTable::AudioNodes;
  }
}

void SndTestBankItems::RegisterAll() {
  RegisterTypes(std::integer_sequence<uint8_t, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17, 18, 19>{});
  CSndBankItemRegistry::SetBusHooks(&kBusHooks);
}

void SndTestBankItems::UnregisterAll() {
  CSndBankItemRegistry::UnregisterAll();
}

void SndTestBankItems::ReleaseHeld() {
  if (masterMotionBus != nullptr) {
    // The slot is emptied before the release, so it never points at a destroyed object.
    std::exchange(masterMotionBus, nullptr)->Release();
  }
  for (CSndIndexable* object : handlerObjects) {
    // An object listed twice holds two references and is released twice.
    object->Release();
  }
  handlerObjects.clear();
}

void SndTestBankItems::Reset() {
  // Comes before the counters are zeroed, as these releases can destroy objects and raise
  // `destroyed`.
  ReleaseHeld();
  created = 0;
  destroyed = 0;
  failCreationFrom = 1 << 30;
  masterBusClears = 0;
  handlerAnswer = SND_Success;
  onRead = nullptr;
  onHandled = nullptr;
}

SndTestBankObject* SndTestBankItems::Make(uint8_t type, SndUniqueID id, uint32_t typeWord) {
  // With `failCreationFrom` at 2, two objects are made and the third call fails. Failed calls do
  // not raise `created`, so later ones fail too until the limit or the count changes.
  if (created >= failCreationFrom) {
    return nullptr;
  }
  const SndIndexTable table = TableOf(type);
  auto* const object = SndNew<SndTestBankObject>(g_DefaultPoolId, id, table, type, typeWord);
  if (object == nullptr) {
    return nullptr;
  }
  ++created;
  if (type != kEvent) {
    g_pIndex->GetTable(table).Add(*object);
  }
  // The first feedback bus becomes the master motion bus, with an extra reference for the slot
  // beside the caller's.
  if (type == static_cast<uint8_t>(SndBankItemType::FeedbackBus) && masterMotionBus == nullptr) {
    object->AddRef();
    masterMotionBus = object;
  }
  return object;
}

// `item` points at the item's header, whose first byte is the type, while `size` counts only the
// body after it.
SNDRESULT SndTestBankItems::MusicHandler(const uint8_t* item, CSndUsageSlot* bank, uint32_t size) {
  const uint8_t type = item[0];
  if (type < static_cast<uint8_t>(SndBankItemType::MusicSegment) ||
      type > static_cast<uint8_t>(SndBankItemType::MusicRandomSequenceContainer)) {
    return SND_NotHandled;
  }
  const std::span<const uint8_t> body(item + kSndItemHeaderSize, size);
  if (onHandled) {
    onHandled(type, body, bank);
  }
  // A test's chosen answer is returned after the hook has run but before an object is looked up or
  // made.
  if (handlerAnswer != SND_Success) {
    return handlerAnswer;
  }
  uint32_t id = 0;
  if (!plat::ByteReader(body).U32(id)) {
    return SND_ShortBankRead;
  }
  // Listed again when it exists, as the other readers do.
  CSndIndexable* object = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id);
  // An existing object came with a reference from the lookup, so either way the list below gets
  // one for ReleaseHeld to give back.
  if (object == nullptr) {
    object = Make(type, id);
  }
  if (object == nullptr) {
    return SND_InsufficientMemory;
  }
  handlerObjects.push_back(object);
  return SND_Success;
}

} // namespace quill::tools
