/*
 * Init turns the sample rate into a whole-millisecond buffer duration and sets the tick mark;
 * GetNumBuffersToRefill divides the ticks since that mark by the duration, so Create runs Init
 * before handing the sink out.
 */
#include "sound/pipeline/output/CSndSinkDummy.h"

#include "platform/system/Clock.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/SndOutputTiming.h"

CSndSinkDummy* CSndSinkDummy::Create(const SndPlatformInitSettings& settings) {
  auto* sink = SndNew<CSndSinkDummy>(g_LEngineDefaultPoolId, settings);
  if (sink != nullptr) {
    (void)sink->Init();
  }
  return sink;
}

CSndSinkDummy::CSndSinkDummy(const SndPlatformInitSettings& settings)
    : m_refillBuffers(RefillBuffers(settings)), m_sampleRate(g_SndOutputTiming.sampleRate) {}

SNDRESULT CSndSinkDummy::Init() {
  m_lastTicks = plat::TickCount();
  m_channelMask = kSndMaskStereo;
  // A rate at which a buffer lasts under 1 ms (or no rate at all) counts one per ms.
  const double buffersPerSecond = m_sampleRate * 0.0009765625;
  const double bufferMs = buffersPerSecond > 0.0 ? 1000.0 / buffersPerSecond : 1.0;
  // At 48000 Hz, 46.875 buffers a second last 21.33 ms each, stored as 21; the floor of 1 keeps
  // the later division off zero.
  m_bufferMs = bufferMs >= 1.0 ? static_cast<uint32_t>(bufferMs) : 1u;
  m_halfBufferMs = SndOutputTiming::FromRate(m_sampleRate).halfBufferMs;
  return SND_Success;
}

SNDRESULT CSndSinkDummy::GetNumBuffersToRefill(uint32_t& buffers) {
  const uint32_t now = plat::TickCount();
  if (now < m_lastTicks) {
    buffers = 1;
    m_lastTicks = now;
    return SND_Success;
  }
  buffers = (now - m_lastTicks) / m_bufferMs;
  // The mark stays put while the count is 0, so polls every 5 ms add up to a 21 ms buffer instead
  // of restarting the wait.
  if (buffers > 0) {
    m_lastTicks = now;
  }
  if (buffers > m_refillBuffers) {
    buffers = m_refillBuffers;
  }
  return SND_Success;
}
