#include "sound/core/syncs/CSndTransition.h"

#include "sound/core/syncs/SndMathTables.h"

#include <atomic>

namespace {

constexpr uint32_t kUserGrowth = 8;
constexpr uint32_t kMaxUsers = 255; // UserCount() reports a byte

std::atomic<uint32_t> s_bufferMilliseconds{21};

// Falling values run the mirrored shape so that a fade out looks like the fade in played
// backwards; the two S-shaped curves are their own mirrors.
uint32_t MirrorShape(uint32_t shape) {
  if (shape > SndCurve_Exp3 || shape == SndCurve_InvSCurve || shape == SndCurve_SCurve) {
    return shape;
  }
  return SndCurve_Exp3 - shape;
}

} // namespace

void CSndTransition::SetBufferMilliseconds(uint32_t milliseconds) {
  s_bufferMilliseconds = milliseconds;
}

uint32_t CSndTransition::BufferMilliseconds() {
  return s_bufferMilliseconds;
}

void CSndTransition::ConvertPairThroughDbTable(float& first, float& second) {
  const SndLookupTable& table = SndMathTables::Get(SndMathTables::kDbToLin);
  first = table.Evaluate(first);
  second = table.Evaluate(second);
}

bool CSndTransition::HasUser(const ISndTransitionUser* user) const {
  for (const ISndTransitionUser* const known : m_users) {
    if (known == user) {
      return true;
    }
  }
  return false;
}

bool CSndTransition::RemoveUser(const ISndTransitionUser* user) {
  for (uint32_t i = 0; i < m_users.Count(); ++i) {
    if (m_users[i] == user) {
      m_users.Erase(i); // keeps a walk of Update in step
      return true;
    }
  }
  return false;
}

SNDRESULT CSndTransition::AddUser(ISndTransitionUser* user) {
  if (HasUser(user)) {
    return SND_Success;
  }
  if (m_users.Count() >= kMaxUsers || !m_users.Append(user, kUserGrowth)) {
    return SND_Fail;
  }
  return SND_Success;
}

SNDRESULT CSndTransition::InitParameters(const SndTransitionParameters& parameters, uint32_t now) {
  m_uTargetParameter = parameters.targetParameter;
  float start = parameters.startValue;
  float target = parameters.targetValue;
  if (parameters.dBMode) {
    m_uFlags |= kFlagDb;
    ConvertPairThroughDbTable(start, target);
  } else {
    m_uFlags &= static_cast<uint8_t>(~kFlagDb);
  }
  m_fStartValue = start;
  m_fCurrentValue = start;
  m_fTargetValue = target;
  m_eCurve = target > start ? parameters.shape : MirrorShape(parameters.shape);

  m_fStartTick = static_cast<float>(now);
  const uint64_t bufferMs = BufferMilliseconds();
  const uint64_t buffers = bufferMs == 0 ? 0 : (uint64_t{parameters.durationMs} + bufferMs - 1) / bufferMs;
  m_fDuration = static_cast<float>(buffers);
  m_fProgress = 0.0f;

  if (parameters.user != nullptr) {
    return AddUser(parameters.user);
  }
  return SND_Success;
}

bool CSndTransition::Update(uint32_t now) {
  const bool dB = (m_uFlags & kFlagDb) != 0;
  float t = 1.0f;
  if (m_fDuration != 0.0f) {
    t = (static_cast<float>(now) - m_fStartTick) / m_fDuration;
  }
  const bool done = !(t < 1.0f);
  float value;
  if (done) {
    value = dB ? SndMathTables::LinToDb(m_fTargetValue) : m_fTargetValue;
  } else {
    if (t < 0.0f) {
      t = 0.0f;
    }
    m_fProgress = t;
    value = dB ? SndMathTables::EvaluateCurveDb(t, m_fStartValue, m_fTargetValue, m_eCurve)
               : SndMathTables::EvaluateCurve(t, m_fStartValue, m_fTargetValue, m_eCurve);
  }
  m_uFlags |= kFlagComputed;
  m_fCurrentValue = value;
  // Users join and leave from inside their calls (a stop fade ending launches a chain's
  // next item, which joins this fade): the array may grow or shrink under the walk.
  SndPoolArray<ISndTransitionUser*>::Walk walk(m_users);
  for (uint32_t i = 0; walk.Next(i);) {
    m_users[i]->TransitionUpdate(m_uTargetParameter, value, done);
  }
  return done;
}

void CSndTransition::Reset() {
  m_users.Clear();
  m_uFlags = 0;
  m_uTargetParameter = 0;
  m_uState = 0;
  m_fProgress = 0.0f;
}

void CSndTransition::Term() {
  m_users.Term();
}
