// What one frame costs the renderer on the headless device: 2,000 static and 200
// skinned instances (some translucent, some outlined) through the full frame, against a
// plain copy of the same records, the floor any frame that snapshots them pays. The
// two alternate in each iteration; the ratio is the counter to read. The device writes
// nothing down, as the game's does: the records it keeps for tests are not the frame.
#include "bench/WholeFixture.h"
#include "bench/engine/RenderBenchScene.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/FrameSource.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using bench::CpuMs;

constexpr int kStatic = 2000;
constexpr int kSkinned = 200;

// The scene's records in the maps the frame copies.
class Scene {
public:
  Scene() : grid_(scene_, kStatic, kSkinned, 1024, 768) { scene_.Device().SetRecording(false); }

  void DrawFrame() { scene_.Renderer().DrawFrame(grid_.Source()); }
  // The plain reference: every record copied by value, as the frame's snapshot does.
  void CopyRecords(std::vector<CRenderInstance>& statics,
                   std::vector<CAnimatedRenderInstance>& skinned) const {
    statics.clear();
    skinned.clear();
    for (const auto& [id, item] : grid_.Statics()) {
      statics.push_back(*item);
    }
    for (const auto& [id, item] : grid_.Skinned()) {
      skinned.push_back(*item);
    }
  }

private:
  bench::RenderBenchScene scene_;
  bench::GridInstances grid_;
};

void BM_RenderFrameAgainstCopy(benchmark::State& state) {
  const quill::bench::WholeFixture whole;
  Scene scene;
  std::vector<CRenderInstance> statics;
  std::vector<CAnimatedRenderInstance> skinned;
  statics.reserve(kStatic);
  skinned.reserve(kSkinned);
  double frameMs = 0.0;
  double copyMs = 0.0;
  bool frameFirst = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool frame = (turn == 0) == frameFirst;
      const double start = CpuMs();
      if (frame) {
        scene.DrawFrame();
      } else {
        scene.CopyRecords(statics, skinned);
        benchmark::DoNotOptimize(statics.data());
        benchmark::DoNotOptimize(skinned.data());
      }
      (frame ? frameMs : copyMs) += CpuMs() - start;
    }
    frameFirst = !frameFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_ms"] = frameMs / n;
  state.counters["copy_ms"] = copyMs / n;
  state.counters["frame_over_copy"] = copyMs > 0.0 ? frameMs / copyMs : 0.0;
  whole.Check(state);
}
BENCHMARK(BM_RenderFrameAgainstCopy)->Unit(benchmark::kMillisecond);

} // namespace
