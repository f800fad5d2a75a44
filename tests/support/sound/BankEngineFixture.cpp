/*
 * Builds banks as data, writes them as files and lets the running engine load them through the
 * item readers defined here. A BankPlan becomes a bank file, the engine's load turns its items
 * into test objects in the index tables, and FakeBankSource then takes the media those banks hold.
 * Writers and readers must agree on the layout of each item body, since ReadAction and ReadEvent
 * parse what PlayActionItem and EventItem write. SetUp counts pools and threads before the engine
 * starts, and TermAndCheckPools compares the pools after it stops. Sources and callbacks are
 * touched from several threads, so each keeps its state behind its own mutex.
 */
#include "support/sound/BankEngineFixture.h"

#include <chrono>
#include <thread>

#include "platform/system/ByteReader.h"
#include "platform/system/ByteWriter.h"
#include "platform/system/CodePage.h"
#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/banks/SndSourceRecord.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/streaming/StreamMgr.h"
#include "tools/sound/SndBankTestItems.h"

namespace quill::test {

namespace {

CSndIndexItem& Table(SndIndexTable table) {
  return g_pIndex->GetTable(table);
}

// Made in the default pool and entered in its table, as the hierarchy's classes are.
template <class T, class... Args> CSndIndexable* MakeIndexed(SndIndexTable table, Args... args) {
  T* const object = SndNew<T>(g_DefaultPoolId, args...);
  // On a failed allocation no table is touched and the caller gets the null.
  if (object != nullptr) {
    Table(table).Add(*object);
  }
  return object;
}

CSndIndexable* CreateSound(SndUniqueID id) {
  return MakeIndexed<TestBankSound>(SndIndexTable::AudioNodes, id);
}

SNDRESULT ReadSound(CSndIndexable& object, const SndBankItem& item) {
  auto& sound = static_cast<TestBankSound&>(object);
  plat::ByteReader body(item.body, item.size);
  // The object was given its ID when it was created; it is read here to bring the reader to the
  // source record behind it.
  uint32_t id = 0;
  body.U32(id);
  SndSourceRecord source;
  const SNDRESULT result = SndSourceRecord::LoadSource(body, source);
  if (result != SND_Success) {
    return result;
  }
  sound.media.mediaID = source.sourceID;
  sound.media.fileID = source.fileID;
  sound.media.offset = source.offset;
  // A size of 0 marks a sound with nothing to prepare: PrepareData and UnPrepareData both test it,
  // so a source of any other stream type makes no call to the bank manager.
  sound.media.size = source.streamType == kSndStreamTypeBank ? source.size : 0;
  sound.media.flags = source.flags & kSndSourceLanguageSpecific;
  return SND_Success;
}

CSndIndexable* CreateAction(uint32_t type, SndUniqueID id) {
  return MakeIndexed<TestBankAction>(SndIndexTable::Actions, id, type);
}

SNDRESULT ReadAction(CSndIndexable& object, const SndBankItem& item) {
  auto& action = static_cast<TestBankAction&>(object);
  plat::ByteReader body(item.body, item.size);
  uint32_t id = 0;
  uint32_t type = 0;
  uint32_t element = 0;
  uint32_t bank = 0;
  // All four words are read before the action is changed, so a short body leaves it as it was
  // created.
  if (!body.U32(id) || !body.U32(type) || !body.U32(element) || !body.U32(bank)) {
    return SND_ShortBankRead;
  }
  action.SetElement(element);
  action.bankID = bank;
  return SND_Success;
}

CSndIndexable* CreateEvent(SndUniqueID id) {
  return SndNew<TestBankEvent>(g_DefaultPoolId, id); // entered once read
}

SNDRESULT ReadEvent(CSndIndexable& object, const SndBankItem& item) {
  auto& event = static_cast<TestBankEvent&>(object);
  plat::ByteReader body(item.body, item.size);
  uint32_t id = 0;
  uint32_t count = 0;
  // The count is checked against the bytes left before the loop uses it: 3 actions need 12 more
  // bytes. That is why the reads in the loop need no check of their own.
  if (!body.U32(id) || !body.U32(count) || !body.CanHold(count, 4)) {
    return SND_ShortBankRead;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t actionID = 0;
    body.U32(actionID);
    // The lookup adds a reference, which the event keeps until its destructor gives it back. An ID
    // that is not in the table is skipped, so an event may end with fewer actions than its count,
    // and an action must exist before the event that names it is read.
    if (CSndIndexable* const action = Table(SndIndexTable::Actions).GetPtrAndAddRef(actionID)) {
      event.actions.push_back(static_cast<CSndAction*>(action));
    }
  }
  return SND_Success;
}

void AddEvent(CSndIndexable& object) {
  Table(SndIndexTable::Events).Add(object);
}

const SndBankItemReader kSoundReader = {
    .table = SndIndexTable::AudioNodes, .create = &CreateSound, .read = &ReadSound};
// Actions use createAction because their creator needs the type word as well as the ID.
const SndBankItemReader kActionReader = {
    .table = SndIndexTable::Actions, .createAction = &CreateAction, .read = &ReadAction};
// Events alone set addToIndex: CreateSound and CreateAction enter their objects in the tables
// themselves, while CreateEvent leaves that to AddEvent.
const SndBankItemReader kEventReader = {
    .table = SndIndexTable::Events, .create = &CreateEvent, .read = &ReadEvent, .addToIndex = &AddEvent};

} // namespace

uint32_t TestBankSound::AddRef() {
  // References are counted through the table that holds the object, so the table named here and in
  // Release must be the one the object was entered in.
  return Table(SndIndexTable::AudioNodes).AddRefObject(*this);
}
uint32_t TestBankSound::Release() {
  return Table(SndIndexTable::AudioNodes).ReleaseObject(*this);
}
SNDRESULT TestBankSound::PrepareData() {
  return media.size != 0 ? g_pBankMgr->PrepareMedia(media) : SND_Success;
}
void TestBankSound::UnPrepareData() {
  // The same test as in PrepareData, so that a sound which prepared nothing gives nothing back.
  if (media.size != 0) {
    g_pBankMgr->UnprepareMedia(media.mediaID);
  }
}

uint32_t TestBankAction::AddRef() {
  return Table(SndIndexTable::Actions).AddRefObject(*this);
}
uint32_t TestBankAction::Release() {
  return Table(SndIndexTable::Actions).ReleaseObject(*this);
}

TestBankEvent::~TestBankEvent() {
  // Gives back the references ReadEvent took, one for each entry of the list.
  for (CSndAction* action : actions) {
    action->Release();
  }
}
uint32_t TestBankEvent::AddRef() {
  return Table(SndIndexTable::Events).AddRefObject(*this);
}
uint32_t TestBankEvent::Release() {
  return Table(SndIndexTable::Events).ReleaseObject(*this);
}

void TestBankItems::Register() {
  tools::SndTestBankItems::Reset();
  tools::SndTestBankItems::RegisterAll();
  // These three come after RegisterAll so that sounds, actions and events end up with the readers
  // of this file.
  CSndBankItemRegistry::Register(SndBankItemType::Sound, &kSoundReader);
  CSndBankItemRegistry::Register(SndBankItemType::Action, &kActionReader);
  CSndBankItemRegistry::Register(SndBankItemType::Event, &kEventReader);
}

void TestBankItems::Unregister() {
  tools::SndTestBankItems::Reset();
  tools::SndTestBankItems::UnregisterAll();
}

tools::SndBankItemDesc PlayActionItem(SndUniqueID id, SndUniqueID elementID, SndUniqueID bankID) {
  plat::ByteWriter rest;
  // The ID and the type word are passed to ActionItem separately; the element and the bank follow
  // them in the order ReadAction expects.
  rest.U32(elementID).U32(bankID);
  return tools::ActionItem(id, kSndActionPlay, rest.Data());
}

tools::SndBankItemDesc EventItem(SndUniqueID id, const std::vector<SndUniqueID>& actionIDs) {
  plat::ByteWriter rest;
  // The count comes first, as ReadEvent wants it: two actions make 12 bytes here, 4 for the count
  // and 8 for the IDs.
  rest.U32(static_cast<uint32_t>(actionIDs.size()));
  for (SndUniqueID action : actionIDs) {
    rest.U32(action);
  }
  return tools::MakeItem(SndBankItemType::Event, id, rest.Data());
}

std::vector<uint8_t> MediumBytes(SndUniqueID mediaID, uint32_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) {
    // The last term keeps the pattern from repeating every 256 bytes, as i * 13 alone would.
    // Medium 10 starts with 70 and 83, and its byte 256 is 71, not 70 again. Only the low byte of
    // the ID counts, so media to be told apart need IDs that differ modulo 256.
    bytes[i] = static_cast<uint8_t>(mediaID * 7 + i * 13 + (i >> 8));
  }
  return bytes;
}

tools::SndMediaDesc Medium(SndUniqueID mediaID, uint32_t size, uint32_t gapBefore) {
  return {mediaID, MediumBytes(mediaID, size), gapBefore};
}

BankPlan BankWithSharedMedium(SndUniqueID bankID, SndUniqueID sharedID) {
  BankPlan plan;
  plan.bankID = bankID;
  plan.media = {Medium(bankID, 512, 3), Medium(sharedID, 500, 7)};
  // Only the bank's own medium gets a sound: for bank 20, sound 1020 plays medium 20. The shared
  // one is in the file without a sound.
  plan.sounds = {{bankID + 1000, bankID}};
  return plan;
}

tools::SndBankWriter WriteBankPlan(const BankPlan& plan) {
  tools::SndBankWriter writer;
  tools::SndBankHeaderDesc header;
  header.bankID = plan.bankID;
  writer.Header(header);
  const tools::SndMediaLayout layout = tools::LayOutMedia(plan.media, plan.alignment);
  std::vector<tools::SndBankItemDesc> items;
  // The sounds are written only along with media; a plan without media gets neither media chunk,
  // and its sounds list is not used.
  if (!plan.media.empty()) {
    writer.MediaIndex(layout);
    const size_t data = writer.MediaData(layout);
    // Index entries count from the start of the data chunk's body, but a source's offset counts
    // from the start of the file. With a chunk at 200, a header of 8 bytes and an entry at 16, the
    // source gets 224.
    const size_t body = writer.ChunkOffset(data) + kSndChunkHeaderSize;
    for (const auto& [soundID, mediaID] : plan.sounds) {
      tools::SndSourceDesc source;
      source.sourceID = mediaID;
      source.fileID = plan.bankID;
      // A sound may name a medium that the plan does not hold; its source then keeps the default
      // offset and size.
      for (const auto& entry : layout.index) {
        if (entry.mediaID == mediaID) {
          source.offset = static_cast<uint32_t>(body + entry.offset);
          source.size = entry.size;
        }
      }
      items.push_back(tools::MakeItem(SndBankItemType::Sound, soundID, tools::SourceRecord(source)));
    }
  }
  // The plan's items follow the sounds in the order given, so a plan should list actions ahead of
  // the event that uses them.
  items.insert(items.end(), plan.items.begin(), plan.items.end());
  if (!items.empty()) {
    writer.Hierarchy(items);
  }
  return writer;
}

bool FakeBankSource::Play(SndUniqueID mediaID) {
  // Whatever the source still plays is given back first, or its medium and slot references would
  // be overwritten and lost.
  End();
  uint32_t size = 0;
  CSndUsageSlot* slot = nullptr;
  const uint8_t* const data = g_pBankMgr->GetMedia(mediaID, size, slot);
  const std::lock_guard lock(m_mutex);
  m_mediaID = mediaID;
  // A null pointer here is what marks the source as not playing, so a failed Play leaves nothing
  // for End to release.
  m_pData = data;
  m_size = size;
  m_pSlot = slot;
  stopped = false;
  return data != nullptr;
}

void FakeBankSource::End() {
  SndUniqueID mediaID = 0;
  CSndUsageSlot* slot = nullptr;
  {
    const std::lock_guard lock(m_mutex);
    // The fields are copied and cleared under one lock, so when two threads end the source only
    // one of them finds the data and releases it.
    if (m_pData == nullptr) {
      return;
    }
    mediaID = m_mediaID;
    slot = m_pSlot;
    m_pData = nullptr;
    m_size = 0;
    m_pSlot = nullptr;
  }
  // Outside the source's lock: the last release of a bank may take the main lock.
  g_pBankMgr->ReleaseMedia(mediaID);
  // The slot is null when GetMedia named no bank for the medium; then only the medium is given
  // back.
  if (slot != nullptr) {
    slot->Release(false);
  }
}

bool FakeBankSource::Playing() {
  const std::lock_guard lock(m_mutex);
  return m_pData != nullptr;
}

bool FakeBankSource::Plays(const ISndBankUsage& bank) {
  const std::lock_guard lock(m_mutex);
  return m_pSlot != nullptr && static_cast<const ISndBankUsage*>(m_pSlot) == &bank;
}

CSndUsageSlot* FakeBankSource::Slot() {
  const std::lock_guard lock(m_mutex);
  return m_pSlot;
}

bool FakeBankSource::HoldsItsMedium() {
  // Held through the comparison: End must take this lock before it releases the medium, so the
  // bytes stay in place while they are read.
  const std::lock_guard lock(m_mutex);
  return m_pData != nullptr &&
         std::vector<uint8_t>(m_pData, m_pData + m_size) == MediumBytes(m_mediaID, m_size);
}

bool Eventually(const std::function<bool()>& condition) {
  for (int spins = 0; spins < 10000; ++spins) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look after the final sleep, so that a condition which came true during it still
  // counts.
  return condition();
}

void BankCallbacks::Record(SndUniqueID bankID, SNDRESULT result, SndMemPoolId poolId, void* cookie) {
  const std::lock_guard lock(s_mutex);
  s_calls.push_back({bankID, result, poolId, cookie});
}

std::vector<BankCallbacks::Call> BankCallbacks::Calls() {
  const std::lock_guard lock(s_mutex);
  return s_calls;
}

std::vector<BankCallbacks::Call> BankCallbacks::WaitFor(size_t count) {
  // Calls locks and unlocks on every turn and nothing is locked during the sleep, so Record can
  // get in. The result may hold more than `count` calls.
  for (int spins = 0; spins < 10000 && Calls().size() < count; ++spins) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Calls();
}

void BankCallbacks::Clear() {
  const std::lock_guard lock(s_mutex);
  s_calls.clear();
}

void BankEngineFixture::SetUp() {
  BankCallbacks::Clear();
  maxPools = 16;
  SoundEngineFixture::SetUp();
  NeighbourFakes::Install();
  SndDeviceSettings device;
  SND::StreamMgr::GetDefaultDeviceSettings(device);
  device.poolAttributes = kSndPoolMallocMemory;
  ASSERT_EQ(hook.Init(device), SND_Success);
  ASSERT_EQ(hook.SetBasePath(plat::Utf8ToUtf16(dir.Str() + "/").c_str()), SND_Success);
  preparedPool = SND::MemoryMgr::CreatePool(nullptr, kPreparedPoolSize, 16, kSndPoolMallocMemory, 16);
  ASSERT_NE(preparedPool, kSndInvalidPoolId);
  settings.defaultPoolSize = 8 << 20;
  settings.preparedMediaPoolId = preparedPool;
  TestBankItems::Register();
  // Counted with the prepared pool already made and the engine not yet started; TermAndCheckPools
  // has to compare before it destroys that pool.
  m_poolsWithoutEngine = SND::MemoryMgr::GetNumPools();
  threadsWithoutEngine = CountThreads();
  StartOrFail();
  // The voices end with the lower engine, before the bank manager goes.
  static_cast<FakeUpperRenderer*>(g_pUpperRenderer)->onTermLowerEngine = [this] { EndAllSources(); };
  Pipeline().onStopBank = [this](ISndBankUsage& bank) {
    const std::lock_guard lock(m_sourcesMutex);
    for (const std::unique_ptr<FakeBankSource>& source : m_sources) {
      // The list's lock is taken first and the source's own lock inside it, by Plays and End.
      if (source->Plays(bank)) {
        source->stopped = true;
        if (m_bEndAtUnload) {
          source->End();
        }
      }
    }
  };
}

void BankEngineFixture::TearDown() {
  if (!m_bTerminated) {
    TermAndCheckPools();
  }
  {
    const std::lock_guard lock(m_sourcesMutex);
    // By now the engine's shut-down has ended the sources, so the End in each destructor returns
    // at once and does not reach for the bank manager.
    m_sources.clear();
  }
  TestBankItems::Unregister();
  SND::StreamMgr::SetFileLocationResolver(nullptr);
  SoundEngineFixture::TearDown();
}

void BankEngineFixture::TermAndCheckPools() {
  SND::SoundEngine::Term();
  // Set so that TearDown does not stop the engine a second time when a test has called this
  // itself.
  m_bTerminated = true;
  EXPECT_EQ(PreparedPoolUsed(), 0u) << "a prepared medium outlived the engine";
  // No pool of a bank's data is left.
  EXPECT_EQ(SND::MemoryMgr::GetNumPools(), m_poolsWithoutEngine);
  // A failed assertion in SetUp can come before the pool is made, and GoogleTest still runs
  // TearDown.
  if (preparedPool != kSndInvalidPoolId) {
    SND::MemoryMgr::DestroyPool(preparedPool);
    preparedPool = kSndInvalidPoolId;
  }
}

void BankEngineFixture::WriteBank(const tools::SndBankWriter& writer, SndUniqueID bankID) {
  WriteBank(writer, std::to_string(bankID) + ".bnk");
}

void BankEngineFixture::WriteBank(const tools::SndBankWriter& writer, const std::string& fileName) {
  const std::filesystem::path path = dir / fileName;
  // A file name may hold a folder, such as "sfx/42.bnk", which is made here if it is not there.
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(writer.WriteFile(path));
}

FakePipeline& BankEngineFixture::Pipeline() {
  return static_cast<FakeUpperRenderer*>(g_pUpperRenderer)->pipeline;
}

void BankEngineFixture::EndAllSources() {
  // The plain pointers stay good after the lock is dropped, because sources are removed from the
  // list only in TearDown.
  std::vector<FakeBankSource*> sources;
  {
    const std::lock_guard lock(m_sourcesMutex);
    for (const std::unique_ptr<FakeBankSource>& source : m_sources) {
      sources.push_back(source.get());
    }
  }
  // Outside the list's lock, which the audio thread takes under the main lock.
  for (FakeBankSource* source : sources) {
    source->End();
  }
}

FakeBankSource& BankEngineFixture::NewSource() {
  const std::lock_guard lock(m_sourcesMutex);
  // Each source has its own allocation, so the reference returned stays valid when the list grows.
  m_sources.push_back(std::make_unique<FakeBankSource>());
  return *m_sources.back();
}

uint32_t BankEngineFixture::IndexCount() {
  uint32_t count = 0;
  for (uint32_t t = 0; t < kSndNumIndexTables; ++t) {
    count += g_pIndex->GetTable(static_cast<SndIndexTable>(t)).GetCount();
  }
  return count;
}

uint32_t BankEngineFixture::DefaultPoolUsed() {
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
  return info.used;
}

uint32_t BankEngineFixture::PreparedPoolUsed() {
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(preparedPool, info);
  return info.used;
}

void BankEngineFixture::ExpectNoBank() {
  // Needs a running engine, as the bank manager and the index are both read.
  EXPECT_EQ(Banks().GetNumBanks(), 0u);
  EXPECT_EQ(Banks().GetNumMediaEntries(), 0u);
  EXPECT_EQ(IndexCount(), 0u);
}

} // namespace quill::test
