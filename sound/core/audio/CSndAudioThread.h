#pragma once

#include <atomic>
#include <cstdint>

#include "platform/system/Event.h"
#include "platform/system/Thread.h"
#include "sound/core/SndTypes.h"

class CSndAudioMgr;

// The audio thread's properties from the platform settings.
struct SndAudioThreadSettings {
  int32_t priority = 1;      // a plat::ThreadPriority level
  uint64_t affinityMask = 0; // 0: the system's choice
  uint32_t stackSize = 0x2000;
};

// "SND::EventManager": runs one engine frame per wake-up, woken by the end of a game
// frame, by a blocked writer, or by the sink's refill time-out.
class CSndAudioThread {
public:
  CSndAudioThread() = default;
  ~CSndAudioThread() { Stop(); }
  CSndAudioThread(const CSndAudioThread&) = delete;
  CSndAudioThread& operator=(const CSndAudioThread&) = delete;

  // 2 when the thread cannot be started or its priority or affinity cannot be set; the
  // thread is then stopped again.
  SNDRESULT Start(const SndAudioThreadSettings& settings, CSndAudioMgr& audioMgr);
  // Waits for the thread without time-out. Nothing when it does not run.
  void Stop();
  bool IsRunning() const { return m_thread.Joinable(); }
  // From the start of Stop: the frame under way is the thread's last.
  bool IsStopping() const { return m_bStop.load(); }
  // True on the audio thread itself, while it runs.
  bool IsCurrentThread() const;

  plat::Event& GetWakeEvent() { return m_wake; }

private:
  uint32_t Run(CSndAudioMgr& audioMgr);

  plat::Event m_wake{plat::EventReset::Auto, false};
  std::atomic<bool> m_bStop{false};
  std::atomic<plat::ThreadId> m_threadId{0};
  plat::Thread m_thread;
};
