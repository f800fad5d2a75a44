#pragma once

#include <cstdint>

// The kind of a world object, set by its class's constructor; gameplay tells the kinds
// of the objects it meets apart by it. Classes that no kind test needs to find keep
// None, which no test matches.
enum class GameObjectType : std::int32_t {
  Rur = 0,
  Retiree = 1,
  Hazard = 2,
  Distraction = 3, // and the slot machine
  Endline = 4,     // and the level's exit
  GameLevel = 5,
  Decal = 6, // and the flashing exit sign, and the decals inside the armor suit and retirees
  LaserA = 7,
  TapiocaBullet = 8,
  Effect = 9,
  LevelEntrance = 10,
  Armor = 11,
  None = 12,
};
