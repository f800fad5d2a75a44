#pragma once

#include "engine/math/CVector3.h"

#include <cstdint>

class IGameObject;

// How the level makes the items it places: the distractions and the armor suit belong
// to the world's objects above the level, which install their makers here. Without a
// maker the placement builds nothing.
struct LevelItemMaker {
  // A distraction of `kind` from the pool, or null; the loader finishes it as any placed
  // object.
  IGameObject* (*distraction)(std::int32_t kind) = nullptr;
  // An armor suit standing at `at`, owned by the registry.
  void (*armor)(const CVector3& at) = nullptr;
};

void SetLevelItemMaker(const LevelItemMaker& maker);
const LevelItemMaker& GetLevelItemMaker();
