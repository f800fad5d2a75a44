// The OpenGL device in a real X window: an X server of the test's own (Xvfb, GLX on
// Mesa's software rasteriser), a frame presented into the SDL window, and the window's
// screenshot taken by xwd equal to what the device reads back from its back buffer.
#include "support/platform/DeviceCaseSupport.h"
#include "support/platform/XwdScreenshot.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

// Counts the window-size requests of the GL driver that found no server: the test
// binary's own XGetGeometry stands before Xlib's for every library (the binary exports
// its symbols) and hands each call on unchanged.
namespace {
std::atomic<int> g_failedGeometryRequests{0};
} // namespace

extern "C" Status XGetGeometry(Display* display, Drawable drawable, ::Window* root, int* x, int* y,
                               unsigned int* width, unsigned int* height, unsigned int* border,
                               unsigned int* depth) {
  using Real = Status (*)(Display*, Drawable, ::Window*, int*, int*, unsigned int*, unsigned int*,
                          unsigned int*, unsigned int*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XGetGeometry"));
  const Status status = real(display, drawable, root, x, y, width, height, border, depth);
  if (status == 0) {
    ++g_failedGeometryRequests;
  }
  return status;
}

namespace plat::gfx {
namespace {

using test::CaseDevice;

constexpr std::uint32_t kWidth = 96;
constexpr std::uint32_t kHeight = 64;

TEST(GlScreenshotTest, TheWindowShowsWhatTheBackBufferHolds) {
  quill::test::PrivateXServer server;
  if (!server.Ready()) {
    if (test::InCi()) {
      FAIL() << server.Why();
    }
    GTEST_SKIP() << server.Why();
  }

  test::GlWindowDevice holder(kWidth, kHeight, test::WindowedParams(kWidth, kHeight), "x11");
  QUILL_REQUIRE_GL(holder);
  GfxDevice* device = holder.Device();
  const GfxRef<GfxEffect> effect = test::EffectFromText(device, test::kCaseEffect, "cases.fx");
  ASSERT_TRUE(effect);
  // Four coloured quarters on a grey ground: any flip or shift shows.
  ASSERT_EQ(device->Clear(kClearTarget | kClearZBuffer, 0xFF808080, 1.0f, 0), GfxResult::Ok);
  ASSERT_EQ(device->SetRenderState(RenderState::ZEnable, 0), GfxResult::Ok);
  ASSERT_EQ(device->SetRenderState(RenderState::CullMode, RenderValue(Cull::None)), GfxResult::Ok);
  ASSERT_EQ(device->SetRenderState(RenderState::AlphaBlendEnable, 0), GfxResult::Ok);
  test::QuadVertex v[16];
  std::vector<std::uint16_t> indices;
  const float corners[4][2] = {{-1, 1}, {0, 1}, {-1, 0}, {0, 0}};
  const std::uint32_t colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  for (std::uint16_t q = 0; q < 4; ++q) {
    const float l = corners[q][0] + 0.1f;
    const float t = corners[q][1] - 0.1f;
    const float r = l + 0.8f;
    const float b = t - 0.8f;
    v[4 * q + 0] = {l, t, 0.5f, 0, 0, colors[q]};
    v[4 * q + 1] = {r, t, 0.5f, 0, 0, colors[q]};
    v[4 * q + 2] = {r, b, 0.5f, 0, 0, colors[q]};
    v[4 * q + 3] = {l, b, 0.5f, 0, 0, colors[q]};
    for (std::uint16_t i : {0, 1, 2, 2, 3, 0}) {
      indices.push_back(static_cast<std::uint16_t>(4 * q + i));
    }
  }
  GfxRef<GfxVertexDeclaration> declaration;
  GfxRef<GfxVertexBuffer> vertices;
  GfxRef<GfxIndexBuffer> indexBuffer;
  ASSERT_EQ(device->CreateVertexDeclaration(test::kQuadLayout, declaration.Out()), GfxResult::Ok);
  ASSERT_EQ(device->CreateVertexBuffer(sizeof v, kUsageWriteOnly, Pool::Managed, vertices.Out()),
            GfxResult::Ok);
  ASSERT_EQ(device->CreateIndexBuffer(static_cast<std::uint32_t>(indices.size() * 2), kUsageWriteOnly,
                                      Format::Index16, Pool::Managed, indexBuffer.Out()),
            GfxResult::Ok);
  test::Upload(vertices.Get(), v, sizeof v);
  test::Upload(indexBuffer.Get(), indices.data(), indices.size() * 2);
  Matrix identity;
  MatrixIdentity(&identity);
  ASSERT_EQ(device->BeginScene(), GfxResult::Ok);
  ASSERT_EQ(effect->SetTechnique("Color"), GfxResult::Ok);
  ASSERT_EQ(effect->Begin(nullptr), GfxResult::Ok);
  ASSERT_EQ(effect->BeginPass(0), GfxResult::Ok);
  effect->SetMatrix("gWVP", identity);
  effect->SetVector("tint", {1, 1, 1, 1});
  effect->CommitChanges();
  device->SetVertexDeclaration(declaration.Get());
  device->SetStreamSource(0, vertices.Get(), 0, sizeof(test::QuadVertex));
  device->SetIndices(indexBuffer.Get());
  ASSERT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 16, 0, 8), GfxResult::Ok);
  effect->EndPass();
  effect->End();
  ASSERT_EQ(device->EndScene(), GfxResult::Ok);
  ASSERT_EQ(device->Present(), GfxResult::Ok);
  SDL_PumpEvents();

  GfxRef<GfxSurface> back;
  ASSERT_EQ(device->GetRenderTarget(0, back.Out()), GfxResult::Ok);
  std::vector<std::uint32_t> readBack;
  ASSERT_EQ(holder.Device()->ReadBack(back.Get(), &readBack), GfxResult::Ok);

  const quill::test::Screenshot shot = server.Take(*holder.GetWindow());
  ASSERT_EQ(shot.width, kWidth) << "not a 32-bit TrueColor dump of the window";
  ASSERT_EQ(shot.height, kHeight);

  // Exactly the same pixels: Present copies the back buffer one to one.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < readBack.size(); ++i) {
    differing += (readBack[i] & 0xFFFFFF) != shot.pixels[i] ? 1 : 0;
  }
  EXPECT_EQ(differing, 0u) << "top left: screenshot " << test::Hex(shot.pixels[0]) << ", back buffer "
                           << test::Hex(readBack[0]);
  // And what they hold is the picture drawn, the right way up.
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return shot.At(x, y); };
  EXPECT_EQ(at(kWidth / 4, kHeight / 4), 0xFF0000u);
  EXPECT_EQ(at(3 * kWidth / 4, kHeight / 4), 0x00FF00u);
  EXPECT_EQ(at(kWidth / 4, 3 * kHeight / 4), 0x0000FFu);
  EXPECT_EQ(at(3 * kWidth / 4, 3 * kHeight / 4), 0xFFFF00u);
  EXPECT_EQ(at(0, 0), 0x808080u);
  EXPECT_TRUE(holder.Device()->DebugErrors().empty());
}

// How the window goes while a frame is drawn.
enum class Loss { ServerKilled, WindowDestroyed };

struct LossCase {
  const char* name;
  Loss loss;
  const char* said; // on standard error
};

void PrintTo(const LossCase& c, std::ostream* os) {
  *os << c.name;
}

// The window goes after a frame was drawn and before it is shown: the frame must not
// reach it. The software rasteriser asks the server for the window's size when a frame
// is shown; without an answer the size it uses is whatever its variables held, and it
// fills a buffer that size (gigabytes, for tens of seconds, in a player's session).
// Runs in a child process: what it breaks cannot serve the process again.
[[noreturn]] void PresentAfterTheWindowWent(Loss loss) {
  quill::test::PrivateXServer server;
  if (!server.Ready()) {
    std::fprintf(stderr, "no X server: %s\n", server.Why().c_str());
    std::_Exit(100);
  }
  test::GlWindowDevice holder(kWidth, kHeight, test::WindowedParams(kWidth, kHeight), "x11");
  if (!holder.Ready()) {
    std::fprintf(stderr, "no device: %s\n", holder.Why().c_str());
    std::_Exit(101);
  }
  GfxDevice* device = holder.Device();
  device->Clear(kClearTarget | kClearZBuffer, 0xFF808080, 1.0f, 0);
  device->Present();
  SDL_PumpEvents();
  device->Clear(kClearTarget | kClearZBuffer, 0xFF404040, 1.0f, 0);
  if (loss == Loss::ServerKilled) {
    server.Kill();
  } else if (!quill::test::DestroyFromOutside(*holder.GetWindow())) {
    std::fprintf(stderr, "the window could not be destroyed\n");
    std::_Exit(102);
  }
  g_failedGeometryRequests = 0;
  device->Present();
  const int failed = g_failedGeometryRequests;
  std::fprintf(stderr, "size requests that found no window: %d\n", failed);
  // The server holds the ends of the pipes it inherited, which the test waits on.
  server.Kill();
  std::_Exit(failed);
}

class GlWindowLossTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(GlWindowLossTest, AFrameShownAfterTheWindowWentAsksTheServerNothing) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) {
    if (test::InCi()) {
      FAIL() << "/usr/bin/Xvfb is missing (scripts/setup installs it)";
    }
    GTEST_SKIP() << "/usr/bin/Xvfb is missing";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PresentAfterTheWindowWent(GetParam().loss), ::testing::ExitedWithCode(0), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, GlWindowLossTest,
    ::testing::Values(LossCase{"ServerKilled", Loss::ServerKilled,
                               "the X display :[0-9]+ is gone; the game ends"},
                      LossCase{"WindowDestroyed", Loss::WindowDestroyed, "found no window: 0"}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace plat::gfx
