/*
 * Drives the sound engine from its own thread. Start launches Run, which performs a frame, then
 * sleeps until the wake event or a time-out. Stop raises a flag, wakes the thread and joins it.
 */
#include "sound/core/audio/CSndAudioThread.h"

#include "platform/system/Clock.h"
#include "platform/system/Random.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/ISndPipeline.h"
#include "sound/pipeline/SndOutputTiming.h"

SNDRESULT CSndAudioThread::Start(const SndAudioThreadSettings& settings, CSndAudioMgr& audioMgr) {
  if (m_thread.Joinable()) {
    return SND_Fail;
  }
  // A restart needs both cleared: a stop flag left true by an earlier Stop would end Run after one
  // frame.
  m_wake.Reset();
  m_bStop.store(false);
  if (!m_thread.Start("SND::EventManager", settings.stackSize, [this, &audioMgr] { return Run(audioMgr); })) {
    return SND_Fail;
  }
  if (!m_thread.SetPriority(static_cast<plat::ThreadPriority>(settings.priority)) ||
      (settings.affinityMask != 0 && !m_thread.SetAffinity(settings.affinityMask))) {
    Stop();
    return SND_Fail;
  }
  return SND_Success;
}

void CSndAudioThread::Stop() {
  // Set before the wake, or the thread could read false and sleep again until its time-out.
  m_bStop.store(true);
  if (m_thread.Joinable()) {
    m_wake.Set();
    m_thread.Join(plat::kWaitInfinite);
  }
  m_threadId.store(0);
}

bool CSndAudioThread::IsCurrentThread() const {
  const plat::ThreadId id = m_threadId.load();
  return id != 0 && id == plat::CurrentThreadId();
}

uint32_t CSndAudioThread::Run(CSndAudioMgr& audioMgr) {
  m_threadId.store(plat::CurrentThreadId());
  audioMgr.GetQueue().SetReaderThread(plat::CurrentThreadId());
  // Action delays draw from the thread's own random sequence.
  plat::SRand(static_cast<uint32_t>(plat::UnixTime()));
  if (g_pPipeline != nullptr) {
    g_pPipeline->StartOutput();
  }
  for (;;) {
    audioMgr.Perform();
    const uint32_t timeoutMs =
        g_pPipeline != nullptr ? g_pPipeline->GetRefillTimeMs() : g_SndOutputTiming.halfBufferMs;
    // A Set during Perform stays pending in the auto-reset event, so this wait returns at once.
    m_wake.Wait(timeoutMs);
    if (m_bStop.load()) {
      return 0;
    }
  }
}
