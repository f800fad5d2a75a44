/*
 * A hazard holds a sound object from constructor to destructor, and its capsule is worked out
 * afresh from the render instance on each request.
 */
#include "game/level/CHazard.h"

#include "engine/sound/CSoundManager.h"

CHazard::CHazard(std::int32_t kind) : kind_(kind) {
  SetType(GameObjectType::Hazard);
  CSoundManager& sound = CSoundManager::GetInstance();
  SetSoundID(sound.RegisterGameObject());
  radius_ = kind >= 0 && kind <= 2 ? kRadius : 0.0f;
  // The event is posted on the id registered above, so registration has to come first.
  if (kind == 1) {
    sound.PlayEventOnObject(GetSoundID(), kHumEvent);
  }
}

CHazard::~CHazard() {
  CSoundManager::GetInstance().UnregisterGameObject(GetSoundID());
}

void CHazard::Update(float /*frameTime*/) {
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->outlineGroup = 1;
    instance->keyColor = kKeyColor;
  }
  UpdateSoundPosition();
}

void CHazard::GetCapsule(Capsule& out) {
  CVector3 bottom(0, 0, 0);
  if (const CRenderInstance* const instance = GetRenderInstance()) {
    const auto& m = instance->world.m;
    // Row 3 of the world matrix is the translation: at (10, 0, 5) the segment runs from y 0 to y
    // 40.
    bottom = CVector3(m[3][0], m[3][1], m[3][2]);
  }
  out.bottom = bottom;
  out.top = CVector3(bottom.x, bottom.y + kHeight, bottom.z);
  out.radius = radius_;
}
