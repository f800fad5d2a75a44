#include "platform/system/CriticalSection.h"

namespace plat {

// The lock itself: the standard mutex underneath carries no annotations to check against.

void CriticalSection::Enter() NO_THREAD_SAFETY_ANALYSIS {
  mutex_.lock();
}

void CriticalSection::Leave() NO_THREAD_SAFETY_ANALYSIS {
  mutex_.unlock();
}

bool CriticalSection::TryEnter() NO_THREAD_SAFETY_ANALYSIS {
  return mutex_.try_lock();
}

} // namespace plat
