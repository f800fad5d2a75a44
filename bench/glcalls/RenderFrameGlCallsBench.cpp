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
//
// On a machine of more than one processor, the no-op driver puts Mesa's threaded
// context in front of itself; the software rasteriser a player draws with has no such
// layer (GALLIUM_THREAD does not change its frame). Through that layer a frame's calls
// took 7.5 ms here against 1.2 ms without it, most of it copies and page faults inside
// Mesa, and the process grew by about 1 MB a frame. GALLIUM_THREAD turns it off, as one
// processor would, so that what is measured is the device's work over a driver like a
// player's.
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
  setenv("GALLIUM_THREAD", "0", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
