// The renderer's frame on the OpenGL device against the same frame on the headless one,
// alternating in each iteration: 500 static and 100 skinned instances (the grid of the
// frame benchmarks), an ambient and a shadow-casting point light, with the sample
// tree's effects, at 320 x 240. The OpenGL frame ends with a read-back of the back
// buffer so that its time includes the drawing itself; both are timed by the wall
// clock (Mesa's software rasteriser draws on threads of its own).
#include "bench/engine/RenderBenchScene.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CLightRecord.h"
#include "engine/render/FrameSource.h"
#include "engine/render/LightingFile.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlSystem.h"
#include "platform/window/Window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 240;
constexpr int kStatic = 500;
constexpr int kSkinned = 100;

std::intptr_t Proc(plat::Window* w, plat::WindowMessageType t, std::uintptr_t v, std::intptr_t d) {
  return plat::DefaultWindowProc(w, t, v, d);
}

// The scene's records and lights on one device.
class Frame {
public:
  Frame(plat::gfx::HeadlessDevice* device, bench::BenchCamera& camera, bench::BenchWorld& world)
      : scene_(bench::CameraAndWorld(camera, world), {device, true}) {
    const std::int32_t box = scene_.StaticMesh(bench::RenderBenchScene::kBox);
    const std::int32_t walker = scene_.SkinnedMesh(bench::RenderBenchScene::kWalker);
    for (int i = 0; i < kStatic; ++i) {
      auto& item = statics_.emplace_back(std::make_unique<CRenderInstance>());
      bench::PlaceInGrid(*item, box, i);
      item->castsShadow = true;
      staticMap_[static_cast<std::uint32_t>(i)] = item.get();
    }
    for (int i = 0; i < kSkinned; ++i) {
      auto& item = skinned_.emplace_back(std::make_unique<CAnimatedRenderInstance>());
      bench::PlaceInGrid(*item, walker, i);
      item->palette[0].SetIdentity();
      item->palette[1].SetIdentity();
      animatedMap_[static_cast<std::uint32_t>(i)] = item.get();
    }
    for (const bool point : {false, true}) {
      auto light = std::make_unique<CLightRecord>();
      light->type = point ? CLightRecord::kPoint : CLightRecord::kAmbient;
      light->effect = scene_.Video().LoadShader(point ? kPointLightEffect : kAmbientLightEffect);
      light->red = light->green = light->blue = 1.0f;
      light->intensity = point ? 1.0f : 0.3f;
      light->position = CVector3(20, 30, -10);
      light->attenuationExponent = 1;
      light->castsShadows = point;
      scene_.Renderer().Deferred().AppendLight(std::move(light));
    }
    source_.staticInstances = &staticMap_;
    source_.animatedInstances = &animatedMap_;
    source_.width = kWidth;
    source_.height = kHeight;
    scene_.Device().SetRecording(false);
  }

  void Draw() {
    scene_.MakeCurrent();
    scene_.Renderer().DrawFrame(source_);
  }
  bench::RenderBenchScene& Scene() { return scene_; }

private:
  bench::RenderBenchScene scene_;
  RenderInstanceMap staticMap_;
  AnimatedInstanceMap animatedMap_;
  std::vector<std::unique_ptr<CRenderInstance>> statics_;
  std::vector<std::unique_ptr<CAnimatedRenderInstance>> skinned_;
  FrameSource source_;
};

plat::gfx::PresentParams Params(plat::Window* window) {
  plat::gfx::PresentParams p = quill::bench::BenchParams(kWidth, kHeight);
  p.windowed = true;
  p.presentationInterval = plat::gfx::PresentInterval::Immediate;
  p.deviceWindow = window;
  return p;
}

void BM_RenderFrameGlAgainstHeadless(benchmark::State& state) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("QUILL_VIDEO", "sdl", 1);
  const std::string className = "QuillBenchRenderer";
  plat::RegisterWindowClass(className, Proc);
  plat::Window* window = plat::OpenWindow(className, "Quillmere! bench", plat::WindowFrame::Framed, false, 0,
                                          0, kWidth, kHeight);
  plat::gfx::GfxRef<plat::gfx::GfxDevice> gl;
  if (window != nullptr) {
    const auto system = plat::gfx::GfxRef<plat::gfx::GfxSystem>::Adopt(new plat::gfx::GlSystem());
    system->CreateDevice(0, Params(window), gl.Out());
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
  gl.Reset();
  if (window != nullptr) {
    window->Destroy();
  }
  plat::UnregisterWindowClass(className);
}
BENCHMARK(BM_RenderFrameGlAgainstHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
