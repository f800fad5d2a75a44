#include "game/actors/CWhistle.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CVideoManager.h"
#include "game/actors/CEndline.h"
#include "game/actors/CRetiree.h"
#include "game/actors/CRur.h"
#include "game/actors/IWaveState.h"
#include "game/actors/WaveStates.h"

#include <algorithm>
#include <array>
#include <vector>

CWhistle::CWhistle() {
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->CreateLock();
    ReplaceRenderInstance(std::move(instance));
  }
  GameServices::Video().LoadMesh(*this, kMesh, false);
  // The first load of the file hands the whistle a fresh instance: it is read again.
  if (CRenderInstance* const own = GetRenderInstance()) {
    try {
      GameServices::Registry().AddRenderInstance(this, own);
    } catch (const CPoolBadAlloc&) {
      // Without room in the map the whistle is not drawn.
    }
    own->world.SetIdentity();
  }
}

CWhistle::~CWhistle() {
  GameServices::Registry().RemoveRenderInstance(this);
}

bool CWhistle::Init() {
  events_ = CEventSystem::GetInstance();
  stunTime_ = fixedStunTime_;
  radius_ = kRadius;
  owner_ = nullptr;
  active_ = false;
  rechargeTime_ = 0.0f;
  return true;
}

bool CWhistle::SparedState(std::int32_t state) {
  static constexpr std::array<std::int32_t, 14> kSpared = {1,  5,  8,  9,  10, 12, 13,
                                                           14, 15, 17, 20, 21, 22, 23};
  return std::find(kSpared.begin(), kSpared.end(), state) != kSpared.end();
}

bool CWhistle::InRadius(const CVector3& point) const {
  if (owner_ == nullptr) {
    return false;
  }
  const CVector3 d = point - owner_->GetPosition();
  return CVector3::Dot(d, d) < radius_ * radius_;
}

void CWhistle::Blast() {
  active_ = false;
  IWaveState* const wave = CurrentWaveState();
  if (owner_ == nullptr || wave == nullptr || wave->Hero() == nullptr) {
    return;
  }
  // A state change may touch the end line's records: the list is taken first, outside
  // the game's pool, so that a pool out of room stuns the retirees all the same rather
  // than raising out of the hero's update.
  std::vector<CRetiree*> retirees;
  for (const CEndline::Record& record : wave->Endline().Records()) {
    if (record.retiree != nullptr) {
      retirees.push_back(record.retiree);
    }
  }
  for (CRetiree* const retiree : retirees) {
    if (SparedState(retiree->GetState()) || !InRadius(retiree->GetPosition())) {
      continue;
    }
    retiree->SetState(kStunnedState);
    retiree->SetStateTimer(stunTime_);
  }
  rechargeTime_ = kRechargeTime;
  ++blasts_;
}

void CWhistle::Update(float frameTime) {
  if (active_) {
    Blast();
    active_ = false;
  }
  if (rechargeTime_ > 0.0f) {
    rechargeTime_ -= frameTime;
  }
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->world.RotateX(-1.1f);
    instance->world.RotateY(-1.6f);
    instance->world.TranslateByVector(CVector3(0.0f, 1.6f, -1.8f));
  }
}
