/*
 * Ends a bank's life once neither loads nor preparations hold it. The two counts run separately:
 * Release gives up the bank's media and data with the last load, and ReleasePrepare undoes its
 * prepared media and, for a bank that is not loaded, its listing and objects with the last
 * preparation. Whichever finishes last frees the slot through ClaimFreeLocked, which both call
 * under the bank table's lock. The loading steps are passed on to the manager.
 */
#include "sound/core/banks/CSndUsageSlot.h"

#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/memory/MemoryMgr.h"

CSndUsageSlot::CSndUsageSlot(CSndBankMgr& manager, SndUniqueID bankID, SndMemPoolId poolId)
    : m_manager(manager), m_bankID(bankID), m_loadPoolId(poolId) {}

CSndUsageSlot::~CSndUsageSlot() {
  FreeData();
  if ((m_flags.load() & kOwnsIndex) != 0 && m_pIndex != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pIndex);
  }
}

void CSndUsageSlot::Release(bool skipCallback) {
  // Kept in a local because m_manager goes with the slot, and the manager is still needed after
  // that.
  CSndBankMgr& manager = m_manager;
  {
    const plat::CriticalSectionLock lock(manager.m_banks.GetLock());
    if (m_loadCount.fetch_sub(1) - 1 >= 1) {
      return;
    }
    // From here no source gets this bank's media (GetMedia looks under this lock).
    m_flags.fetch_or(kUnloading);
    // Keeps ReleasePrepare from claiming the slot while its data is being freed outside the lock.
    m_bReleasingData = true;
  }
  // Media holders point into the data block, so the bank's media are given up before the block is
  // freed.
  manager.ReleaseBankMedia(*this);
  FreeData();

  const SndBankCallbackFunc callback = m_unloadCallback;
  void* const cookie = m_unloadCookie;
  const bool registered = m_bCallbackRegistered;
  const SndUniqueID bankID = m_bankID;
  const SndMemPoolId poolId = m_loadPoolId;
  m_unloadCallback = nullptr;
  m_unloadCookie = nullptr;
  m_bCallbackRegistered = false;

  bool free = false;
  {
    const plat::CriticalSectionLock lock(manager.m_banks.GetLock());
    m_flags.fetch_and(static_cast<uint8_t>(~kUnloading));
    m_bReleasingData = false;
    free = ClaimFreeLocked();
  }
  // The slot is not to be touched from here on, unless this call frees it: the bank
  // thread may free it as soon as the lock is left. It goes before the callback, so
  // that the game, told that the bank is unloaded, finds none of it left.
  if (free) {
    manager.FreeSlot(this);
  }
  if (callback != nullptr) {
    if (!registered) {
      callback(bankID, SND_Success, poolId, cookie);
    } else if (skipCallback) {
      manager.m_callbacks.RemoveCookie(cookie);
    } else {
      manager.m_callbacks.DoCallback(callback, bankID, SND_Success, poolId, cookie);
    }
  }
  manager.OnSlotReleased();
}

void CSndUsageSlot::ReleasePrepare() {
  const int32_t count = m_prepareCount.load();
  if (count <= 0) {
    return;
  }
  // The count stays at 1 until this work is done, so that a Release on another thread cannot claim
  // the slot in the meantime.
  if (count == 1) {
    if ((m_flags.load() & kMediaPrepared) != 0) {
      m_manager.UnprepareBankMedia(*this);
    }
    if ((m_flags.load() & kLoaded) == 0) {
      {
        const plat::CriticalSectionLock lock(m_manager.m_banks.GetLock());
        m_manager.m_banks.Remove(*this);
      }
      m_objects.ReleaseAll();
    }
  }
  bool free = false;
  {
    const plat::CriticalSectionLock lock(m_manager.m_banks.GetLock());
    m_prepareCount.fetch_sub(1);
    free = ClaimFreeLocked();
  }
  if (free) {
    m_manager.FreeSlot(this);
  }
}

bool CSndUsageSlot::ClaimFreeLocked() {
  if (m_loadCount.load() >= 1 || m_prepareCount.load() != 0 || m_bReleasingData || m_bFreeClaimed) {
    return false;
  }
  // Set under the lock and not cleared here, so just one caller is told to free the slot.
  m_bFreeClaimed = true;
  return true;
}

void CSndUsageSlot::FreeData() {
  // Data used in place is only forgotten; otherwise the block goes back before a pool of the
  // slot's own is destroyed.
  if (m_pData != nullptr && !m_bDataInPlace) {
    if ((SND::MemoryMgr::GetPoolAttributes(m_poolId) & kSndPoolFixedSizeBlocks) != 0) {
      SND::MemoryMgr::ReleaseBlock(m_poolId, m_pData);
    } else {
      SND::MemoryMgr::Free(m_poolId, m_pData);
    }
  }
  if (m_bOwnsPool && m_poolId != kSndInvalidPoolId) {
    SND::MemoryMgr::DestroyPool(m_poolId);
  }
  // Reset so that the destructor's call after Release finds nothing left to free.
  m_pData = nullptr;
  m_dataSize = 0;
  m_bDataInPlace = false;
  m_poolId = kSndInvalidPoolId;
  m_bOwnsPool = false;
}

SNDRESULT CSndUsageSlot::LoadMediaIndex(CSndBankReader& reader, uint32_t size) {
  return m_manager.LoadMediaIndex(*this, reader, size);
}

SNDRESULT CSndUsageSlot::ProcessDataChunk(CSndBankReader& reader, uint32_t size) {
  return m_manager.ProcessDataChunk(*this, reader, size);
}

SNDRESULT CSndUsageSlot::PrepareMediaFromBank(CSndBankReader& reader, uint32_t size) {
  return m_manager.PrepareMediaFromBank(*this, reader, size);
}
