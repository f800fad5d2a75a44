// The OpenGL device in a real X window: an X server of the test's own (Xvfb, GLX on
// Mesa's software rasteriser), a frame presented into the SDL window, and the window's
// screenshot taken by xwd equal to what the device reads back from its back buffer.
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/platform/DeviceCaseSupport.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
// Xlib's macro of that name would stand for the enumerators called None.
#undef None

#include "platform/window/sdl/SdlWindow.h"

#include <filesystem>

namespace plat::gfx {
namespace {

using test::CaseDevice;

constexpr std::uint32_t kWidth = 96;
constexpr std::uint32_t kHeight = 64;

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i]));
  };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// An xwd dump of a 24-bit TrueColor window as 0x00RRGGBB words, rows from the top;
// empty for anything else.
struct Screenshot {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;
};

Screenshot ParseXwd(const std::string& bytes) {
  Screenshot shot;
  if (bytes.size() < 100) {
    return shot;
  }
  // The header is 25 big-endian words, then the window's name.
  const std::uint32_t headerSize = BigEndian32(bytes, 0);
  const std::uint32_t version = BigEndian32(bytes, 4);
  const std::uint32_t format = BigEndian32(bytes, 8);
  const std::uint32_t width = BigEndian32(bytes, 16);
  const std::uint32_t height = BigEndian32(bytes, 20);
  const std::uint32_t byteOrder = BigEndian32(bytes, 28);
  const std::uint32_t bitsPerPixel = BigEndian32(bytes, 44);
  const std::uint32_t bytesPerLine = BigEndian32(bytes, 48);
  const std::uint32_t redMask = BigEndian32(bytes, 56);
  const std::uint32_t colors = BigEndian32(bytes, 76);
  if (version != 7 || format != 2 || bitsPerPixel != 32 || redMask != 0xFF0000) {
    return shot;
  }
  const std::size_t data = std::size_t{headerSize} + std::size_t{colors} * 12;
  if (bytes.size() < data + std::size_t{bytesPerLine} * height) {
    return shot;
  }
  shot.width = width;
  shot.height = height;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = data + std::size_t{y} * bytesPerLine + std::size_t{x} * 4;
      std::uint32_t word = 0;
      for (int i = 0; i < 4; ++i) {
        const std::uint32_t b = static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        word |= byteOrder == 0 ? b << (8 * i) : b << (8 * (3 - i));
      }
      shot.pixels.push_back(word & 0xFFFFFF);
    }
  }
  return shot;
}

TEST(GlScreenshotTest, TheWindowShowsWhatTheBackBufferHolds) {
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xwd"}) {
    if (!std::filesystem::exists(tool)) {
      if (test::InCi()) {
        FAIL() << tool << " is missing (scripts/setup installs it)";
      }
      GTEST_SKIP() << tool << " is missing";
    }
  }
  quill::test::TempDir dir;
  // The server writes its display number to standard output once it listens.
  quill::test::ChildProcess xvfb(
      "/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "320x240x24", "-nolisten", "tcp", "-noreset"},
      dir.Path(), {{"LIBGL_ALWAYS_SOFTWARE", "1"}});
  ASSERT_TRUE(xvfb.Started());
  const std::string number = xvfb.NextOutputLine();
  ASSERT_FALSE(number.empty()) << "Xvfb gave no display: " << xvfb.ErrorOutput();
  const std::string display = ":" + number;
  quill::test::ScopedEnv displayVariable("DISPLAY", display.c_str());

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

  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const auto* sdl = dynamic_cast<const SdlWindow*>(holder.GetWindow()->Backend());
  ASSERT_NE(sdl, nullptr);
  ASSERT_EQ(SDL_GetWindowWMInfo(sdl->Handle(), &info), SDL_TRUE) << SDL_GetError();
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  const std::string id = std::to_string(static_cast<unsigned long>(info.info.x11.window));
  quill::test::ChildProcess xwd("/usr/bin/xwd", {"-id", id, "-silent", "-display", display}, dir.Path());
  ASSERT_TRUE(xwd.Started());
  const quill::test::ProcessEnding ending = xwd.Wait();
  ASSERT_EQ(ending.exitCode, 0) << xwd.ErrorOutput();
  const Screenshot shot = ParseXwd(xwd.Output());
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
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return shot.pixels[std::size_t{y} * kWidth + x]; };
  EXPECT_EQ(at(kWidth / 4, kHeight / 4), 0xFF0000u);
  EXPECT_EQ(at(3 * kWidth / 4, kHeight / 4), 0x00FF00u);
  EXPECT_EQ(at(kWidth / 4, 3 * kHeight / 4), 0x0000FFu);
  EXPECT_EQ(at(3 * kWidth / 4, 3 * kHeight / 4), 0xFFFF00u);
  EXPECT_EQ(at(0, 0), 0x808080u);
  EXPECT_TRUE(holder.Device()->DebugErrors().empty());
}

} // namespace
} // namespace plat::gfx
