// The score pop-up: the points line, the lines stacked above it and the full line's
// portrait, fading out together over five seconds.
#include "flow/hud/CHUD.h"

#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"

#include <cstdio>
#include <initializer_list>

namespace {

constexpr float kFirstLineY = 0.27f;
constexpr float kLineStep = 0.07f;
constexpr float kPortraitIn = 0.9f;
constexpr float kPortraitOut = 1.15f;
constexpr float kPortraitY = -0.15f;
constexpr float kPortraitSpeed = 2.0f;

constexpr const char* kComboLines[] = {"2x Small Group Combo", "5x Medium Group Combo",
                                       "8x Large Group Combo", "10x Full Line Combo"};
constexpr const char* kBonusLines[] = {"+3 All Waddler Bonus", "+2 All Walker Bonus", "+1 All Wheeler Bonus"};
constexpr std::int32_t kFullLine = 4;

} // namespace

void CHUD::ShowScore(std::uint32_t amount, std::int32_t combo, std::uint32_t multiplier, std::int32_t bonus,
                     bool overachiever) {
  if (!built_) {
    return;
  }
  popupTime_ = kPopupTime;
  char text[32];
  std::snprintf(text, sizeof text, "%u Points", static_cast<unsigned>(amount));
  SetText(hud::kPointsLine, text);
  // Kinds past the table take no line.
  if (multiplier > 1) {
    std::snprintf(text, sizeof text, "Total Multiplier: %ux", static_cast<unsigned>(multiplier));
    SetText(hud::kMultiplierLine, text);
    SetTextShown(hud::kMultiplierLine, true);
    if (combo >= 1 && combo <= kFullLine) {
      SetTextShown(hud::kComboLine, true);
      SetText(hud::kComboLine, kComboLines[combo - 1]);
      if (combo == kFullLine) {
        if (C2DRenderInstance* const portrait = PictureRecord(hud::kPortrait)) {
          portrait->visible = true;
          portrait->x = kPortraitOut;
          portrait->y = kPortraitY;
        }
        PlaySound(kFullLineSound);
      }
    }
  }
  if (bonus >= 1 && bonus <= 3) {
    SetTextShown(hud::kBonusLine, true);
    SetText(hud::kBonusLine, kBonusLines[bonus - 1]);
  }
  if (overachiever) {
    SetTextShown(hud::kOverachieverLine, true);
  }
  // Every line shown takes a place, those an earlier group showed that are still in
  // view too: stacked only by this group's lines, a line left from a group scored just
  // before sat on the first place, over this group's own line there.
  float y = kFirstLineY;
  for (std::size_t i : {hud::kComboLine, hud::kBonusLine, hud::kOverachieverLine, hud::kMultiplierLine}) {
    if (CBitTextRecord* const line = TextRecord(i)) {
      line->y = y;
      if (line->visible != 0) {
        y += kLineStep;
      }
    }
  }
}

void CHUD::UpdatePopup(float frameTime) {
  if (popupTime_ > 0.0f) {
    WantTextShown(hud::kPointsLine, true);
    for (std::size_t i :
         {hud::kPointsLine, hud::kComboLine, hud::kBonusLine, hud::kOverachieverLine, hud::kMultiplierLine}) {
      SetTextColour(i, 1.0f, 1.0f, 0.0f, popupTime_ * 0.2f);
    }
    C2DRenderInstance* const portrait = PictureRecord(hud::kPortrait);
    if (portrait == nullptr || !portrait->visible) {
      return;
    }
    if (popupTime_ > 4.0f) {
      if (portrait->x > kPortraitIn) {
        portrait->x -= kPortraitSpeed * frameTime;
      } else {
        portrait->x = kPortraitIn;
      }
      portrait->y = kPortraitY;
    } else if (popupTime_ <= 3.75f) {
      if (portrait->x < kPortraitOut) {
        portrait->x += kPortraitSpeed * frameTime;
      } else {
        portrait->x = kPortraitOut;
      }
      portrait->y = kPortraitY;
    }
    return;
  }
  for (std::size_t i :
       {hud::kMultiplierLine, hud::kOverachieverLine, hud::kBonusLine, hud::kPointsLine, hud::kComboLine}) {
    WantTextShown(i, false);
  }
  WantPictureShown(hud::kPortrait, false);
}
