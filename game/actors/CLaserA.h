#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/math/CMatrix.h"
#include "game/actors/CTargetPoint.h"
#include "game/actors/IPowerUp.h"
#include "game/actors/IRetireeRemovalListener.h"
#include "game/level/CollisionBox.h"

#include <array>
#include <cstdint>

class CLaserASegment;
class CRetiree;
class CRur;

// The laser pointer the hero puts on the head of the retiree it holds. Switched on, it
// shines from that retiree (its beam retiree, taken from the owner's held retiree at
// every switch) straight ahead in up to three segments: a segment ends where it meets a
// wall (the beam is mirrored) or another retiree (the beam is turned), and a red dot
// marks each turning point. Without a beam retiree the laser stays dark.
class CLaserA final : public IPowerUp, public IRetireeRemovalListener {
public:
  static constexpr std::int32_t kSegmentCount = 3;
  static constexpr float kBeamHeight = 35.0f;
  static constexpr float kStep = 1.0f;
  static constexpr float kProbeRaise = 10.0f;
  static constexpr float kPushOut = 1.0f;
  // The longest beam, all segments together: a beam that meets nothing ends here (or
  // at the level's bounds, whichever comes first).
  static constexpr std::int32_t kMaxSteps = 4096;
  static constexpr const char* kMesh = "../resources/meshes/LaserPointerPowerUp.meb";

  // Off, no beam retiree; its model entered in the render map once loaded; three hidden
  // segments and three hidden target points.
  explicit CLaserA(CRur* owner);
  // Takes itself and its segments out of the render map; the dots stay with the
  // registry.
  ~CLaserA() override;

  bool Init() override { return true; }
  // Switches and shows (or hides) every segment and dot with it.
  void Toggle() override;
  // Switches; off hides every segment and dot at once.
  void SetActive(bool on) override;
  void RemoveFromRenderList() override;
  // Traces the beam while on, then places the dots.
  void Update(float frameTime) override;
  void Render() override {}

  // The beam retiree leaves the world: the laser goes dark.
  void OnRetireeRemoved(const CRetiree& retiree) override;

  // Switches on shining from `retiree` whoever holds it (a scripted beam).
  void ShineFrom(CRetiree* retiree) {
    active_ = retiree != nullptr;
    beamRetiree_ = retiree;
  }

  bool IsActive() const { return active_; }
  CRetiree* BeamRetiree() const { return beamRetiree_; }
  // The 1-unit steps the last trace marched, all segments together.
  std::int32_t StepsTaken() const { return stepsTaken_; }
  CRur* Owner() const { return owner_; }
  std::int32_t SegmentsLeft() const { return segmentsLeft_; }
  CLaserASegment* Segment(std::int32_t i) const;
  CTargetPoint& TargetPoint(std::int32_t i) { return targets_[static_cast<std::size_t>(i)]; }
  CMatrix& World();

  // One 1-unit step of the march of `segment` (its matrix's translation P, depth axis
  // Z): a wall near the probe mirrors the beam and pushes P out, a retiree ahead turns
  // it; either lowers the segments left and marks the next target point.
  void StepSegment(CLaserASegment& segment, float frameTime);
  // The owner goes before the laser (the registry keeps the laser): null then.
  void SetOwner(CRur* owner) { owner_ = owner; }

private:
  void Trace(float frameTime);
  void ShowAll(bool visible);
  bool WallStep(CMatrix& w, const CRetiree& beam);
  bool RetireeStep(CMatrix& w, const CRetiree& beam, float frameTime);
  void MarkTurn(const CMatrix& w);

  CRur* owner_ = nullptr;
  CRetiree* beamRetiree_ = nullptr;
  std::int32_t segmentsLeft_ = kSegmentCount;
  PoolVector<CLaserASegment*> segments_;
  // The walls near the last step, kept from step to step.
  PoolVector<CollisionBox> wallScratch_;
  std::array<CTargetPoint, kSegmentCount> targets_;
  std::array<bool, kSegmentCount> marked_{};
  bool active_ = false;
  std::int32_t stepsTaken_ = 0;
  CMatrix fallbackWorld_;
};
