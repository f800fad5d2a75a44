#include "platform/gfx/GfxRef.h"
#include "platform/gfx/gl/GlSystem.h"
#include "support/platform/GfxTestSupport.h"
#include "support/platform/GlTestSupport.h"

#include <gtest/gtest.h>

namespace plat::gfx {
namespace {

// The modes come from SDL's display while its video runs: each a full size of 32-bit
// colour; other formats and bad calls list nothing.
TEST(GlDisplayModes, ListsTheDisplaysModes) {
  test::GlWindowDevice holder(64, 64, test::WindowedParams(64, 64));
  QUILL_REQUIRE_GL(holder);
  GfxRef<GfxSystem> system = GfxRef<GfxSystem>::Adopt(new GlSystem());
  const std::uint32_t count = system->GetAdapterModeCount(0, Format::X8R8G8B8);
  for (std::uint32_t i = 0; i < count; ++i) {
    DisplayMode mode;
    ASSERT_EQ(system->EnumAdapterModes(0, Format::X8R8G8B8, i, &mode), GfxResult::Ok);
    EXPECT_GT(mode.width, 0u);
    EXPECT_GT(mode.height, 0u);
    EXPECT_EQ(mode.format, Format::X8R8G8B8);
  }
  DisplayMode mode;
  EXPECT_EQ(system->EnumAdapterModes(0, Format::X8R8G8B8, count, &mode), GfxResult::InvalidCall);
  EXPECT_EQ(system->EnumAdapterModes(0, Format::X8R8G8B8, 0, nullptr), GfxResult::InvalidCall);
  EXPECT_EQ(system->GetAdapterModeCount(0, Format::A8R8G8B8), 0u);
  EXPECT_EQ(system->GetAdapterModeCount(1, Format::X8R8G8B8), 0u);
}

} // namespace
} // namespace plat::gfx
