/*
 * Runs a logo as a small state machine on its sprite record's brightness: phase 0 brightens, phase
 * 1 holds and then darkens. One branch runs per update, and the picture takes the back buffer's
 * size each time.
 */
#include "flow/menus/CFadingLogo.h"

#include "engine/core/CEventSystem.h"
#include "engine/render/C2DRenderInstance.h"
#include "flow/menus/MenuServices.h"

namespace {

constexpr std::int32_t kLogoEndedEvent = 0;

} // namespace

CFadingLogo::CFadingLogo(const char* texture, float height, std::int32_t soundIndex)
    : CMenuSprite({texture, 0.5f, -0.5f, 1024.0f, height, 0.0f, 0, true}), soundIndex_(soundIndex) {}

void CFadingLogo::Update(float frameTime) {
  // Comes before the record test, so a logo without a picture still posts its sound.
  if (soundPosted_ == 0) {
    PlayMenuSound(soundIndex_);
    soundPosted_ = 1;
  }
  if (record == nullptr) {
    return;
  }
  const BackBufferSize screen = CurrentBackBuffer();
  record->width = static_cast<float>(screen.width);
  record->height = static_cast<float>(screen.height);
  float& brightness = record->brightness;
  // With frames of 0.4 the brightness goes 0.4, 0.8, 1.2; the next update sets it back to 1 and
  // enters phase 1, and the hold counts from the update after.
  if (brightness < 1.0f && phase_ == 0) {
    brightness += frameTime;
  } else if (brightness >= 1.0f && phase_ == 0) {
    phase_ = 1;
    brightness = 1.0f;
  } else if (phase_ == 1 && holdElapsed_ < holdDuration_) {
    holdElapsed_ += frameTime;
  } else if (brightness > 0.0f && phase_ == 1) {
    brightness -= frameTime;
  } else if (brightness <= 0.0f && phase_ == 1) {
    CEventSystem::GetInstance()->PostEvent(kLogoEndedEvent, 0);
  }
}
