#pragma once

#include "game/actors/IPowerUp.h"
#include "game/actors/IRetireeRemovalListener.h"

class CRetiree;
class CRur;

// The laser pointer the hero puts on the head of the retiree it holds. Switched on, it
// shines from that retiree (its beam retiree, taken from the owner's held retiree at
// every switch).
//
// This body keeps the switch, the owner and the beam retiree; the beam comes with the
// items.
class CLaserA final : public IPowerUp, public IRetireeRemovalListener {
public:
  // A render instance of its own; off, no beam retiree.
  explicit CLaserA(CRur* owner);
  ~CLaserA() override;

  bool Init() override { return true; }
  void Toggle() override;
  void SetActive(bool on) override;
  void RemoveFromRenderList() override {}
  void Update(float /*frameTime*/) override {}
  void Render() override {}

  // The retiree leaves the world: a laser on it goes dark.
  void OnRetireeRemoved(const CRetiree& retiree) override;

  bool IsActive() const { return active_; }
  CRetiree* BeamRetiree() const { return beamRetiree_; }
  CRur* Owner() const { return owner_; }

private:
  CRur* owner_ = nullptr;
  CRetiree* beamRetiree_ = nullptr;
  bool active_ = false;
};
