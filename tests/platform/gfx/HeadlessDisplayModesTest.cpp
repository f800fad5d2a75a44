/*
 * Checks which display modes the headless graphics system reports, how a test can substitute its
 * own set, and which calls are refused. The helper reads the list as a caller would: it asks for
 * the count of one format, then fetches each index below it. The fixture builds a new system for
 * each test.
 */
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/headless/HeadlessSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using plat::gfx::DisplayMode;
using plat::gfx::Format;
using plat::gfx::GfxResult;

// Indices run from 0 to count - 1 within one format. EXPECT is used because an ASSERT cannot
// return from a function that has a result.
std::vector<DisplayMode> List(plat::gfx::GfxSystem& system, Format format) {
  std::vector<DisplayMode> modes;
  const std::uint32_t count = system.GetAdapterModeCount(0, format);
  for (std::uint32_t i = 0; i < count; ++i) {
    DisplayMode mode;
    EXPECT_EQ(system.EnumAdapterModes(0, format, i, &mode), GfxResult::Ok);
    modes.push_back(mode);
  }
  return modes;
}

class HeadlessDisplayModes : public ::testing::Test {
protected:
  // The system is given back through Release, not delete. This also runs when an ASSERT ends a
  // test early.
  ~HeadlessDisplayModes() override { system_->Release(); }
  plat::gfx::HeadlessSystem* system_ = new plat::gfx::HeadlessSystem();
};

TEST_F(HeadlessDisplayModes, ListsCommonModesOfItsFormat) {
  const std::vector<DisplayMode> modes = List(*system_, Format::X8R8G8B8);
  EXPECT_EQ(modes, plat::gfx::HeadlessSystem::DefaultModes());
  ASSERT_FALSE(modes.empty());
  bool has1024 = false;
  for (const DisplayMode& m : modes) {
    EXPECT_EQ(m.format, Format::X8R8G8B8);
    has1024 = has1024 || (m.width == 1024 && m.height == 768);
  }
  EXPECT_TRUE(has1024) << "the game's start size is a mode";
  EXPECT_EQ(system_->GetAdapterModeCount(0, Format::A8R8G8B8), 0u);
}

// A test's own set, in its order and per format: repeats (refresh rates) are kept, an
// empty set lists nothing.
TEST_F(HeadlessDisplayModes, ATestReplacesTheSet) {
  system_->SetDisplayModes({{800, 600, 60, Format::X8R8G8B8},
                            {800, 600, 75, Format::X8R8G8B8},
                            {320, 200, 70, Format::A8R8G8B8},
                            {640, 480, 60, Format::X8R8G8B8}});
  const std::vector<DisplayMode> modes = List(*system_, Format::X8R8G8B8);
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[1].refreshRate, 75u);
  // Indices count within the format: 320x200 is third in the set but is skipped here, so 640x480
  // moves up to index 2.
  EXPECT_EQ(modes[2].width, 640u);
  EXPECT_EQ(List(*system_, Format::A8R8G8B8).size(), 1u);
  system_->SetDisplayModes({});
  EXPECT_EQ(system_->GetAdapterModeCount(0, Format::X8R8G8B8), 0u);
}

TEST_F(HeadlessDisplayModes, BadCallsAreRefused) {
  // Odd values, so that a write by a refused call would show in the comparison below.
  DisplayMode mode{1, 2, 3, Format::D24S8};
  const std::uint32_t count = system_->GetAdapterModeCount(0, Format::X8R8G8B8);
  // count is one past the last valid index.
  EXPECT_EQ(system_->EnumAdapterModes(0, Format::X8R8G8B8, count, &mode), GfxResult::InvalidCall);
  EXPECT_EQ(system_->EnumAdapterModes(1, Format::X8R8G8B8, 0, &mode), GfxResult::InvalidCall);
  EXPECT_EQ(system_->EnumAdapterModes(0, Format::X8R8G8B8, 0, nullptr), GfxResult::InvalidCall);
  EXPECT_EQ(mode, (DisplayMode{1, 2, 3, Format::D24S8})) << "left as it was";
  EXPECT_EQ(system_->GetAdapterModeCount(1, Format::X8R8G8B8), 0u);
}

} // namespace
