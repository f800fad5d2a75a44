#pragma once

#include "engine/math/CVector3.h"

class CRetiree;

// What the hero does to a retiree beyond its state: the few fields of the retiree the
// hero's actions set, and the held retiree's movement step. Kept in one place so that
// the actions read as the hero's own.

// The retiree's turn angle (its turn's duration in hundredths of a degree's second).
void SetRetireeTurnAngle(CRetiree& retiree, float angle);
// The hero bumped into the retiree from the front; `away` is the unit direction from
// the retiree to the hero: it loses a bounce and 15 s of its state's time, and its
// heading is mirrored away from the hero.
void BumpRetiree(CRetiree& retiree, const CVector3& away);
// The held retiree's movement and collision step; true when it touches a wall or
// another retiree (it cannot be pushed on).
bool MoveHeldRetiree(CRetiree& retiree, float dt);
// The sombrero the hero placed shows on the retiree's head.
void ShowRetireeSombrero(CRetiree& retiree);
