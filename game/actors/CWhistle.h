#pragma once

#include "engine/core/IListener.h"
#include "game/actors/IPowerUp.h"

class CRur;

// The whistle the hero carries: a blast stuns the retirees around its owner. The hero
// asks for a blast by switching it on; the next update blows it.
//
// This body keeps the switch, the owner and the model's place in the hero's hand; the
// blast itself comes with the items.
class CWhistle final : public IPowerUp, public IListener {
public:
  static constexpr float kRadius = 150.0f;

  // A render instance of its own with the identity matrix.
  CWhistle();

  bool Init() override;
  void Toggle() override { active_ = !active_; }
  void SetActive(bool on) override { active_ = on; }
  void RemoveFromRenderList() override {}
  // A requested blast is blown (and counted) and the switch goes off.
  void Update(float frameTime) override;
  void Render() override {}
  void HandleEvent(const GameEvent& /*event*/) override {}

  void SetOwner(CRur* owner) { owner_ = owner; }
  CRur* Owner() const { return owner_; }
  bool IsActive() const { return active_; }
  std::int32_t BlastCount() const { return blasts_; }

private:
  CRur* owner_ = nullptr;
  bool active_ = false;
  std::int32_t blasts_ = 0;
};
