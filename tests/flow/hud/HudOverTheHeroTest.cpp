#include "engine/render/CCamera.h"
#include "engine/render/CRenderInstance.h"
#include "support/WrittenOnce.h"
#include "support/flow/HudFixture.h"
#include "support/flow/MenuArtLayout.h"
#include "tools/formats/IniWriter.h"
#include "tools/levels/SampleHero.h"
#include "tools/levels/SampleLevel.h"
#include "tools/menus/SampleMenuArt.h"

#include <algorithm>
#include <string>

namespace quill::test {
namespace {

struct ScreenCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
};

class HudOverTheSampleHero : public HudTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
  // Where the game's camera shows the sample hero's mesh on a w x h screen.
  ScreenBox HeroOnScreen(float w, float h) const {
    const CCamera& camera = CCamera::GetInstance();
    const CMatrix m = hero->GetRenderInstance()->world.Times(camera.View()).Times(camera.Projection());
    ScreenBox box{w, h, 0.0f, 0.0f};
    for (const tools::SkinnedMeb::Vertex& v : tools::HeroSkinnedMeb().vertices) {
      float clip[4];
      for (int c = 0; c < 4; ++c) {
        clip[c] =
            v.position[0] * m.m[0][c] + v.position[1] * m.m[1][c] + v.position[2] * m.m[2][c] + m.m[3][c];
      }
      const float x = (clip[0] / clip[3] + 1.0f) / 2.0f * w;
      const float y = (1.0f - clip[1] / clip[3]) / 2.0f * h;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
    return box;
  }
};

// The sample tree's follow view looks down at the hero from behind: the sample hero is
// a figure of the size that view is made for, low in the picture, leaving the room
// ahead of it in view and the wave timer (white as it fades at the start, red and large
// at the end) over the room, not over the hero.
TEST_P(HudOverTheSampleHero, TheHeroStandsLowInTheViewClearOfTheTimer) {
  const ScreenCase& screen = GetParam();
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir.Path(), error)) << error; // the HUD's font
  dir.Write("Resources/Scripts/Camera.ini", tools::WriteIni(tools::SampleLevelCameraIni()));
  StartHud(screen.width, screen.height);
  // The follow view settled behind the hero.
  Frames(48);
  const auto w = static_cast<float>(screen.width);
  const auto h = static_cast<float>(screen.height);
  const ScreenBox figure = HeroOnScreen(w, h);
  ASSERT_FALSE(figure.Empty());
  EXPECT_TRUE(Inside(figure, {0.0f, 0.0f, w, h})) << "the hero at " << Describe(figure);
  const float share = (figure.right - figure.left) * (figure.bottom - figure.top) / (w * h);
  EXPECT_LT(share, 0.1f) << "the hero at " << Describe(figure);
  EXPECT_GT(figure.top, h * 0.3f) << "the hero at " << Describe(figure);

  const auto expectClear = [&](std::size_t text, const char* when) {
    const CBitTextRecord& r = Txt(text);
    const CFontRecord* const font = video.GetFont(r.font);
    ASSERT_NE(font, nullptr);
    const ScreenBox drawn = DrawnText(r, *font, w, h);
    EXPECT_FALSE(drawn.Meets(figure))
        << when << ": \"" << r.text << "\" at " << Describe(drawn) << ", the hero at " << Describe(figure);
  };
  expectClear(hud::kTimer, "fading");
  expectClear(hud::kHundredths, "fading");
  *fields.remaining = 5.0f;
  Updates(1);
  expectClear(hud::kTimer, "at the end");
  expectClear(hud::kHundredths, "at the end");
}

INSTANTIATE_TEST_SUITE_P(Screens, HudOverTheSampleHero,
                         ::testing::Values(ScreenCase{"At1024x768", 1024, 768},
                                           ScreenCase{"At1280x1024", 1280, 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
