// What the OpenGL device costs the processor for a frame, without the drawing: the
// renderer's frame of RenderFrameGlScene.h on the OpenGL device over Mesa's no-op
// driver, which takes every call and draws nothing, against the same frame on the
// headless device, alternating in each iteration. What the GL frame costs beyond the
// headless one is the device's own work (state changes, uniform uploads, buffer
// updates) and the GL library's under it.
//
// The no-op driver is chosen by GALLIUM_NOOP when Mesa first makes its screen, so this
// executable sets it in its own main, before anything loads GL; the other OpenGL
// benchmarks (bench_engine, bench_platform) need the software rasteriser, which is why
// this one stands alone.
#include "bench/engine/RenderFrameGlScene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_RenderFrameGlCallsAgainstHeadless(benchmark::State& state) {
  // Nothing to wait for: the driver draws nothing.
  bench::glframe::TimeAgainstHeadless(state, "QuillBenchGlCalls", "gl_calls",
                                      [](plat::gfx::GlDevice&, bench::glframe::Frame&) {});
}
BENCHMARK(BM_RenderFrameGlCallsAgainstHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  setenv("GALLIUM_NOOP", "1", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
