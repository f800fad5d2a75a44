#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"
#include "platform/system/Thread.h"
#include "sound/core/SndTypes.h"
#include "sound/core/banks/CSndBankCallbackMgr.h"
#include "sound/core/banks/CSndBankList.h"
#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankNameMap.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/core/banks/CSndMediaTable.h"
#include "sound/core/banks/SndBankQueueItem.h"
#include "sound/core/engine/SndInitSettings.h"

class CSndEvent;
class CSndUsageSlot;

namespace SND {
class ISndStdStream;
} // namespace SND

// The music engine's reader of the bank items that the bank reader does not read itself:
// given the item (its type byte, its u32 size, then the body, the item ID first), the
// bank it loads into and the item's size. 3 when it does not read that type.
using SndExternalBankHandler = SNDRESULT (*)(const uint8_t* item, CSndUsageSlot* bank, uint32_t size);

// A source's media as a node's preparation names them.
struct SndMediaInfo {
  SndUniqueID mediaID = 0;
  uint32_t fileID = 0; // the bank whose file holds the media
  uint32_t offset = 0; // in that file
  uint32_t size = 0;
  uint32_t flags = 0; // bit 0: the bank is language-specific
};

// What the media table holds of one medium (for tests and tools).
struct SndMediaEntryInfo {
  uint32_t refCount = 0;
  uint32_t numHolders = 0;
  bool prepared = false;
};

// What the bank list holds of one bank (for tests and tools).
struct SndBankSlotInfo {
  int32_t loadCount = 0;
  int32_t prepareCount = 0;
  uint32_t bankPrepareCount = 0;
  uint8_t flags = 0; // CSndUsageSlot's flag bits
  uint32_t numObjects = 0;
};

// The engine's one bank manager. The API turns every load, unload and preparation into a
// command on its queue; the "SND::BankManager" thread runs the commands one at a time
// and reports each one's end through its callback. It keeps the list of loaded and
// prepared banks and the media table, where sources on the audio thread take the media
// they play.
//
// Any thread queues; the queue has its own lock, taken for nothing but the queue. A
// command's callback runs on the bank thread outside every lock of the manager, except
// an unload's, which the audio thread makes once the bank's memory is free. When the
// thread stops, the commands still queued end with 2, each callback once, and every
// later command is refused.
//
// Locks: the engine's main lock before an object-index table's; the bank list's before
// the media lock; the main lock is never taken under either.
class CSndBankMgr {
public:
  static constexpr uint32_t kInitialQueueNodes = 10;

  CSndBankMgr() = default;
  ~CSndBankMgr() { Term(); }
  CSndBankMgr(const CSndBankMgr&) = delete;
  CSndBankMgr& operator=(const CSndBankMgr&) = delete;

  // The prepared-media pool (-1: the default pool), the reader, the queue's first nodes,
  // then the bank thread. 2 when the reader is initialised already, 52 when the pool
  // has no room, 2 when the thread cannot be started as asked.
  SNDRESULT Init(SndMemPoolId preparedMediaPoolId, const SndThreadProperties& thread);
  // Stops the thread if it still runs, unloads everything without callbacks and frees
  // everything.
  void Term();

  // 2 when a bank thread exists or cannot be started with the priority and affinity asked.
  SNDRESULT StartThread(const SndThreadProperties& thread);
  // Waits for the thread without time-out (it finishes the command it runs; one that
  // waits for the audio thread gives up), then ends the commands still queued with 2.
  // Nothing is queued afterwards.
  void StopThread();
  bool IsBankThread() const;
  bool IsStopping() const { return m_stop.load() != 0; }

  // Copies the item onto the queue and wakes the thread. 52 when the cookie cannot be
  // registered, 2 when no queue node can be had or the thread is stopping; the item is
  // then not queued (the caller still owns its ID array).
  SNDRESULT QueueBankCommand(const SndBankQueueItem& item);
  // Waits for a callback of the cookie already running, except on the audio thread.
  void CancelCookie(void* cookie);
  CSndBankCallbackMgr& GetCallbackMgr() { return m_callbacks; }
  uint32_t GetNumQueued();

  // The bank-name map: the first name given for an ID stays.
  SNDRESULT SetBankName(SndUniqueID bankID, std::string_view name) { return m_bankNames.Set(bankID, name); }
  // The bank's file name (its name and ".bnk"), or null.
  const char* GetBankName(SndUniqueID bankID) { return m_bankNames.Get(bankID); }

  // The music engine's hook; set under the engine's main lock, read by the bank reader
  // under it.
  void SetExternalBankHandler(SndExternalBankHandler handler) { m_externalBankHandler = handler; }
  SndExternalBankHandler GetExternalBankHandler() const { return m_externalBankHandler; }
  // Whether the bank being read declares motion data: for the external handler, which
  // reads node records, on the bank thread during the read.
  bool LoadingBankHasFeedback() const { return m_loader.HasFeedbackData(); }

  // The bank reader's throughput (bytes per ms) and priority, handed to the reader at
  // the start of every read. 31 for a throughput not above 0 (NaN included) or a
  // priority above 100.
  SNDRESULT SetBankLoadIOSettings(float throughput, uint8_t priority);
  float GetIOThroughput() const { return m_ioThroughput.load(); }
  uint8_t GetIOPriority() const { return m_ioPriority.load(); }

  SndMemPoolId GetPreparedMediaPoolId() const { return m_preparedMediaPoolId; }

  // Media, for sources and nodes.
  //
  // The bytes of a medium with one reference taken: a prepared copy, or the data block
  // of a loaded bank that is not unloading, whose slot then gains a load reference
  // (`outSlot`). Null when there are none. Any thread (sources on the audio thread).
  const uint8_t* GetMedia(SndUniqueID mediaID, uint32_t& outSize, CSndUsageSlot*& outSlot);
  // Gives back GetMedia's media reference; a source that got a slot also releases it
  // (CSndUsageSlot::Release).
  void ReleaseMedia(SndUniqueID mediaID);
  // A copy of the medium of its own, counted: from a loaded bank that holds it, else
  // read from its bank's file (bank thread). 52 without memory, 2 when the file has
  // not the bytes, or the open's failure.
  SNDRESULT PrepareMedia(const SndMediaInfo& media);
  void UnprepareMedia(SndUniqueID mediaID);
  // Command 10: one reference of the medium less; 2 when references remain.
  SNDRESULT UnloadMedia(SndUniqueID mediaID);

  uint32_t GetNumMediaEntries();
  // False when the medium has no entry.
  bool GetMediaEntryInfo(SndUniqueID mediaID, SndMediaEntryInfo& out);
  uint32_t GetNumBanks();
  // False when the bank is not listed.
  bool GetBankInfo(SndUniqueID bankID, SndBankSlotInfo& out);

private:
  friend class CSndUsageSlot;

  struct Node {
    Node* pNext;
    SndBankQueueItem item;
  };

  uint32_t Run();
  // Runs the queued commands one by one until the queue is empty or the thread stops.
  void RunQueue();
  // True with the head item copied out and its node given back.
  bool PopFront(SndBankQueueItem& item);
  // The command itself. An unload whose end the audio thread reports sets `deferred`:
  // its callback then comes from the bank's slot.
  SNDRESULT ExecuteCommand(SndBankQueueItem& item, bool& deferred);
  // The callback's arguments by command, through the cookie registry.
  void NotifyCompletion(const SndBankQueueItem& item, SNDRESULT result);
  // Frees the ID array a command owns.
  static void FreeOwned(SndBankQueueItem& item);
  Node* NewNode();
  void FreeNode(Node* node);
  // Ends every queued command with 2, on the calling thread.
  void FailQueued();

  // Loads and unloads (CSndBankMgrLoad.cpp).
  SNDRESULT LoadBankInternal(SndBankLoadKind kind, bool bankPreparation, const SndBankLoadArgs& where,
                             void* cookie);
  SNDRESULT ReadBank(CSndUsageSlot& slot, SndBankLoadKind kind, const SndBankLoadArgs& where, void* cookie);
  // A standard stream on the bank's file, by name when asked and known, else by ID;
  // language-specific first, then not.
  SNDRESULT OpenBankFile(SndUniqueID bankID, bool byName, bool languageSpecific, bool retryWithoutLanguage,
                         void* cookie, SND::ISndStdStream*& out);
  SNDRESULT UnloadBank(SndBankQueueItem& item, bool& deferred);
  // Under the bank list's lock: the loaded slot is unloading from here on; it leaves the
  // list unless preparations hold it (true when it left).
  bool BeginUnloadLocked(CSndUsageSlot& slot);
  // Hands the slot's end to the audio thread (message 24); its objects go first when
  // it has left the list.
  void UnloadBankSlot(CSndUsageSlot& slot, bool releaseObjects, SndBankCallbackFunc callback, void* cookie,
                      bool registered);
  SNDRESULT UnloadAll();
  void UnloadEverything();
  // Waits until `done` holds, woken by each slot's release; false when the thread stops first.
  template <class Done> bool WaitForRelease(Done done);
  static void UnloadAllDone(SndUniqueID, SNDRESULT, SndMemPoolId, void* cookie);

  // Preparations (CSndBankMgrPrepare.cpp).
  SNDRESULT PrepareBankInternal(SndUniqueID bankID, SndBankLoadKind kind, bool bankPreparation);
  SNDRESULT UnprepareBank(SndUniqueID bankID);
  // One prepare reference of a listed bank less.
  void ReleaseBankPreparation(SndUniqueID bankID);
  // The listed bank; on the bank thread it stays while it is listed.
  CSndUsageSlot* FindBank(SndUniqueID bankID);
  // One prepare reference less, and one of the bank's own preparations when it is one.
  void ReleasePreparation(CSndUsageSlot& slot, bool bankPreparation);
  SNDRESULT PrepareEvents(const SndBankIdList& events);
  SNDRESULT UnprepareEvents(const SndBankIdList& events);
  SNDRESULT PrepareEvent(SndUniqueID eventID);
  SNDRESULT UnprepareEventInternal(SndUniqueID eventID);
  // Unprepares the play actions' elements and banks, from `count` down to the first.
  void UnprepareEventActions(CSndEvent& event, uint32_t count);
  SNDRESULT PrepareGameSyncs(const SndBankGameSyncArgs& args);
  SNDRESULT ClearPreparedEvents();

  // Media of a bank (CSndBankMgrMedia.cpp).
  SNDRESULT LoadMediaIndex(CSndUsageSlot& slot, CSndBankReader& reader, uint32_t size);
  SNDRESULT ProcessDataChunk(CSndUsageSlot& slot, CSndBankReader& reader, uint32_t size);
  SNDRESULT LoadMedia(CSndUsageSlot& slot);
  // At the end of a load: whether every medium of the index found its data.
  SNDRESULT CheckMediaLoaded(const CSndUsageSlot& slot) const;
  // At the end of a preparation of media: the same, giving back what it prepared.
  SNDRESULT CheckMediaPrepared(CSndUsageSlot& slot);
  SNDRESULT PrepareMediaFromBank(CSndUsageSlot& slot, CSndBankReader& reader, uint32_t size);
  // The media of the entries before the slot's load cursor, given back; so for its
  // prepare cursor. Any thread.
  void ReleaseBankMedia(CSndUsageSlot& slot);
  void UnprepareBankMedia(CSndUsageSlot& slot);
  SNDRESULT ReadSourceFromFile(const SndMediaInfo& media, uint8_t* destination);
  // A preparation of one medium: a reference on its entry (made when absent) and, when
  // it has no prepared copy yet, a block for one, copied from the first loaded bank that
  // holds the medium. Otherwise `outCopy` is the block still to be read, outside the media
  // lock, and handed to EndPreparation with the read's result, which stores it or gives
  // the block and the reference back.
  SNDRESULT BeginPreparation(SndUniqueID mediaID, uint32_t size, SndMediaEntry*& outEntry, uint8_t*& outCopy);
  SNDRESULT EndPreparation(SndMediaEntry& entry, uint8_t* copy, uint32_t size, SNDRESULT read);
  // Under the media lock: one reference of the entry less; true when the entry went.
  bool ReleaseEntry(SndMediaEntry& entry) { return m_media.Release(entry, m_preparedMediaPoolId); }

  // What a slot's release reports; any thread.
  void OnSlotReleased() { m_slotReleased.Set(); }
  // Unlists the slot if listed, releases what it still lists and frees it.
  void FreeSlot(CSndUsageSlot* slot);

  SndMemPoolId m_preparedMediaPoolId = kSndInvalidPoolId;
  plat::Event m_event{plat::EventReset::Auto, false};
  std::atomic<uint32_t> m_stop{0};
  plat::Thread m_thread;
  std::atomic<plat::ThreadId> m_threadId{0};

  plat::CriticalSection m_queueLock;
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  Node* m_pFreeNodes = nullptr;
  Node* m_pReserve = nullptr; // the first nodes, one block
  uint32_t m_numQueued = 0;
  bool m_bRefusing = false;

  CSndBankReader m_reader;
  CSndBankLoader m_loader;
  CSndBankList m_banks;
  plat::CriticalSection m_mediaLock;
  CSndMediaTable m_media;
  // Set by every slot whose data block went, and by the stop.
  plat::Event m_slotReleased{plat::EventReset::Auto, false};
  std::atomic<bool> m_bUnloadAllDone{false};

  CSndBankNameMap m_bankNames;
  CSndBankCallbackMgr m_callbacks;
  SndExternalBankHandler m_externalBankHandler = nullptr;
  // Set by the game's thread, handed to the reader by the bank thread.
  std::atomic<float> m_ioThroughput{CSndBankReader::kDefaultThroughput};
  std::atomic<uint8_t> m_ioPriority{CSndBankReader::kDefaultPriority};
};

// The engine's one bank manager; null while the engine is down.
extern CSndBankMgr* g_pBankMgr;
