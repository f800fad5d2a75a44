#include "platform/system/CriticalSection.h"

namespace plat {

void CriticalSection::Enter() {
  mutex_.lock();
}

void CriticalSection::Leave() {
  mutex_.unlock();
}

bool CriticalSection::TryEnter() {
  return mutex_.try_lock();
}

} // namespace plat
