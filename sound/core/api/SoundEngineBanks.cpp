// Bank operations: each becomes a command on the bank thread's queue. The synchronous
// forms wait for it on an event of their own; the others hand the caller's callback on.
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/system/CodePage.h"
#include "platform/system/Event.h"
#include "sound/core/SndBankNameStem.h"
#include "sound/core/api/SndApiQueue.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/memory/MemoryMgr.h"

namespace {

// A bank image's ID is the second word of its header chunk's body.
constexpr uint32_t kBankIdOffset = 12;
// The ID occupies bytes 12 to 15, so an image that passes this minimum is long enough for the read
// in MemoryLoadItem.
constexpr uint32_t kSmallestBankImage = 24;
constexpr uintptr_t kBankImageAlignment = 16;

// The record a synchronous caller waits on; the bank thread fills it in.
struct SyncWait {
  // Starts unset, so when the bank thread finishes before the caller reaches its wait, the signal
  // is kept and the wait returns at once.
  plat::Event done{plat::EventReset::Auto, false};
  SNDRESULT result = SND_Fail;
  SndMemPoolId poolId = kSndInvalidPoolId;
};

// The callback QueueSync puts in place of the game's. The cookie is the address of the waiting
// caller's SyncWait; the bank ID goes unused, as the caller named the bank itself.
void SyncDone(SndUniqueID, SNDRESULT result, SndMemPoolId poolId, void* cookie) {
  auto* const wait = static_cast<SyncWait*>(cookie);
  // Both answers are stored before the event is set, because the waiter reads them as soon as it
  // wakes.
  wait->result = result;
  wait->poolId = poolId;
  wait->done.Set(); // the last touch: the waiter's record may go right after
}

// The count tells which member of the list is in use: MakeIdList stores one ID in single and
// allocates nothing, so pArray is looked at only from two IDs up.
void FreeIdArray(SndBankIdList& list) {
  if (list.count > 1 && list.pArray != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, list.pArray);
    // Cleared so that a second call on the same list frees nothing.
    list.pArray = nullptr;
  }
}

// Hands the command on; the ID array it owns is freed at once when it is not queued.
SNDRESULT Queue(SndBankQueueItem& item, SndBankIdList* owned) {
  CSndBankMgr* const banks = g_pBankMgr;
  const SNDRESULT result = banks != nullptr ? banks->QueueBankCommand(item) : SND_Fail;
  // Once the command is queued, the array goes with it and the bank thread still has to read it,
  // so it is given back here only on failure.
  if (result != SND_Success && owned != nullptr) {
    FreeIdArray(*owned);
  }
  return result;
}

// Completes a record that one of the item builders has filled in and returns without waiting. The
// result tells only whether the command was queued; how the command itself went is for the
// callback to report.
SNDRESULT QueueAsync(SndBankQueueItem& item, SndBankCallbackFunc callback, void* cookie,
                     SndBankIdList* owned = nullptr) {
  item.callback = callback;
  item.cookie = cookie;
  return Queue(item, owned);
}

// The command's result once the bank thread has run it. Never on the engine's threads:
// the bank thread cannot wait for itself, and it takes the main lock that the audio
// thread holds while it calls the game back.
SNDRESULT QueueSync(SndBankQueueItem& item, SndMemPoolId* poolId = nullptr, SndBankIdList* owned = nullptr) {
  // Checked before anything is queued. This return never reaches Queue, which would otherwise free
  // the array, so the array has to be freed here.
  if (SndApiOnEngineThread()) {
    if (owned != nullptr) {
      FreeIdArray(*owned);
    }
    return SND_Fail;
  }
  // Lives on this stack frame while the bank thread writes to it through the cookie, so after a
  // successful Queue the function must not return before the event is set.
  SyncWait wait;
  item.callback = &SyncDone;
  item.cookie = &wait;
  const SNDRESULT queued = Queue(item, owned);
  // A command that was not queued never calls SyncDone, so waiting for it would hang the caller.
  if (queued != SND_Success) {
    return queued;
  }
  // There is no time limit on purpose of lifetime: giving up early would leave SyncDone writing
  // into a frame that is gone.
  wait.done.Wait(plat::kWaitInfinite);
  // Written whenever the command has run, even if its result is a failure. When the command is
  // refused or not queued, the caller's variable keeps its old value.
  if (poolId != nullptr) {
    *poolId = wait.poolId;
  }
  return wait.result;
}

// A bank name without its extension: the ID of the rest, which is registered as the
// bank's name.
SNDRESULT BankIdOfName(std::string_view name, SndUniqueID& bankID) {
  CSndBankMgr* const banks = g_pBankMgr;
  if (banks == nullptr) {
    return SND_Fail;
  }
  // The extension goes before the ID is taken, so "Music.bnk" and "Music" name the same bank.
  // Taking the ID first would give two.
  name = SndBankNameStem(name);
  // The ID reaches the caller's variable even if registering the name then fails.
  bankID = SND::SoundEngine::GetIDFromString(name);
  return banks->SetBankName(bankID, name);
}

SNDRESULT BankIdOfName(const char* name, SndUniqueID& bankID) {
  // A string_view cannot be built from a null pointer, so null is turned away first.
  if (name == nullptr) {
    return SND_InvalidParameter;
  }
  return BankIdOfName(std::string_view(name), bankID);
}

SNDRESULT BankIdOfName(const char16_t* name, SndUniqueID& bankID) {
  if (name == nullptr) {
    return SND_InvalidParameter;
  }
  // The conversion needs memory. A bad_alloc from it, or from the call it feeds, becomes 52 here,
  // as no operation may let an exception out to the game.
  try {
    return BankIdOfName(std::string_view(plat::Utf16ToAnsi(name)), bankID);
  } catch (const std::bad_alloc&) {
    return SND_InsufficientMemory;
  }
}

// A bank operation by name: on the bank the name gives, once it is registered.
template <class Char, class Call> SNDRESULT ByBankName(const Char* name, Call call) {
  SndUniqueID bankID = 0;
  // When the name is null, the manager is missing or the registration fails, that result is
  // returned as it is and the operation is never called.
  const SNDRESULT named = BankIdOfName(name, bankID);
  return named == SND_Success ? call(bankID) : named;
}

// Common to the three load sources. The memory address and size are not set here; MemoryLoadItem
// adds them for an image in memory.
SndBankQueueItem LoadItem(SndBankSource source, SndUniqueID bankID, SndMemPoolId poolId) {
  SndBankQueueItem item{};
  item.command = SndBankCommand::LoadBank;
  item.load.source = source;
  item.load.bankID = bankID;
  item.load.poolId = poolId;
  return item;
}

// A load by name: the bank-name map will have the name by the time the command runs.
template <class Char>
SNDRESULT LoadByName(const Char* name, SndMemPoolId poolId, SndUniqueID& bankID, SndBankCallbackFunc callback,
                     void* cookie, bool sync) {
  return ByBankName(name, [&](SndUniqueID id) {
    // Stored before the command is queued, so a callback that fires before LoadBank returns
    // already finds the ID there. It stays set if the load fails.
    bankID = id;
    // The by-ID forms use ById instead, as they register no name; here one has just been
    // registered under this ID.
    SndBankQueueItem item = LoadItem(SndBankSource::ByIdOrName, id, poolId);
    // The synchronous path ignores callback and cookie, since QueueSync installs its own; those
    // callers pass null for both.
    return sync ? QueueSync(item) : QueueAsync(item, callback, cookie);
  });
}

// 31 unless the image is 16-byte aligned and long enough to hold its header.
SNDRESULT MemoryLoadItem(const void* memory, uint32_t size, SndUniqueID& bankID, SndBankQueueItem& item) {
  // An address that leaves a remainder, such as 0x1008 with 8, is refused, and so is a size of 23,
  // while 24 passes. Null is tested separately because its remainder is 0.
  if (memory == nullptr || reinterpret_cast<uintptr_t>(memory) % kBankImageAlignment != 0 ||
      size < kSmallestBankImage) {
    return SND_InvalidParameter;
  }
  // Offset 12 is the 8 bytes ahead of the chunk's body plus the body's first 4-byte word. The
  // bytes are copied rather than read through a cast pointer, and only after the size check.
  std::memcpy(&bankID, static_cast<const uint8_t*>(memory) + kBankIdOffset, sizeof bankID);
  // No pool is named, because the image already lies in the caller's memory.
  item = LoadItem(SndBankSource::InMemory, bankID, kSndInvalidPoolId);
  // The record carries the address and not a copy, so the image must stay in place at least until
  // the bank thread has run the command, also after a callback form has returned.
  item.load.memory = memory;
  item.load.memorySize = size;
  return SND_Success;
}

// The caller picks no pool for an unload. The pool the bank used comes back with the result,
// through the callback's pool argument.
SndBankQueueItem UnloadItem(SndUniqueID bankID) {
  SndBankQueueItem item{};
  item.command = SndBankCommand::UnloadBank;
  item.unload.bankID = bankID;
  item.unload.poolId = kSndInvalidPoolId;
  return item;
}

// A preparation is a load or an unload; any other number would be taken for an unload
// and give back what the game had prepared.
bool IsPreparationType(PreparationType type) {
  return type == Preparation_Load || type == Preparation_Unload;
}

// Callers check the type first, because here everything other than a load turns into
// UnprepareBank.
SndBankQueueItem PrepareBankItem(PreparationType type, SndUniqueID bankID, SndBankContent content) {
  SndBankQueueItem item{};
  item.command = type == Preparation_Load ? SndBankCommand::PrepareBank : SndBankCommand::UnprepareBank;
  item.bank.bankID = bankID;
  item.bank.content = content;
  return item;
}

// One ID travels by value, more in an array of the default pool. 31 for no ID, 52 when
// the array cannot be had.
template <class Source, class ToId>
SNDRESULT MakeIdList(const Source* source, uint32_t count, ToId toId, SndBankIdList& list) {
  // Emptied first, so an early error return leaves no pointer from before in the list.
  list = SndBankIdList{};
  if (count == 0 || source == nullptr) {
    return SND_InvalidParameter;
  }
  // With no bank manager the command could not be queued, so the call fails before it allocates an
  // array that would only be freed again.
  if (g_pBankMgr == nullptr) {
    return SND_Fail;
  }
  list.count = count;
  // The common case of one ID needs no allocation and leaves nothing to free.
  if (count == 1) {
    list.single = toId(source[0]);
    return SND_Success;
  }
  // Keeps the byte count within 32 bits. With 4-byte IDs, 1,073,741,824 of them would need
  // 4,294,967,296 bytes, which wraps to 0 in 32 bits and would give a tiny array for a huge copy.
  if (count > UINT32_MAX / sizeof(SndUniqueID)) {
    return SND_InsufficientMemory;
  }
  list.pArray =
      static_cast<SndUniqueID*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, count * sizeof(SndUniqueID)));
  if (list.pArray == nullptr) {
    return SND_InsufficientMemory;
  }
  // The conversion happens here on the caller's thread, so the queued command needs neither the
  // caller's array nor its strings once the call returns.
  for (uint32_t i = 0; i < count; ++i) {
    list.pArray[i] = toId(source[i]);
  }
  return SND_Success;
}

// Lets arrays of IDs pass through the same templates as arrays of names.
SndUniqueID SameId(SndUniqueID id) {
  return id;
}
template <class Char> SndUniqueID IdOfName(const Char* name) {
  return SND::SoundEngine::GetIDFromString(name);
}

// Fills in the whole record for a list of events. With two or more IDs the record then owns an
// array, so a caller must pass the item on together with its list, or the array leaks on failure.
template <class Source, class ToId>
SNDRESULT PrepareEventItem(PreparationType type, const Source* events, uint32_t count, ToId toId,
                           SndBankQueueItem& item) {
  // The public forms declare their item without a value, so it is cleared here before any return.
  item = SndBankQueueItem{};
  if (!IsPreparationType(type)) {
    return SND_InvalidParameter;
  }
  item.command = type == Preparation_Load ? SndBankCommand::PrepareEvents : SndBankCommand::UnprepareEvents;
  return MakeIdList(events, count, toId, item.events);
}

// As PrepareEventItem, with a group besides the values. A group type other than switch or state is
// refused before anything is allocated.
template <class Source, class ToId>
SNDRESULT PrepareGameSyncItem(PreparationType type, SndGroupType groupType, SndUniqueID groupID,
                              const Source* values, uint32_t count, ToId toId, SndBankQueueItem& item) {
  item = SndBankQueueItem{};
  if (!IsPreparationType(type) || (groupType != SndGroupType::Switch && groupType != SndGroupType::State)) {
    return SND_InvalidParameter;
  }
  item.command = SndBankCommand::PrepareGameSyncs;
  item.gameSyncs.groupType = groupType;
  item.gameSyncs.groupID = groupID;
  // Events have a command for each direction; game syncs have a single one, and this flag tells
  // loading (1) from unloading (0).
  item.gameSyncs.prepare = type == Preparation_Load ? 1 : 0;
  // Comes last, so no check can fail after the array has been allocated and leave it without an
  // owner.
  return MakeIdList(values, count, toId, item.gameSyncs.values);
}

} // namespace

namespace SND::SoundEngine {

SNDRESULT LoadBank(const char* name, SndMemPoolId poolId, SndUniqueID& bankID) {
  return LoadByName(name, poolId, bankID, nullptr, nullptr, true);
}

SNDRESULT LoadBank(const char16_t* name, SndMemPoolId poolId, SndUniqueID& bankID) {
  return LoadByName(name, poolId, bankID, nullptr, nullptr, true);
}

// Registers no name for the bank, unlike the forms that take one.
SNDRESULT LoadBank(SndUniqueID bankID, SndMemPoolId poolId) {
  SndBankQueueItem item = LoadItem(SndBankSource::ById, bankID, poolId);
  return QueueSync(item);
}

SNDRESULT LoadBank(const void* memory, uint32_t size, SndUniqueID& bankID) {
  SndBankQueueItem item{};
  const SNDRESULT checked = MemoryLoadItem(memory, size, bankID, item);
  // A refused image gives its error at once, without touching the queue or waiting.
  return checked == SND_Success ? QueueSync(item) : checked;
}

SNDRESULT LoadBank(const char* name, SndBankCallbackFunc callback, void* cookie, SndMemPoolId poolId,
                   SndUniqueID& bankID) {
  return LoadByName(name, poolId, bankID, callback, cookie, false);
}

SNDRESULT LoadBank(const char16_t* name, SndBankCallbackFunc callback, void* cookie, SndMemPoolId poolId,
                   SndUniqueID& bankID) {
  return LoadByName(name, poolId, bankID, callback, cookie, false);
}

SNDRESULT LoadBank(SndUniqueID bankID, SndBankCallbackFunc callback, void* cookie, SndMemPoolId poolId) {
  SndBankQueueItem item = LoadItem(SndBankSource::ById, bankID, poolId);
  return QueueAsync(item, callback, cookie);
}

SNDRESULT LoadBank(const void* memory, uint32_t size, SndBankCallbackFunc callback, void* cookie,
                   SndUniqueID& bankID) {
  SndBankQueueItem item{};
  const SNDRESULT checked = MemoryLoadItem(memory, size, bankID, item);
  return checked == SND_Success ? QueueAsync(item, callback, cookie) : checked;
}

SNDRESULT UnloadBank(const char* name, SndMemPoolId* poolId) {
  // The name form only finds the ID; the overload that takes an ID does the unloading. The name is
  // registered on this path too, and a failure there means nothing is queued.
  return ByBankName(name, [&](SndUniqueID bankID) { return UnloadBank(bankID, poolId); });
}

SNDRESULT UnloadBank(const char16_t* name, SndMemPoolId* poolId) {
  return ByBankName(name, [&](SndUniqueID bankID) { return UnloadBank(bankID, poolId); });
}

SNDRESULT UnloadBank(SndUniqueID bankID, SndMemPoolId* poolId) {
  SndBankQueueItem item = UnloadItem(bankID);
  return QueueSync(item, poolId);
}

SNDRESULT UnloadBank(const char* name, SndBankCallbackFunc callback, void* cookie) {
  return ByBankName(name, [&](SndUniqueID bankID) { return UnloadBank(bankID, callback, cookie); });
}

SNDRESULT UnloadBank(const char16_t* name, SndBankCallbackFunc callback, void* cookie) {
  return ByBankName(name, [&](SndUniqueID bankID) { return UnloadBank(bankID, callback, cookie); });
}

// Has no pool parameter, because the callback receives the pool itself.
SNDRESULT UnloadBank(SndUniqueID bankID, SndBankCallbackFunc callback, void* cookie) {
  SndBankQueueItem item = UnloadItem(bankID);
  return QueueAsync(item, callback, cookie);
}

SNDRESULT PrepareBank(PreparationType type, const char* name, SndBankContent content) {
  // Tested before the name is looked at, so a wrong type does not register a bank name as a side
  // effect.
  if (!IsPreparationType(type)) {
    return SND_InvalidParameter;
  }
  return ByBankName(name, [&](SndUniqueID bankID) { return PrepareBank(type, bankID, content); });
}

SNDRESULT PrepareBank(PreparationType type, const char16_t* name, SndBankContent content) {
  if (!IsPreparationType(type)) {
    return SND_InvalidParameter;
  }
  return ByBankName(name, [&](SndUniqueID bankID) { return PrepareBank(type, bankID, content); });
}

SNDRESULT PrepareBank(PreparationType type, SndUniqueID bankID, SndBankContent content) {
  // Repeated for callers that come here directly with an ID, since PrepareBankItem would take a
  // wrong type for an unload.
  if (!IsPreparationType(type)) {
    return SND_InvalidParameter;
  }
  SndBankQueueItem item = PrepareBankItem(type, bankID, content);
  return QueueSync(item);
}

SNDRESULT PrepareBank(PreparationType type, const char* name, SndBankCallbackFunc callback, void* cookie,
                      SndBankContent content) {
  if (!IsPreparationType(type)) {
    return SND_InvalidParameter;
  }
  return ByBankName(name,
                    [&](SndUniqueID bankID) { return PrepareBank(type, bankID, callback, cookie, content); });
}

SNDRESULT PrepareBank(PreparationType type, const char16_t* name, SndBankCallbackFunc callback, void* cookie,
                      SndBankContent content) {
  if (!IsPreparationType(type)) {
    return SND_InvalidParameter;
  }
  return ByBankName(name,
                    [&](SndUniqueID bankID) { return PrepareBank(type, bankID, callback, cookie, content); });
}

SNDRESULT PrepareBank(PreparationType type, SndUniqueID bankID, SndBankCallbackFunc callback, void* cookie,
                      SndBankContent content) {
  if (!IsPreparationType(type)) {
    return SND_InvalidParameter;
  }
  SndBankQueueItem item = PrepareBankItem(type, bankID, content);
  // No list is handed over, as a bank preparation carries a single ID and owns no memory.
  return QueueAsync(item, callback, cookie);
}

SNDRESULT PrepareEvent(PreparationType type, const char** eventNames, uint32_t numEvents) {
  SndBankQueueItem item;
  const SNDRESULT made = PrepareEventItem(type, eventNames, numEvents, IdOfName<char>, item);
  // The list goes along as the owned one, so the array is freed if the command is refused or not
  // queued. The null is the pool, which a preparation does not report.
  return made == SND_Success ? QueueSync(item, nullptr, &item.events) : made;
}

SNDRESULT PrepareEvent(PreparationType type, const char16_t** eventNames, uint32_t numEvents) {
  SndBankQueueItem item;
  const SNDRESULT made = PrepareEventItem(type, eventNames, numEvents, IdOfName<char16_t>, item);
  return made == SND_Success ? QueueSync(item, nullptr, &item.events) : made;
}

SNDRESULT PrepareEvent(PreparationType type, const SndUniqueID* eventIDs, uint32_t numEvents) {
  SndBankQueueItem item;
  const SNDRESULT made = PrepareEventItem(type, eventIDs, numEvents, SameId, item);
  return made == SND_Success ? QueueSync(item, nullptr, &item.events) : made;
}

SNDRESULT PrepareEvent(PreparationType type, const char** eventNames, uint32_t numEvents,
                       SndBankCallbackFunc callback, void* cookie) {
  SndBankQueueItem item;
  const SNDRESULT made = PrepareEventItem(type, eventNames, numEvents, IdOfName<char>, item);
  // Ownership works as in the synchronous form, but here the array outlives this call: it stays
  // with the command until the bank thread gets to it.
  return made == SND_Success ? QueueAsync(item, callback, cookie, &item.events) : made;
}

SNDRESULT PrepareEvent(PreparationType type, const char16_t** eventNames, uint32_t numEvents,
                       SndBankCallbackFunc callback, void* cookie) {
  SndBankQueueItem item;
  const SNDRESULT made = PrepareEventItem(type, eventNames, numEvents, IdOfName<char16_t>, item);
  return made == SND_Success ? QueueAsync(item, callback, cookie, &item.events) : made;
}

SNDRESULT PrepareEvent(PreparationType type, const SndUniqueID* eventIDs, uint32_t numEvents,
                       SndBankCallbackFunc callback, void* cookie) {
  SndBankQueueItem item;
  const SNDRESULT made = PrepareEventItem(type, eventIDs, numEvents, SameId, item);
  return made == SND_Success ? QueueAsync(item, callback, cookie, &item.events) : made;
}

SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, const char* groupName,
                           const char** gameSyncNames, uint32_t numGameSyncs) {
  SndBankQueueItem item;
  // The group name is turned into its ID before the type and group checks run, as it is an
  // argument of the call that makes them.
  const SNDRESULT made = PrepareGameSyncItem(type, groupType, GetIDFromString(groupName), gameSyncNames,
                                             numGameSyncs, IdOfName<char>, item);
  // The owned list is the one inside gameSyncs, not item.events as for events; it has to be the
  // list that PrepareGameSyncItem filled.
  return made == SND_Success ? QueueSync(item, nullptr, &item.gameSyncs.values) : made;
}

SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, const char16_t* groupName,
                           const char16_t** gameSyncNames, uint32_t numGameSyncs) {
  SndBankQueueItem item;
  const SNDRESULT made = PrepareGameSyncItem(type, groupType, GetIDFromString(groupName), gameSyncNames,
                                             numGameSyncs, IdOfName<char16_t>, item);
  return made == SND_Success ? QueueSync(item, nullptr, &item.gameSyncs.values) : made;
}

SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, SndUniqueID groupID,
                           const SndUniqueID* gameSyncIDs, uint32_t numGameSyncs) {
  SndBankQueueItem item;
  const SNDRESULT made =
      PrepareGameSyncItem(type, groupType, groupID, gameSyncIDs, numGameSyncs, SameId, item);
  return made == SND_Success ? QueueSync(item, nullptr, &item.gameSyncs.values) : made;
}

SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, const char* groupName,
                           const char** gameSyncNames, uint32_t numGameSyncs, SndBankCallbackFunc callback,
                           void* cookie) {
  SndBankQueueItem item;
  const SNDRESULT made = PrepareGameSyncItem(type, groupType, GetIDFromString(groupName), gameSyncNames,
                                             numGameSyncs, IdOfName<char>, item);
  // A failure in building the record is returned directly and the callback is not handed on, so
  // the caller learns of it from the result alone.
  return made == SND_Success ? QueueAsync(item, callback, cookie, &item.gameSyncs.values) : made;
}

SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, const char16_t* groupName,
                           const char16_t** gameSyncNames, uint32_t numGameSyncs,
                           SndBankCallbackFunc callback, void* cookie) {
  SndBankQueueItem item;
  const SNDRESULT made = PrepareGameSyncItem(type, groupType, GetIDFromString(groupName), gameSyncNames,
                                             numGameSyncs, IdOfName<char16_t>, item);
  return made == SND_Success ? QueueAsync(item, callback, cookie, &item.gameSyncs.values) : made;
}

SNDRESULT PrepareGameSyncs(PreparationType type, SndGroupType groupType, SndUniqueID groupID,
                           const SndUniqueID* gameSyncIDs, uint32_t numGameSyncs,
                           SndBankCallbackFunc callback, void* cookie) {
  SndBankQueueItem item;
  const SNDRESULT made =
      PrepareGameSyncItem(type, groupType, groupID, gameSyncIDs, numGameSyncs, SameId, item);
  return made == SND_Success ? QueueAsync(item, callback, cookie, &item.gameSyncs.values) : made;
}

// Carries no data besides the command. Being synchronous, it returns 2 on the engine's own
// threads.
SNDRESULT ClearPreparedEvents() {
  SndBankQueueItem item{};
  item.command = SndBankCommand::ClearPreparedEvents;
  return QueueSync(item);
}

SNDRESULT ClearBanks() {
  if (g_pBankMgr == nullptr) {
    return SND_Fail;
  }
  // Waits until the prepared events are gone before the unload is even queued. Should this step
  // fail, its result is returned and no bank is unloaded.
  const SNDRESULT cleared = ClearPreparedEvents();
  if (cleared != SND_Success) {
    return cleared;
  }
  SndBankQueueItem item{};
  item.command = SndBankCommand::UnloadAll;
  // The second wait of this call, so the caller is held up for both commands, one after the other.
  return QueueSync(item);
}

// Goes straight to the manager rather than through the command queue, and does nothing while the
// engine is down.
void CancelBankCallbackCookie(void* cookie) {
  if (g_pBankMgr != nullptr) {
    g_pBankMgr->CancelCookie(cookie);
  }
}

// The values are handed on unchecked and the manager judges them, so with the engine down even a
// bad value gives 2 and not 31.
SNDRESULT SetBankLoadIOSettings(float throughput, uint8_t priority) {
  CSndBankMgr* const banks = g_pBankMgr;
  return banks != nullptr ? banks->SetBankLoadIOSettings(throughput, priority) : SND_Fail;
}

} // namespace SND::SoundEngine
