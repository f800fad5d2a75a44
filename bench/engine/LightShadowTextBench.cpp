// What the deferred lights, the point-light shadows and the bitmap texts of one frame
// cost on the headless device: 32 lights (two of them casting shadows onto 2,000 static
// casters) and 50 texts of 40 characters, against a plain loop over the same records
// doing the same arithmetic without the device: each light's volume placed, each
// caster's hemisphere test and light-space matrix for both maps of both shadow lights,
// each glyph's placement and advance. The two alternate in each iteration; the ratio
// is the counter to read.
#include "bench/engine/RenderBenchScene.h"
#include "engine/base/IGameWorld.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CFontRecord.h"
#include "engine/render/FrameRenderStates.h"
#include "engine/render/IGameCamera.h"
#include "engine/render/LightingFile.h"
#include "tools/formats/BffWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using bench::CpuMs;

constexpr int kAmbientLights = 4;
constexpr int kPointLights = 28;
constexpr int kCasters = 2000;
constexpr int kTexts = 50;
constexpr char kLine[] = "The quick brown fox jumps over a lazy do";
// The forty characters and the terminating zero; the copy into each text takes all 41 bytes, and
// the glyph loop in Reference stops at that zero.
static_assert(sizeof kLine == 41);

using Camera = bench::BenchCamera;
using World = bench::BenchWorld;

class Scene {
public:
  // Members are initialised in the order of their declaration, so camera_ and world_ must stay
  // declared ahead of scene_, which is built from them.
  Scene() : scene_(bench::CameraAndWorld(camera_, world_)) {
    CVideoManager& video = scene_.Video();
    CDeferredRenderer& deferred = scene_.Renderer().Deferred();
    for (int i = 0; i < kAmbientLights + kPointLights; ++i) {
      auto light = std::make_unique<CLightRecord>();
      const bool point = i >= kAmbientLights;
      light->type = point ? CLightRecord::kPoint : CLightRecord::kAmbient;
      light->effect = video.LoadShader(point ? kPointLightEffect : kAmbientLightEffect);
      light->red = light->green = light->blue = 1.0f;
      light->intensity = 0.5f;
      // Eight lights to a row, 40 apart: light 0 stands at x -140, z -60 and light 31 at x 140, z
      // 60.
      light->position =
          CVector3(static_cast<float>(i % 8) * 40 - 140, 30, static_cast<float>(i / 8) * 40 - 60);
      light->attenuationExponent = 2;
      light->castsShadows = point;
      light->halfIntensity = i % 3 == 0;
      deferred.AppendLight(std::move(light));
    }
    const std::int32_t box = scene_.StaticMesh(bench::RenderBenchScene::kBox);
    for (int i = 0; i < kCasters; ++i) {
      auto& item = statics_.emplace_back(std::make_unique<CRenderInstance>());
      item->meshIndex = box;
      item->world.SetIdentity();
      // Fifty casters to a row, 8 apart, in forty rows: caster 0 stands at x -200, z -160 and
      // caster 1999 at x 192, z 152.
      item->world.m[3][0] = static_cast<float>(i % 50) * 8 - 200;
      item->world.m[3][2] = static_cast<float>(i / 50) * 8 - 160;
      item->castsShadow = true;
      // The map holds bare pointers while statics_ owns the instances. Each is allocated on its
      // own, so the pointers stay good when the vector grows.
      staticMap_[static_cast<std::uint32_t>(i)] = item.get();
    }
    scene_.Write("Resources/Fonts/bench.bff", bench::Text(tools::WriteBff(tools::SampleBff())));
    // The length is passed because the bytes contain zeros; without it the string would end at the
    // first one.
    scene_.Write("Resources/Fonts/bench.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x20\x28"
                                                          "\xFF\xFF\xFF\xFF",
                                                          22));
    const std::int32_t font = video.LoadFont("../resources/fonts/bench.bff", "../resources/fonts/bench.tga");
    for (int i = 0; i < kTexts; ++i) {
      auto& text = texts_.emplace_back(std::make_unique<CBitTextRecord>());
      text->font = font;
      std::memcpy(text->text, kLine, sizeof kLine);
      text->x = 0.1f;
      text->y = static_cast<float>(i) / kTexts;
      text->size = 12;
      text->spacing = 1;
      text->tint[0] = text->tint[1] = text->tint[2] = text->tint[3] = 1.0f;
      text->visible = 1;
      // Fifty texts over eight layers: layers 0 and 1 get seven each, the others six. The layer
      // loop in Passes must cover the same eight.
      text->layer = static_cast<std::uint8_t>(i % 8);
      textMap_[static_cast<std::uint32_t>(i)] = text.get();
    }
    // The frame's copies, as its start takes them.
    video.FrameLists().CollectStaticInstances(staticMap_);
    // Passes takes no copies itself, so both maps have to be filled before this point.
    video.FrameLists().CopyTextMap(textMap_);
    video.CopyCameraMatrices(); // the installed camera's
    scene_.Device().SetRecording(false);
    Passes(); // the two shadow lights are chosen
  }

  // The three passes as the frame runs them, each onto its target.
  void Passes() {
    CRenderer& renderer = scene_.Renderer();
    plat::gfx::HeadlessDevice& device = scene_.Device();
    const CRenderTargets& t = renderer.Targets();
    device.BeginScene();
    BindTargets(device, t.BackBuffer(), nullptr, nullptr, t.BackBufferDepth());
    renderer.Deferred().DrawLights(t.Texture(RenderTargetId::GBufferA), t.Texture(RenderTargetId::GBufferB),
                                   t.Texture(RenderTargetId::DepthTarget));
    BindTargets(device, t.Surface(RenderTargetId::ShadowBuffer), nullptr, nullptr,
                t.Surface(RenderTargetId::ShadowDepth));
    renderer.Deferred().DrawShadows(t.Texture(RenderTargetId::DepthTarget));
    // The shadow pass left its own buffer bound; without this the texts would be drawn into it.
    BindTargets(device, t.BackBuffer(), nullptr, nullptr, t.BackBufferDepth());
    for (std::uint8_t layer = 0; layer < 8; ++layer) {
      renderer.Text().DrawTexts(layer);
    }
    device.EndScene();
  }

  // The plain reference over the same records.
  float Reference() const {
    const CMatrix viewProjection = camera_.View().Times(camera_.Projection());
    float sum = 0.0f;
    // The results are summed only so that the arithmetic has a use; the total itself means
    // nothing.
    for (const auto& light : scene_.Renderer().Deferred().Lights()) {
      if (!light->enabled) {
        continue;
      }
      CMatrix world;
      plat::gfx::MatrixScaling(&world, 25, 25, 25);
      world.m[3][0] = light->position.x;
      world.m[3][1] = light->position.y;
      world.m[3][2] = light->position.z;
      sum += world.Times(viewProjection).m[3][2] * (light->halfIntensity ? 0.5f : 1.0f) * light->intensity;
    }
    for (const auto& shadow : scene_.Renderer().Deferred().ShadowLights()) {
      for (const float direction : {1.0f, -1.0f}) {
        for (const auto& [id, item] : staticMap_) {
          // Keeps the casters on one side of the light along z. For a light at z 20, a caster at z
          // 56 gives 36 and passes for direction 1, but gives -36 and is skipped for -1. One at
          // exactly the light's z would count for both.
          if ((item->world.m[3][2] - shadow->position.z) * direction < 0.0f || !item->castsShadow) {
            continue;
          }
          sum += item->world.Times(shadow->frontView).m[3][2];
        }
      }
    }
    // Every text was given the same font, so one lookup serves them all.
    const CFontRecord& font = *scene_.Video().GetFont(texts_.front()->font);
    CMatrix projection;
    plat::gfx::MatrixOrthoLH(&projection, 1024, 768, 0, 1);
    for (const auto& [id, text] : textMap_) {
      float cursor = 0.0f;
      for (std::size_t i = 0; i < CBitTextRecord::kMaxText && text->text[i] != '\0'; ++i) {
        // A plain char may be signed; the cast keeps codes above 127 from turning negative.
        const auto code = static_cast<unsigned char>(text->text[i]);
        CMatrix place;
        plat::gfx::MatrixScaling(&place, text->size, text->size, 0);
        // Turns a fraction of a 1024 by 768 screen, measured from the top left, into units from
        // its centre with y upwards: x 0.1 gives 102.4 - 512 = -409.6 for the first glyph, and y
        // 0.5 gives 0.
        place.m[3][0] = 1024 * text->x + cursor - 512;
        place.m[3][1] = 384 - 768 * text->y;
        sum += place.Times(projection).m[3][0];
        // Each glyph's place depends on the widths of those before it, so the cursor is carried
        // along the line and starts again at zero for the next text.
        cursor += text->spacing + text->size / 40 * static_cast<float>(font.Width(code));
      }
    }
    return sum;
  }

private:
  Camera camera_;
  World world_;
  bench::RenderBenchScene scene_;
  RenderInstanceMap staticMap_;
  TextRecordMap textMap_;
  // These own what the two maps point to, so an entry must not be removed here while its map still
  // lists it.
  std::vector<std::unique_ptr<CRenderInstance>> statics_;
  std::vector<std::unique_ptr<CBitTextRecord>> texts_;
};

// The scene is built before the loop, so its set-up is not timed. The benchmark's own time covers
// both turns of an iteration; only the counters tell the passes from the plain loop.
void BM_LightShadowTextPassesAgainstPlainLoop(benchmark::State& state) {
  Scene scene;
  double passesMs = 0.0;
  double loopMs = 0.0;
  bool passesFirst = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      // While passesFirst is true, turn 0 runs the passes and turn 1 the loop; once it flips, turn
      // 0 runs the loop and turn 1 the passes.
      const bool passes = (turn == 0) == passesFirst;
      const double start = CpuMs();
      if (passes) {
        scene.Passes();
      } else {
        benchmark::DoNotOptimize(scene.Reference());
      }
      (passes ? passesMs : loopMs) += CpuMs() - start;
    }
    passesFirst = !passesFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["passes_ms"] = passesMs / n;
  state.counters["loop_ms"] = loopMs / n;
  // A loop time of zero gives a ratio of 0 instead of a division by zero.
  state.counters["passes_over_loop"] = loopMs > 0.0 ? passesMs / loopMs : 0.0;
}
BENCHMARK(BM_LightShadowTextPassesAgainstPlainLoop)->Unit(benchmark::kMillisecond);

} // namespace
