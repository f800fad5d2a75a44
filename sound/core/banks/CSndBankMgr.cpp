/*
 * Runs bank commands in the order they were queued. QueueBankCommand links a copy of the item at
 * the tail of a list and sets an event; the bank thread wakes in Run, and RunQueue pops each item,
 * executes it, frees the ID array it owns and reports the result. The list, its free nodes and the
 * refusing flag are shared under the queue lock, which is not held while a command or its callback
 * runs. Init comes before any queueing, and Term stops the thread before it takes apart what the
 * commands use.
 */
#include "sound/core/banks/CSndBankMgr.h"

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/SndStreamTypes.h"

CSndBankMgr* g_pBankMgr = nullptr;

// The thread starts last, so that its first command finds the bank list, the reader and the
// queue's nodes in place. A failure returns at once and leaves the earlier steps done; Term gives
// them back.
SNDRESULT CSndBankMgr::Init(SndMemPoolId preparedMediaPoolId, const SndThreadProperties& thread) {
  m_preparedMediaPoolId = preparedMediaPoolId != kSndInvalidPoolId ? preparedMediaPoolId : g_DefaultPoolId;
  {
    const plat::CriticalSectionLock lock(m_banks.GetLock());
    m_banks.Init();
  }
  if (m_reader.Init() != SND_Success) {
    return SND_Fail;
  }
  {
    const plat::CriticalSectionLock lock(m_queueLock);
    if (m_pReserve == nullptr) {
      m_pReserve =
          static_cast<Node*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, kInitialQueueNodes * sizeof(Node)));
      if (m_pReserve == nullptr) {
        return SND_InsufficientMemory;
      }
      // Each node is pushed in front of the one before, so the free list starts at index 9 and
      // ends at index 0, whose pNext is null.
      for (uint32_t i = 0; i < kInitialQueueNodes; ++i) {
        m_pReserve[i].pNext = m_pFreeNodes;
        m_pFreeNodes = &m_pReserve[i];
      }
    }
  }
  return StartThread(thread);
}

// StopThread has to come first: it ends the command under way and empties the queue, so no queued
// node still lies in the reserve block when that block is freed.
void CSndBankMgr::Term() {
  StopThread();
  UnloadEverything();
  {
    const plat::CriticalSectionLock lock(m_mediaLock);
    m_media.Term(m_preparedMediaPoolId);
  }
  m_reader.Term();
  {
    const plat::CriticalSectionLock lock(m_queueLock);
    // The list is dropped without a walk: it holds only nodes of the reserve, which go as one
    // block. Nodes from the pool were freed one by one in FreeNode.
    m_pFreeNodes = nullptr;
    if (m_pReserve != nullptr) {
      SND::MemoryMgr::Free(g_DefaultPoolId, m_pReserve);
      m_pReserve = nullptr;
    }
  }
  m_bankNames.Term();
  m_callbacks.Term();
  m_externalBankHandler = nullptr;
}

SNDRESULT CSndBankMgr::StartThread(const SndThreadProperties& thread) {
  if (m_thread.Joinable()) {
    return SND_Fail;
  }
  // Cleared before the thread exists; with the flag of an earlier stop still set, Run would return
  // at its first wake.
  m_stop.store(0);
  {
    const plat::CriticalSectionLock lock(m_queueLock);
    m_bRefusing = false;
  }
  if (!m_thread.Start("SND::BankManager", thread.stackSize, [this] { return Run(); })) {
    return SND_Fail;
  }
  // An affinity mask of 0 leaves the affinity alone. The thread runs already at this point, so a
  // refused setting has to stop and join it before the failure is returned.
  if (!m_thread.SetPriority(static_cast<plat::ThreadPriority>(thread.priority)) ||
      (thread.affinityMask != 0 && !m_thread.SetAffinity(thread.affinityMask))) {
    StopThread();
    return SND_Fail;
  }
  return SND_Success;
}

void CSndBankMgr::StopThread() {
  {
    const plat::CriticalSectionLock lock(m_queueLock);
    // Set under the queue lock, so a command is either linked before this, and found by
    // FailQueued, or refused.
    m_bRefusing = true;
  }
  m_stop.store(1);
  if (m_thread.Joinable()) {
    m_event.Set();
    // A command that waits for the audio thread to finish an unload gives up: the
    // engine stops the audio thread first.
    m_slotReleased.Set();
    m_thread.Join(plat::kWaitInfinite);
  }
  // Cleared only after the join; the system may give the same ID to a later thread, which
  // IsBankThread would then take for this one.
  m_threadId.store(0);
  FailQueued();
}

void CSndBankMgr::CancelCookie(void* cookie) {
  // The audio thread holds the engine's lock through its frame, and a bank callback may
  // be waiting for that lock (a plug-in's registration, an extension of its own) or for
  // the end of the very event callback that cancels: like a cancel of event callbacks,
  // one made on the audio thread does not wait.
  const bool onAudioThread = g_pAudioMgr != nullptr && g_pAudioMgr->IsAudioThread();
  m_callbacks.CancelCookie(cookie, !onAudioThread);
}

bool CSndBankMgr::IsBankThread() const {
  const plat::ThreadId id = m_threadId.load();
  return id != 0 && id == plat::CurrentThreadId();
}

// The event resets itself and does not count: three commands queued in a row may give one wake,
// which is why RunQueue empties the queue. A command queued during that run leaves the event set,
// and at worst the next pass finds nothing.
uint32_t CSndBankMgr::Run() {
  m_threadId.store(plat::CurrentThreadId());
  for (;;) {
    m_event.Wait(plat::kWaitInfinite);
    if (m_stop.load() != 0) {
      return 0;
    }
    RunQueue();
  }
}

void CSndBankMgr::RunQueue() {
  SndBankQueueItem item;
  // A stop asked for meanwhile leaves the rest to StopThread, so that shut-down waits
  // for one command at most.
  while (m_stop.load() == 0 && PopFront(item)) {
    bool deferred = false;
    const SNDRESULT result = ExecuteCommand(item, deferred);
    // The array can go before the report, because NotifyCompletion reads only the count and the
    // single ID.
    FreeOwned(item);
    if (!deferred) {
      NotifyCompletion(item, result);
    }
  }
}

// Only an unload can set `deferred`; for the other commands RunQueue reports the result returned
// here, including the success of those that do nothing.
SNDRESULT CSndBankMgr::ExecuteCommand(SndBankQueueItem& item, bool& deferred) {
  switch (item.command) {
  case SndBankCommand::LoadBank:
    return LoadBankInternal(SndBankLoadKind::Load, false, item.load, item.cookie);
  case SndBankCommand::UnloadBank:
    return UnloadBank(item, deferred);
  case SndBankCommand::PrepareEvents:
    return PrepareEvents(item.events);
  case SndBankCommand::UnprepareEvents:
    return UnprepareEvents(item.events);
  case SndBankCommand::PrepareGameSyncs:
    return PrepareGameSyncs(item.gameSyncs);
  case SndBankCommand::ClearPreparedEvents:
    return ClearPreparedEvents();
  case SndBankCommand::PrepareBank:
    return PrepareBankInternal(item.bank.bankID,
                               item.bank.content == kSndBankContentAll ? SndBankLoadKind::PrepareAll
                                                                       : SndBankLoadKind::PrepareStructure,
                               true);
  case SndBankCommand::UnprepareBank:
    return UnprepareBank(item.bank.bankID);
  case SndBankCommand::UnloadAll:
    return UnloadAll();
  case SndBankCommand::ReleaseMedia:
    return UnloadMedia(item.media.mediaID);
  case SndBankCommand::Nothing9:
  case SndBankCommand::Nothing11:
  default:
    return SND_Success;
  }
}

// A command that names no single bank or event reports ID 0: preparing one event gives that
// event's ID, preparing three gives 0. Only loads and unloads report a pool.
void CSndBankMgr::NotifyCompletion(const SndBankQueueItem& item, SNDRESULT result) {
  SndUniqueID id = 0;
  SndMemPoolId poolId = kSndInvalidPoolId;
  switch (item.command) {
  case SndBankCommand::LoadBank:
    id = item.load.bankID;
    poolId = item.load.poolId;
    break;
  case SndBankCommand::UnloadBank:
    id = item.unload.bankID;
    poolId = item.unload.poolId;
    break;
  case SndBankCommand::PrepareGameSyncs:
    break;
  case SndBankCommand::PrepareBank:
  case SndBankCommand::UnprepareBank:
    id = item.bank.bankID;
    break;
  case SndBankCommand::PrepareEvents:
  case SndBankCommand::UnprepareEvents:
    id = item.events.count == 1 ? item.events.single : 0;
    break;
  default:
    break;
  }
  m_callbacks.DoCallback(item.callback, id, result, poolId, item.cookie);
}

void CSndBankMgr::FreeOwned(SndBankQueueItem& item) {
  SndBankIdList* list = nullptr;
  if (item.command == SndBankCommand::PrepareEvents || item.command == SndBankCommand::UnprepareEvents) {
    list = &item.events;
  } else if (item.command == SndBankCommand::PrepareGameSyncs) {
    list = &item.gameSyncs.values;
  }
  // A list of one keeps its ID in `single`, so there is an array to free only from two IDs up.
  if (list != nullptr && list->count > 1 && list->pArray != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, list->pArray);
    list->pArray = nullptr;
  }
}

SNDRESULT CSndBankMgr::QueueBankCommand(const SndBankQueueItem& item) {
  // The cookie is registered before the queue lock is taken: a callback that queues runs
  // with no lock of the registry, and the queue lock is never held around the registry's.
  if (item.callback != nullptr) {
    const SNDRESULT result = m_callbacks.AddCookie(item.cookie);
    if (result != SND_Success) {
      return result;
    }
  }
  bool queued = false;
  {
    const plat::CriticalSectionLock lock(m_queueLock);
    Node* const node = m_bRefusing ? nullptr : NewNode();
    if (node != nullptr) {
      node->item = item;
      node->pNext = nullptr;
      if (m_pTail != nullptr) {
        m_pTail->pNext = node;
      } else {
        m_pHead = node;
      }
      m_pTail = node;
      ++m_numQueued;
      queued = true;
    }
  }
  if (!queued) {
    if (item.callback != nullptr) {
      // No callback will follow for a refused command, so the registration made above is taken
      // back.
      m_callbacks.RemoveCookie(item.cookie);
    }
    return SND_Fail;
  }
  // Set after the node is linked: an earlier wake could find the queue empty and use up the event,
  // leaving the command to wait for the next one.
  m_event.Set();
  return SND_Success;
}

bool CSndBankMgr::PopFront(SndBankQueueItem& item) {
  const plat::CriticalSectionLock lock(m_queueLock);
  Node* const node = m_pHead;
  if (node == nullptr) {
    return false;
  }
  m_pHead = node->pNext;
  if (m_pHead == nullptr) {
    // Without this, the next command would be linked behind a node already given back.
    m_pTail = nullptr;
  }
  --m_numQueued;
  // Copied before FreeNode, which relinks the node or returns its memory to the pool.
  item = node->item;
  FreeNode(node);
  return true;
}

uint32_t CSndBankMgr::GetNumQueued() {
  const plat::CriticalSectionLock lock(m_queueLock);
  return m_numQueued;
}

// Called under the queue lock. With ten commands waiting the reserve is used up, and the eleventh
// takes its node from the pool; null there makes QueueBankCommand refuse. The node comes back with
// old or unset content, so the caller fills both fields.
CSndBankMgr::Node* CSndBankMgr::NewNode() {
  if (m_pFreeNodes != nullptr) {
    Node* const node = m_pFreeNodes;
    m_pFreeNodes = node->pNext;
    return node;
  }
  return static_cast<Node*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(Node)));
}

void CSndBankMgr::FreeNode(Node* node) {
  // The address tells where a node came from: one inside the reserve block goes back to the free
  // list, any other to the pool.
  if (m_pReserve != nullptr && node >= m_pReserve && node < m_pReserve + kInitialQueueNodes) {
    node->pNext = m_pFreeNodes;
    m_pFreeNodes = node;
  } else {
    SND::MemoryMgr::Free(g_DefaultPoolId, node);
  }
}

void CSndBankMgr::FailQueued() {
  SndBankQueueItem item;
  // PopFront holds the queue lock only for its own step, so these callbacks also run outside it.
  while (PopFront(item)) {
    FreeOwned(item);
    NotifyCompletion(item, SND_Fail);
  }
}

SNDRESULT CSndBankMgr::SetBankLoadIOSettings(float throughput, uint8_t priority) {
  // Written so that NaN is refused too: the deadline divides by the throughput. The
  // reader's own check is the same, so what is kept here is what it takes.
  if (!(throughput > 0.0f) || priority > static_cast<uint8_t>(kSndMaxPriority)) {
    return SND_InvalidParameter;
  }
  m_ioThroughput = throughput;
  m_ioPriority = priority;
  return SND_Success;
}

uint32_t CSndBankMgr::GetNumBanks() {
  const plat::CriticalSectionLock lock(m_banks.GetLock());
  return m_banks.Count();
}

bool CSndBankMgr::GetBankInfo(SndUniqueID bankID, SndBankSlotInfo& out) {
  // Held until the last field is copied, since a slot may be unlisted and freed once the lock is
  // gone. `out` stays untouched when the bank is not listed.
  const plat::CriticalSectionLock lock(m_banks.GetLock());
  const CSndUsageSlot* const slot = m_banks.Get(bankID);
  if (slot == nullptr) {
    return false;
  }
  out.loadCount = slot->GetLoadCount();
  out.prepareCount = slot->GetPrepareCount();
  out.bankPrepareCount = slot->m_bankPrepareCount;
  out.flags = slot->GetFlags();
  out.numObjects = slot->m_objects.Count();
  return true;
}
