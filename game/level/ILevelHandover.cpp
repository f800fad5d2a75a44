/*
 * One file-local pointer holds the installed handover; a caller can put back the one returned.
 */
#include "game/level/ILevelHandover.h"

namespace {

ILevelHandover* g_handover = nullptr;

} // namespace

ILevelHandover* LevelHandover() {
  return g_handover;
}

ILevelHandover* SetLevelHandover(ILevelHandover* handover) {
  ILevelHandover* const before = g_handover;
  g_handover = handover;
  return before;
}
