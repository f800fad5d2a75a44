#include "game/actors/CDistraction.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/GameServices.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/CArmor.h"
#include "game/actors/RetireeLinks.h"
#include "game/level/LevelItemMaker.h"

namespace {

IGameObject* MakeDistraction(std::int32_t kind) {
  return PoolNew<CDistraction>(kind);
}

void PlaceArmor(const CVector3& at) {
  CArmor::Place(at);
}

// The level places distractions and armor suits without knowing their classes: they
// are handed to it before the program (or a test) starts.
const bool g_levelItemsInstalled = (SetLevelItemMaker({&MakeDistraction, &PlaceArmor}), true);

} // namespace

CDistraction::KindValues CDistraction::ValuesOf(std::int32_t kind) {
  switch (kind) {
  case 0:
    return {10.0f, 1, 100.0f, 75, 0x8AF44D47u};
  case 1:
    return {5.0f, 2, 80.0f, 76, 0x2518C6EFu};
  case 2:
    return {15.0f, 1, 100.0f, 77, 0x891E1529u};
  case 3:
    return {35.0f, 2, 80.0f, -1, 0u};
  case 4:
    // The slot machine sets its own values and starts its sound when it rings.
    return {0.0f, 0, 0.0f, -1, 0xC3AC2E92u};
  default:
    return {};
  }
}

CDistraction::CDistraction(std::int32_t kind) : kind_(kind) {
  SetType(GameObjectType::Distraction);
  CSoundManager& sound = CSoundManager::GetInstance();
  SetSoundID(sound.RegisterGameObject());
  const KindValues values = ValuesOf(kind);
  strength_ = values.strength;
  priority_ = values.priority;
  radius_ = values.radius;
  if (values.loopEntry >= 0) {
    sound.PlayEventOnObject(GetSoundID(), values.loopEntry);
  }
}

CDistraction::~CDistraction() {
  // No retiree may keep a pointer to a distraction that is gone.
  ForgetInEveryRetiree(*this);
  CSoundManager& sound = CSoundManager::GetInstance();
  const std::uint32_t stop = ValuesOf(kind_).stopEvent;
  if (stop != 0) {
    if (ISoundEngineApi* const engine = GameServices::Installed().soundEngine) {
      const std::uint32_t id = GetSoundID() != 0 ? GetSoundID() : sound.DefaultGameObject();
      engine->PostEvent(stop, id);
    }
  }
  sound.UnregisterGameObject(GetSoundID());
}

void CDistraction::SetValues(float strength, std::int32_t priority, float radius) {
  strength_ = strength;
  priority_ = priority;
  radius_ = radius;
}

void CDistraction::Update(float /*frameTime*/) {
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->keyColor = kKeyColor;
    instance->outlineGroup = 3;
  }
  UpdateSoundPosition();
}

void CDistraction::Body(float radius, Capsule& out) const {
  const CVector3 at = GetPosition();
  out.bottom = at;
  out.top = CVector3(at.x, at.y + kHeight, at.z);
  out.radius = radius;
}

void CDistraction::GetAttractionBody(Capsule& out) const {
  Body(radius_, out);
}

void CDistraction::GetReachBody(Capsule& out) const {
  Body(kReachRadius, out);
}
