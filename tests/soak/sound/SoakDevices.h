#pragma once
// The soak's stand-ins at the engine's two edges. The I/O hook is the game's blocking
// hook over the soak's folder with faults the game threads turn on and off: reads that
// come late (the I/O thread held up, streams starved), reads and opens that fail. The
// sink takes every buffer at once, faster than a device would, and checks that no
// sample is not a number or infinite.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "SoakRun.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/SndSinkFactory.h"
#include "sound/pipeline/output/CSndSink.h"

namespace quill::soak {

class SoakIOHook final : public CSndDefaultIOHookBlocking {
public:
  // Percent of reads that sleep up to `lateMs`; percent of reads and opens that fail.
  void SetFaults(uint32_t latePercent, uint32_t lateMs, uint32_t failPercent) {
    m_latePercent.store(latePercent);
    m_lateMs.store(lateMs);
    m_failPercent.store(failPercent);
  }
  void NoFaults() { SetFaults(0, 0, 0); }
  uint64_t Reads() const { return m_reads.load(); }
  uint64_t Late() const { return m_late.load(); }
  uint64_t Failed() const { return m_failed.load(); }

  SNDRESULT Open(uint32_t fileId, SndOpenMode openMode, SndFileSystemFlags* flags, bool& syncOpen,
                 SndFileDesc& out) override {
    if (Fails()) {
      return SND_Fail;
    }
    return CSndDefaultIOHookBlocking::Open(fileId, openMode, flags, syncOpen, out);
  }
  SNDRESULT Open(const char16_t* fileName, SndOpenMode openMode, SndFileSystemFlags* flags, bool& syncOpen,
                 SndFileDesc& out) override {
    if (Fails()) {
      return SND_Fail;
    }
    return CSndDefaultIOHookBlocking::Open(fileName, openMode, flags, syncOpen, out);
  }
  SNDRESULT Read(const SndFileDesc& desc, const SndIoHeuristics& heuristics, void* buffer,
                 SndTransferInfo& info) override {
    m_reads.fetch_add(1);
    const uint32_t lateMs = m_lateMs.load();
    if (lateMs != 0 && Draw() < m_latePercent.load()) {
      m_late.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1 + Draw() * lateMs / 100));
    }
    if (Fails()) {
      m_failed.fetch_add(1);
      return SND_Fail;
    }
    return CSndDefaultIOHookBlocking::Read(desc, heuristics, buffer, info);
  }

private:
  // The I/O thread's and the bank thread's draws: which read fails is the machine's
  // timing, not the seed's, so these need no seed.
  uint32_t Draw() {
    uint64_t z = m_draws.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) % 100);
  }
  bool Fails() {
    const uint32_t percent = m_failPercent.load();
    return percent != 0 && Draw() < percent;
  }

  std::atomic<uint32_t> m_latePercent{0};
  std::atomic<uint32_t> m_lateMs{0};
  std::atomic<uint32_t> m_failPercent{0};
  std::atomic<uint64_t> m_draws{0};
  std::atomic<uint64_t> m_reads{0};
  std::atomic<uint64_t> m_late{0};
  std::atomic<uint64_t> m_failed{0};
};

// Renders as fast as the audio thread wakes: two buffers a wake, every 2 ms.
class SoakSink final : public CSndSink {
public:
  SNDRESULT Init() override { return SND_Success; }
  SNDRESULT Start() override { return SND_Success; }
  void Term() override {}
  uint32_t GetRefillTime() const override { return 2; }
  bool IsStarved() const override { return false; }
  void ResetStarved() override {}
  SNDRESULT GetNumBuffersToRefill(uint32_t& buffers) override {
    buffers = 2;
    return SND_Success;
  }
  SNDRESULT PassData(const SndAudioBuffer& buffer) override {
    const auto* const samples = static_cast<const float*>(buffer.data);
    const size_t count = static_cast<size_t>(buffer.validFrames) * SndChannelCount(buffer.channelMask);
    for (size_t i = 0; samples != nullptr && i < count; ++i) {
      if (!std::isfinite(samples[i])) {
        SoakRecord::Fault("the output holds a sample that is not finite (" + std::to_string(samples[i]) +
                          ")");
        break;
      }
    }
    s_buffers.fetch_add(1, std::memory_order_relaxed);
    return SND_Success;
  }
  SNDRESULT PassSilence(uint32_t) override {
    s_buffers.fetch_add(1, std::memory_order_relaxed);
    return SND_Success;
  }
  plat::AudioDevice* GetDirectSoundInstance() const override { return nullptr; }

  static uint64_t Buffers() { return s_buffers.load(); }

private:
  static inline std::atomic<uint64_t> s_buffers{0};
};

class SoakSinkFactory final : public ISndSinkFactory {
public:
  CSndSink* CreateSink(SndSinkKind, const SndPlatformInitSettings&) override {
    return SndNew<SoakSink>(g_LEngineDefaultPoolId);
  }
};

} // namespace quill::soak
