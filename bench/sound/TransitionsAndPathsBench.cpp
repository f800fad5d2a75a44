// What the audio frame pays each buffer for transitions and paths, each against a plain
// loop that computes the same values from arrays, alternating in the same run:
// - ProcessTransitionsList over both lists full (255 fades, 255 state transitions, all
//   linear) against a loop interpolating 510 values and storing them;
// - ProcessPathsList over 255 running paths against a loop interpolating 255 positions.
// Nanoseconds per buffer of both, and the ratio of their times (process_over_plain).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "bench/sound/WorkThenBaselineSupport.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/core/syncs/SndMathTables.h"
#include "sound/hierarchy/CSndPath.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/hierarchy/ISndPathUser.h"
#include "tools/sound/SndBankTestEngine.h"

namespace {

constexpr int kBatch = 64;       // buffers per timed stretch
constexpr uint32_t kCount = 255; // per list, and paths
// Long enough that nothing ends within a run.
constexpr uint32_t kLongMs = 1u << 30;

class ValueSink final : public ISndTransitionUser {
public:
  void TransitionUpdate(uint32_t, float value, bool) override { last = value; }
  float last = 0.0f;
};

class PositionSink final : public ISndPathUser {
public:
  void SetPathPosition(const SndVector& position) override { last = position; }
  SndVector last;
};

// Runs `process` and then `plain` over the same batch of buffers (each given the first
// buffer's tick), timing both, and reports them per buffer with their ratio. The
// benchmark's own time is the process part.
template <class Process, class Plain>
void RunAlternating(benchmark::State& state, Process process, Plain plain) {
  uint32_t tick = 0;
  const quill::bench::WorkAndBaselineSeconds seconds = quill::bench::TimeWorkThenBaseline(
      state,
      [&] {
        for (int b = 0; b < kBatch; ++b) {
          process(tick + 1 + static_cast<uint32_t>(b));
        }
      },
      [&] {
        for (int b = 0; b < kBatch; ++b) {
          plain(tick + 1 + static_cast<uint32_t>(b));
          benchmark::ClobberMemory();
        }
        tick += kBatch;
      });
  const double buffers = static_cast<double>(state.iterations()) * kBatch;
  state.counters["process_ns"] = buffers > 0 ? seconds.work * 1e9 / buffers : 0.0;
  state.counters["plain_ns"] = buffers > 0 ? seconds.baseline * 1e9 / buffers : 0.0;
  state.counters["process_over_plain"] = seconds.WorkOverBaseline();
}

void BM_ProcessTransitionsList(benchmark::State& state) {
  quill::tools::SndBankTestEngine engine;
  CSndTransitionManager transitions;
  if (!engine.Ok() || transitions.Init(kCount) != SND_Success) {
    state.SkipWithError("engine");
    return;
  }
  std::vector<ValueSink> sinks(2 * kCount);
  struct Plain {
    float start;
    float target;
    float startTick;
    float duration;
  };
  std::vector<Plain> plain;
  for (uint32_t i = 0; i < 2 * kCount; ++i) {
    const float start = static_cast<float>(i);
    const SndTransitionParameters parameters{&sinks[i],   kSndTransitionPitch, start, start + 100.0f,
                                             kLongMs + i, SndCurve_Linear,     false};
    CSndTransition* const made = transitions.AddTransitionToList(
        parameters, true, i < kCount ? SndTransitionList::Fades : SndTransitionList::States);
    if (made == nullptr) {
      state.SkipWithError("a list is short");
      return;
    }
    plain.push_back({start, start + 100.0f, made->m_fStartTick, made->m_fDuration});
  }
  std::vector<float> values(plain.size());
  RunAlternating(
      state, [&](uint32_t tick) { transitions.ProcessTransitionsList(tick); },
      [&](uint32_t tick) {
        const float now = static_cast<float>(tick);
        for (size_t i = 0; i < plain.size(); ++i) {
          const Plain& p = plain[i];
          const float t = (now - p.startTick) / p.duration;
          values[i] = p.start + t * (p.target - p.start);
        }
        benchmark::DoNotOptimize(values.data());
      });
  if (sinks[7].last != values[7]) {
    state.SkipWithError("the loops computed different values");
  }
}

void BM_ProcessPathsList(benchmark::State& state) {
  quill::tools::SndBankTestEngine engine;
  CSndPathManager paths;
  if (!engine.Ok() || paths.Init(kCount) != SND_Success) {
    state.SkipWithError("engine");
    return;
  }
  // One item of two vertices per path, without jitter, that takes the whole run.
  std::vector<std::array<SndPathVertex, 2>> vertices(kCount);
  std::vector<SndPathListItem> items(kCount);
  std::vector<PositionSink> sinks(kCount);
  struct Plain {
    SndVector start;
    SndVector delta;
    uint32_t startTick;
    float invTicks;
  };
  std::vector<Plain> plain;
  for (uint32_t i = 0; i < kCount; ++i) {
    const float x = static_cast<float>(i);
    vertices[i] = {SndPathVertex{x, 0.0f, -x, kLongMs}, SndPathVertex{x + 10.0f, 5.0f, x, 0}};
    items[i] = {vertices[i].data(), 2, 0.0f, 0.0f};
    CSndPath* const path = paths.AddPathToList();
    if (path == nullptr || paths.AddPathUser(path, &sinks[i]) != SND_Success ||
        paths.SetPathsList(path, &items[i], 1, kSndPathContinuous, true, nullptr) != SND_Success ||
        paths.Start(path, nullptr) != SND_Success) {
      state.SkipWithError("a path");
      return;
    }
    plain.push_back({{x, 0.0f, -x},
                     {10.0f, 5.0f, 2.0f * x},
                     path->GetSegmentStart(),
                     1.0f / static_cast<float>(path->GetSegmentEnd() - path->GetSegmentStart())});
  }
  std::vector<SndVector> positions(kCount);
  RunAlternating(
      state, [&](uint32_t tick) { paths.ProcessPathsList(tick); },
      [&](uint32_t tick) {
        for (size_t i = 0; i < plain.size(); ++i) {
          const Plain& p = plain[i];
          const float t = static_cast<float>(tick - p.startTick) * p.invTicks;
          positions[i] = {p.start.x + p.delta.x * t, p.start.y + p.delta.y * t, p.start.z + p.delta.z * t};
        }
        benchmark::DoNotOptimize(positions.data());
      });
  if (sinks[9].last.x != positions[9].x || sinks[9].last.z != positions[9].z) {
    state.SkipWithError("the loops computed different positions");
  }
}

BENCHMARK(BM_ProcessTransitionsList)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessPathsList)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
