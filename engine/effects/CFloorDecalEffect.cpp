#include "engine/effects/CFloorDecalEffect.h"

#include "engine/base/GameServices.h"
#include "engine/effects/CEffectScript.h"
#include "engine/effects/EffectDrawing.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/EffectDraw.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/gfx/GfxMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kDecal = "DECAL";
constexpr float kTwoPi = 6.2831854820251465f;
constexpr float kLayFlat = 1.5707963705062866f;

float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

} // namespace

void CFloorDecalEffect::Load(std::string_view scriptPath) {
  const CEffectScript script(scriptPath);
  if (!script.CheckType("decal")) {
    return;
  }
  duration_ = static_cast<float>(script.Int(CEffectScript::kProperties, "Duration", 0)) / 1000.0f;
  looped_ = script.Int(CEffectScript::kProperties, "Looped", 0) != 0;
  texture_ = GameServices::Video().LoadTexture(script.String(kDecal, "Texture"));
  startScale_ = static_cast<float>(script.Int(kDecal, "StartScale", 1));
  scale_ = startScale_;
  endScale_ = static_cast<float>(script.Int(kDecal, "EndScale", 1));
  const std::int32_t fade = script.Int(kDecal, "AlphaAt", 0);
  fadeLength_ = static_cast<float>(fade) / 1000.0f;
  fade_ = fade != 0;
  startRotation_ = static_cast<float>(script.Int(kDecal, "StartRot", 0)) * kDegreesToRadians;
  endRotation_ = static_cast<float>(script.Int(kDecal, "EndRot", 0)) * kDegreesToRadians;
  startHeight_ = static_cast<float>(script.Int(kDecal, "StartHeight", 0));
  endHeight_ = static_cast<float>(script.Int(kDecal, "EndHeight", 0));
  bobSpeed_ = static_cast<float>(script.Int(kDecal, "SinSpeedTenths", 10)) / 10.0f;
  sineHeight_ = script.Int(kDecal, "SinHeight", 0) != 0;
  elapsed_ = 0.0f;
}

void CFloorDecalEffect::CopyTo(IEffect& target) const {
  auto* const to = dynamic_cast<CFloorDecalEffect*>(&target);
  if (to == nullptr || to == this) {
    return;
  }
  to->looped_ = looped_;
  to->duration_ = duration_;
  to->texture_ = texture_;
  to->fade_ = fade_;
  to->fadeLength_ = fadeLength_;
  to->scale_ = scale_;
  to->rotation_ = rotation_;
  to->height_ = height_;
  to->startScale_ = startScale_;
  to->endScale_ = endScale_;
  to->startRotation_ = startRotation_;
  to->endRotation_ = endRotation_;
  to->startHeight_ = startHeight_;
  to->endHeight_ = endHeight_;
  to->bobSpeed_ = bobSpeed_;
  to->sineHeight_ = sineHeight_;
  to->elapsed_ = 0.0f;
  to->bobPhase_ = 0.0f;
}

void CFloorDecalEffect::Update(float frameTime) {
  elapsed_ += frameTime;
  // A cycle of no length is at its end from the start.
  float t = duration_ > 0.0f ? std::clamp(elapsed_ / duration_, 0.0f, 1.0f) : 1.0f;
  scale_ = Lerp(startScale_, endScale_, t);
  rotation_ = Lerp(startRotation_, endRotation_, t);
  CRenderInstance* const instance = GetRenderInstance();
  if (fade_ && elapsed_ >= duration_ - fadeLength_) {
    t = std::clamp((elapsed_ - (duration_ - fadeLength_)) / fadeLength_, 0.0f, 1.0f);
    if (instance != nullptr) {
      if (!faded_) {
        alphaBeforeFade_ = instance->ambient.a;
        faded_ = true;
      }
      instance->ambient.a = 1.0f - t;
    }
  } else if (faded_) {
    // A looped decal's next cycle shows as the last one did before its fade: left at
    // the faded alpha, a marker would stay unseen until each fade showed it again.
    if (instance != nullptr) {
      instance->ambient.a = alphaBeforeFade_;
    }
    faded_ = false;
  }
  if (sineHeight_) {
    bobPhase_ += frameTime * bobSpeed_;
    // One step is what a frame needs; a phase far past it (a huge speed) is wrapped at
    // once, where repeated steps might never bring it down.
    if (bobPhase_ >= 2.0f * kTwoPi) {
      bobPhase_ = std::fmod(bobPhase_, kTwoPi);
    }
    while (bobPhase_ >= kTwoPi) {
      bobPhase_ -= kTwoPi;
    }
    t = std::sin(bobPhase_);
  }
  height_ = Lerp(startHeight_, endHeight_, t);
  if (!looped_) {
    if (duration_ <= elapsed_) {
      EndEffect();
    }
    return;
  }
  while (duration_ > 0.0f && duration_ <= elapsed_) {
    elapsed_ -= duration_;
  }
}

CMatrix CFloorDecalEffect::World() {
  const CMatrix at = OwnWorld();
  CMatrix scaling;
  CMatrix flat;
  CMatrix turn;
  CMatrix place;
  plat::gfx::MatrixScaling(&scaling, scale_, scale_, scale_);
  plat::gfx::MatrixRotationX(&flat, kLayFlat);
  plat::gfx::MatrixRotationY(&turn, rotation_);
  plat::gfx::MatrixTranslation(&place, at.m[3][0], at.m[3][1] + kLift + height_, at.m[3][2]);
  return scaling.Times(flat).Times(turn).Times(place);
}

void CFloorDecalEffect::Render() {
  const CMatrix wvp = World().Times(view_).Times(projection_);
  const CRenderInstance* const instance = GetRenderInstance();
  // A place of no number, or one too far out for the camera's matrices to carry, has no
  // spot on the screen: the square is left out rather than handed to the device.
  if (instance == nullptr || !wvp.IsFinite()) {
    return;
  }
  const EffectMeshDraw draw = ResolveQuadDraw(*instance);
  if (!draw) {
    return;
  }
  plat::gfx::GfxEffect& effect = *draw.effect;
  DrawWithEffect(effect, "Basic", [&] {
    effect.SetMatrix("gWVP", wvp);
    SetEffectGamma(effect);
    SetEffectTexture(effect, texture_);
    SetEffectColor(effect, "gDiffuseMtrl", instance->diffuse);
    SetEffectColor(effect, "gAmbientMtrl", instance->ambient);
    SetEffectSaturation(effect);
    effect.CommitChanges();
    DrawEffectQuad(*draw.mesh);
  });
}
