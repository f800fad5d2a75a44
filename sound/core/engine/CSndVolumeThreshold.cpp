#include "sound/core/engine/CSndVolumeThreshold.h"

#include <cmath>

#include "platform/system/CriticalSection.h"

namespace {

// Serialises the setters, so that a priority test and the store it allows are one step.
plat::CriticalSection s_lock;

float LinearOf(float db) {
  return std::pow(10.0f, db / 20.0f);
}

} // namespace

std::atomic<float> CSndVolumeThreshold::s_db{kMinDb};
std::atomic<float> CSndVolumeThreshold::s_linear{LinearOf(kMinDb)};
std::atomic<uint32_t> CSndVolumeThreshold::s_priority{kSndThresholdPriorityStartUp};

SNDRESULT CSndVolumeThreshold::Set(float thresholdDb, uint32_t priority) {
  // Written so that NaN fails both tests.
  if (!(thresholdDb >= kMinDb && thresholdDb <= kMaxDb)) {
    return SND_InvalidParameter;
  }
  const plat::CriticalSectionLock lock(s_lock);
  if (priority > s_priority.load(std::memory_order_relaxed)) {
    return SND_Success;
  }
  s_priority.store(priority, std::memory_order_relaxed);
  s_db.store(thresholdDb, std::memory_order_relaxed);
  s_linear.store(LinearOf(thresholdDb), std::memory_order_relaxed);
  return SND_Success;
}

void CSndVolumeThreshold::SetPriority(uint32_t priority) {
  const plat::CriticalSectionLock lock(s_lock);
  s_priority.store(priority, std::memory_order_relaxed);
}
