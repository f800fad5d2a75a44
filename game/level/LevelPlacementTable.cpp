/*
 * Maps a placement's type number to two fixed records, without keeping any state. PlacementRowOf
 * says what is built and which list keeps it. PlacementFinishOf says how the common finish dresses
 * it and does not look at the row, so a caller has to check `ownFinish` itself. Both have an
 * answer for types they do not name.
 */
#include "game/level/LevelPlacementTable.h"

namespace {

bool Between(std::int32_t type, std::int32_t low, std::int32_t high) {
  return type >= low && type <= high;
}

// The flags go by position, `registered` and then `ownFinish`, so a row with a detail must spell
// out both before it.
PlacementRow Row(PlacedKind kind, LevelList list, bool registered = false, bool ownFinish = false,
                 std::int32_t detail = 0) {
  PlacementRow row;
  row.kind = kind;
  row.list = list;
  row.registered = registered;
  row.ownFinish = ownFinish;
  row.detail = detail;
  return row;
}

} // namespace

PlacementRow PlacementRowOf(std::int32_t type) {
  switch (type) {
  case 0:
  case 20:
  case 21:
    return Row(PlacedKind::Nothing, LevelList::None, false, true);
  case 4:
  case 19:
  case 28:
  case 31:
  case 32:
  case 33:
  case 79:
  case 90:
    return Row(PlacedKind::Decal, LevelList::Hideable);
  case 5:
    // The detail does not follow the order of the types: types 6, 9, 5 and 60 give distractions 0,
    // 1, 2 and 3.
    return Row(PlacedKind::Distraction, LevelList::None, false, false, 2);
  case 6:
    return Row(PlacedKind::Distraction, LevelList::None, false, false, 0);
  case 8:
    return Row(PlacedKind::Hazard, LevelList::None, false, false, 0);
  case 9:
    return Row(PlacedKind::Distraction, LevelList::Hideable, false, false, 1);
  case 10:
    return Row(PlacedKind::EndLine, LevelList::None);
  case 11:
  case 15:
    return Row(PlacedKind::Entrance, LevelList::Hideable, true, true);
  case 12:
    return Row(PlacedKind::Exit, LevelList::Hideable, true, true);
  case 16:
    return Row(PlacedKind::Hazard, LevelList::None, false, false, 1);
  case 22:
    return Row(PlacedKind::SlotPoint, LevelList::None, false, true);
  case 27:
    return Row(PlacedKind::ExitPoint, LevelList::None, false, true);
  case 29:
  case 41:
  case 42:
  case 43:
  case 44:
  case 75:
    return Row(PlacedKind::Decal, LevelList::Group);
  case 34:
    return Row(PlacedKind::Decal, LevelList::FrontPiece);
  case 38:
    return Row(PlacedKind::FlashingExitSign, LevelList::Hideable, true);
  case 49:
    return Row(PlacedKind::SpawnPoint, LevelList::None, false, true);
  case 52:
    return Row(PlacedKind::Armor, LevelList::None, false, true);
  case 60:
    return Row(PlacedKind::Distraction, LevelList::Hideable, true, false, 3);
  case 68:
    return Row(PlacedKind::Decal, LevelList::Fading, true);
  default:
    break;
  }
  // Reached only by types the switch did not return for, so a case above wins over a range here;
  // type 75, just past this range, is already a grouped decal.
  if (type == 58 || Between(type, 69, 74)) {
    return Row(PlacedKind::Decal, LevelList::Hideable, true);
  }
  if (Between(type, 62, 67)) {
    return Row(PlacedKind::Decal, LevelList::Slot, true);
  }
  // Negative types build nothing, while type 1, for one, passes all these tests and becomes a
  // plain decal in no list.
  if (type < 0) {
    return Row(PlacedKind::Nothing, LevelList::None, false, true);
  }
  return Row(PlacedKind::Decal, LevelList::None);
}

PlacementFinish PlacementFinishOf(std::int32_t type) {
  PlacementFinish finish;
  switch (type) {
  case 31:
  case 32:
  case 55:
    finish.texturedEffect = true;
    finish.translucent = true;
    break;
  case 61:
    finish.translucent = true;
    break;
  case 89:
    finish.translucent = true;
    finish.culling = false;
    break;
  case 5:
  case 53:
  case 54:
    finish.culling = false;
    break;
  case 14:
  case 59:
    finish.outlineGroup = 3;
    break;
  default:
    break;
  }
  if (type == 9 || type == 17 || type == 19 || type == 28 || type == 33) {
    finish.castsShadow = false;
  }
  // These tests stand outside the switch, so they add to what it set: type 5 ends up with culling
  // off and effect template 1.
  if (type == 16) {
    finish.effectTemplate = 0;
  } else if (type == 5) {
    finish.effectTemplate = 1;
  }
  return finish;
}
