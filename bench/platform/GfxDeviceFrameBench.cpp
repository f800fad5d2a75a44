// A G-buffer frame at the device level, the OpenGL device against the headless one,
// alternating in each iteration: 500 static boxes with the sample tree's
// "FillGBuffer.fx" and 100 skinned ones with "FillGBufferAnimated.fx" (a 60-bone
// palette each), into three targets at 320 x 240, then Present. The OpenGL frame ends
// with a read-back of the back buffer so that its time includes the drawing itself.
// Not the renderer's frame: BM_RenderFrameGlAgainstHeadless (bench_engine) measures that.
#include "bench/platform/GlBenchWindow.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxMath.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/GfxVertexBuffer.h"
#include "platform/gfx/GfxVertexDeclaration.h"
#include "platform/gfx/gl/GlSystem.h"
#include "platform/gfx/headless/HeadlessSystem.h"
#include "tools/shaders/SampleEffects.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace plat::gfx;

// Times one frame of indexed draws through the GfxDevice interface on two devices in turn and
// reports the mean milliseconds of each and their ratio. Scene holds what one device needs: the
// benchmark creates the device, Build makes the effects, layouts, buffers and targets, and Frame
// then issues the same sequence of calls for a given frame number. Both scenes run the same code
// apart from the read-back, so the ratio compares devices, not workloads. Build must succeed
// before Frame is called, since Frame uses the members unchecked.
constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 240;
constexpr int kStatic = 500;
constexpr int kSkinned = 100;

// The window is null for the headless device. Immediate presentation keeps Present from waiting
// for the display's refresh, which would otherwise count as frame time.
PresentParams Params(plat::Window* window) {
  PresentParams p;
  p.backBufferWidth = kWidth;
  p.backBufferHeight = kHeight;
  p.windowed = true;
  p.enableAutoDepthStencil = true;
  p.autoDepthStencilFormat = Format::D24S8;
  p.presentationInterval = PresentInterval::Immediate;
  p.deviceWindow = window;
  return p;
}

// Matches the path exactly and returns a copy; an unknown path gives a default EffectDesc, which
// goes on to CreateEffect as it is.
EffectDesc SampleEffect(const char* file) {
  for (EffectDesc& d : tools::SampleEffects()) {
    if (d.path == file) {
      return d;
    }
  }
  return {};
}

// Writes from the start of the buffer, so bytes must not exceed the size it was created with. A
// failed lock leaves the contents as they were.
template <class Buffer> void Fill(Buffer* b, const void* data, std::size_t bytes) {
  void* target = nullptr;
  if (Succeeded(b->Lock(0, 0, &target))) {
    std::memcpy(target, data, bytes);
    b->Unlock();
  }
}

// A unit box of 24 vertices in the skinned layout (72 bytes); the static draws read
// its first 40 bytes per vertex through the static declaration.
struct Scene {
  GfxRef<GfxDevice> device;
  GfxRef<GfxEffect> fill;
  GfxRef<GfxEffect> fillSkinned;
  GfxRef<GfxVertexDeclaration> staticLayout;
  GfxRef<GfxVertexDeclaration> skinnedLayout;
  GfxRef<GfxVertexBuffer> vertices;
  GfxRef<GfxIndexBuffer> indices;
  GfxRef<GfxTexture> targets[3];
  GfxRef<GfxSurface> surfaces[3];
  GfxRef<GfxSurface> back;
  GfxRef<GfxTexture> albedo;
  // A second, non-owning pointer to device, set only in the OpenGL scene; while it is null, Frame
  // skips the read-back.
  GlDevice* gl = nullptr;

  // Expects device to be set already. A null one returns false at once, which is how a machine
  // without a window or an OpenGL device gets the benchmark skipped.
  bool Build() {
    GfxDevice* d = device.Get();
    if (d == nullptr) {
      return false;
    }
    const auto effect = [&](const char* file, GfxRef<GfxEffect>& out) {
      return Succeeded(d->CreateEffect(SampleEffect(file), out.Out(), nullptr));
    };
    if (!effect("FillGBuffer.fx", fill) || !effect("FillGBufferAnimated.fx", fillSkinned)) {
      return false;
    }
    const VertexElement st[] = {{0, 0, DeclType::Float3, DeclUsage::Position, 0},
                                {0, 12, DeclType::Float3, DeclUsage::Normal, 0},
                                {0, 24, DeclType::Float2, DeclUsage::TexCoord, 0},
                                {0, 32, DeclType::Float2, DeclUsage::TexCoord, 1}};
    // The two layouts agree up to byte 40, so one vertex buffer serves both; this one goes on with
    // four bone indices at 40 and four weights at 56, ending at 72.
    const VertexElement sk[] = {{0, 0, DeclType::Float3, DeclUsage::Position, 0},
                                {0, 12, DeclType::Float3, DeclUsage::Normal, 0},
                                {0, 24, DeclType::Float2, DeclUsage::TexCoord, 0},
                                {0, 32, DeclType::Float2, DeclUsage::TexCoord, 1},
                                {0, 40, DeclType::Float4, DeclUsage::BlendIndices, 0},
                                {0, 56, DeclType::Float4, DeclUsage::BlendWeight, 0}};
    d->CreateVertexDeclaration(st, staticLayout.Out());
    d->CreateVertexDeclaration(sk, skinnedLayout.Out());
    std::vector<float> v;
    std::vector<std::uint16_t> idx;
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
      const float* a = n[f];
      // u is the normal with its components rotated and w the cross product of the two, so they
      // span the face. For the normal (1, 0, 0), u is (0, 0, 1) and w is (0, -1, 0).
      const float u[3] = {a[1], a[2], a[0]};
      const float w[3] = {a[1] * u[2] - a[2] * u[1], a[2] * u[0] - a[0] * u[2], a[0] * u[1] - a[1] * u[0]};
      for (int c = 0; c < 4; ++c) {
        // The corners go round the face: (su, sw) runs (-1, -1), (1, -1), (1, 1), (-1, 1). With
        // the normal (1, 0, 0), corner 0 lands at (1, 1, -1).
        const float su = (c == 1 || c == 2) ? 1.0f : -1.0f;
        const float sw = c >= 2 ? 1.0f : -1.0f;
        for (int k = 0; k < 3; ++k) {
          v.push_back(a[k] + su * u[k] + sw * w[k]);
        }
        // Normal, first texture coordinates mapped from -1..1 to 0..1, and zeros for the second
        // pair. With the position and the eight skinning floats below, a vertex has 18 floats, or
        // 72 bytes; its four weights sum to 1.
        v.insert(v.end(), {a[0], a[1], a[2], su * 0.5f + 0.5f, sw * 0.5f + 0.5f, 0, 0});
        v.insert(v.end(), {0, 1, 2, 3, 0.25f, 0.25f, 0.25f, 0.25f});
      }
      const std::uint16_t b = static_cast<std::uint16_t>(4 * f);
      // The two triangles share the diagonal between corners 0 and 2; face 1 gives 4, 5, 6 and 6,
      // 7, 4.
      idx.insert(idx.end(), {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                             static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 3), b});
    }
    d->CreateVertexBuffer(static_cast<std::uint32_t>(v.size() * 4), kUsageWriteOnly, Pool::Managed,
                          vertices.Out());
    d->CreateIndexBuffer(static_cast<std::uint32_t>(idx.size() * 2), kUsageWriteOnly, Format::Index16,
                         Pool::Managed, indices.Out());
    Fill(vertices.Get(), v.data(), v.size() * 4);
    Fill(indices.Get(), idx.data(), idx.size() * 2);
    const Format formats[3] = {Format::R32F, Format::A8R8G8B8, Format::A8R8G8B8};
    for (int i = 0; i < 3; ++i) {
      d->CreateTexture(kWidth, kHeight, 1, kUsageRenderTarget, formats[i], Pool::Default, targets[i].Out());
      targets[i]->GetSurfaceLevel(0, surfaces[i].Out());
    }
    // Has to be fetched before the first Frame, which replaces target 0 and later needs this
    // surface to put it back.
    d->GetRenderTarget(0, back.Out());
    const std::vector<std::uint32_t> pixels(64 * 64, 0xFF8090A0);
    d->CreateTextureWithData(64, 64, Format::A8R8G8B8, Pool::Managed, pixels, "albedo", albedo.Out());
    return fill && fillSkinned && vertices && indices && back;
  }

  // The frame number only shifts the boxes, so the number of draws is the same in each frame.
  void Frame(std::uint32_t frame) {
    GfxDevice* d = device.Get();
    Matrix view, projection, viewProjection;
    MatrixLookAtLH(&view, {0, 30, -60}, {0, 0, 0}, {0, 1, 0});
    MatrixPerspectiveFovLH(&projection, 0.785398f, static_cast<float>(kWidth) / kHeight, 1, 2000);
    MatrixMultiply(&viewProjection, view, projection);
    for (int i = 0; i < 3; ++i) {
      d->SetRenderTarget(static_cast<std::uint32_t>(i), surfaces[i].Get());
    }
    d->Clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0);
    d->BeginScene();
    d->SetRenderState(RenderState::CullMode, RenderValue(Cull::Clockwise));
    d->SetIndices(indices.Get());
    // Lays the boxes out 25 to a row, 4 rows to a layer. Box 137 is in column 12, row 1, layer 1,
    // so it stands at x = -2, y = 4, z = 6 plus the frame's shift of 0 to 6.
    const auto place = [&](int i, Matrix* world, Matrix* wvp) {
      MatrixTranslation(world, static_cast<float>(i % 25) * 4.0f - 50.0f,
                        static_cast<float>((i / 25) % 4) * 4.0f,
                        static_cast<float>(i / 100) * 6.0f + static_cast<float>(frame % 7));
      MatrixMultiply(wvp, *world, viewProjection);
    };
    const float ambient[4] = {1, 1, 1, 1};
    const float diffuse[4] = {0, 0, 0, 0};
    fill->SetTechnique("Basic");
    fill->Begin(nullptr);
    fill->BeginPass(0);
    fill->SetTexture("rur1", albedo.Get());
    d->SetVertexDeclaration(staticLayout.Get());
    // Stream 0 and the indices stay bound for the skinned draws, which change only the
    // declaration. The stride is therefore the full 72 bytes here too.
    d->SetStreamSource(0, vertices.Get(), 0, 72);
    for (int i = 0; i < kStatic; ++i) {
      Matrix world, wvp;
      place(i, &world, &wvp);
      // The parameters change inside an open pass, so CommitChanges comes after the last of them
      // and before the draw.
      fill->SetMatrix("gWVP", wvp);
      fill->SetMatrix("gWorld", world);
      fill->SetValue("gAmbientMtrl", ambient, 16);
      fill->SetValue("gDiffuseMtrl", diffuse, 16);
      fill->CommitChanges();
      d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 24, 0, 12);
    }
    fill->EndPass();
    fill->End();
    // Twelve floats per bone: a 3 x 3 identity with its ones at 0, 4 and 8, then the translation
    // at 9 to 11. Bone 2 starts at 24, so its ones are at 24, 28 and 32.
    std::vector<float> palette(720, 0.0f);
    for (int b = 0; b < 60; ++b) {
      palette[static_cast<std::size_t>(b) * 12 + 0] = 1;
      palette[static_cast<std::size_t>(b) * 12 + 4] = 1;
      palette[static_cast<std::size_t>(b) * 12 + 8] = 1;
    }
    fillSkinned->SetTechnique("SmoothSkinnedAnimation");
    fillSkinned->Begin(nullptr);
    fillSkinned->BeginPass(0);
    fillSkinned->SetTexture("rur1", albedo.Get());
    d->SetVertexDeclaration(skinnedLayout.Get());
    for (int i = 0; i < kSkinned; ++i) {
      Matrix world, wvp;
      // Takes every fifth place of the static grid, 0 to 495, so that the skinned boxes spread
      // over all five layers.
      place(i * 5, &world, &wvp);
      palette[9] = static_cast<float>(i % 3); // the first bone's translation moves
      fillSkinned->SetMatrix("gWVP", wvp);
      fillSkinned->SetMatrix("gWorld", world);
      fillSkinned->SetFloatArray("worldMatrixArray", palette.data(), 720);
      fillSkinned->SetValue("gAmbientMtrl", ambient, 16);
      fillSkinned->CommitChanges();
      d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 24, 0, 12);
    }
    fillSkinned->EndPass();
    fillSkinned->End();
    d->EndScene();
    // Puts the back buffer in place of the first target and unbinds the other two before Present;
    // the next Frame binds all three again.
    d->SetRenderTarget(0, back.Get());
    d->SetRenderTarget(1, nullptr);
    d->SetRenderTarget(2, nullptr);
    d->Present();
    if (gl != nullptr) {
      std::vector<std::uint32_t> pixels;
      gl->ReadBack(back.Get(), &pixels);
    }
  }
};

// Both scenes get the same frame number in each iteration. The window is declared first, so it is
// destroyed after everything that was made with it.
void BM_GBufferFrameGlAgainstHeadless(benchmark::State& state) {
  const quill::bench::GlBenchWindow window("QuillBenchGl", kWidth, kHeight);
  Scene gl;
  Scene headless;
  if (window.Get() != nullptr) {
    GfxRef<GfxSystem> system = GfxRef<GfxSystem>::Adopt(new GlSystem());
    system->CreateDevice(0, Params(window.Get()), gl.device.Out());
    gl.gl = static_cast<GlDevice*>(gl.device.Get());
  }
  GfxRef<GfxSystem> headlessSystem = GfxRef<GfxSystem>::Adopt(new HeadlessSystem());
  headlessSystem->CreateDevice(0, Params(nullptr), headless.device.Out());
  if (headless.device) {
    // Switched off before Build, so that neither the set-up nor the timed frames run with
    // recording on.
    static_cast<HeadlessDevice*>(headless.device.Get())->SetRecording(false);
  }
  if (!gl.Build() || !headless.Build()) {
    state.SkipWithError("no OpenGL device here");
  } else {
    using Clock = std::chrono::steady_clock;
    double glMs = 0.0;
    double headlessMs = 0.0;
    std::uint32_t frame = 0;
    for (auto _ : state) {
      // Three clock readings bound the two frames, t1 ending one and starting the other. The
      // benchmark's own time covers both, so the separate costs appear only in the counters.
      const auto t0 = Clock::now();
      gl.Frame(frame);
      const auto t1 = Clock::now();
      headless.Frame(frame);
      const auto t2 = Clock::now();
      ++frame;
      glMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
      headlessMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["gl_ms"] = glMs / n;
    state.counters["headless_ms"] = headlessMs / n;
    state.counters["gl_over_headless"] = headlessMs > 0.0 ? glMs / headlessMs : 0.0;
  }
  // Empties the scenes while headlessSystem still exists; as it is declared after them, it would
  // otherwise be destroyed first. Done on the skipped path too.
  gl = Scene{};
  headless = Scene{};
}
BENCHMARK(BM_GBufferFrameGlAgainstHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
