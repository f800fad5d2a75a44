#pragma once
// The lock of one pool. A pool holds it for a few dozen instructions at a time and is
// nearly always taken by one thread, so the uncontended case is one atomic exchange and
// one plain store; a thread that finds it held spins briefly, then gives its core away
// (the holder may be waiting for one on a busy machine). Not recursive: nothing inside
// the memory manager takes a pool's lock twice.

#include <atomic>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

class SndPoolLock {
public:
  SndPoolLock() = default;
  SndPoolLock(const SndPoolLock&) = delete;
  SndPoolLock& operator=(const SndPoolLock&) = delete;

  void lock() {
    if (!held_.exchange(true, std::memory_order_acquire)) {
      return;
    }
    LockContended();
  }
  void unlock() { held_.store(false, std::memory_order_release); }

private:
  static constexpr int kSpins = 64;

  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
  }

  void LockContended() {
    for (;;) {
      for (int i = 0; i < kSpins && held_.load(std::memory_order_relaxed); ++i) {
        Pause();
      }
      if (!held_.load(std::memory_order_relaxed) && !held_.exchange(true, std::memory_order_acquire)) {
        return;
      }
      std::this_thread::yield();
    }
  }

  std::atomic<bool> held_{false};
};
