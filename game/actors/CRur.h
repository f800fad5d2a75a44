#pragma once

#include "engine/math/CMatrix.h"
#include "engine/objects/IAnimatedObject.h"

#include <array>
#include <cstdint>

class CRetiree;

// The player's character. The camera follows the world matrix of its render instance
// from the moment it is made; the play state places it and puts it into its action
// states, and it may hold one retiree.
class CRur : public IAnimatedObject {
public:
  enum ActionState : std::int32_t {
    kWaiting = 0,
    kFree = 1,
    kHolding = 2,
    kGun = 3,
    kCelebrating = 4,
    kDefeated = 5,
  };

  CRur();
  // The camera stops following it.
  ~CRur() override;

  void Update(float /*frameTime*/) override {}
  void Render() override {}

  // The one rule of every change: leaving state 1 stops the hero, leaving 4 or 5 ends
  // the celebration; then the state is stored.
  void SetActionState(std::int32_t state);
  std::int32_t GetActionState() const { return actionState_; }
  bool CelebrationStart() const { return celebrationStart_; }
  void SetCelebrationStart(bool start) { celebrationStart_ = start; }

  CRetiree* HeldRetiree() const { return heldRetiree_; }
  void SetHeldRetiree(CRetiree* retiree) { heldRetiree_ = retiree; }

  // Its render instance's world matrix.
  CMatrix& World();
  const CMatrix& World() const;

  // The item chosen: 0 the gun alone, 1 whistle, 2 energy drink, 3 laser pointer, 4 slot
  // machine, 5 sombrero. The counts of items 1 to 5 are at indices 0 to 4.
  std::int32_t SelectedItem() const { return selectedItem_; }
  void SetSelectedItem(std::int32_t item) { selectedItem_ = item; }
  std::array<std::int32_t, 5>& ItemCounts() { return itemCounts_; }
  const std::array<std::int32_t, 5>& ItemCounts() const { return itemCounts_; }
  // The gun's time until it can fire again: 5 s after a shot, 0 or less when ready.
  float& GunCooldown() { return gunCooldown_; }
  const float& GunCooldown() const { return gunCooldown_; }

private:
  std::int32_t actionState_ = kWaiting;
  bool celebrationStart_ = false;
  CRetiree* heldRetiree_ = nullptr;
  std::int32_t selectedItem_ = 0;
  std::array<std::int32_t, 5> itemCounts_{};
  float gunCooldown_ = 0.0f;
  // Held for a hero without an instance (the pool had no room for one).
  CMatrix fallbackWorld_;
};
