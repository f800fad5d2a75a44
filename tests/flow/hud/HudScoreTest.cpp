#include "support/flow/HudFixture.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quill::test {
namespace {

class HudScoreTest : public HudTest {
protected:
  void SetUp() override {
    HudTest::SetUp();
    StartHud();
    // The first update hides the pop-up lines, which are made shown.
    hud.Update(kDt);
  }
  bool Shown(std::size_t text) { return Txt(text).visible != 0; }
};

// Three Walkers: multiplier 2 + 2, amount 750 x 3 x 4.
TEST_F(HudScoreTest, ThreeWalkersStackComboBonusAndMultiplier) {
  hud.ShowScore(9000, 1, 4, 2, false);
  EXPECT_EQ(hud.PopupTime(), 5.0f);
  EXPECT_EQ(TextOf(hud::kPointsLine), "9000 Points");
  EXPECT_EQ(TextOf(hud::kComboLine), "2x Small Group Combo");
  EXPECT_EQ(TextOf(hud::kBonusLine), "+2 All Walker Bonus");
  EXPECT_EQ(TextOf(hud::kMultiplierLine), "Total Multiplier: 4x");
  EXPECT_FLOAT_EQ(Txt(hud::kComboLine).y, 0.27f);
  EXPECT_FLOAT_EQ(Txt(hud::kBonusLine).y, 0.34f);
  EXPECT_FLOAT_EQ(Txt(hud::kMultiplierLine).y, 0.41f);
  EXPECT_FLOAT_EQ(Txt(hud::kPointsLine).y, 0.2f);
  EXPECT_TRUE(Shown(hud::kComboLine));
  EXPECT_TRUE(Shown(hud::kBonusLine));
  EXPECT_TRUE(Shown(hud::kMultiplierLine));
  EXPECT_FALSE(Shown(hud::kOverachieverLine));
  EXPECT_FALSE(Pic(hud::kPortrait).visible);
  hud.Update(kDt);
  EXPECT_TRUE(Shown(hud::kPointsLine));
  for (std::size_t i :
       {hud::kPointsLine, hud::kComboLine, hud::kBonusLine, hud::kOverachieverLine, hud::kMultiplierLine}) {
    const CBitTextRecord& line = Txt(i);
    EXPECT_EQ(line.tint[0], 1.0f);
    EXPECT_EQ(line.tint[1], 1.0f);
    EXPECT_EQ(line.tint[2], 0.0f);
    EXPECT_FLOAT_EQ(line.tint[3], (5.0f - kDt) * 0.2f);
  }
  EXPECT_EQ(Posted(TableEvent(CHUD::kFullLineSound)), 0u);
}

TEST_F(HudScoreTest, ASingleRetireeShowsOnlyThePoints) {
  hud.ShowScore(750, 0, 1, 0, false);
  hud.Update(kDt);
  EXPECT_EQ(TextOf(hud::kPointsLine), "750 Points");
  EXPECT_TRUE(Shown(hud::kPointsLine));
  for (std::size_t i : {hud::kComboLine, hud::kBonusLine, hud::kOverachieverLine, hud::kMultiplierLine}) {
    EXPECT_FALSE(Shown(i)) << "text " << i;
  }
}

// A full line after the required count was passed: combo, overachiever and multiplier
// lines, the portrait sliding in and out, and the full line's sound.
TEST_F(HudScoreTest, AFullLineWithTheOverachieverBonus) {
  hud.ShowScore(150000, 4, 20, 0, true);
  EXPECT_EQ(TextOf(hud::kComboLine), "10x Full Line Combo");
  EXPECT_FLOAT_EQ(Txt(hud::kComboLine).y, 0.27f);
  EXPECT_FLOAT_EQ(Txt(hud::kOverachieverLine).y, 0.34f);
  EXPECT_FLOAT_EQ(Txt(hud::kMultiplierLine).y, 0.41f);
  EXPECT_EQ(TextOf(hud::kOverachieverLine), "2x OVERACHIEVER BONUS");
  EXPECT_TRUE(Shown(hud::kOverachieverLine));
  EXPECT_FALSE(Shown(hud::kBonusLine));
  EXPECT_EQ(Posted(TableEvent(CHUD::kFullLineSound)), 1u);
  C2DRenderInstance& portrait = Pic(hud::kPortrait);
  EXPECT_TRUE(portrait.visible);
  EXPECT_FLOAT_EQ(portrait.x, 1.15f);
  EXPECT_FLOAT_EQ(portrait.y, -0.15f);
  // In by 2 screens a second: 0.25 in four frames, then held at 0.9.
  Updates(4);
  EXPECT_FLOAT_EQ(portrait.x, 0.9f);
  Updates(30);
  EXPECT_FLOAT_EQ(portrait.x, 0.9f);
  EXPECT_TRUE(portrait.visible);
  // Out once 3.75 s are left (after 1.25 s, the 40th frame).
  Updates(6);
  EXPECT_FLOAT_EQ(portrait.x, 0.9f + 2.0f * kDt);
  Updates(3);
  EXPECT_NEAR(portrait.x, 1.15f, 1e-5f);
  Updates(120);
  EXPECT_FALSE(portrait.visible);
  for (std::size_t i : {hud::kPointsLine, hud::kComboLine, hud::kOverachieverLine, hud::kMultiplierLine}) {
    EXPECT_FALSE(Shown(i)) << "text " << i;
  }
}

TEST_F(HudScoreTest, ALoadCutsThePopUpShort) {
  hud.ShowScore(9000, 1, 4, 2, false);
  hud.Update(kDt);
  CEventSystem* const events = CEventSystem::GetInstance();
  events->PostEvent(CHUD::kLoadEvent, 1);
  events->DispatchEvents();
  EXPECT_EQ(hud.PopupTime(), 0.0f);
  hud.Update(kDt);
  for (std::size_t i : {hud::kPointsLine, hud::kComboLine, hud::kBonusLine, hud::kMultiplierLine}) {
    EXPECT_FALSE(Shown(i)) << "text " << i;
  }
  // Other events leave a pop-up alone.
  hud.ShowScore(100, 0, 1, 0, false);
  hud.HandleEvent(GameEvent{20, 0});
  EXPECT_EQ(hud.PopupTime(), 5.0f);
}

// A pop-up 2.5 s after another: the first's lines stay, take places in the stack with
// the new ones and fade from opaque again with them.
TEST_F(HudScoreTest, ASecondPopUpRestartsTheFade) {
  hud.ShowScore(3000, 1, 2, 0, false);
  Updates(80);
  EXPECT_NEAR(Txt(hud::kComboLine).tint[3], 0.5f, 1e-5f);
  hud.ShowScore(2250, 0, 1, 1, false);
  hud.Update(kDt);
  EXPECT_EQ(TextOf(hud::kPointsLine), "2250 Points");
  EXPECT_TRUE(Shown(hud::kComboLine));
  EXPECT_EQ(TextOf(hud::kComboLine), "2x Small Group Combo");
  EXPECT_FLOAT_EQ(Txt(hud::kComboLine).y, 0.27f);
  EXPECT_TRUE(Shown(hud::kBonusLine));
  EXPECT_FLOAT_EQ(Txt(hud::kBonusLine).y, 0.34f) << "above the combo still shown";
  EXPECT_TRUE(Shown(hud::kMultiplierLine)) << "still shown from the first";
  EXPECT_FLOAT_EQ(Txt(hud::kMultiplierLine).y, 0.41f);
  for (std::size_t i : {hud::kPointsLine, hud::kComboLine, hud::kBonusLine, hud::kMultiplierLine}) {
    EXPECT_FLOAT_EQ(Txt(i).tint[3], (5.0f - kDt) * 0.2f) << "text " << i;
  }
}

// Groups scored one after another within the pop-up's time, in one frame or in the
// frames after: the lines still shown from earlier groups keep their places in the
// stack with the new ones, none over another.
struct Score {
  std::uint32_t amount;
  std::int32_t combo;
  std::uint32_t multiplier;
  std::int32_t bonus;
  bool overachiever;
};

struct StackCase {
  const char* name;
  std::vector<Score> scores;
  int repeats;     // the whole list, this many times
  int updatesEach; // updates after each group
};

std::ostream& operator<<(std::ostream& out, const StackCase& c) {
  return out << c.name;
}

class HudScoreStackTest : public HudScoreTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(HudScoreStackTest, ShownLinesStackWithoutCoveringEachOther) {
  const StackCase& c = GetParam();
  for (int r = 0; r < c.repeats; ++r) {
    for (const Score& s : c.scores) {
      hud.ShowScore(s.amount, s.combo, s.multiplier, s.bonus, s.overachiever);
      for (int u = 0; u < c.updatesEach; ++u) {
        hud.Update(kDt);
      }
    }
  }
  float y = 0.27f;
  int shown = 0;
  for (std::size_t line : {hud::kComboLine, hud::kBonusLine, hud::kOverachieverLine, hud::kMultiplierLine}) {
    if (!Shown(line)) {
      continue;
    }
    EXPECT_FLOAT_EQ(Txt(line).y, y) << "text " << line;
    y += 0.07f;
    ++shown;
  }
  EXPECT_GE(shown, 2) << "the case leaves more than one line shown";
  EXPECT_FLOAT_EQ(Txt(hud::kPointsLine).y, 0.2f);
}

INSTANTIATE_TEST_SUITE_P(
    PopUps, HudScoreStackTest,
    ::testing::Values(
        StackCase{
            "ComboAndBonusThenASingleInOneFrame", {{9000, 1, 4, 2, false}, {750, 0, 1, 0, false}}, 1, 0},
        StackCase{"FullLineThenABonusOnlyGroup", {{40000, 4, 20, 0, true}, {1500, 0, 1, 3, false}}, 1, 10},
        StackCase{
            "AHundredGroupsInOneFrame",
            {{9000, 1, 4, 2, false}, {750, 0, 1, 0, false}, {1200, 0, 2, 0, true}, {300, 0, 1, 1, false}},
            25,
            0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HudScoreTest, KindsPastTheTablesTakeNoLine) {
  hud.ShowScore(100, 9, 3, -2, false);
  EXPECT_FALSE(Shown(hud::kComboLine));
  EXPECT_FALSE(Shown(hud::kBonusLine));
  EXPECT_TRUE(Shown(hud::kMultiplierLine));
  EXPECT_FLOAT_EQ(Txt(hud::kMultiplierLine).y, 0.27f);
  hud.ShowScore(4'000'000'000u, 0, 1, 0, false);
  EXPECT_EQ(TextOf(hud::kPointsLine), "4000000000 Points");
}

} // namespace
} // namespace quill::test
