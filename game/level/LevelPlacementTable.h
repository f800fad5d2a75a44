#pragma once

#include <cstdint>

// The loader's table of placement types: what a placement of each type becomes, which
// of the level's lists keeps it, and how its common finish dresses it.

enum class PlacedKind : std::uint8_t {
  Nothing, // types 0, 20 and 21
  Decal,
  FlashingExitSign,
  Hazard, // kind in the row's detail
  Entrance,
  Exit,
  // A type 6 distraction also gets the level's point light.
  Distraction, // kind in the row's detail
  EndLine,
  SlotPoint,
  ExitPoint,
  SpawnPoint,
  Armor,
};

enum class LevelList : std::uint8_t { None, Hideable, Group, FrontPiece, Slot, Fading };

struct PlacementRow {
  PlacedKind kind = PlacedKind::Decal;
  LevelList list = LevelList::None;
  // Handed to the registry when it is made; the common finish hands over the other
  // objects but decals, which the level keeps.
  bool registered = false;
  // The object finishes itself: no common finish.
  bool ownFinish = false;
  // The hazard's or the distraction's kind.
  std::int32_t detail = 0;
};

// Any type from 1 up that the table does not name is a plain decal.
PlacementRow PlacementRowOf(std::int32_t type);

struct PlacementFinish {
  // The mesh is drawn with the textured effect (and the object is translucent).
  bool texturedEffect = false;
  bool translucent = false;
  bool culling = true;
  std::int32_t outlineGroup = 0;
  bool castsShadow = true;
  // The visual effect made at the placement, -1 for none.
  std::int32_t effectTemplate = -1;
};

PlacementFinish PlacementFinishOf(std::int32_t type);
