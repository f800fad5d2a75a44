/*
 * Keeps one program-wide copy of the installed makers in a function-local static, made on first
 * use.
 */
#include "game/level/LevelItemMaker.h"

namespace {

LevelItemMaker& Maker() {
  static LevelItemMaker maker;
  return maker;
}

} // namespace

void SetLevelItemMaker(const LevelItemMaker& maker) {
  Maker() = maker;
}

const LevelItemMaker& GetLevelItemMaker() {
  return Maker();
}
