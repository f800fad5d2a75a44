// The renderer's frame on the OpenGL device against the same frame on the headless one,
// alternating in each iteration (the frame of RenderFrameGlScene.h). The OpenGL frame
// ends with a read-back of the back buffer so that its time includes the drawing
// itself; both are timed by the wall clock (Mesa's software rasteriser draws on threads
// of its own). BM_RenderFrameGlCallsAgainstHeadless (bench_glcalls) times the device's
// calls without the drawing.
#include "bench/engine/RenderFrameGlScene.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_RenderFrameGlAgainstHeadless(benchmark::State& state) {
  std::vector<std::uint32_t> pixels;
  bench::glframe::TimeAgainstHeadless(state, "QuillBenchRenderer", "gl",
                                      [&](plat::gfx::GlDevice& device, bench::glframe::Frame& frame) {
                                        device.ReadBack(frame.Scene().Renderer().Targets().BackBuffer(),
                                                        &pixels);
                                      });
}
BENCHMARK(BM_RenderFrameGlAgainstHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
