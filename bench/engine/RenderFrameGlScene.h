#pragma once

// The frame the OpenGL benchmarks draw on two devices: 500 static and 100 skinned
// instances (the grid of the frame benchmarks), an ambient and a shadow-casting point
// light, with the sample tree's effects, at 320 x 240.
#include "bench/AlternatingTimer.h"
#include "bench/engine/RenderBenchScene.h"
#include "bench/platform/GlBenchWindow.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CLightRecord.h"
#include "engine/render/FrameSource.h"
#include "engine/render/LightingFile.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlSystem.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace bench::glframe {

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 240;
constexpr int kStatic = 500;
constexpr int kSkinned = 100;

// The scene's records and lights on one device.
class Frame {
public:
  Frame(plat::gfx::HeadlessDevice* device, bench::BenchCamera& camera, bench::BenchWorld& world)
      : scene_(bench::CameraAndWorld(camera, world), {device, true}),
        grid_(scene_, kStatic, kSkinned, kWidth, kHeight) {
    for (const auto& [id, item] : grid_.Statics()) {
      item->castsShadow = true;
    }
    for (const auto& [id, item] : grid_.Skinned()) {
      item->palette[0].SetIdentity();
      item->palette[1].SetIdentity();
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
    scene_.Device().SetRecording(false);
  }

  void Draw() {
    scene_.MakeCurrent();
    scene_.Renderer().DrawFrame(grid_.Source());
  }
  bench::RenderBenchScene& Scene() { return scene_; }

private:
  bench::RenderBenchScene scene_;
  bench::GridInstances grid_;
};

inline plat::gfx::PresentParams Params(plat::Window* window) {
  plat::gfx::PresentParams p = quill::bench::BenchParams(kWidth, kHeight);
  p.windowed = true;
  p.presentationInterval = plat::gfx::PresentInterval::Immediate;
  p.deviceWindow = window;
  return p;
}

// The frame on an OpenGL device (drawing into a hidden bench window) and on a headless
// one, in turns in each iteration, the first of the two swapped every iteration; both
// timed by the wall clock. `afterGl(device, frame)` runs after each OpenGL frame, inside
// its time. Sets "<name>_ms", "headless_ms" and "<name>_over_headless".
template <class AfterGl>
void TimeAgainstHeadless(benchmark::State& state, const char* windowClass, const std::string& name,
                         AfterGl&& afterGl) {
  const quill::bench::GlBenchWindow window(windowClass, kWidth, kHeight);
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
      const auto glFrame = [&] {
        onGl.Draw();
        afterGl(*glDevice, onGl);
      };
      glFrame(); // effects built and images made before the clock starts
      onHeadless.Draw();
      const quill::bench::AlternatingTimes times =
          quill::bench::TimeAlternately(state, glFrame, [&] { onHeadless.Draw(); });
      const double n = static_cast<double>(state.iterations()) * 1e6;
      state.counters[name + "_ms"] = times.measuredNs / n;
      state.counters["headless_ms"] = times.baselineNs / n;
      state.counters[name + "_over_headless"] = times.MeasuredOverBaseline();
    }
  }
  gl.Reset(); // before its window
}

} // namespace bench::glframe
