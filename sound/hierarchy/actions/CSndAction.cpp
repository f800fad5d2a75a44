// The action base: its table, its timing record and its bank record.
#include "sound/core/engine/CSndAction.h"

#include <cmath>
#include <cstdint>

#include "platform/system/ByteReader.h"
#include "platform/system/Random.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/SndOutputTiming.h"

namespace {

constexpr size_t kSpecificBlockSize = 16;

uint32_t Saturate(int64_t value) {
  return value <= 0 ? 0u : (value >= int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(value));
}

// base + min, plus a random share of (max - min) unless both ends are equal. The span
// is taken between the two words as numbers, so that a wide range cannot overflow into
// a negative one; a range given the wrong way round draws below min. The sum saturates
// rather than wrapping into a short delay.
uint32_t Draw(uint32_t base, uint32_t min, uint32_t max) {
  int64_t sum = int64_t{base} + int64_t{min};
  if (min != max) {
    const double span = static_cast<double>(max) - static_cast<double>(min);
    sum += static_cast<int64_t>(std::trunc(plat::Rand() * (1.0 / 32767.0) * span + 0.5));
  }
  return Saturate(sum);
}

// Milliseconds of a bank into samples of the output rate, whole samples per millisecond.
uint32_t MsToSamples(uint32_t ms) {
  return Saturate(int64_t{ms} * (g_SndOutputTiming.sampleRate / 1000));
}

} // namespace

CSndAction::~CSndAction() {
  SndDelete(g_DefaultPoolId, m_pTiming);
}

uint32_t CSndAction::AddRef() {
  return g_pIndex->GetTable(SndIndexTable::Actions).AddRefObject(*this);
}

uint32_t CSndAction::Release() {
  // An action of ID 0 never entered the table; the release takes nothing out then.
  return g_pIndex->GetTable(SndIndexTable::Actions).ReleaseObject(*this);
}

void CSndAction::SetActionType(uint32_t type) {
  m_type = (m_type & ~kSndActionTypeMask) | (type & kSndActionTypeMask);
}

void CSndAction::SetCurve(uint32_t curve) {
  m_type = (m_type & ~(kSndActionCurveMask << kSndActionCurveShift)) | (curve & kSndActionCurveMask)
                                                                           << kSndActionCurveShift;
}

uint32_t CSndAction::GetDelay() {
  return m_pTiming != nullptr ? Draw(m_pTiming->delay, m_pTiming->delayMin, m_pTiming->delayMax) : 0;
}

uint32_t CSndAction::GetTransitionTime() {
  return m_pTiming != nullptr
             ? Draw(m_pTiming->transition, m_pTiming->transitionMin, m_pTiming->transitionMax)
             : 0;
}

SndActionTiming* CSndAction::GetOrCreateTiming() {
  if (m_pTiming == nullptr) {
    m_pTiming = SndNew<SndActionTiming>(g_DefaultPoolId);
  }
  return m_pTiming;
}

SNDRESULT CSndAction::SetDelay(uint32_t delay, uint32_t min, uint32_t max) {
  if (delay == 0 && min == 0 && max == 0 && m_pTiming == nullptr) {
    return SND_Success;
  }
  SndActionTiming* const timing = GetOrCreateTiming();
  if (timing == nullptr) {
    return SND_Fail;
  }
  timing->delay = delay;
  timing->delayMin = min;
  timing->delayMax = max;
  return SND_Success;
}

SNDRESULT CSndAction::SetTransitionTime(uint32_t timeMs, uint32_t min, uint32_t max) {
  if (timeMs == 0 && min == 0 && max == 0 && m_pTiming == nullptr) {
    return SND_Success;
  }
  SndActionTiming* const timing = GetOrCreateTiming();
  if (timing == nullptr) {
    return SND_Fail;
  }
  timing->transition = timeMs;
  timing->transitionMin = min;
  timing->transitionMax = max;
  return SND_Success;
}

SNDRESULT CSndAction::ReadFromBank(const uint8_t* data, uint32_t size) {
  plat::ByteReader reader(data, size);
  uint32_t target = 0;
  uint32_t delay[3] = {};
  uint32_t withParams = 0;
  if (!reader.Skip(8) || !reader.U32(target) || !reader.U32(delay[0]) || !reader.U32(delay[1]) ||
      !reader.U32(delay[2]) || !reader.U32(withParams)) {
    return SND_Fail;
  }
  SetElementID(target);
  const SNDRESULT result = SetDelay(MsToSamples(delay[0]), MsToSamples(delay[1]), MsToSamples(delay[2]));
  if (result != SND_Success || withParams == 0) {
    return result;
  }
  return SetActionParams(reader);
}

SNDRESULT CSndAction::SetExceptParams(plat::ByteReader& reader) {
  uint32_t count = 0;
  if (!reader.U32(count) || !reader.CanHold(count, 4) || !reader.Skip(size_t{count} * 4)) {
    return SND_Fail;
  }
  return SND_Success;
}

SNDRESULT CSndAction::SetSpecificParams(plat::ByteReader& reader) {
  return reader.Skip(kSpecificBlockSize) ? SND_Success : SND_Fail;
}

SNDRESULT CSndAction::ReadTransition(plat::ByteReader& reader) {
  uint32_t time[3] = {};
  uint8_t curve = 0;
  if (!reader.U32(time[0]) || !reader.U32(time[1]) || !reader.U32(time[2]) || !reader.U8(curve)) {
    return SND_Fail;
  }
  SetCurve(curve);
  return SetTransitionTime(time[0], time[1], time[2]);
}
