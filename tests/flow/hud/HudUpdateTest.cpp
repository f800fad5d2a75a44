/*
 * Drives the HUD frame by frame and checks the text and picture records it leaves behind. A test
 * calls StartHud, writes its input through fields, hero or game, calls hud.Update and reads the
 * result with Txt, Pic or TextOf. The input has to be in place before the update, as the expected
 * records are those of that very frame. Parameterised fixtures run the same steps over tables for
 * the wave timer, the countdown, the item carousel and the gun frames. Plain tests cover the rest,
 * such as the fade, the counters and the sliding line panel.
 */
#include "support/flow/HudFixture.h"
#include "support/game/PoolUse.h"

#include <array>
#include <cmath>

namespace quill::test {
namespace {

// Components in the order of CBitTextRecord::tint, so {1, 0, 0, 1} is red at full alpha.
struct Colour {
  float r, g, b, a;
};

// Compares within a few units in the last place, because an alpha such as 0.996875 comes out of
// float arithmetic. The checks are EXPECT, so one wrong component does not hide the others.
void ExpectTint(const CBitTextRecord& text, Colour c) {
  EXPECT_FLOAT_EQ(text.tint[0], c.r);
  EXPECT_FLOAT_EQ(text.tint[1], c.g);
  EXPECT_FLOAT_EQ(text.tint[2], c.b);
  EXPECT_FLOAT_EQ(text.tint[3], c.a);
}

// One row of the timer table: the two times written to the fields and what one update should make
// of them. The fraction is remaining / total held between 0 and 1, so 130 of 65 seconds gives 1
// and -0.5 of 60 gives 0. A total of 0 also gives 0.
struct TimerCase {
  const char* name;
  float remaining;
  float total;
  const char* timer;
  // Null: the hundredths are hidden (the wave has minutes left).
  const char* hundredths;
  // The rows put the change between 10.99 s, which is red, and 11.0 s, which is white.
  bool red;
  std::size_t bar;
  float fraction;
};

class HudTimerTest : public HudTest, public ::testing::WithParamInterface<TimerCase> {};

// The wave timer's text, colour, place and size, and the wave-time bar, one frame after
// set-up (the timer still fading in white).
TEST_P(HudTimerTest, ShowsTheTimerAndTheBar) {
  const TimerCase c = GetParam();
  StartHud();
  *fields.remaining = c.remaining;
  *fields.total = c.total;
  // Update reads the time left without taking kDt off it: the row with 11.0 still shows 11 and 00
  // afterwards.
  hud.Update(kDt);
  // The fade lasts 10 seconds, so a tenth of the fade time left is the alpha. With kDt at 1/32 s
  // the first frame gives 9.96875 * 0.1 = 0.996875. The assertion ends the test if this is off,
  // since the white tints below are compared with it.
  const float alpha = hud.TimerFadeTime() * 0.1f;
  ASSERT_FLOAT_EQ(alpha, (10.0f - kDt) * 0.1f);

  const CBitTextRecord& timer = Txt(hud::kTimer);
  const CBitTextRecord& hundredths = Txt(hud::kHundredths);
  EXPECT_STREQ(timer.text, c.timer);
  EXPECT_EQ(timer.visible, 1);
  if (c.hundredths == nullptr) {
    EXPECT_EQ(hundredths.visible, 0);
  } else {
    EXPECT_EQ(hundredths.visible, 1);
    EXPECT_STREQ(hundredths.text, c.hundredths);
  }
  // Red text ignores the fade: its alpha is 1 where white text has 0.996875. It is also larger and
  // stands elsewhere, so size and place are checked per colour.
  if (c.red) {
    ExpectTint(timer, {1, 0, 0, 1});
    ExpectTint(hundredths, {1, 0, 0, 1});
    EXPECT_EQ(timer.size, 58.0f);
    EXPECT_EQ(hundredths.size, 20.0f);
    EXPECT_FLOAT_EQ(timer.x, 0.4f);
    EXPECT_FLOAT_EQ(timer.y, 0.3f);
    EXPECT_FLOAT_EQ(hundredths.x, 0.52f);
    EXPECT_FLOAT_EQ(hundredths.y, 0.26f);
  } else {
    ExpectTint(timer, {1, 1, 1, alpha});
    EXPECT_EQ(timer.size, 30.0f);
    EXPECT_FLOAT_EQ(timer.x, 0.45f);
    if (c.hundredths != nullptr) {
      ExpectTint(hundredths, {1, 1, 1, alpha});
      EXPECT_EQ(hundredths.size, 10.0f);
    }
  }

  // All three are checked, so a second bar left visible beside the right one fails too.
  for (std::size_t bar : {hud::kGreenBar, hud::kYellowBar, hud::kRedBar}) {
    EXPECT_EQ(Pic(bar).visible, bar == c.bar) << "bar " << bar;
  }
  // Width and x change together: half the time gives a width of 67 at x 0.833, and an empty bar
  // has width 0 at x 0.8.
  EXPECT_FLOAT_EQ(Pic(c.bar).width, 134.0f * c.fraction);
  EXPECT_FLOAT_EQ(Pic(c.bar).x, 0.8f + 0.066f * c.fraction);
  // This matters for the row with a total of 0, where a division by the total must not reach the
  // width.
  EXPECT_FALSE(std::isnan(Pic(c.bar).width));
}

// From a minute up the text has minutes and seconds; below that it ends in a point and the
// hundredths have their own record. Seconds are cut, not rounded: 75.5 gives 1 : 15. In these rows
// a fraction of 1 is green, 0.5 yellow, and 0.2 or less red. The last argument makes the row's
// name part of the test name, so names must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Times, HudTimerTest,
                         ::testing::Values(TimerCase{"MinutesAndTwoDigitSecondsFullBar", 75.5f, 75.5f,
                                                     " 1 : 15 ", nullptr, false, hud::kGreenBar, 1.0f},
                                           TimerCase{"MinutesAndOneDigitSecondsHalfBar", 65.0f, 130.0f,
                                                     " 1 : 05 ", nullptr, false, hud::kYellowBar, 0.5f},
                                           // 10.99 s in single precision is 10.98999977: 98 hundredths.
                                           TimerCase{"TenSecondsIsRed", 10.99f, 100.0f, " 10.", "98 ", true,
                                                     hud::kRedBar, 0.1099f},
                                           TimerCase{"ElevenSecondsIsNotRedAndNoTotalEmptiesTheBar", 11.0f,
                                                     0.0f, " 11.", "00 ", false, hud::kRedBar, 0.0f},
                                           TimerCase{"NineSecondsAFifthLeft", 9.25f, 46.25f, " 09.", "25 ",
                                                     true, hud::kRedBar, 0.2f},
                                           TimerCase{"PastTheTimeShowsZero", -0.5f, 60.0f, " 00.", "00 ",
                                                     true, hud::kRedBar, 0.0f},
                                           TimerCase{"MoreThanTheTotalFillsTheBar", 130.0f, 65.0f, " 2 : 10 ",
                                                     nullptr, false, hud::kGreenBar, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HudTest, TheTimerFadesOutTenSecondsAfterSetUp) {
  StartHud();
  *fields.remaining = 100.0f;
  *fields.total = 100.0f;
  // 319 updates of 1/32 s use 9.96875 of the 10 seconds. The 0.03125 s left, times 0.1, is the
  // alpha of 0.003125 expected below.
  Updates(319);
  EXPECT_EQ(Txt(hud::kTimer).visible, 1);
  EXPECT_NEAR(Txt(hud::kTimer).tint[3], 0.003125f, 1e-6f);
  // The first of these two uses up the fade time exactly, and the second runs with none left.
  Updates(2);
  EXPECT_EQ(Txt(hud::kTimer).visible, 0);
  EXPECT_EQ(Txt(hud::kHundredths).visible, 0);
}

struct CountdownCase {
  const char* name;
  float countdown;
  const char* text; // null: text 9 and its boards are hidden
  // Differs from controlsAfter where the update has to switch the controls: on before 3.5, off
  // before 0.5. In the other rows both are equal, so an unwanted switch would show.
  bool controlsBefore;
  bool controlsAfter;
};

class HudCountdownTest : public HudTest, public ::testing::WithParamInterface<CountdownCase> {};

TEST_P(HudCountdownTest, ShowsTheCountAndTurnsTheControls) {
  const CountdownCase c = GetParam();
  StartHud();
  *fields.countdown = c.countdown;
  game.SetControlsEnabled(c.controlsBefore);
  hud.Update(kDt);
  EXPECT_EQ(game.ControlsEnabled(), c.controlsAfter);
  const CBitTextRecord& count = Txt(hud::kCountdownText);
  if (c.text == nullptr) {
    EXPECT_EQ(count.visible, 0);
    EXPECT_FALSE(Pic(hud::kLeftBoard).visible);
    EXPECT_FALSE(Pic(hud::kRightBoard).visible);
  } else {
    EXPECT_STREQ(count.text, c.text);
    EXPECT_EQ(count.visible, 1);
    // Unlike the white wave timer, the count has full alpha on the first frame.
    ExpectTint(count, {1, 1, 1, 1});
    EXPECT_TRUE(Pic(hud::kLeftBoard).visible);
    EXPECT_TRUE(Pic(hud::kRightBoard).visible);
  }
}

// The whole seconds choose the text: 3.5 gives 3, and 0.5, with none left, gives G   O. Below zero
// the text and both boards are hidden and the controls stay as they were.
INSTANTIATE_TEST_SUITE_P(Counts, HudCountdownTest,
                         ::testing::Values(CountdownCase{"ThreeTurnsTheControlsOff", 3.5f, "0   3", true,
                                                         false},
                                           CountdownCase{"Two", 2.5f, "0   2", false, false},
                                           CountdownCase{"One", 1.5f, "0   1", false, false},
                                           CountdownCase{"GoTurnsTheControlsOn", 0.5f, "G   O", false, true},
                                           CountdownCase{"OverHidesIt", -0.01f, nullptr, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// In the table above 3.5 shows 3 and turns the controls off; here another state has been pushed
// over the play state, and the same value does neither.
TEST_F(HudTest, AboveThreeOutsideThePlayStateCountsTwoAndLeavesTheControls) {
  StartHud();
  RecordingState over{"Over", log};
  game.PushState(&over);
  *fields.countdown = 3.5f;
  game.SetControlsEnabled(true);
  hud.Update(kDt);
  EXPECT_TRUE(game.ControlsEnabled());
  EXPECT_STREQ(Txt(hud::kCountdownText).text, "0   2");
  // The game was given the address of a local, so the state is popped before it goes out of scope.
  // The checks above are EXPECT, so a failed one still lets the test get here.
  game.PopState(&over);
}

class HudCarouselTest : public HudTest, public ::testing::WithParamInterface<std::int32_t> {};

// The selected item sits first at twice the size, the others follow in ring order; the
// selected count is doubled and lifted; the gun's frames show only with the gun.
TEST_P(HudCarouselTest, LaysOutTheSelectedSlot) {
  const std::int32_t selected = GetParam();
  StartHud();
  // Slot 0 is the gun and has no count. Slots 1 to 5 get counts equal to their own number, so the
  // expected text below is just the slot.
  hero->ItemCounts() = {1, 2, 3, 4, 5};
  hero->SetSelectedItem(selected);
  hud.Update(kDt);
  EXPECT_EQ(hud.SelectedSlot(), selected);
  const auto icon = [](std::int32_t slot) { return hud::kFirstItemIcon + static_cast<std::size_t>(slot); };
  EXPECT_FLOAT_EQ(Pic(icon(selected)).x, 0.065f);
  EXPECT_FLOAT_EQ(Pic(icon(selected)).y, -0.92f);
  EXPECT_FLOAT_EQ(Pic(icon(selected)).width, 64.0f);
  // k is the distance from the selected slot round the ring of six. With slot 4 selected, k = 1 is
  // slot 5 at x 0.17, k = 2 wraps to slot 0 at 0.22 and k = 5 is slot 3 at 0.37.
  for (std::int32_t k = 1; k < 6; ++k) {
    const std::int32_t slot = (selected + k) % 6;
    SCOPED_TRACE("slot " + std::to_string(slot));
    EXPECT_FLOAT_EQ(Pic(icon(slot)).x, 0.17f + 0.05f * static_cast<float>(k - 1));
    EXPECT_FLOAT_EQ(Pic(icon(slot)).y, -0.955f);
    EXPECT_FLOAT_EQ(Pic(icon(slot)).width, 32.0f);
    EXPECT_FLOAT_EQ(Pic(icon(slot)).height, 32.0f);
    // The count records follow kHundredths, so slots 1 to 5 land on their counts. Slot 0 would
    // land on the hundredths themselves and is left out.
    if (slot > 0) {
      const CBitTextRecord& count = Txt(hud::kHundredths + static_cast<std::size_t>(slot));
      EXPECT_FLOAT_EQ(count.x, Pic(icon(slot)).x + 0.01f);
      EXPECT_FLOAT_EQ(count.y, 0.08f);
      EXPECT_EQ(count.size, 10.0f);
      EXPECT_EQ(std::string(count.text), std::to_string(slot));
    }
  }
  if (selected > 0) {
    const CBitTextRecord& count = Txt(hud::kHundredths + static_cast<std::size_t>(selected));
    // The doubled count stands 0.01 further right for slots 4 and 5 than for 1 to 3.
    EXPECT_FLOAT_EQ(count.x, selected <= 3 ? 0.085f : 0.095f);
    EXPECT_FLOAT_EQ(count.y, 0.13f);
    EXPECT_EQ(count.size, 20.0f);
  }
  for (std::size_t i = 0; i < hud::kGunBarCount; ++i) {
    // Relies on the hero starting with a cooldown that lights all the frames, as none is set here;
    // HudGunBarTest sets its own.
    EXPECT_EQ(Pic(hud::kFirstGunBar + i).visible, selected == 0);
    EXPECT_FLOAT_EQ(Pic(hud::kFirstGunBar + i).width, selected == 0 ? 105.0f : 52.5f);
  }

  // The next frame undoes this one's doubling before it lays out the next choice.
  hero->SetSelectedItem((selected + 1) % 6);
  hud.Update(kDt);
  // A doubling that was not undone would leave the old icon at 64. Slot 5 is followed by slot 0,
  // so the wrap is covered as well.
  EXPECT_FLOAT_EQ(Pic(icon(selected)).width, 32.0f);
  if (selected > 0) {
    EXPECT_EQ(Txt(hud::kHundredths + static_cast<std::size_t>(selected)).size, 10.0f);
  }
  EXPECT_FLOAT_EQ(Pic(icon((selected + 1) % 6)).width, 64.0f);
}

// Range leaves out its end, so the slots are 0 to 5.
INSTANTIATE_TEST_SUITE_P(Slots, HudCarouselTest, ::testing::Range(0, 6),
                         [](const auto& info) { return "Slot" + std::to_string(info.param); });

// A slot outside 0 to 5 leaves the carousel as it was, frame after frame.
TEST_F(HudTest, ASlotTheHeroCannotHaveChangesNothing) {
  StartHud();
  hero->SetSelectedItem(3);
  hud.Update(kDt);
  std::vector<float> before;
  // x and width are stored in pairs, and the loop further down reads them back through k in the
  // same order.
  for (std::size_t i = hud::kFirstGunBar; i < hud::kPictureCount; ++i) {
    before.push_back(Pic(i).x);
    before.push_back(Pic(i).width);
  }
  // One past the end, below zero and far out. No good slot is chosen in between, so each pass also
  // sees what the earlier bad frames left.
  for (const std::int32_t bad : {6, -1, 1000}) {
    hero->SetSelectedItem(bad);
    hud.Update(kDt);
    EXPECT_EQ(hud.SelectedSlot(), 3);
    std::size_t k = 0;
    for (std::size_t i = hud::kFirstGunBar; i < hud::kPictureCount; ++i) {
      // GoogleTest evaluates the argument once, so k moves on by one per check. The comparison is
      // exact, because a picture left alone keeps the same value.
      EXPECT_EQ(Pic(i).x, before[k++]) << "picture " << i;
      EXPECT_EQ(Pic(i).width, before[k++]) << "picture " << i;
    }
  }
}

struct GunCase {
  const char* name;
  float cooldown;
  // Number of frames lit, counted from the first. The rows fit one frame plus one for each 0.3125
  // s gone from 5: 2.5 gives 1 + 8 = 9 and 0.3125 gives 1 + 15 = 16. At 0 the number stays 16.
  std::size_t lit;
};

class HudGunBarTest : public HudTest, public ::testing::WithParamInterface<GunCase> {};

TEST_P(HudGunBarTest, LightsTheFramesOfTheCooldown) {
  const GunCase c = GetParam();
  StartHud();
  hero->SetSelectedItem(0);
  hero->GunCooldown() = c.cooldown;
  hud.Update(kDt);
  for (std::size_t i = 0; i < hud::kGunBarCount; ++i) {
    EXPECT_EQ(Pic(hud::kFirstGunBar + i).visible, i < c.lit) << "frame " << i;
  }
  // With another item chosen no frame shows, whatever the cooldown.
  hero->SetSelectedItem(2);
  hud.Update(kDt);
  for (std::size_t i = 0; i < hud::kGunBarCount; ++i) {
    EXPECT_FALSE(Pic(hud::kFirstGunBar + i).visible) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cooldowns, HudGunBarTest,
                         ::testing::Values(GunCase{"Full", 5.0f, 1}, GunCase{"Half", 2.5f, 9},
                                           GunCase{"AlmostDone", 0.3125f, 16}, GunCase{"Ready", 0.0f, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HudTest, CountersAndTheSevenDigitScore) {
  StartHud();
  *fields.saved = 3;
  *fields.required = 7;
  *fields.lost = 2;
  // Scores are padded to seven digits and held at 9999999, even for the largest 32-bit value. The
  // 0 after 9999999 shows that no digit of the earlier score remains.
  const std::pair<std::uint32_t, const char*> scores[] = {{1234, "0001234"},
                                                          {9'999'999, "9999999"},
                                                          {0, "0000000"},
                                                          {12'345'678, "9999999"},
                                                          {4'294'967'295u, "9999999"}};
  for (const auto& [score, digits] : scores) {
    *fields.score = score;
    hud.Update(kDt);
    EXPECT_EQ(TextOf(hud::kScoreText), digits) << score;
  }
  EXPECT_EQ(TextOf(hud::kSavedText), " 3 / 7");
  EXPECT_EQ(TextOf(hud::kLostText), "2");
}

// The refresh under the item shop raises the counts and their panel; the next update
// lowers them again.
TEST_F(HudTest, ItemCountsAreRaisedUntilTheNextUpdate) {
  StartHud();
  // An empty slot still shows 0, and 12 covers a count of two digits.
  hero->ItemCounts() = {3, 0, 12, 1, 7};
  hud.UpdateItemCounts();
  EXPECT_EQ(Pic(hud::kItemPanel).layer, 1);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Txt(hud::kFirstCount + i).layer, 1);
    EXPECT_EQ(TextOf(hud::kFirstCount + i), std::to_string(hero->ItemCounts()[i]));
  }
  hud.Update(kDt);
  EXPECT_EQ(Pic(hud::kItemPanel).layer, 0);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Txt(hud::kFirstCount + i).layer, 0);
  }
}

TEST_F(HudTest, TheUpdateTakesNothingFromThePool) {
  StartHud();
  *fields.remaining = 9.25f;
  *fields.total = 60.0f;
  *fields.countdown = 3.5f;
  hero->GunCooldown() = 2.5f;
  // Both calls come before the pool is measured, so what they may take is not counted against the
  // updates.
  hud.ShowScore(9000, 4, 10, 2, true);
  hud.ShowWaveIntro(1, 1);
  const auto before = PoolBytesInUse();
  for (int i = 0; i < 200; ++i) {
    // Going round the six slots and adding 997 to the score per frame keeps the layout and the
    // digits changing while the pool is watched.
    hero->SetSelectedItem(i % 6);
    *fields.score = static_cast<std::uint32_t>(i * 997);
    hud.Update(kDt);
  }
  EXPECT_EQ(PoolBytesInUse(), before);
}

// The line panel shows when a record has arrived and its marker once the panel is in
// place; with every slot free it slides out and hides. A marker slot past the ten
// changes nothing.
TEST_F(HudTest, TheLinePanelAndItsMarkers) {
  // A line without slot points has no free-slot bits to hide the markers with.
  StartHud(1024, 768, 0);
  CEndline& line = *fields.line;
  // Calling front() on an empty container is undefined, so the size is asserted first.
  ASSERT_EQ(line.Records().size(), 1u);
  // The record as the line step leaves a retiree that has taken slot 1 and arrived.
  auto& record = const_cast<CEndline::Record&>(line.Records().front());
  record.slot = 1;
  record.arrived = true;
  C2DRenderInstance& panel = Pic(hud::kLinePanel);
  hud.Update(kDt);
  EXPECT_TRUE(panel.visible);
  EXPECT_EQ(panel.x, CHUD::kPanelOut);
  EXPECT_FALSE(Pic(hud::kFirstMarker + 1).visible) << "not before the panel is in";

  // Set by hand instead of running the slide in; the next update finds the panel in place and
  // shows the marker.
  panel.x = CHUD::kPanelIn;
  hud.Update(kDt);
  EXPECT_TRUE(Pic(hud::kFirstMarker + 1).visible);
  EXPECT_FLOAT_EQ(panel.x, CHUD::kPanelIn + kDt) << "all free: it slides out";
  int frames = 1;
  // The count starts at 1 because the update above made the first step. The loop needs x to end at
  // exactly kPanelOut; the limit of 20 turns a panel that never gets there into a failed check
  // instead of an endless loop. A distance of 0.25 at 1/32 per frame takes 8 frames.
  while (panel.x != CHUD::kPanelOut && frames < 20) {
    hud.Update(kDt);
    ++frames;
  }
  // A quarter of the screen at one screen per second.
  EXPECT_NEAR(frames, 8, 1);
  hud.Update(kDt);
  EXPECT_TRUE(panel.visible) << "shown again by the arrived record";

  record.arrived = false;
  hud.Update(kDt);
  EXPECT_FALSE(Pic(hud::kFirstMarker + 1).visible);

  // An arrived record shows its marker and one that has not arrived hides it, so both paths are
  // tried with a slot that has no marker.
  for (const bool arrived : {true, false}) {
    record.slot = 12;
    record.arrived = arrived;
    // Markers wait for the panel to be in, and the update before has moved it, so it is put back
    // for each pass.
    panel.x = CHUD::kPanelIn;
    const auto before = Visibility();
    hud.Update(kDt);
    EXPECT_EQ(Visibility().pictures, before.pictures);
  }
  record.slot = -1;
  record.arrived = false;
  // Inactive while hidden: Hide stops the panel where it is.
  hud.Hide(2);
  // The last update began at kPanelIn, so the panel is still well short of kPanelOut and another
  // step would change x.
  const float x = panel.x;
  hud.Update(kDt);
  EXPECT_EQ(panel.x, x);
}

} // namespace
} // namespace quill::test
