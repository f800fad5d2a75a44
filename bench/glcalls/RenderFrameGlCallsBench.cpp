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
#include "bench/platform/GlBenchWindow.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

using bench::glframe::Frame;
using bench::glframe::kHeight;
using bench::glframe::kWidth;
using bench::glframe::Params;

void BM_RenderFrameGlCallsAgainstHeadless(benchmark::State& state) {
  const quill::bench::GlBenchWindow window("QuillBenchGlCalls", kWidth, kHeight);
  plat::gfx::GfxRef<plat::gfx::GfxDevice> gl;
  if (window.Get() != nullptr) {
    const auto system = plat::gfx::GfxRef<plat::gfx::GfxSystem>::Adopt(new plat::gfx::GlSystem());
    system->CreateDevice(0, Params(window.Get()), gl.Out());
  }
  if (!gl) {
    state.SkipWithError("no OpenGL device here");
  } else {
    const auto headless = plat::gfx::GfxRef<plat::gfx::HeadlessDevice>::Adopt(
        quill::bench::CreateHeadlessDevice(Params(nullptr)));
    bench::BenchCamera camera;
    bench::BenchWorld world;
    auto* glDevice = static_cast<plat::gfx::GlDevice*>(gl.Get());
    {
      // Made in this order, gone in the other.
      Frame onHeadless(headless.Get(), camera, world);
      Frame onGl(glDevice, camera, world);
      // Effects built and images made before the clock starts.
      onGl.Draw();
      onHeadless.Draw();
      using Clock = std::chrono::steady_clock;
      double glMs = 0.0;
      double headlessMs = 0.0;
      bool glFirst = true;
      for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
          const bool onOpenGl = (turn == 0) == glFirst;
          const auto start = Clock::now();
          (onOpenGl ? onGl : onHeadless).Draw();
          (onOpenGl ? glMs : headlessMs) +=
              std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        glFirst = !glFirst;
      }
      const double n = static_cast<double>(state.iterations());
      state.counters["gl_calls_ms"] = glMs / n;
      state.counters["headless_ms"] = headlessMs / n;
      state.counters["gl_calls_over_headless"] = headlessMs > 0.0 ? glMs / headlessMs : 0.0;
    }
  }
  gl.Reset(); // before its window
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
