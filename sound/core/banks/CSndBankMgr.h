#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"
#include "platform/system/Thread.h"
#include "sound/core/SndTypes.h"
#include "sound/core/banks/CSndBankCallbackMgr.h"
#include "sound/core/banks/CSndBankNameMap.h"
#include "sound/core/banks/SndBankQueueItem.h"
#include "sound/core/engine/SndInitSettings.h"

class CSndUsageSlot;

// The music engine's reader of the bank items that the bank reader does not read itself:
// given the item (its type byte, its u32 size, then the body, the item ID first), the
// bank it loads into and the item's size. 3 when it does not read that type.
using SndExternalBankHandler = SNDRESULT (*)(const uint8_t* item, CSndUsageSlot* bank, uint32_t size);

// The engine's one bank manager. The API turns every load, unload and preparation into a
// command on its queue; the "SND::BankManager" thread runs the commands one at a time
// and reports each one's end through its callback.
//
// Any thread queues; the queue has its own lock, taken for nothing but the queue. A
// command's callback runs on the bank thread outside every lock of the manager. When
// the thread stops, the commands still queued end with 2, each callback once, and every
// later command is refused.
class CSndBankMgr {
public:
  static constexpr uint32_t kInitialQueueNodes = 10;

  CSndBankMgr() = default;
  ~CSndBankMgr() { Term(); }
  CSndBankMgr(const CSndBankMgr&) = delete;
  CSndBankMgr& operator=(const CSndBankMgr&) = delete;

  // The prepared-media pool (-1: the default pool), the queue's first nodes, then the
  // bank thread. 52 when the pool has no room, 2 when the thread cannot be started as
  // asked.
  SNDRESULT Init(SndMemPoolId preparedMediaPoolId, const SndThreadProperties& thread);
  // Stops the thread if it still runs and frees everything.
  void Term();

  // 2 when a bank thread exists or cannot be started with the priority and affinity asked.
  SNDRESULT StartThread(const SndThreadProperties& thread);
  // Waits for the thread without time-out (it finishes the command it runs), then ends
  // the commands still queued with 2. Nothing is queued afterwards.
  void StopThread();
  bool IsBankThread() const;
  bool IsStopping() const { return m_stop.load() != 0; }

  // Copies the item onto the queue and wakes the thread. 52 when the cookie cannot be
  // registered, 2 when no queue node can be had or the thread is stopping; the item is
  // then not queued (the caller still owns its ID array).
  SNDRESULT QueueBankCommand(const SndBankQueueItem& item);
  void CancelCookie(void* cookie) { m_callbacks.CancelCookie(cookie); }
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

  // The bank reader's throughput (bytes per ms) and priority. 31 for a throughput not
  // above 0 (NaN included) or a priority above 100.
  SNDRESULT SetBankLoadIOSettings(float throughput, uint8_t priority);
  float GetIOThroughput() const { return m_ioThroughput.load(); }
  uint8_t GetIOPriority() const { return m_ioPriority.load(); }

  SndMemPoolId GetPreparedMediaPoolId() const { return m_preparedMediaPoolId; }

private:
  struct Node {
    Node* pNext;
    SndBankQueueItem item;
  };

  uint32_t Run();
  // Runs the queued commands one by one until the queue is empty or the thread stops.
  void RunQueue();
  // True with the head item copied out and its node given back.
  bool PopFront(SndBankQueueItem& item);
  // The command itself. Loads and unloads may set the item's pool word for the callback.
  SNDRESULT ExecuteCommand(SndBankQueueItem& item);
  // The callback's arguments by command, through the cookie registry.
  void NotifyCompletion(const SndBankQueueItem& item, SNDRESULT result);
  // Frees the ID array a command owns.
  static void FreeOwned(SndBankQueueItem& item);
  Node* NewNode();
  void FreeNode(Node* node);
  // Ends every queued command with 2, on the calling thread.
  void FailQueued();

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

  CSndBankNameMap m_bankNames;
  CSndBankCallbackMgr m_callbacks;
  SndExternalBankHandler m_externalBankHandler = nullptr;
  // Set by the game's thread, read by the bank thread.
  std::atomic<float> m_ioThroughput{1048.576f};
  std::atomic<uint8_t> m_ioPriority{50};
};

// The engine's one bank manager; null while the engine is down.
extern CSndBankMgr* g_pBankMgr;
