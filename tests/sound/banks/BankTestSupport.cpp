/*
 * Registers fake readers for bank items, so that a bank can be loaded without the engine's real
 * sounds, events and buses, and what the loader asked of each reader can be checked. Creation,
 * reading and the external handler share static counters and lists in FakeItems, and a mode byte
 * inside each item decides whether its read fails, completes or leaves work pending. The fixture
 * builds pool, index and managers around a loader, runs banks from memory or a stream, and
 * compares pool use with a baseline once all is released.
 */
#include "BankTestSupport.h"

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndAction.h"
#include "tools/sound/SndDialogueEventWriter.h"

namespace quill::test {

namespace {

// The mode byte of a fake item: after the ID, after the type word for actions.
uint8_t ModeOf(uint8_t type, const SndBankItem& item) {
  // An action's body starts with two 32-bit words, so its mode is at offset 8 and that of other
  // types at 4. An item that ends before its mode byte counts as mode 0.
  const uint32_t at = type == static_cast<uint8_t>(SndBankItemType::Action) ? 8 : 4;
  return item.size > at ? item.body[at] : 0;
}

// Makes a fake of one type, or returns null as a failed allocation would. The check compares the
// creations so far: with failCreationFrom at 3, the calls that find created at 0, 1 and 2 go on,
// and the next returns null without counting itself, so later ones fail too.
template <uint8_t Type> CSndIndexable* Create(SndUniqueID id) {
  if (FakeItems::created >= FakeItems::failCreationFrom) {
    return nullptr;
  }
  ++FakeItems::created;
  const SndIndexTable table = FakeItems::TableOf(Type);
  auto* const object = SndNew<FakeBankObject>(g_DefaultPoolId, id, table, Type, 0u);
  if (object == nullptr) {
    return nullptr;
  }
  // Events enter their table only once read; the rest are entered at once.
  if (Type != static_cast<uint8_t>(SndBankItemType::Event)) {
    g_pIndex->GetTable(table).Add(*object);
  }
  // The first feedback bus fills the master slot, which holds a reference of its own beside the
  // creator's. Later ones leave the slot as it is.
  if (Type == static_cast<uint8_t>(SndBankItemType::FeedbackBus) && FakeItems::masterMotionBus == nullptr) {
    object->AddRef();
    FakeItems::masterMotionBus = object;
  }
  return object;
}

// Actions need their own creator because the type word arrives with the creation; it is kept in
// the object, where PlayNotFinal looks at it later.
CSndIndexable* CreateAction(uint32_t actionType, SndUniqueID id) {
  if (FakeItems::created >= FakeItems::failCreationFrom) {
    return nullptr;
  }
  ++FakeItems::created;
  auto* const object =
      SndNew<FakeBankObject>(g_DefaultPoolId, id, SndIndexTable::Actions, uint8_t{3}, actionType);
  if (object != nullptr) {
    g_pIndex->GetTable(SndIndexTable::Actions).Add(*object);
  }
  return object;
}

// Records what the loader passed, then answers as the mode byte says. The call is recorded on the
// failing paths too, so a test can see which item stopped a load.
template <uint8_t Type> SNDRESULT Read(CSndIndexable& object, const SndBankItem& item) {
  auto& fake = static_cast<FakeBankObject&>(object);
  ItemCall call;
  call.type = Type;
  call.id = object.GetID();
  call.body.assign(item.body, item.body + item.size);
  call.exists = item.alreadyExists;
  call.feedback = item.feedback;
  call.bankID = item.bankID;
  const uint8_t mode = ModeOf(Type, item);
  if (Type == static_cast<uint8_t>(SndBankItemType::Sound) && mode == kFakeWithSource) {
    // The source record follows the 4-byte ID and the mode byte, hence offset 5.
    plat::ByteReader body(item.body + 5, item.size - 5);
    SndSourceRecord source;
    const SNDRESULT result = SndSourceRecord::LoadSource(body, source);
    if (result != SND_Success) {
      FakeItems::calls.push_back(std::move(call));
      return result;
    }
    // What a reader keeps it copies: the block lives only as long as the read.
    call.params.assign(source.params, source.params + source.paramSize);
    // True only if the whole parameter range lies within the item's bytes, which tells parameters
    // read in place from ones that were put in a separate block.
    call.paramsInBody =
        source.params >= item.body && source.params + source.paramSize <= item.body + item.size;
  }
  FakeItems::calls.push_back(std::move(call));
  ++fake.reads;
  if (mode == kFakeFail) {
    return kFakeReadFailure;
  }
  // Any other mode that gets here leaves the object incomplete, and SourcesPending then reports it
  // as needing another read.
  fake.complete = mode == kFakeComplete;
  return SND_Success;
}

bool SourcesPending(CSndIndexable& object) {
  return !static_cast<FakeBankObject&>(object).complete;
}

// The low 24 bits hold the action type and are compared alone, so the high byte does not disturb
// the match. A word of kSndActionPlay with bit 29 set is final and gives false; with the bit clear
// it gives true.
bool PlayNotFinal(CSndIndexable& object) {
  const uint32_t type = static_cast<FakeBankObject&>(object).typeWord;
  return (type & 0xFFFFFF) == kSndActionPlay && (type & (1u << 29)) == 0;
}

void AddEvent(CSndIndexable& object) {
  g_pIndex->GetTable(SndIndexTable::Events).Add(object);
}

// Builds the reader table entry for one type at compile time. Only types 2, 3 and 17 have a reread
// check; for the others needsReread keeps its default.
template <uint8_t Type> constexpr SndBankItemReader ReaderOf() {
  SndBankItemReader reader;
  reader.table = FakeItems::TableOf(Type);
  reader.create = &Create<Type>;
  reader.read = &Read<Type>;
  if (Type == 2 || Type == 17) {
    reader.needsReread = &SourcesPending;
  }
  // Type 3 is created through createAction, which receives the type word; create is cleared so
  // that only one of the two is set.
  if (Type == 3) {
    reader.create = nullptr;
    reader.createAction = &CreateAction;
    reader.needsReread = &PlayNotFinal;
  }
  // Create leaves events out of the index, so this hook is what enters them after the read.
  if (Type == 4) {
    reader.addToIndex = &AddEvent;
  }
  return reader;
}

template <uint8_t... Types> void RegisterTypes(std::integer_sequence<uint8_t, Types...>) {
  // Static because Register receives pointers into the array, which must stay valid after this
  // function returns.
  static const SndBankItemReader readers[] = {ReaderOf<Types>()...};
  const uint8_t types[] = {Types...};
  for (size_t i = 0; i < sizeof...(Types); ++i) {
    CSndBankItemRegistry::Register(static_cast<SndBankItemType>(types[i]), &readers[i]);
  }
}

void ClearMasterBus() {
  ++FakeItems::masterBusClears;
}

CSndIndexable* ClearMasterMotionBus() {
  CSndIndexable* const bus = FakeItems::masterMotionBus;
  FakeItems::masterMotionBus = nullptr;
  return bus; // the slot's reference becomes the caller's
}

// Fills the slot only when it is empty and takes a reference for it; a null bus or an occupied
// slot changes nothing.
void SetMasterMotionBus(CSndIndexable* bus) {
  if (FakeItems::masterMotionBus == nullptr && bus != nullptr) {
    bus->AddRef();
    FakeItems::masterMotionBus = bus;
  }
}

} // namespace

const SndBankBusHooks FakeItems::busHooks = {&ClearMasterBus, &ClearMasterMotionBus, &SetMasterMotionBus};

// Types without a table of their own, such as sounds and buses, fall through to the audio nodes.
SndIndexTable FakeItems::TableOf(uint8_t type) {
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
    return SndIndexTable::AudioNodes;
  }
}

void FakeItems::RegisterAll() {
  // Types 10 to 13 are left out because ExternalHandler answers for them.
  RegisterTypes(std::integer_sequence<uint8_t, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17, 18, 19>{});
  CSndBankItemRegistry::SetBusHooks(&busHooks);
}

// Plays the music engine's part for types 10 to 13. The item pointer is at the header, a type byte
// and a 32-bit size, with the ID first in the body. Other types are turned down before anything is
// recorded, while a refusal through handlerAnswer is recorded first and creates no object.
SNDRESULT FakeItems::ExternalHandler(const uint8_t* item, CSndUsageSlot* bank, uint32_t size) {
  plat::ByteReader reader(item, kSndItemHeaderSize + std::size_t{size});
  uint8_t type = 0;
  uint32_t declared = 0;
  uint32_t id = 0;
  reader.U8(type);
  reader.U32(declared);
  if (type < 10 || type > 13) {
    return SND_NotHandled;
  }
  reader.U32(id);
  ItemCall call;
  call.type = type;
  call.id = id;
  call.body.assign(item + kSndItemHeaderSize, item + kSndItemHeaderSize + size);
  call.exists = declared != size; // never: the header handed on is the item's own
  handled.push_back(std::move(call));
  handledSlots.push_back(bank);
  if (handlerAnswer != SND_Success) {
    return handlerAnswer;
  }
  auto* const object = SndNew<FakeBankObject>(g_DefaultPoolId, id, SndIndexTable::AudioNodes, type, 0u);
  if (object == nullptr) {
    return SND_InsufficientMemory;
  }
  ++created;
  g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*object);
  // The list keeps the creation reference, so the object outlives the bank's own list until
  // ReleaseHandlerObjects runs.
  handlerObjects.push_back(object);
  return SND_Success;
}

void FakeItems::ReleaseHandlerObjects() {
  for (CSndIndexable* object : handlerObjects) {
    object->Release();
  }
  handlerObjects.clear();
}

// Returns a borrowed pointer: the reference taken by the lookup is given back before the return,
// so the result is good only while something else holds the object. An object that is not a fake
// gives null, as a missing one does.
FakeBankObject* FindFake(SndIndexTable table, SndUniqueID id) {
  CSndIndexable* const object = g_pIndex->GetTable(table).GetPtrAndAddRef(id);
  if (object == nullptr) {
    return nullptr;
  }
  object->Release();
  return dynamic_cast<FakeBankObject*>(object);
}

// The source's ID is the sound's plus one, so sound 102 plays source 103.
tools::SndBankItemDesc FakeSoundWithSource(uint32_t id, std::vector<uint8_t> params) {
  tools::SndSourceDesc source;
  source.pluginKey = tools::PluginKey(0xC8, 0, kSndPluginTypeSource);
  source.sourceID = id + 1;
  source.params = std::move(params);
  return FakeItem(SndBankItemType::Sound, id, kFakeWithSource, tools::SourceRecord(source));
}

tools::SndBankWriter SmallCompleteBank(uint32_t bankID) {
  using namespace tools;
  SndBankWriter writer;
  SndBankHeaderDesc header;
  header.bankID = bankID;
  header.feedback = 1;
  header.extra = {0xA1, 0xA2, 0xA3, 0xA4};
  writer.Header(header);

  SndGlobalSettingsDesc settings;
  settings.volumeThreshold = -30.0f;
  settings.stateGroups.push_back({11, 250, {{1, 2, 100}}});
  settings.switchGroups.push_back({21, 22, {{0.0f, 31, 4}, {100.0f, 32, 9}}});
  settings.paramDefaults.push_back({22, 0.5f});
  writer.GlobalSettings(settings);

  // Medium 0 has no bytes, while 5 and 6 have five and three, so the index covers an empty entry
  // beside filled ones.
  const SndMediaLayout media = LayOutMedia({{0, {}}, {5, {1, 2, 3, 4, 5}, 3}, {6, {6, 7, 8}, 0}}, 16);
  writer.MediaIndex(media);
  writer.MediaData(media);

  // The items refer to one another by ID: the dialogue event's root leads to a single child, whose
  // key is 1 and whose result is sound 102.
  writer.Hierarchy({
      StateItem(101, -3.0f, 0.0f, 0.0f, 0.0f),
      FakeSoundWithSource(102, {1, 2, 3}),
      FakeAction(103, kSndActionPlay),
      FakeItem(SndBankItemType::Event, 104),
      DialogueEventItem(105, {11}, 100, 0, {{0, InnerNode(1, 1)}, {1, 102}}),
      FakeItem(SndBankItemType::Bus, 106),
      FakeItem(SndBankItemType::Attenuation, 107),
      MakeItem(SndBankItemType::MusicSwitchContainer, 108, {1, 2}),
      FakeItem(SndBankItemType::FxCustom, 109),
  });
  writer.BankNames({{1, {{bankID, "Small"}, {0x1234, "Other"}}}});
  std::array<SndEnvCurveDesc, kSndNumEnvironmentCurves> curves;
  curves[0].enabled = true;
  curves[0].points = {{0.0f, 0.0f}, {100.0f, -12.0f}};
  writer.EnvironmentCurves(curves);
  writer.Chunk(SndBankTag('J', 'U', 'N', 'K'), {1, 2, 3});
  return writer;
}

// The order matters: the pool comes first because what follows allocates from it, and the index
// must be in place before any fake is created, since creation enters it.
void BankTest::SetUp() {
  const SndMemSettings settings{20};
  ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
  g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 16 << 20, 16, kSndPoolMallocMemory, 0);
  ASSERT_GE(g_DefaultPoolId, 0);
  ASSERT_EQ(SndMathTables::Init(333, 333, 255), SND_Success);
  ASSERT_EQ(index.Init(), SND_Success);
  g_pIndex = &index;
  FakeItems::Reset();
  FakeItems::RegisterAll();
  // The threshold is static and a bank's global settings can change it, so it is put back to its
  // minimum for each test.
  CSndVolumeThreshold::SetPriority(kSndThresholdPriorityStartUp);
  ASSERT_EQ(CSndVolumeThreshold::Set(CSndVolumeThreshold::kMinDb, kSndThresholdPriorityStartUp), SND_Success);
  g_pBankMgr = &bankMgr;
  // Taken before the managers and the reader start, so ExpectNothingBehind has to stop both before
  // it compares.
  baseline = PoolUsed();
  StartManagers();
  ASSERT_EQ(reader.Init(), SND_Success);
}

// Everything that lives in the pool is let go before the memory manager ends, and the fakes are
// released while the index still stands.
void BankTest::TearDown() {
  reader.Term();
  StopManagers();
  if (FakeItems::masterMotionBus != nullptr) {
    FakeItems::masterMotionBus->Release();
    FakeItems::masterMotionBus = nullptr;
  }
  FakeItems::ReleaseHandlerObjects();
  CSndBankItemRegistry::UnregisterAll();
  g_pBankMgr = nullptr;
  bankMgr.Term();
  index.Term();
  g_pIndex = nullptr;
  SndMathTables::Term();
  SND::MemoryMgr::Term();
  g_DefaultPoolId = kSndInvalidPoolId;
}

// The globals are set only after each Init has succeeded; a failed assertion returns early and
// leaves them unset.
void BankTest::StartManagers() {
  stateMgr = std::make_unique<CSndStateMgr>();
  rtpcMgr = std::make_unique<CSndRTPCMgr>();
  environmentMgr = std::make_unique<CSndEnvironmentsMgr>();
  ASSERT_EQ(stateMgr->Init(), SND_Success);
  ASSERT_EQ(rtpcMgr->Init(), SND_Success);
  environmentMgr->Init();
  g_pStateMgr = stateMgr.get();
  g_pRTPCMgr = rtpcMgr.get();
  g_pEnvironmentMgr = environmentMgr.get();
}

// The globals are cleared first, so that none points to a destroyed manager.
void BankTest::StopManagers() {
  g_pStateMgr = nullptr;
  g_pRTPCMgr = nullptr;
  g_pEnvironmentMgr = nullptr;
  stateMgr.reset();
  rtpcMgr.reset();
  environmentMgr.reset();
}

// The reader works on the caller's bytes, which must last through the call. Objects read end up in
// the caller's list, which has to release them even when the result is a failure.
SNDRESULT BankTest::LoadFromMemory(const std::vector<uint8_t>& bank, CSndBankObjectList& objects,
                                   SndBankLoadKind kind) {
  EXPECT_EQ(reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size())), SND_Success);
  const SNDRESULT result = loader.ReadBank(reader, kind, objects, &media);
  reader.CloseFile();
  return result;
}

// The same load through a stream that delivers blockSize at a time. The stream is a local, so the
// file must be closed before the return, and closing is also what must destroy the stream.
SNDRESULT BankTest::LoadFromStream(const std::vector<uint8_t>& bank, CSndBankObjectList& objects,
                                   SndBankLoadKind kind, uint32_t blockSize) {
  tools::SndMemoryStdStream stream(bank.data(), bank.size(), blockSize);
  EXPECT_EQ(reader.SetFile(&stream), SND_Success);
  const SNDRESULT result = loader.ReadBank(reader, kind, objects, &media);
  reader.CloseFile();
  EXPECT_TRUE(stream.Destroyed());
  return result;
}

// Checks that a load leaves no object and no pool memory once its owners let go. References go
// first, from the list, the handler and the motion bus, then the counts are compared, and last the
// pool, with managers and reader stopped.
void BankTest::ExpectNothingBehind(CSndBankObjectList& objects) {
  objects.ReleaseAll();
  FakeItems::ReleaseHandlerObjects();
  if (FakeItems::masterMotionBus != nullptr) {
    FakeItems::masterMotionBus->Release();
    FakeItems::masterMotionBus = nullptr;
  }
  EXPECT_EQ(IndexCount(), 0u);
  EXPECT_EQ(FakeItems::destroyed, FakeItems::created);
  StopManagers();
  reader.Term();
  // The bank-name map keeps what chunks named.
  const SndExternalBankHandler handler = bankMgr.GetExternalBankHandler();
  bankMgr.Term();
  // Put back after Term so that a later load in the same test still reaches the handler.
  bankMgr.SetExternalBankHandler(handler);
  EXPECT_EQ(PoolUsed(), baseline);
  // Started again because the test may load once more, and TearDown expects to find them running.
  StartManagers();
  EXPECT_EQ(reader.Init(), SND_Success);
}

} // namespace quill::test
