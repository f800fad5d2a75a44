#pragma once

// The frame the OpenGL benchmarks draw on two devices: 500 static and 100 skinned
// instances (the grid of the frame benchmarks), an ambient and a shadow-casting point
// light, with the sample tree's effects, at 320 x 240.
#include "bench/engine/RenderBenchScene.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CLightRecord.h"
#include "engine/render/FrameSource.h"
#include "engine/render/LightingFile.h"

#include <memory>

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

} // namespace bench::glframe
