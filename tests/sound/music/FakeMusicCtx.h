#pragma once
// A top-level music context that stands in for the real ones around the renderer's
// tests: it plays one node, reports the segment values it is given, moves its position
// one frame a frame, answers a chosen wait to state changes and applies them when their
// point comes, as a chain item would. What happens to it is noted in a record that
// outlives it (it is destroyed at its last release). Counters are atomic: the threaded
// test reads them while the audio thread moves them.

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicCtx.h"
#include "sound/music/engine/CSndMusicRenderer.h"

namespace quill::test {

struct FakeMusicCtxLog {
  std::atomic<int> frames{0};
  std::atomic<int> stops{0};
  std::atomic<int> pauses{0};
  std::atomic<int> resumes{0};
  std::atomic<int> seeks{0};
  std::atomic<bool> destroyed{false};
  std::vector<int32_t> scheduledDelays;
};

class FakeMusicCtx final : public CSndMusicCtx {
public:
  FakeMusicCtx(CSndParameterNodeBase* node, FakeMusicCtxLog& log, CSndMusicCtx* parent = nullptr)
      : CSndMusicCtx(parent), m_node(node), m_log(log) {}
  ~FakeMusicCtx() override { m_log.destroyed = true; }

  // Made in the default pool, initialised as a top-level context and playing; its
  // creation reference stands for what keeps it playing, and goes at its stop.
  static FakeMusicCtx* Start(FakeMusicCtxLog& log, CSndParameterNodeBase* node = nullptr,
                             SndPlayingID playingID = 0, CSndRegisteredObj* gameObj = nullptr,
                             SNDRESULT* result = nullptr) {
    auto* const context = SndNew<FakeMusicCtx>(g_DefaultPoolId, node, log);
    SndPlaybackInstanceUserParams params;
    params.playingID = playingID;
    const SNDRESULT initialised = context->Init(gameObj, params);
    if (result != nullptr) {
      *result = initialised;
    }
    if (initialised != SND_Success) {
      context->Release();
      return nullptr;
    }
    context->m_flags |= kPlaying;
    return context;
  }

  CSndParameterNodeBase* GetPlayingNode() const override { return m_node; }
  SNDRESULT GetPlayingSegmentInfo(SndSegmentInfo& info) override {
    info = segment;
    return infoResult;
  }
  // One frame: 1024 samples at 48 kHz are 21 ms; held state changes count down.
  void ProcessFrame(uint32_t frameLength) override {
    m_log.frames.fetch_add(1);
    segment.currentPosition += 21;
    for (size_t i = 0; i < m_held.size();) {
      if (m_held[i].due < static_cast<int32_t>(frameLength)) {
        SndPendingStateChange* const change = m_held[i].change;
        m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(i));
        CSndMusicRenderer::Get()->PerformDelayedStateChange(*change);
        continue;
      }
      m_held[i].due -= static_cast<int32_t>(frameLength);
      ++i;
    }
  }
  // Stops at once unless told to hang on; what it holds back goes elsewhere, as a
  // segment's flush gives its changes back.
  SNDRESULT _Stop(const SndMusicCtxFade& /*fade*/, int32_t /*frameOffset*/) override {
    m_log.stops.fetch_add(1);
    if (neverStops || !IsPlaying()) {
      return stopResult;
    }
    m_flags &= ~kPlaying;
    const std::vector<Held> held = std::move(m_held);
    m_held.clear();
    for (const Held& h : held) {
      CSndMusicRenderer::Get()->RescheduleDelayedStateChange(*h.change);
    }
    const SNDRESULT result = stopResult;
    Release();
    return result;
  }
  SNDRESULT _Pause(const SndMusicCtxFade& /*fade*/) override {
    m_log.pauses.fetch_add(1);
    m_flags |= kPaused;
    return SND_Success;
  }
  SNDRESULT _Resume(const SndMusicCtxFade& /*fade*/, bool /*masterResume*/) override {
    m_log.resumes.fetch_add(1);
    m_flags &= ~kPaused;
    return SND_Success;
  }
  SNDRESULT SeekTimeAbsolute(int32_t& /*positionMs*/, bool /*snapToMarker*/) override {
    m_log.seeks.fetch_add(1);
    return seekResult;
  }
  SNDRESULT SeekPercent(float& /*fraction*/, bool /*snapToMarker*/) override {
    m_log.seeks.fetch_add(1);
    return seekResult;
  }
  int32_t GetDelayedStateChange(uint32_t /*stateGroupID*/, CSndScheduledItem*& item) override {
    item = nullptr;
    return syncDelay.value_or(kSndNoStateWait);
  }
  bool ScheduleStateChange(CSndScheduledItem* /*item*/, int32_t delay,
                           SndPendingStateChange& change) override {
    m_log.scheduledDelays.push_back(delay);
    if (refuseSchedule) {
      return false;
    }
    m_held.push_back(Held{&change, delay});
    return true;
  }

  void OnPlayed(uint32_t /*startOffset*/) override {}
  void OnStopped(int32_t /*frameOffset*/) override {}
  void OnPaused() override {}
  void OnResumed() override {}
  void SetPBIFade(const void* /*key*/, float /*ratio*/) override {}

  SndSegmentInfo segment;
  SNDRESULT infoResult = SND_Success;
  SNDRESULT stopResult = SND_Success;
  SNDRESULT seekResult = SND_Success;
  std::optional<int32_t> syncDelay;
  bool refuseSchedule = false;
  bool neverStops = false;

private:
  struct Held {
    SndPendingStateChange* change;
    int32_t due;
  };

  CSndParameterNodeBase* const m_node;
  FakeMusicCtxLog& m_log;
  std::vector<Held> m_held;
};

} // namespace quill::test
