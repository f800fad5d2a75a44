// The HUD's frame: counters, timer, countdown, score, wave-time bar, item carousel, gun
// bar and line panel, rewritten in place through fixed buffers (nothing is allocated).
#include "flow/hud/CHUD.h"

#include "engine/core/CGame.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "flow/menus/CMainMenuText.h"
#include "game/actors/CEndline.h"
#include "game/actors/CRur.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Counters and timer are formatted into buffers of this size.
constexpr std::size_t kBufferSize = 30;
// Must stay the largest number that kScoreDigits digits can hold; change the two together.
constexpr std::uint32_t kMaxScore = 9'999'999;
constexpr std::size_t kScoreDigits = 7;

// The carousel: the selected item's place, then the others' in ring order.
constexpr float kSelectedX = 0.065f;
constexpr float kSelectedY = -0.92f;
// The five unselected icons land at x 0.17, 0.22, 0.27, 0.32 and 0.37.
constexpr float kFirstOtherX = 0.17f;
constexpr float kOtherStep = 0.05f;
constexpr float kOtherY = -0.955f;
// Counts are texts, so their y runs from the top downwards, unlike the negative y of the icons.
constexpr float kCountY = 0.08f;
constexpr float kSelectedCountY = 0.13f;

// The last seconds of a wave show the timer red and large (absolute sizes).
constexpr std::int32_t kRedSeconds = 10;
constexpr float kRedTimerSize = 58.0f;
constexpr float kRedHundredthsSize = 20.0f;

constexpr float kBarWidth = 134.0f;
constexpr float kBarLeft = 0.8f;
// The bar's x moves with its fraction: 0.8 + 0.066 = 0.866 when full, which is its place in the
// layout, and 0.833 at half.
constexpr float kBarShift = 0.066f;
// One sixteenth, a step for each of the kGunBarCount frames.
constexpr float kGunFrameStep = 0.0625f;

// The selected slot is added to picture and text indices, so a value outside 0 to 5 would reach
// unrelated pieces.
bool ValidSlot(std::int32_t slot) {
  return slot >= 0 && slot < static_cast<std::int32_t>(hud::kItemSlotCount);
}

// The play state's score as exactly seven digits with leading zeros; a value past the
// cap shows the cap, so the digits never outgrow their field.
void WriteScoreDigits(std::uint32_t score, char (&digits)[kScoreDigits + 1]) {
  // Fills the field from the right, so unused places on the left become zeros: 1234 gives
  // "0001234".
  std::uint32_t value = std::min(score, kMaxScore);
  for (std::size_t i = kScoreDigits; i-- > 0;) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  digits[kScoreDigits] = '\0';
}

} // namespace

// The order matters. The hero's cooldown is fetched and the timers are lowered before the steps
// that read them, and the carousel runs before the gun bar, which refines the visibility the
// carousel sets.
void CHUD::Update(float frameTime) {
  if (!built_) {
    return;
  }
  // Hidden, the HUD still runs under the tutorial, which hides it for good: every
  // visibility a step below wants goes into the kept bits, or the timer's last seconds
  // showed over the tutorial when its half hour ran out.
  UpdateTransitionLayers(frameTime);
  const CRur* const hero = Hero();
  // Points into the hero, so it is fetched anew each frame and cleared when there is no hero.
  gunCooldown_ = hero != nullptr ? &hero->GunCooldown() : nullptr;
  if (C2DRenderInstance* const panel = PictureRecord(hud::kItemPanel)) {
    panel->layer = 0;
  }
  for (std::size_t i = hud::kFirstCount; i < hud::kTextCount; ++i) {
    if (CBitTextRecord* const count = TextRecord(i)) {
      count->layer = 0;
    }
  }
  char text[kBufferSize];
  if (fields_.saved != nullptr && fields_.required != nullptr) {
    // Two ints take at most 11 characters each, which with the separators makes 26 and fits the
    // buffer.
    std::snprintf(text, sizeof text, " %d / %d", static_cast<int>(*fields_.saved),
                  static_cast<int>(*fields_.required));
    SetText(hud::kSavedText, text);
  }
  if (fields_.lost != nullptr) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(*fields_.lost));
    SetText(hud::kLostText, text);
  }
  // Both timers run on below zero; the steps below test their sign to tell whether the fade or the
  // pop-up is over.
  timerFadeTime_ -= frameTime;
  popupTime_ -= frameTime;
  UpdateCarousel();
  UpdateCounts();
  UpdateTimer();
  UpdateCountdown();
  UpdateScore();
  UpdatePopup(frameTime);
  UpdateTimeBar();
  UpdateGunBar();
  if (linePanelActive_) {
    UpdateLinePanel(frameTime);
  }
  UpdateWaveIntro(frameTime);
}

// Enlarges the selected item by scaling its records in place. Each frame must halve exactly what
// the frame before doubled, or sizes drift; selectedSlot_ remembers what that was.
void CHUD::UpdateCarousel() {
  // Undo last frame's doubling of the selected item.
  const std::int32_t previous = selectedSlot_;
  ScalePicture(hud::kFirstItemIcon + static_cast<std::size_t>(previous), 0.5f);
  // The gun has no count; its sixteen bars are scaled instead. Without this branch, kHundredths +
  // 0 would shrink the timer's hundredths.
  if (previous == 0) {
    for (std::size_t i = 0; i < hud::kGunBarCount; ++i) {
      ScalePicture(hud::kFirstGunBar + i, 0.5f);
    }
  } else {
    ScaleText(hud::kHundredths + static_cast<std::size_t>(previous), 0.5f);
  }
  // A slot the hero cannot have keeps the carousel as it was.
  if (const CRur* const hero = Hero(); hero != nullptr && ValidSlot(hero->SelectedItem())) {
    selectedSlot_ = hero->SelectedItem();
  }
  const std::int32_t selected = selectedSlot_;
  const auto icon = [](std::int32_t slot) { return hud::kFirstItemIcon + static_cast<std::size_t>(slot); };
  if (C2DRenderInstance* const picture = PictureRecord(icon(selected))) {
    picture->x = kSelectedX;
    picture->y = kSelectedY;
  }
  for (std::int32_t k = 1; k < static_cast<std::int32_t>(hud::kItemSlotCount); ++k) {
    // Wraps round the ring: with slot 4 selected, the others follow as 5, 0, 1, 2, 3. The 6 must
    // equal kItemSlotCount.
    if (C2DRenderInstance* const picture = PictureRecord(icon((selected + k) % 6))) {
      picture->x = kFirstOtherX + kOtherStep * static_cast<float>(k - 1);
      picture->y = kOtherY;
    }
  }
  for (std::size_t i = 0; i < hud::kGunBarCount; ++i) {
    // Shows all the bars while the gun is selected; UpdateGunBar then hides the unlit ones if a
    // cooldown is running.
    WantPictureShown(hud::kFirstGunBar + i, selected == 0);
    if (selected == 0) {
      ScalePicture(hud::kFirstGunBar + i, 2.0f);
    }
  }
  for (std::int32_t slot = 1; slot < static_cast<std::int32_t>(hud::kItemSlotCount); ++slot) {
    CBitTextRecord* const count = TextRecord(hud::kHundredths + static_cast<std::size_t>(slot));
    if (count == nullptr) {
      continue;
    }
    if (slot == selected) {
      count->x = slot <= 3 ? 0.085f : 0.095f;
      count->y = kSelectedCountY;
      count->size *= 2.0f;
    } else if (const C2DRenderInstance* const picture = PictureRecord(icon(slot))) {
      // Reads the x the loop above has just given the icon, so the icons must be placed first.
      count->x = picture->x + 0.01f;
      count->y = kCountY;
    }
  }
  ScalePicture(icon(selected), 2.0f);
}

void CHUD::UpdateCounts() {
  const CRur* const hero = Hero();
  if (hero == nullptr) {
    return;
  }
  char text[kBufferSize];
  for (std::size_t i = 0; i < hero->ItemCounts().size(); ++i) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(hero->ItemCounts()[i]));
    // Entry 0 belongs to slot 1, since the gun has no count.
    SetText(hud::kFirstCount + i, text);
  }
}

void CHUD::UpdateTimer() {
  if (fields_.remaining == nullptr) {
    return;
  }
  // A wave past its time shows zero.
  const float remaining = std::isfinite(*fields_.remaining) ? std::max(*fields_.remaining, 0.0f) : 0.0f;
  // Keeps the value below the int32 limit of about 2.147e9, as converting a larger float is
  // undefined.
  const float clamped = std::min(remaining, 2.0e9f);
  const std::int32_t minutes = static_cast<std::int32_t>(clamped / 60.0f);
  const std::int32_t seconds = static_cast<std::int32_t>(clamped) % 60;
  if (timerFadeTime_ >= 0.0f) {
    // Fades over the last ten seconds of timerFadeTime_: 5 left gives an alpha of 0.5.
    const float alpha = timerFadeTime_ * 0.1f;
    SetTextColour(hud::kTimer, 1.0f, 1.0f, 1.0f, alpha);
    if (minutes > 0) {
      WantTextShown(hud::kHundredths, false);
    } else {
      WantTextShown(hud::kHundredths, true);
      SetTextColour(hud::kHundredths, 1.0f, 1.0f, 1.0f, alpha);
    }
  } else {
    WantTextShown(hud::kTimer, false);
    WantTextShown(hud::kHundredths, false);
  }
  char text[kBufferSize];
  if (minutes > 0) {
    std::snprintf(text, sizeof text, seconds > 9 ? " %d : %d " : " %d : 0%d ", static_cast<int>(minutes),
                  static_cast<int>(seconds));
    SetText(hud::kTimer, text);
  } else {
    // With no full minutes, seconds is the whole part of the time, so the difference is the
    // fraction: 42.375 shows as " 42." and "37 ".
    const auto hundredths = static_cast<std::int32_t>((clamped - static_cast<float>(seconds)) * 100.0f);
    std::snprintf(text, sizeof text, seconds > 9 ? " %d." : " 0%d.", static_cast<int>(seconds));
    SetText(hud::kTimer, text);
    std::snprintf(text, sizeof text, hundredths > 9 ? "%d " : "0%d ", static_cast<int>(hundredths));
    SetText(hud::kHundredths, text);
  }
  // Comes last so that it overrides the fade and the hiding above. Seconds are truncated, so red
  // starts just below 11 seconds.
  if (minutes == 0 && seconds <= kRedSeconds) {
    WantTextShown(hud::kTimer, true);
    SetTextColour(hud::kTimer, 1.0f, 0.0f, 0.0f, 1.0f);
    if (CBitTextRecord* const timer = TextRecord(hud::kTimer)) {
      timer->x = 0.4f;
      timer->y = 0.3f;
      timer->size = kRedTimerSize;
    }
    WantTextShown(hud::kHundredths, true);
    SetTextColour(hud::kHundredths, 1.0f, 0.0f, 0.0f, 1.0f);
    if (CBitTextRecord* const hundredths = TextRecord(hud::kHundredths)) {
      hundredths->x = 0.52f;
      hundredths->y = 0.26f;
      hundredths->size = kRedHundredthsSize;
    }
  }
}

void CHUD::UpdateCountdown() {
  if (fields_.countdown == nullptr) {
    return;
  }
  const float countdown = *fields_.countdown;
  CGame& game = *CGame::GetInstance();
  // The lock applies to the whole game, so it is set only while the play state is on top.
  if (countdown > 3.0f && play_ != nullptr && game.TopState() == play_) {
    game.SetControlsEnabled(false);
    WantPictureShown(hud::kLeftBoard, true);
    WantPictureShown(hud::kRightBoard, true);
    WantTextShown(hud::kCountdownText, true);
    SetTextColour(hud::kCountdownText, 1.0f, 1.0f, 1.0f, 1.0f);
    SetText(hud::kCountdownText, "0   3");
  } else if (countdown > 2.0f) {
    SetTextColour(hud::kCountdownText, 1.0f, 1.0f, 1.0f, 1.0f);
    SetText(hud::kCountdownText, "0   2");
  } else if (countdown > 1.0f) {
    SetTextColour(hud::kCountdownText, 1.0f, 1.0f, 1.0f, 1.0f);
    SetText(hud::kCountdownText, "0   1");
  } else if (countdown > 0.0f) {
    SetTextColour(hud::kCountdownText, 1.0f, 1.0f, 1.0f, 1.0f);
    SetText(hud::kCountdownText, "G   O");
    // Control returns with the "G   O" step, before the count has run out.
    game.SetControlsEnabled(true);
  } else if (hidden_ ? keptTexts_[hud::kCountdownText] : TextShown(hud::kCountdownText)) {
    // Runs once, as hiding the text makes the test above fail on later frames. While the HUD is
    // hidden, the kept bit tells whether the text is wanted.
    WantTextShown(hud::kCountdownText, false);
    WantPictureShown(hud::kLeftBoard, false);
    WantPictureShown(hud::kRightBoard, false);
  }
}

void CHUD::UpdateScore() {
  if (fields_.score == nullptr) {
    return;
  }
  char digits[kScoreDigits + 1];
  WriteScoreDigits(*fields_.score, digits);
  SetText(hud::kScoreText, digits);
}

void CHUD::UpdateTimeBar() {
  if (fields_.remaining == nullptr || fields_.total == nullptr) {
    return;
  }
  // A wave without time, or a fraction that is no number, shows an empty bar.
  float fraction = 0.0f;
  if (*fields_.total > 0.0f) {
    fraction = *fields_.remaining / *fields_.total;
  }
  // NaN is caught first because clamp would pass it through.
  fraction = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  std::size_t chosen = hud::kRedBar;
  // The limits belong to the lower colour: exactly 0.5 is yellow and exactly 0.2 is red.
  if (fraction > 0.5f) {
    chosen = hud::kGreenBar;
  } else if (fraction > 0.2f) {
    chosen = hud::kYellowBar;
  }
  if (C2DRenderInstance* const bar = PictureRecord(chosen)) {
    // The width is in pixels of the 1024-wide layout and needs the screen's scale; x is already a
    // fraction of the screen.
    bar->width = kBarWidth * CGame::GetInstance()->Scale2DX() * fraction;
    bar->x = kBarLeft + kBarShift * fraction;
  }
  for (std::size_t bar : {hud::kGreenBar, hud::kYellowBar, hud::kRedBar}) {
    WantPictureShown(bar, bar == chosen);
  }
}

void CHUD::UpdateGunBar() {
  // With no cooldown running, the bars stay as the carousel left them. The negated test also turns
  // away NaN.
  if (gunCooldown_ == nullptr || !(*gunCooldown_ > 0.0f)) {
    return;
  }
  // Runs from 0 at a full cooldown towards -1 at its end, so frames light up from the first on. At
  // a full span only frame 0 is lit; at half, g is -0.5 and frames 0 to 8 are. The span is a
  // divisor and must not be zero.
  const float g = (*gunCooldown_ - gunCooldownSpan_) / gunCooldownSpan_;
  for (std::size_t i = 0; i < hud::kGunBarCount; ++i) {
    const bool lit = static_cast<float>(i) * kGunFrameStep + g <= 0.0f && selectedSlot_ == 0;
    WantPictureShown(hud::kFirstGunBar + i, lit);
  }
}

// Slides the panel in once someone has arrived in the line and out again when its slots are free,
// and switches a marker for each slot.
void CHUD::UpdateLinePanel(float frameTime) {
  C2DRenderInstance* const panel = PictureRecord(hud::kLinePanel);
  CEndline* const line = fields_.line;
  if (panel == nullptr || line == nullptr) {
    return;
  }
  // A slot without a marker maps to an index one past the last picture, so it never names another
  // piece.
  const auto marker = [](std::int32_t slot) -> std::size_t {
    return slot >= 0 && slot < static_cast<std::int32_t>(hud::kMarkerCount)
               ? hud::kFirstMarker + static_cast<std::size_t>(slot)
               : hud::kPictureCount;
  };
  for (const CEndline::Record& record : line->Records()) {
    if (record.arrived) {
      if (!panel->visible) {
        panel->visible = true;
      }
      // The exact comparison works because the slide below assigns kPanelIn itself on overshoot.
      // Markers therefore wait until the panel has stopped.
      if (panel->x == kPanelIn) {
        SetPictureShown(marker(record.slot), true);
      }
    } else if (record.slot != -1) {
      SetPictureShown(marker(record.slot), false);
    }
  }
  // Stays true in the tutorial, where the slots are not asked, so the panel is sent out there.
  bool allFree = true;
  if (!inTutorial_) {
    const std::size_t slots = std::min(line->SlotPoints().size(), hud::kMarkerCount);
    for (std::size_t j = 0; j < slots; ++j) {
      if (line->IsSlotFree(j)) {
        // Runs after the records, so a free slot's marker ends up hidden even if a record has just
        // shown it.
        SetPictureShown(hud::kFirstMarker + j, false);
      } else {
        allFree = false;
      }
    }
  }
  if (allFree) {
    if (panel->x < kPanelOut) {
      // x is a fraction of the screen, so adding the frame time moves the panel one screen width
      // per second.
      panel->x += frameTime;
    }
    if (panel->x > kPanelOut) {
      panel->x = kPanelOut;
      panel->visible = false;
    }
  } else if (panel->visible) {
    // Only a visible panel slides in, so a slot that is taken but not yet reached does not bring
    // it on.
    if (panel->x > kPanelIn) {
      panel->x -= frameTime;
    }
    if (panel->x < kPanelIn) {
      panel->x = kPanelIn;
    }
  }
}
