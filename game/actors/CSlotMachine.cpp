/*
 * Puts a distraction into the world, lets it ring, fades it out and has the registry destroy it.
 * The constructor works out one world matrix, which places the render instance and, shifted a
 * little, the effect. Update then runs two countdowns in turn: ringingTime_, and fadeTime_ once
 * active_ has dropped. soundPlaying_ links Update to the destructor, which stops the sound of a
 * machine removed while it still rings.
 */
#include "game/actors/CSlotMachine.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/IEffect.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/LiveObjects.h"
#include "game/level/CLevelCollision.h"

CSlotMachine::CSlotMachine(const CMatrix& placement) : CDistraction(4) {
  SetValues(5.0f, 5, 100.0f);
  CMatrix world = placement;
  world.Scale(1.0f, 1.0f, -1.0f);
  world.Translate(0.0f, 0.0f, -24.0f);
  world.RotateYDegrees(90.0f);
  // Overwrites the height left by the steps above, so the placement's own y has no effect: from y
  // = 0 or y = 3 the machine ends up at 8.
  world.m[3][1] = 8.0f;
  fallbackWorld_ = world;
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->CreateLock();
    instance->world = world;
    ReplaceRenderInstance(std::move(instance));
  }
  CMatrix sparkleAt = world;
  sparkleAt.Translate(0.0f, 0.0f, -6.0f);
  if (IEffect* const sparkle = CEffectLibrary::GetInstance().CreateEffect(sparkleAt, kSparkleTemplate, 0)) {
    sparkle_ = sparkle;
    sparkleId_ = sparkle->GetID();
  }

  GameServices::Video().LoadMesh(*this, kMesh, true);
  if (CRenderInstance* const own = GetRenderInstance()) {
    // Set again because loading the mesh can hand the object a fresh instance, which would not
    // carry the matrix given to the first one.
    own->world = world;
    own->culling = true;
    own->translucent = true;
    own->castsShadow = false;
    try {
      GameServices::Registry().AddRenderInstance(this, own);
    } catch (const CPoolBadAlloc&) {
      // Without room in the map the machine rings unseen.
    }
  }
  events_ = CEventSystem::GetInstance();
  collision_ = CLevelCollision::GetInstance();
}

CSlotMachine::~CSlotMachine() {
  // The registry owns the coins, whose script may loop for ever: they go with the
  // machine, or they would shower where it stood and keep their place in the registry.
  if (IGameObject* const sparkle = LiveObject(sparkle_, sparkleId_)) {
    CObjectRegistry& registry = GameServices::Registry();
    registry.RemoveRenderInstance(sparkle);
    registry.DestroyObject(sparkle);
  }
  // Still set only when the ringing was cut short, since Update clears it when the time runs out.
  if (soundPlaying_) {
    if (ISoundEngineApi* const engine = GameServices::Installed().soundEngine) {
      const std::uint32_t id =
          GetSoundID() != 0 ? GetSoundID() : CSoundManager::GetInstance().DefaultGameObject();
      engine->PostEvent(kStopEvent, id);
    }
  }
}

CMatrix& CSlotMachine::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}

void CSlotMachine::Update(float frameTime) {
  if (active_) {
    if (ringingTime_ > 0.0f) {
      // May end below zero, which Duration() reports as 0. The call that crosses zero still
      // returns below; the next one ends the ringing, and the one after that starts the fade.
      ringingTime_ -= frameTime;
      if (!soundPlaying_) {
        UpdateSoundPosition();
        CSoundManager::GetInstance().PlayEventOnObject(GetSoundID(), kRingingEntry);
        soundPlaying_ = true;
      }
      return;
    }
    active_ = false;
    if (soundPlaying_) {
      soundPlaying_ = false;
      if (ISoundEngineApi* const engine = GameServices::Installed().soundEngine) {
        engine->PostEvent(kStopEvent, GetSoundID());
      }
    }
    return;
  }
  if (fadeTime_ <= 0.0f) {
    CObjectRegistry& registry = GameServices::Registry();
    registry.RemoveRenderInstance(this);
    // The machine is gone after this call: nothing of it may be touched.
    registry.DestroyObject(this);
    return;
  }
  fadeTime_ -= frameTime;
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->translucent = true;
    // Opacity follows the time left: with 2.5 of the 5 seconds remaining, alpha is 0.5.
    instance->ambient.a = fadeTime_ / kFadeTime;
  }
}
