/*
 * Applies the hero's turn, bump, push and sombrero actions to a retiree through its own methods;
 * nothing is stored here, and callers switch the retiree's state themselves.
 */
#include "game/actors/RurRetireeOps.h"

#include "game/actors/CRetiree.h"
#include "game/actors/CRetireeSombrero.h"

#include <algorithm>

namespace {

constexpr float kDegrees = 57.2957763671875f;

} // namespace

void SetRetireeTurnAngle(CRetiree& retiree, float angle) {
  retiree.SetTurnAngle(angle);
}

void BumpRetiree(CRetiree& retiree, const CVector3& away) {
  // Bounces are counted 0 to 3.
  retiree.SetBounceCount(std::max(retiree.BounceCount() - 1, 0));
  // Not clamped, unlike the bounces: 10 becomes -5.
  retiree.SetStateTimer(retiree.StateTimer() - 15.0f);
  const CVector3 h = retiree.MoveVector();
  // Length is kept only for a unit `away`: (1, 0, 2) against (0, 0, 1) gives (1, 0, -2).
  const CVector3 mirrored = h - away * (2.0f * CVector3::Dot(h, away));
  retiree.SetMoveVector(mirrored);
  const CMatrix& w = retiree.World();
  const CVector3 z = CVector3(w.m[2][0], w.m[2][1], w.m[2][2]).GetNormalized();
  // Unsigned: a quarter turn to either side stores 0.9.
  retiree.SetTurnAngle(AcosFloat(CVector3::Dot(z, mirrored.GetNormalized())) * kDegrees * 0.01f);
}

bool MoveHeldRetiree(CRetiree& retiree, float dt) {
  return retiree.MoveAndCollide(dt);
}

void ShowRetireeSombrero(CRetiree& retiree) {
  // Runs again on later frames of the placing clip, so it must stay repeatable.
  if (CRetireeSombrero* const sombrero = retiree.Sombrero()) {
    if (CRenderInstance* const instance = sombrero->GetRenderInstance()) {
      instance->visible = true;
    }
  }
}
