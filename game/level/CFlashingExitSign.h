#pragma once

#include "game/level/CDecal.h"

#include <cstdint>

struct CLightRecord;

// An exit sign that carries its own light: every second the light goes dark or comes
// back (at 20), and the sign swaps its two textures.
class CFlashingExitSign : public CDecal {
public:
  static constexpr float kFlashPeriod = 1.0f;
  static constexpr float kStartIntensity = 25.0f;
  static constexpr float kLitIntensity = 20.0f;
  // The light hangs this far above the sign.
  static constexpr float kLightHeight = 25.0f;
  static constexpr const char* kLitTexture = "../resources/Levels/T_Sign_D.png";
  static constexpr const char* kDarkTexture = "../resources/Levels/T_Sign2_D.png";

  // Its light (yellowish white, 25) joins the level's lights; both textures are loaded,
  // the lit one current.
  CFlashingExitSign();
  // Gives back its uses of the two textures. The light stays in the list until the
  // next level load deletes it.
  ~CFlashingExitSign() override;

  void Update(float frameTime) override;

  // Null when there is no light list, or once a load has deleted the light.
  CLightRecord* Light() const;
  std::int32_t CurrentTexture() const { return currentTexture_; }
  std::int32_t OtherTexture() const { return otherTexture_; }
  float Elapsed() const { return elapsed_; }

private:
  float period_ = kFlashPeriod;
  float elapsed_ = 0.0f;
  CLightRecord* light_ = nullptr;
  std::int32_t currentTexture_ = -1;
  std::int32_t otherTexture_ = -1;
};
