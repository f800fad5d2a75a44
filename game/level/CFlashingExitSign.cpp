/*
 * Flips a light and a pair of textures together on one timer. The light sits in the level's list,
 * which may delete it first, so Update reaches it through Light() and carries on without it.
 */
#include "game/level/CFlashingExitSign.h"

#include "engine/base/GameServices.h"
#include "engine/render/CVideoManager.h"
#include "game/level/LevelLights.h"

#include <utility>

CFlashingExitSign::CFlashingExitSign() {
  light_ = AppendLevelLight(MakeLevelPointLight(CVector3(0, 0, 0), 1.0f, 1.0f, 0.8f, kStartIntensity));
  CVideoManager& video = GameServices::Video();
  currentTexture_ = video.LoadTexture(kLitTexture);
  otherTexture_ = video.LoadTexture(kDarkTexture);
}

CFlashingExitSign::~CFlashingExitSign() {
  CVideoManager& video = GameServices::Video();
  video.DropUse(currentTexture_);
  video.DropUse(otherTexture_);
}

CLightRecord* CFlashingExitSign::Light() const {
  // A level loaded since has deleted the light with the rest; the sign then flashes
  // its textures alone.
  return HoldsLevelLight(light_) ? light_ : nullptr;
}

void CFlashingExitSign::Update(float frameTime) {
  CVideoManager& video = GameServices::Video();
  video.AcquireResource(currentTexture_);
  video.AcquireResource(otherTexture_);
  CRenderInstance* const instance = GetRenderInstance();
  CLightRecord* const light = Light();
  if (light != nullptr && instance != nullptr) {
    // Row 3 of the world matrix is its translation, so the light follows the sign.
    const auto& m = instance->world.m;
    light->position = CVector3(m[3][0], m[3][1] + kLightHeight, m[3][2]);
  }
  // Tested before this frame is added: with frames of 0.5 the third update flips. Time beyond the
  // period is dropped, and one update flips at most once.
  if (elapsed_ >= period_) {
    if (light != nullptr) {
      light->intensity = light->intensity > 0.0f ? 0.0f : kLitIntensity;
    }
    elapsed_ = 0.0f;
    std::swap(currentTexture_, otherTexture_);
    if (instance != nullptr) {
      video.SetMeshTexture(instance->meshIndex, currentTexture_);
    }
  }
  elapsed_ += frameTime;
}
