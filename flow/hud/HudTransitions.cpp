// The HUD's moving pieces: the level and wave banner, the logo transition and the
// rotating layers of the win cut-scene.
#include "flow/hud/CHUD.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/ui2d/C2DObject.h"
#include "game/play/CTestingState.h"

#include <algorithm>

namespace {

constexpr float kBannerX = 0.38f;
constexpr float kBannerHangY = -0.7f;
constexpr float kBannerStartY = -1.2f;
// Level 2's first banners are skipped.
constexpr std::int32_t kSkippedLevel = 2;
constexpr std::int32_t kSkippedBanners = 3;
constexpr std::int32_t kLevelPictures = 2;
constexpr std::int32_t kWavePictures = 4;

constexpr float kLogoSize = 128.0f;
constexpr float kLogoBackSpin = 12.5f;
constexpr float kFullTurn = 6.28319f;
constexpr float kRadiansPerDegree = 0.0174533f;

struct BannerPose {
  float x;
  float y;
  float angle;
};

// Where the banner is in `step` with `t` seconds of it left.
BannerPose PoseOf(std::int32_t step, float t) {
  switch (step) {
  case 0:
    return {kBannerX, 0.5f * (1.0f - 2.0f * t) + kBannerStartY, 0.0f};
  case 1:
    return {kBannerX, kBannerHangY, 0.0f};
  case 2:
    return {kBannerX, kBannerHangY, -(1.0f - 4.0f * t) * 2.4434609f};
  case 3:
    return {kBannerX, kBannerHangY, (1.0f - t / 0.18f) * 1.5707964f - 2.4434609f};
  case 4:
    return {kBannerX, kBannerHangY, (1.0f - 8.0f * t) * -0.7853982f - 0.8726646f};
  case 5:
    return {kBannerX, kBannerHangY, (1.0f - 8.0f * t) * 0.3490658f - 1.6580628f};
  case 6:
    return {kBannerX, kBannerHangY, -1.3089969f};
  case 7:
    return {kBannerX, (1.0f - t / 0.8f) * 2.0f + kBannerHangY, -1.3089969f};
  default:
    return {0.0f, 0.0f, 0.0f};
  }
}

} // namespace

void CHUD::ShowWaveIntro(std::int32_t level, std::int32_t wave) {
  if (!built_) {
    return;
  }
  if (!bannerSoundPosted_) {
    if (level == kSkippedLevel) {
      CTestingState& play = CTestingState::GetInstance();
      play.SetBannerCount(play.BannerCount() + 1);
      if (play.BannerCount() <= kSkippedBanners) {
        return;
      }
    }
    bannerSoundPosted_ = true;
    PlaySound(kBannerSound);
  }
  // Numbers past the pictures show the last; below 1, the first.
  level = std::clamp(level, 1, kLevelPictures);
  wave = std::clamp(wave, 1, kWavePictures);
  const std::size_t levelPicture = hud::kFirstLevelNumber + static_cast<std::size_t>(level - 1);
  const std::size_t wavePicture = hud::kFirstWaveNumber + static_cast<std::size_t>(wave - 1);
  // A banner still running shows the numbers it was started with, and only the current
  // numbers are moved and hidden by the banner's steps: one replaced here would stay on
  // the screen wherever it hung. Hidden by the shop, its kept visibility goes too.
  if (bannerLevelPicture_ != levelPicture) {
    WantPictureShown(bannerLevelPicture_, false);
  }
  if (bannerWavePicture_ != wavePicture) {
    WantPictureShown(bannerWavePicture_, false);
  }
  bannerLevelPicture_ = levelPicture;
  bannerWavePicture_ = wavePicture;
  bannerStep_ = 0;
  bannerStepTime_ = kBannerStepTimes[0];
  bannerRunning_ = true;
  for (std::size_t i : {hud::kBannerBoard, bannerLevelPicture_, bannerWavePicture_}) {
    if (C2DRenderInstance* const picture = PictureRecord(i)) {
      picture->x = kBannerX;
      picture->y = kBannerStartY;
    }
    // The shop starts its wave's banner over the HUD it hides, and no frame of the HUD
    // moves it there: shown at once, its foot hung in at the top of the shop's screen
    // for the whole visit. It shows when the HUD does, and the checkout starts it again.
    WantPictureShown(i, true);
  }
}

void CHUD::UpdateWaveIntro(float frameTime) {
  if (!built_) {
    return;
  }
  // The steps run on while no banner shows, and stop at the last.
  if (bannerStep_ < kBannerSteps) {
    bannerStepTime_ -= frameTime;
    if (bannerStepTime_ <= 0.0f) {
      ++bannerStep_;
      bannerStepTime_ =
          bannerStep_ < kBannerSteps ? kBannerStepTimes[static_cast<std::size_t>(bannerStep_)] : 0.0f;
    }
  }
  if (!bannerRunning_) {
    return;
  }
  const BannerPose pose = PoseOf(bannerStep_, bannerStepTime_);
  const bool over = bannerStep_ >= kBannerSteps;
  for (std::size_t i : {hud::kBannerBoard, bannerLevelPicture_, bannerWavePicture_}) {
    if (C2DRenderInstance* const picture = PictureRecord(i)) {
      picture->x = pose.x;
      picture->y = pose.y;
      picture->angle = pose.angle;
    }
    if (over) {
      WantPictureShown(i, false);
    }
  }
  if (over) {
    bannerRunning_ = false;
    bannerSoundPosted_ = false;
  }
}

void CHUD::ShowLogoTransition(bool show) {
  if (!built_) {
    return;
  }
  logoFinished_ = !show;
  for (std::size_t i : {hud::kBlackBackdrop, hud::kLogoBack, hud::kLogo}) {
    SetPictureShown(i, show);
  }
  if (!show) {
    logoSoundPosted_ = false;
  }
}

void CHUD::UpdateLogoTransition(float frameTime) {
  if (!built_) {
    return;
  }
  if (logoFinished_) {
    ShowLogoTransition(false);
    return;
  }
  if (!logoSoundPosted_) {
    PlaySound(kLogoSound);
    logoSoundPosted_ = true;
  }
  if (C2DRenderInstance* const back = PictureRecord(hud::kLogoBack)) {
    if (back->angle > kFullTurn) {
      back->angle = 0.0f;
    } else {
      back->angle -= kLogoBackSpin * frameTime;
    }
  }
  C2DRenderInstance* const logo = PictureRecord(hud::kLogo);
  const auto size = [&](float t) {
    if (logo != nullptr && t > 0.0f) {
      logo->width = kLogoSize / t;
      logo->height = kLogoSize / t;
    }
  };
  if (logoZoomingIn_) {
    logoTime_ -= frameTime;
    if (logoTime_ > 0.0f) {
      size(logoTime_);
    } else {
      logoTime_ = 0.0f;
      logoZoomingIn_ = false;
    }
  } else {
    logoTime_ += frameTime;
    if (logoTime_ < 1.0f) {
      size(logoTime_);
    } else {
      logoTime_ = 1.0f;
      logoZoomingIn_ = true;
      logoFinished_ = true;
    }
  }
}

void CHUD::UseHeroLogo() {
  if (!built_ || !logoFinished_) {
    return;
  }
  C2DObject*& logo = pictures_[hud::kLogo];
  if (logo != nullptr) {
    C2DRenderInstance* const record = logo->record;
    {
      CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
      GameServices::Registry().RemoveSprite(logo->id);
    }
    PoolDelete(logo);
    PoolDelete(record);
  }
  logo = NewPicture(hud::kHeroLogoFile, 0.5f, -0.5f, kLogoSize, kLogoSize);
  if (logo != nullptr && logo->record != nullptr) {
    logo->record->visible = false;
    logo->record->layer = 4;
  }
}

void CHUD::ShowTransitionLayers(bool show) {
  if (!built_) {
    return;
  }
  layersFinished_ = !show;
  for (std::size_t i : {hud::kBlackBackdrop, hud::kSpaceLayer, hud::kSkyLayer, hud::kBuildingsLayer,
                        hud::kBusLayer, hud::kEarthLayer, hud::kCoreLayer}) {
    if (C2DRenderInstance* const picture = PictureRecord(i)) {
      // The black backdrop is the logo transition's too. The HUD's every frame hides
      // the finished layers again; while the logo turns, that must leave its backdrop,
      // or the spinning back shows the live scene at its corners.
      const bool logoRunning = i == hud::kBlackBackdrop && !logoFinished_;
      picture->visible = show || logoRunning;
      picture->angle = 0.0f;
    }
  }
  layerTime_ = kLayerTransitionTime;
}

void CHUD::UpdateTransitionLayers(float frameTime) {
  if (!built_) {
    return;
  }
  if (layersFinished_) {
    ShowTransitionLayers(false);
    return;
  }
  if (layerTime_ <= 0.0f) {
    layersFinished_ = true;
    return;
  }
  layerTime_ = std::max(layerTime_ - frameTime, 0.0f);
  const float p = (kLayerTransitionTime - layerTime_) / kLayerTransitionTime;
  const auto turn = [&](std::size_t index, auto&& change) {
    if (C2DRenderInstance* const picture = PictureRecord(index)) {
      change(picture->angle);
    }
  };
  turn(hud::kSpaceLayer, [&](float& a) { a = p * 180.0f * kRadiansPerDegree; });
  turn(hud::kSkyLayer, [&](float& a) { a += 15.0f * kRadiansPerDegree * frameTime; });
  turn(hud::kBuildingsLayer, [&](float& a) { a = p * 270.0f * kRadiansPerDegree; });
  turn(hud::kEarthLayer, [&](float& a) { a = p * 270.0f * kRadiansPerDegree; });
  turn(hud::kCoreLayer, [&](float& a) { a -= 20.0f * kRadiansPerDegree * frameTime; });
}
