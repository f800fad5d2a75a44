#include "sound/core/banks/CSndBankCallbackMgr.h"

namespace {
// How deep the calling thread is in bank callbacks: a callback that cancels its own
// cookie must not wait for itself to return.
thread_local uint32_t t_callbackDepth = 0;
} // namespace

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

void CSndBankCallbackMgr::CancelCookie(void* cookie, bool wait) {
  Lock lock(m_lock);
  const uint32_t i = Find(cookie);
  if (i < m_records.Count()) {
    m_records[i].cancelled = m_records[i].pending;
  }
  if (!wait || t_callbackDepth != 0) {
    return;
  }
  // A callback of the cookie that left the lock before the cancel took it was not
  // skipped: the caller may free the cookie's object once this returns. Only those are
  // waited for: the commands queued after the cancel call back again, and waiting for
  // them too could go on for as long as the caller keeps queueing.
  m_running.WaitForStarted(lock, t_callbackDepth, [cookie](const void* key) { return key == cookie; });
}

void CSndBankCallbackMgr::DoCallback(SndBankCallbackFunc callback, SndUniqueID bankID, SNDRESULT result,
                                     SndMemPoolId poolId, void* cookie) {
  if (callback == nullptr) {
    return;
  }
  Lock lock(m_lock);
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
  // Outside the lock: a callback may queue the next command or cancel a cookie. Listed
  // as running before the lock goes, so that a cancel of its cookie waits for it.
  m_running.Run(lock, cookie, t_callbackDepth, [&] { callback(bankID, result, poolId, cookie); });
}

uint32_t CSndBankCallbackMgr::GetNumCookies() {
  const plat::CriticalSectionLock lock(m_lock);
  return m_records.Count();
}

void CSndBankCallbackMgr::Term() {
  const plat::CriticalSectionLock lock(m_lock);
  m_records.Term();
}
