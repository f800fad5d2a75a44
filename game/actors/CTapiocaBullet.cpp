/*
 * Flies a cup along a path copied from the gun, lands it, and keeps it as food until it fades and
 * the registry destroys it. Update drives these phases in order, with landed_ switching from
 * flight to the countdown of life_ and then fade_. Retirees reach the cup through its capsules,
 * SetEater and OnEaten, while the removal notice keeps eater_ from pointing at a retiree that is
 * gone. Effects are held as a pointer with an ID, because they can end themselves at any time.
 */
#include "game/actors/CTapiocaBullet.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/IEffect.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/CGun.h"
#include "game/actors/LiveObjects.h"
#include "game/actors/RetireeLinks.h"
#include "game/actors/RetireeRemovalNotice.h"

namespace {

// The two 72s go to different sound calls, PlayEventOnObject and PlaySound, so they are separate
// constants and changing one must not change the other.
constexpr std::int32_t kFlightSound = 72;
constexpr std::uint32_t kLandingCue = 72;
constexpr std::int32_t kLandingSound = 43;

} // namespace

CTapiocaBullet::CTapiocaBullet(const CGun& gun) {
  for (CMatrix& m : path_) {
    m = CMatrix();
  }
  fallbackWorld_ = gun.World();
  CSoundManager& sound = CSoundManager::GetInstance();
  soundObject_ = sound.RegisterGameObject();
  SetSoundID(soundObject_);
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->CreateLock();
    instance->world = fallbackWorld_;
    ReplaceRenderInstance(std::move(instance));
  }
  sound.PlayEventOnObject(soundObject_, kFlightSound);
  GameServices::Video().LoadMesh(*this, kMesh, false);
  // The first load of the file hands the cup a fresh instance, which starts where the
  // gun is too.
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->world = fallbackWorld_;
    try {
      GameServices::Registry().AddRenderInstance(this, instance);
    } catch (const CPoolBadAlloc&) {
      // Without room in the map the cup flies unseen.
    }
    instance->translucent = true;
  }
  SetType(GameObjectType::TapiocaBullet);
  // The matrices are copied by value, so the gun's dots may move on while the cup is in flight.
  for (std::int32_t i = 0; i < kPathLength; ++i) {
    path_[static_cast<std::size_t>(i)] = const_cast<CTarget&>(gun.Dot(i)).World();
  }
  landingIndex_ = gun.LandingIndex();
  SubscribeRetireeRemoval(this);
}

CTapiocaBullet::~CTapiocaBullet() {
  // The render map must not keep the instance of a cup that is gone: one made when the
  // registry had no room left to keep it goes without ever being updated.
  GameServices::Registry().RemoveRenderInstance(this);
  UnsubscribeRetireeRemoval(this);
  CSoundManager::GetInstance().UnregisterGameObject(soundObject_);
  ForgetInEveryRetiree(*this);
  eater_ = nullptr;
}

CMatrix& CTapiocaBullet::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}

const CMatrix& CTapiocaBullet::World() const {
  return const_cast<CTapiocaBullet*>(this)->World();
}

// Looks the effect up by pointer and ID, so a splash that has ended itself gives null instead of a
// stale pointer.
IEffect* CTapiocaBullet::SplashEffect() const {
  return static_cast<IEffect*>(LiveObject(splash_, splashId_));
}

void CTapiocaBullet::SetEater(CRetiree* eater) {
  eater_ = eater;
  taken_ = eater != nullptr;
}

void CTapiocaBullet::OnRetireeRemoved(const CRetiree& retiree) {
  if (eater_ == &retiree) {
    eater_ = nullptr;
  }
}

// An upright segment 5 units tall, starting at the cup's position; the sensing capsule reuses it
// and widens only the radius.
void CTapiocaBullet::GetEatingCapsule(Capsule& out) const {
  const CMatrix& w = World();
  out.bottom = CVector3(w.m[3][0], w.m[3][1], w.m[3][2]);
  out.top = CVector3(w.m[3][0], w.m[3][1] + 5.0f, w.m[3][2]);
  out.radius = kEatingRadius;
}

void CTapiocaBullet::GetSensingCapsule(Capsule& out) const {
  GetEatingCapsule(out);
  out.radius = kSensingRadius;
}

void CTapiocaBullet::Update(float dt) {
  UpdateSoundPosition();
  if (splash_ != nullptr) {
    if (SplashEffect() == nullptr) {
      splash_ = nullptr; // it ended itself
    } else if (splashTimer_ > 0.0f) {
      splashTimer_ -= dt;
    } else {
      // The effect is only let go of here, not destroyed. From now on OnEaten finds no splash and
      // leaves no stain.
      splash_ = nullptr;
    }
  }
  if (!landed_) {
    stepTime_ += dt;
    // A long frame takes several steps: from zero, 0.03 s gives two steps of 1/70 s and leaves
    // about 0.0014 s for the next frame.
    while (stepTime_ > kStepTime) {
      ++pathIndex_;
      stepTime_ -= kStepTime;
    }
    // Lands once the index has passed the landing dot, so the interpolation below never goes
    // beyond landingIndex_. An index of -1 lands on the first call.
    if (pathIndex_ >= landingIndex_ + 1) {
      Land();
    } else {
      const float t = 1.0f - stepTime_ * 70.0f;
      if (pathIndex_ == 0) {
        // Copied first because World() is also the output, which would otherwise be overwritten
        // while it is being read.
        CMatrix current = World();
        CMatrix::Interpolate(current, path_[0], t, World());
      } else {
        CMatrix::Interpolate(path_[static_cast<std::size_t>(pathIndex_ - 1)],
                             path_[static_cast<std::size_t>(pathIndex_)], t, World());
        ++pathIndex_;
      }
    }
    return;
  }
  life_ -= dt;
  if (life_ > 0.0f) {
    return;
  }
  if (CRenderInstance* const instance = GetRenderInstance()) {
    // fade_ runs from 0.5 to 0 at half speed, so doubling it gives an alpha from 1 to 0 over one
    // second: after 0.5 s, fade_ is 0.25 and alpha 0.5.
    instance->ambient.a = 2.0f * fade_;
  }
  fade_ -= dt / 2.0f;
  if (fade_ <= 0.0f) {
    CObjectRegistry& registry = GameServices::Registry();
    registry.RemoveRenderInstance(this);
    registry.DestroyObject(this);
  }
}

void CTapiocaBullet::Land() {
  // An index outside the path falls back to the last dot, 69.
  const std::int32_t index =
      landingIndex_ >= 0 && landingIndex_ < kPathLength ? landingIndex_ : kPathLength - 1;
  World() = path_[static_cast<std::size_t>(index)];
  landed_ = true;
  CSoundManager& sound = CSoundManager::GetInstance();
  sound.PlaySound(kLandingCue, soundObject_);
  sound.PlayEventOnObject(soundObject_, kLandingSound);
  CEffectLibrary& effects = CEffectLibrary::GetInstance();
  splash_ = effects.CreateEffect(World(), kSplashTemplate, 0);
  splashId_ = splash_ != nullptr ? splash_->GetID() : 0;
  // The splatter takes only the cup's position, so the tilt of the last path matrix does not carry
  // over to it; the splash above gets the full matrix.
  CMatrix upright;
  upright.SetIdentity();
  upright.m[3][0] = World().m[3][0];
  upright.m[3][1] = World().m[3][1];
  upright.m[3][2] = World().m[3][2];
  effects.CreateEffect(upright, kSplatterTemplate, 0);
}

void CTapiocaBullet::OnEaten() {
  IEffect* const old = SplashEffect();
  if (old == nullptr) {
    splash_ = nullptr;
    return;
  }
  const CRenderInstance* const oldInstance = old->GetRenderInstance();
  // Copied before the old splash is updated below, as its instance may go with it.
  CMatrix at = oldInstance != nullptr ? oldInstance->world : World();
  IEffect* const stain = CEffectLibrary::GetInstance().CreateEffect(at, kStainTemplate, 0);
  // The splash plays out to its end at once; it may end itself, so it is not touched
  // afterwards.
  old->Update(kSplashTime);
  // The stain takes over the splash's slot but splashTimer_ is not restarted, so it is followed
  // only for what remains of the 5.5 s.
  splash_ = stain;
  splashId_ = stain != nullptr ? stain->GetID() : 0;
}
