// The renderer's frame on the OpenGL device against the same frame on the headless one,
// alternating in each iteration (the frame of RenderFrameGlScene.h). The OpenGL frame
// ends with a read-back of the back buffer so that its time includes the drawing
// itself; both are timed by the wall clock (Mesa's software rasteriser draws on threads
// of its own). BM_RenderFrameGlCallsAgainstHeadless (bench_glcalls) times the device's
// calls without the drawing.
#include "bench/engine/RenderFrameGlScene.h"
#include "bench/platform/GlBenchWindow.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using bench::glframe::Frame;
using bench::glframe::kHeight;
using bench::glframe::kWidth;
using bench::glframe::Params;

void BM_RenderFrameGlAgainstHeadless(benchmark::State& state) {
  const quill::bench::GlBenchWindow window("QuillBenchRenderer", kWidth, kHeight);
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
      std::vector<std::uint32_t> pixels;
      const auto glFrame = [&] {
        onGl.Draw();
        glDevice->ReadBack(onGl.Scene().Renderer().Targets().BackBuffer(), &pixels);
      };
      glFrame(); // effects compiled and images made before the clock starts
      onHeadless.Draw();
      using Clock = std::chrono::steady_clock;
      double glMs = 0.0;
      double headlessMs = 0.0;
      bool glFirst = true;
      for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
          const bool onOpenGl = (turn == 0) == glFirst;
          const auto start = Clock::now();
          if (onOpenGl) {
            glFrame();
          } else {
            onHeadless.Draw();
          }
          (onOpenGl ? glMs : headlessMs) +=
              std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        glFirst = !glFirst;
      }
      const double n = static_cast<double>(state.iterations());
      state.counters["gl_ms"] = glMs / n;
      state.counters["headless_ms"] = headlessMs / n;
      state.counters["gl_over_headless"] = headlessMs > 0.0 ? glMs / headlessMs : 0.0;
    }
  }
  gl.Reset(); // before its window
}
BENCHMARK(BM_RenderFrameGlAgainstHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
