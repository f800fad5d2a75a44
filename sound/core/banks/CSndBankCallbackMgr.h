#pragma once

#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "sound/core/SndTypes.h"
#include "sound/core/banks/SndBankQueueItem.h"
#include "sound/core/engine/SndRunningCallbacks.h"
#include "sound/core/memory/SndPoolArray.h"

// The cookies of the bank commands that wait for their callback. A cookie counts its
// pending callbacks; cancelling it marks that many to be skipped, so the callbacks of the
// commands already queued never come, while the commands themselves still run.
//
// Once a cancellation returns, no callback of its cookie is running either: the caller
// may free what the cookie points at. A callback that cancels its own cookie does not
// wait for itself.
class CSndBankCallbackMgr {
public:
  CSndBankCallbackMgr() = default;
  ~CSndBankCallbackMgr() { Term(); }
  CSndBankCallbackMgr(const CSndBankCallbackMgr&) = delete;
  CSndBankCallbackMgr& operator=(const CSndBankCallbackMgr&) = delete;

  // One more pending callback of the cookie; 52 when the registry cannot grow.
  SNDRESULT AddCookie(void* cookie);
  // Takes back an AddCookie whose command could not be queued.
  void RemoveCookie(void* cookie);
  // Every callback of the cookie still pending is skipped; one already running is waited
  // for unless `wait` is false (and at once inside a bank callback on the calling thread).
  void CancelCookie(void* cookie, bool wait = true);
  // A command's end: one pending callback of the cookie is consumed and, unless it was
  // cancelled, the callback runs on the calling thread, outside the registry's lock.
  // Nothing for a null callback or a cookie that is not registered.
  void DoCallback(SndBankCallbackFunc callback, SndUniqueID bankID, SNDRESULT result, SndMemPoolId poolId,
                  void* cookie);

  uint32_t GetNumCookies();
  void Term();

private:
  struct Record {
    void* cookie;
    uint32_t pending;
    uint32_t cancelled;
  };
  using Lock = SndRunningCallbacks::Lock;

  // Under the lock; the index or the count when absent.
  uint32_t Find(const void* cookie) const;

  plat::CriticalSection m_lock;
  SndPoolArray<Record> m_records;
  SndRunningCallbacks m_running;
};
