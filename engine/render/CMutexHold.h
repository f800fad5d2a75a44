#pragma once

#include "platform/system/Mutex.h"

// Holds one of the game's mutexes ("renderLock", "cameraLock") for a scope, waiting
// without a time-out. A null mutex (not yet handed over at start-up) holds nothing.
class CMutexHold {
public:
  explicit CMutexHold(plat::Mutex* mutex) : mutex_(mutex) {
    if (mutex_ != nullptr) {
      mutex_->Wait(plat::kWaitInfinite);
    }
  }
  ~CMutexHold() {
    if (mutex_ != nullptr) {
      mutex_->Release();
    }
  }
  CMutexHold(const CMutexHold&) = delete;
  CMutexHold& operator=(const CMutexHold&) = delete;

private:
  plat::Mutex* mutex_;
};
