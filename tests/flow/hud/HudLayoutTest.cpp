#include "engine/base/CMemoryPool.h"
#include "engine/render/CVideoManager.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMainMenuText.h"
#include "support/WrittenOnce.h"
#include "support/flow/HudFixture.h"
#include "support/flow/MenuArtLayout.h"
#include "support/game/PoolUse.h"
#include "tools/levels/SampleLevel.h"
#include "tools/menus/SampleMenuArt.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

namespace quill::test {
namespace {

struct ScreenCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
};

class HudLayoutTest : public HudTest, public ::testing::WithParamInterface<ScreenCase> {};

// Every picture and text sits where the tables put it, sized for the screen: twice as
// large on a screen twice as wide and tall, while positions stay.
TEST_P(HudLayoutTest, BuildsEveryPictureAndTextFromTheTablesForTheScreen) {
  const ScreenCase screen = GetParam();
  // The front end's art holds the logo.
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir.Path(), error)) << error;
  StartHud(screen.width, screen.height);
  const float sx = static_cast<float>(screen.width) / 1024.0f;
  const float sy = static_cast<float>(screen.height) / 768.0f;
  ASSERT_EQ(game.Scale2DX(), sx);
  ASSERT_EQ(game.Scale2DY(), sy);

  std::set<std::uint32_t> ids;
  for (std::size_t i = 0; i < hud::kPictureCount; ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const hud::PictureLook& look = *hud::Picture(i);
    const C2DRenderInstance& record = Pic(i);
    const float doubled = i == hud::kFirstItemIcon ? 2.0f : 1.0f;
    EXPECT_EQ(record.x, look.x);
    EXPECT_EQ(record.y, look.y);
    EXPECT_FLOAT_EQ(record.width, look.width * doubled * sx);
    EXPECT_FLOAT_EQ(record.height, look.height * doubled * sy);
    EXPECT_EQ(record.layer, look.layer);
    EXPECT_EQ(record.visible, look.visible);
    EXPECT_EQ(record.brightness, look.brightness);
    EXPECT_EQ(record.angle, 0.0f);
    // Each picture is the sample tree's, found under the name the HUD gives it.
    const IVideoResource* const texture = video.GetResource(record.texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(video.GetResourceObject(record.texture), nullptr) << texture->FileName();
    const C2DObject* const object = hud.PictureObject(i);
    ids.insert(object->id);
    EXPECT_EQ(registry.Sprites().at(object->id), &record);
  }
  EXPECT_EQ(ids.size(), hud::kPictureCount);

  for (std::size_t i = 0; i < hud::kTextCount; ++i) {
    SCOPED_TRACE("text " + std::to_string(i));
    const hud::TextLook& look = *hud::Text(i);
    const CBitTextRecord& record = Txt(i);
    EXPECT_STREQ(record.text, look.text);
    EXPECT_EQ(record.x, look.x);
    EXPECT_EQ(record.y, look.y);
    EXPECT_FLOAT_EQ(record.size, look.size * sy);
    EXPECT_FLOAT_EQ(record.spacing, 7.0f * sy);
    EXPECT_EQ(record.visible, 1);
    // The countdown is lifted over its boards and centred on them.
    EXPECT_EQ(record.layer, i == hud::kCountdownText ? 1 : 0);
    EXPECT_FLOAT_EQ(record.xOffset, i == hud::kCountdownText ? (100.0f * sx - 100.0f) / 2.0f : 0.0f);
    EXPECT_EQ(record.yOffset, 0.0f);
    EXPECT_EQ(registry.Texts().at(hud.TextObject(i)->id), &record);
  }
  EXPECT_EQ(hud.Fields().remaining, fields.remaining);
  EXPECT_EQ(hud.PlayState(), &play);
  EXPECT_FALSE(hud.InTutorial());
  EXPECT_TRUE(hud.LinePanelActive());
  EXPECT_TRUE(hud.LogoTransitionFinished());
  EXPECT_TRUE(hud.LayerTransitionFinished());
  EXPECT_EQ(hud.TimerFadeTime(), 10.0f);
  EXPECT_EQ(hud.PopupTime(), 0.0f);
  EXPECT_TRUE(CEventSystem::GetInstance()->IsRegistered(CHUD::kLoadEvent, &hud));
}

INSTANTIATE_TEST_SUITE_P(Screens, HudLayoutTest,
                         ::testing::Values(ScreenCase{"At1024x768", 1024, 768},
                                           ScreenCase{"At2048x1536", 2048, 1536}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PanelCase {
  const char* name;
  std::size_t panel;
  const char* file;
  std::vector<std::size_t> pictures; // drawn over the panel
  std::vector<std::size_t> texts;
};

std::vector<std::size_t> Run(std::size_t first, std::size_t count) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(first + i);
  }
  return out;
}

const PanelCase kPanelCases[] = {
    {"Score",
     hud::kScorePanel,
     "HudImages/HUDUpperRight.png",
     {hud::kGreenBar, hud::kYellowBar, hud::kRedBar, hud::kLinePanel},
     {hud::kScoreText, hud::kSavedText, hud::kLostText}},
    {"Line",
     hud::kLinePanel,
     "#ZV _2D_LineList_PH.png",
     Run(hud::kFirstMarker, hud::kMarkerCount),
     {hud::kSavedText, hud::kLostText}},
    {"Items", hud::kItemPanel, "HudImages/HUDUpperLeft.png",
     [] {
       std::vector<std::size_t> over = Run(hud::kFirstGunBar, hud::kGunBarCount);
       for (std::size_t icon : Run(hud::kFirstItemIcon, hud::kItemSlotCount)) {
         over.push_back(icon);
       }
       return over;
     }(),
     Run(hud::kFirstCount, hud::kTextCount - hud::kFirstCount)},
};

void PrintTo(const PanelCase& c, std::ostream* os) {
  *os << c.name;
}
void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.name;
}

class HudPanelArtTest : public HudTest,
                        public ::testing::WithParamInterface<std::tuple<PanelCase, ScreenCase>> {};

// The sample tree's HUD panels show their captions where none of what the HUD draws
// over them falls: the counters at their widest, the wave-time bar full, the line panel
// slid into view with all its markers.
TEST_P(HudPanelArtTest, ThePanelsCaptionStandsClearOfWhatTheHudDrawsOverIt) {
  const auto& [panel, screen] = GetParam();
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir.Path(), error)) << error; // the HUD's font
  StartHud(screen.width, screen.height);
  *fields.saved = 10;
  *fields.required = 10;
  *fields.lost = 99;
  *fields.score = 9'999'999;
  *fields.remaining = *fields.total = 60.0f;
  Updates(1);
  Pic(hud::kLinePanel).x = CHUD::kPanelIn;
  const auto w = static_cast<float>(screen.width);
  const auto h = static_cast<float>(screen.height);

  const ScreenBox caption =
      PictureInkInside(dir.Path() / "Resources/Textures" / panel.file, DrawnSprite(Pic(panel.panel), w, h));
  ASSERT_FALSE(caption.Empty()) << "the panel has a caption";
  for (const std::size_t i : panel.pictures) {
    const ScreenBox drawn = DrawnSprite(Pic(i), w, h);
    EXPECT_FALSE(drawn.Meets(caption))
        << "picture " << i << " at " << Describe(drawn) << ", the caption at " << Describe(caption);
  }
  for (const std::size_t i : panel.texts) {
    const CBitTextRecord& r = Txt(i);
    const CFontRecord* const font = video.GetFont(r.font);
    ASSERT_NE(font, nullptr) << r.text;
    const ScreenBox drawn = DrawnText(r, *font, w, h);
    EXPECT_FALSE(drawn.Meets(caption))
        << '"' << r.text << "\" at " << Describe(drawn) << ", the caption at " << Describe(caption);
  }
}

INSTANTIATE_TEST_SUITE_P(Panels, HudPanelArtTest,
                         ::testing::Combine(::testing::ValuesIn(kPanelCases),
                                            ::testing::Values(ScreenCase{"At1024x768", 1024, 768},
                                                              ScreenCase{"At2048x1536", 2048, 1536})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

class HudPanelsOverSampleArt : public HudTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
  // The sample tree's HUD pictures, the HUD's font, and the HUD over the play state with
  // the widest counts the sample tree's waves can bring; the line has no slot points, so
  // only the test's record moves the line panel.
  void StartOverSampleArt() {
    std::string error;
    ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir.Path(), error)) << error; // the HUD's font
    StartHud(GetParam().width, GetParam().height, 0);
    std::uint32_t most = 0;
    std::uint32_t required = 0;
    for (const auto& level : tools::SampleSpawnTable().levels) {
      for (const tools::SpawnTableFile::Wave& wave : level) {
        most = std::max(most, static_cast<std::uint32_t>(wave.retirees.size()));
        required = std::max(required, static_cast<std::uint32_t>(wave.min));
      }
    }
    *fields.saved = most;
    *fields.required = required;
    *fields.lost = most;
    *fields.score = 9'999'999;
    w_ = static_cast<float>(GetParam().width);
    h_ = static_cast<float>(GetParam().height);
    page_ = LoadFontPage(dir.Path() / "Resources/Fonts/Whiskey-Town-Sober.tga");
  }
  // What the sample picture of a shown HUD picture shows on the screen; nothing when the
  // picture is hidden.
  ScreenBox ShownPart(std::size_t picture, const char* file) {
    if (!Pic(picture).visible) {
      return {};
    }
    return PictureShownPart(dir.Path() / "Resources/Textures" / file, DrawnSprite(Pic(picture), w_, h_));
  }
  ScreenBox ScorePanel() { return ShownPart(hud::kScorePanel, "HudImages/HUDUpperRight.png"); }
  ScreenBox LinePanel() { return ShownPart(hud::kLinePanel, "#ZV _2D_LineList_PH.png"); }
  void ExpectOn(std::size_t text, const ScreenBox& panel, const char* name) {
    const CBitTextRecord& r = Txt(text);
    ASSERT_TRUE(r.visible) << '"' << r.text << '"';
    const CFontRecord* const font = video.GetFont(r.font);
    ASSERT_NE(font, nullptr);
    const ScreenBox ink = DrawnInk(r, *font, page_, w_, h_);
    EXPECT_TRUE(!panel.Empty() && Inside(ink, panel))
        << '"' << r.text << "\" at " << Describe(ink) << ", the " << name << " panel "
        << (panel.Empty() ? std::string("not shown") : "at " + Describe(panel));
  }
  // Where the 2D pass draws a picture's record among the sprites of its layer.
  std::size_t DrawOrder(std::size_t picture) {
    std::size_t place = 0;
    for (const auto& [id, record] : registry.Sprites()) {
      if (record == &Pic(picture)) {
        return place;
      }
      ++place;
    }
    ADD_FAILURE() << "picture " << picture << " is not drawn";
    return place;
  }
  // The record as the line step leaves a retiree that has taken a slot and arrived, or
  // one that has left.
  CEndline::Record& LineRecord() {
    EXPECT_EQ(fields.line->Records().size(), 1u);
    return const_cast<CEndline::Record&>(fields.line->Records().front());
  }

  float w_ = 0.0f;
  float h_ = 0.0f;
  FontPage page_;
};

// The line panel slides in over the foot of the score panel: both are on layer 0 and the
// line panel is drawn after it, so that its top, with the lost count on it, covers the
// score panel there. The score and the saved count stand on the score panel, and the
// lost count and every marker on the line panel.
TEST_P(HudPanelsOverSampleArt, TheLinePanelSlidesInOverTheFootOfTheScorePanel) {
  StartOverSampleArt();
  CEndline::Record& record = LineRecord();
  record.slot = 0;
  record.arrived = true;
  Pic(hud::kLinePanel).x = CHUD::kPanelIn;
  Updates(1);
  Pic(hud::kLinePanel).x = CHUD::kPanelIn;
  for (std::size_t i = 0; i < hud::kMarkerCount; ++i) {
    Pic(hud::kFirstMarker + i).visible = true;
  }

  const ScreenBox score = ScorePanel();
  const ScreenBox line = LinePanel();
  ASSERT_FALSE(line.Empty()) << "the line panel is shown";
  EXPECT_EQ(Pic(hud::kLinePanel).layer, Pic(hud::kScorePanel).layer);
  EXPECT_GT(DrawOrder(hud::kLinePanel), DrawOrder(hud::kScorePanel))
      << "the line panel is drawn over the other";
  ExpectOn(hud::kScoreText, score, "score");
  ExpectOn(hud::kSavedText, score, "score");
  ExpectOn(hud::kLostText, line, "line");
  for (std::size_t i = 0; i < hud::kMarkerCount; ++i) {
    const ScreenBox marker = DrawnSprite(Pic(hud::kFirstMarker + i), w_, h_);
    EXPECT_TRUE(Inside(marker, line)) << "marker " << i << " at " << Describe(marker);
  }
}

// The lost count stays when the line panel slides out, as the score and the saved count
// do: it stands on the score panel then, not alone over the level at the right of the
// saved count.
TEST_P(HudPanelsOverSampleArt, TheLostCountStaysOnTheScorePanelWhenTheLinePanelSlidesOut) {
  StartOverSampleArt();
  CEndline::Record& record = LineRecord();
  record.slot = 0;
  record.arrived = true;
  Updates(1);
  Pic(hud::kLinePanel).x = CHUD::kPanelIn;
  Updates(1);
  ASSERT_TRUE(Pic(hud::kFirstMarker).visible) << "the panel was in, with the record's marker";
  // The retiree boards; every slot is free and the panel slides out.
  record.slot = -1;
  record.arrived = false;
  int frames = 0;
  while (Pic(hud::kLinePanel).visible && frames < 100) {
    Updates(1);
    ++frames;
  }
  ASSERT_FALSE(Pic(hud::kLinePanel).visible) << "the panel slid out";
  EXPECT_EQ(Pic(hud::kLinePanel).x, CHUD::kPanelOut);

  const ScreenBox score = ScorePanel();
  ExpectOn(hud::kScoreText, score, "score");
  ExpectOn(hud::kSavedText, score, "score");
  ExpectOn(hud::kLostText, score, "score");
}

INSTANTIATE_TEST_SUITE_P(Screens, HudPanelsOverSampleArt,
                         ::testing::Values(ScreenCase{"At1024x768", 1024, 768},
                                           ScreenCase{"At2048x1536", 2048, 1536}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HudTest, RelayoutTo800x600AndBackGivesTheStartingSizes) {
  StartHud();
  std::vector<float> before;
  for (std::size_t i = 0; i < hud::kPictureCount; ++i) {
    before.push_back(Pic(i).width);
    before.push_back(Pic(i).height);
  }
  for (std::size_t i = 0; i < hud::kTextCount; ++i) {
    before.push_back(Txt(i).size);
    before.push_back(Txt(i).spacing);
  }
  game.SetScale2D(800.0f / 1024.0f, 600.0f / 768.0f);
  hud.Relayout(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(Pic(hud::kScorePanel).width, 256.0f * 800.0f / 1024.0f);
  EXPECT_FLOAT_EQ(Pic(hud::kScorePanel).height, 256.0f * 600.0f / 768.0f);
  EXPECT_FLOAT_EQ(Txt(hud::kCountdownText).size, 40.0f * 600.0f / 768.0f);
  EXPECT_FLOAT_EQ(Txt(hud::kCountdownText).xOffset, (100.0f * 800.0f / 1024.0f - 100.0f) / 2.0f);

  game.SetScale2D(1.0f, 1.0f);
  hud.Relayout(800.0f / 1024.0f, 600.0f / 768.0f);
  std::size_t k = 0;
  for (std::size_t i = 0; i < hud::kPictureCount; ++i) {
    EXPECT_FLOAT_EQ(Pic(i).width, before[k++]) << "picture " << i;
    EXPECT_FLOAT_EQ(Pic(i).height, before[k++]) << "picture " << i;
  }
  for (std::size_t i = 0; i < hud::kTextCount; ++i) {
    EXPECT_FLOAT_EQ(Txt(i).size, before[k++]) << "text " << i;
    EXPECT_FLOAT_EQ(Txt(i).spacing, before[k++]) << "text " << i;
  }
  EXPECT_EQ(Txt(hud::kCountdownText).xOffset, 0.0f);

  // Old factors that are no scale change nothing.
  hud.Relayout(0.0f, 1.0f);
  hud.Relayout(1.0f, std::nanf(""));
  EXPECT_FLOAT_EQ(Pic(hud::kScorePanel).width, 256.0f);
}

// The timer stands alone over the room in white that fades, and over light props it
// did not read: it and its hundredths ask for a dark shadow under them. No other text
// does: the rest stand on the HUD's own panels, and layouts measure their ink alone.
TEST_F(HudTest, OnlyTheTimerAndItsHundredthsAreDrawnOverAShadow) {
  StartHud();
  for (std::size_t i = 0; i < hud::kTextCount; ++i) {
    const bool timer = i == hud::kTimer || i == hud::kHundredths;
    EXPECT_EQ(Txt(i).shadow != 0, timer) << "text " << i;
  }
}

// A second Init without Shutdown gives back all of the first: the registry's maps and
// the pool hold as much as after the first, and the HUD listens once.
TEST_F(HudTest, InitTwiceReleasesTheFirstHud) {
  StartHud();
  const std::size_t sprites = registry.Sprites().size();
  const std::size_t texts = registry.Texts().size();
  const std::uint32_t firstId = hud.PictureObject(0)->id;
  hud.Shutdown();
  const auto pool = PoolBytesInUse();
  hud.Init();
  hud.Init();
  EXPECT_EQ(registry.Sprites().size(), sprites);
  EXPECT_EQ(registry.Texts().size(), texts);
  EXPECT_EQ(registry.Sprites().count(firstId), 0u);
  EXPECT_TRUE(CEventSystem::GetInstance()->IsRegistered(CHUD::kLoadEvent, &hud));
  hud.Shutdown();
  EXPECT_FALSE(CEventSystem::GetInstance()->IsRegistered(CHUD::kLoadEvent, &hud));
  EXPECT_EQ(PoolBytesInUse(), pool) << "nothing of either HUD is left";
}

// Shutdown gives back every picture and text; afterwards every call does nothing.
TEST_F(HudTest, ShutdownGivesEverythingBackAndLaterCallsDoNothing) {
  StartHud();
  const std::size_t sprites = registry.Sprites().size();
  const std::size_t texts = registry.Texts().size();
  hud.Shutdown();
  EXPECT_FALSE(hud.IsBuilt());
  EXPECT_EQ(registry.Sprites().size(), sprites - hud::kPictureCount);
  EXPECT_EQ(registry.Texts().size(), texts - hud::kTextCount);
  EXPECT_EQ(hud.PictureRecord(0), nullptr);
  EXPECT_EQ(hud.TextRecord(0), nullptr);
  hud.Shutdown();

  const auto pool = PoolBytesInUse();
  hud.Update(kDt);
  hud.Hide(2);
  hud.Restore();
  hud.HideWaveElements();
  hud.UpdateItemCounts();
  hud.ShowWaveIntro(1, 1);
  hud.UpdateWaveIntro(kDt);
  hud.ShowScore(100, 4, 10, 1, true);
  hud.ShowLogoTransition(true);
  hud.UpdateLogoTransition(kDt);
  hud.UseHeroLogo();
  hud.ShowTransitionLayers(true);
  hud.UpdateTransitionLayers(kDt);
  hud.Relayout(2.0f, 2.0f);
  EXPECT_EQ(PoolBytesInUse(), pool);
  EXPECT_FALSE(hud.IsHidden());
  EXPECT_EQ(Posted(TableEvent(CHUD::kBannerSound)), 0u);
  EXPECT_EQ(Posted(TableEvent(CHUD::kFullLineSound)), 0u);
  EXPECT_EQ(registry.Sprites().size(), sprites - hud::kPictureCount);
}

// Takes all of the game's pool but its smallest blocks up to about `spare` bytes, and
// gives it back.
class PoolFiller {
public:
  explicit PoolFiller(std::uint32_t spare) {
    CMemoryPool& pool = *CMemoryPool::GetInstance();
    for (std::uint32_t size = 1u << 24; size >= 8; size /= 2) {
      while (void* block = pool.Alloc(size)) {
        blocks_.push_back({block, size});
      }
    }
    for (std::uint32_t freed = 0; freed < spare && !blocks_.empty();) {
      pool.Free(blocks_.back().first);
      freed += blocks_.back().second;
      blocks_.pop_back();
    }
  }
  ~PoolFiller() {
    for (const auto& block : blocks_) {
      CMemoryPool::GetInstance()->Free(block.first);
    }
  }
  PoolFiller(const PoolFiller&) = delete;
  PoolFiller& operator=(const PoolFiller&) = delete;

private:
  std::vector<std::pair<void*, std::uint32_t>> blocks_;
};

class HudExhaustedPoolTest : public HudTest, public ::testing::WithParamInterface<std::uint32_t> {};

// With no room, or room for a few pictures and texts, the HUD builds what the pool
// gives, skips the empty slots in everything it does, and gives all of it back.
TEST_P(HudExhaustedPoolTest, EmptySlotsAreSkipped) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  StartHud();
  hud.Shutdown();
  const std::size_t sprites = registry.Sprites().size();
  const auto pool = PoolBytesInUse();
  {
    PoolFiller filler(GetParam());
    hud.Init();
    std::size_t empty = 0;
    for (std::size_t i = 0; i < hud::kPictureCount; ++i) {
      empty += hud.PictureRecord(i) == nullptr ? 1 : 0;
    }
    EXPECT_GT(empty, 0u);
    *fields.countdown = 3.5f;
    *fields.remaining = 5.0f;
    hero->GunCooldown() = 2.5f;
    for (std::int32_t slot = 0; slot < 6; ++slot) {
      hero->SetSelectedItem(slot);
      hud.Update(kDt);
    }
    hud.ShowWaveIntro(1, 2);
    Updates(120);
    hud.ShowScore(500, 4, 10, 2, true);
    Updates(3);
    hud.Hide(1);
    hud.Update(kDt);
    hud.Restore();
    hud.Hide(2);
    hud.Restore();
    hud.HideWaveElements();
    hud.UpdateItemCounts();
    hud.ShowLogoTransition(true);
    Updates(1);
    for (int i = 0; i < 80; ++i) {
      hud.UpdateLogoTransition(kDt);
    }
    hud.UseHeroLogo();
    hud.ShowTransitionLayers(true);
    hud.UpdateTransitionLayers(kDt);
    game.SetScale2D(2.0f, 2.0f);
    hud.Relayout(1.0f, 1.0f);
    game.SetScale2D(1.0f, 1.0f);
    hud.Shutdown();
  }
  EXPECT_EQ(registry.Sprites().size(), sprites);
  EXPECT_EQ(PoolBytesInUse(), pool);
}

INSTANTIATE_TEST_SUITE_P(Room, HudExhaustedPoolTest, ::testing::Values(0u, 600u, 4000u),
                         [](const auto& info) { return "Spare" + std::to_string(info.param); });

} // namespace
} // namespace quill::test
