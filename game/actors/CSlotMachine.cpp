#include "game/actors/CSlotMachine.h"

CSlotMachine::CSlotMachine(const CMatrix& placement) {
  SetType(GameObjectType::Distraction);
  CMatrix world = placement;
  world.Scale(1.0f, 1.0f, -1.0f);
  world.Translate(0.0f, 0.0f, -24.0f);
  world.RotateYDegrees(90.0f);
  world.m[3][1] = 8.0f;
  fallbackWorld_ = world;
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->CreateLock();
    instance->world = world;
    ReplaceRenderInstance(std::move(instance));
  }
}

CMatrix& CSlotMachine::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}
