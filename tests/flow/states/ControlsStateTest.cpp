#include "engine/render/C2DRenderInstance.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/states/CControlsState.h"
#include "support/WrittenOnce.h"
#include "support/flow/FrontEndFixture.h"
#include "support/flow/MenuArtLayout.h"
#include "tools/menus/SampleMenuArt.h"

#include <gtest/gtest.h>

#include <string>

namespace quill::test {
namespace {

struct ScreenCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
};

class ControlsOverSampleArt : public FrontEndTest, public ::testing::WithParamInterface<ScreenCase> {};

// The screen stretches its picture a third taller than the screen from the top edge
// down, so the picture's lower quarter is never seen: the sample tree's picture shows
// its whole frame on the screen, and every line of its text inside that frame.
TEST_P(ControlsOverSampleArt, EveryLineStandsInsideTheFrameOnTheScreen) {
  const ScreenCase& screen = GetParam();
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir_.Path(), error)) << error;
  WriteScreenSize(screen.width, screen.height);
  Start();
  ASSERT_EQ(game_->Width(), screen.width);
  CControlsState& controls = CControlsState::GetInstance();
  game_->PushState(&controls);
  ASSERT_EQ(controls.Sprites().size(), 1u);
  const auto w = static_cast<float>(screen.width);
  const auto h = static_cast<float>(screen.height);
  const ScreenBox drawn = DrawnSprite(*controls.Sprites()[0]->record, w, h);
  const std::filesystem::path file = dir_.Path() / "Resources/Textures/QMR_Controls_BG.png";

  const ScreenBox everything = PictureInk(file, drawn);
  ASSERT_FALSE(everything.Empty());
  EXPECT_TRUE(Inside(everything, {0.0f, 0.0f, w, h}))
      << "the frame and the text at " << Describe(everything) << ", the screen " << w << " x " << h;
  const ScreenBox inside = PictureInsideFrame(file, drawn);
  const ScreenBox text = PictureInkInside(file, drawn);
  ASSERT_FALSE(text.Empty());
  EXPECT_TRUE(Inside(text, inside)) << "the text at " << Describe(text) << ", inside the frame "
                                    << Describe(inside);
  game_->PopState(&controls);
}

INSTANTIATE_TEST_SUITE_P(Screens, ControlsOverSampleArt,
                         ::testing::Values(ScreenCase{"At1024x768", 1024, 768},
                                           ScreenCase{"At1280x1024", 1280, 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
