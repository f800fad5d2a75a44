#include "sound/core/banks/CSndBankCallbackMgr.h"

uint32_t CSndBankCallbackMgr::Find(const void* cookie) const {
  uint32_t i = 0;
  while (i < m_records.Count() && m_records[i].cookie != cookie) {
    ++i;
  }
  return i;
}

SNDRESULT CSndBankCallbackMgr::AddCookie(void* cookie) {
  const plat::CriticalSectionLock lock(m_lock);
  const uint32_t i = Find(cookie);
  if (i < m_records.Count()) {
    ++m_records[i].pending;
    return SND_Success;
  }
  return m_records.Append(Record{cookie, 1, 0}) ? SND_Success : SND_InsufficientMemory;
}

void CSndBankCallbackMgr::RemoveCookie(void* cookie) {
  const plat::CriticalSectionLock lock(m_lock);
  const uint32_t i = Find(cookie);
  if (i == m_records.Count()) {
    return;
  }
  Record& record = m_records[i];
  --record.pending;
  if (record.cancelled > record.pending) {
    record.cancelled = record.pending;
  }
  if (record.pending == 0) {
    m_records.Erase(i);
  }
}

void CSndBankCallbackMgr::CancelCookie(void* cookie) {
  const plat::CriticalSectionLock lock(m_lock);
  const uint32_t i = Find(cookie);
  if (i < m_records.Count()) {
    m_records[i].cancelled = m_records[i].pending;
  }
}

void CSndBankCallbackMgr::DoCallback(SndBankCallbackFunc callback, SndUniqueID bankID, SNDRESULT result,
                                     SndMemPoolId poolId, void* cookie) {
  if (callback == nullptr) {
    return;
  }
  {
    const plat::CriticalSectionLock lock(m_lock);
    const uint32_t i = Find(cookie);
    if (i == m_records.Count()) {
      return;
    }
    Record& record = m_records[i];
    const bool skip = record.cancelled != 0;
    if (skip) {
      --record.cancelled;
    }
    if (--record.pending == 0) {
      m_records.Erase(i);
    }
    if (skip) {
      return;
    }
  }
  // Outside the lock: a callback may queue the next command or cancel a cookie.
  callback(bankID, result, poolId, cookie);
}

uint32_t CSndBankCallbackMgr::GetNumCookies() {
  const plat::CriticalSectionLock lock(m_lock);
  return m_records.Count();
}

void CSndBankCallbackMgr::Term() {
  const plat::CriticalSectionLock lock(m_lock);
  m_records.Term();
}
