/*
 * Walks the result codes from Ok to DriverError as consecutive integers and requires a distinct,
 * non-empty text for each, plus a fixed fallback for an unknown value.
 */
#include "platform/gfx/GfxResult.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace plat::gfx {
namespace {

TEST(GfxResultTest, EveryResultHasItsOwnSentence) {
  std::set<std::string> texts;
  for (int r = static_cast<int>(GfxResult::Ok); r <= static_cast<int>(GfxResult::DriverError); ++r) {
    const std::string_view text = GfxResultText(static_cast<GfxResult>(r));
    EXPECT_FALSE(text.empty()) << r;
    // insert yields false for a text already in the set, so two codes sharing a sentence fail.
    EXPECT_TRUE(texts.insert(std::string(text)).second) << r;
  }
  EXPECT_EQ(GfxResultText(static_cast<GfxResult>(1234)), "Unknown graphics error.");
  EXPECT_TRUE(Succeeded(GfxResult::Ok));
  EXPECT_TRUE(Failed(GfxResult::DeviceNotReset));
}

} // namespace
} // namespace plat::gfx
