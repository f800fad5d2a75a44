#include "game/actors/CEndline.h"

#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/CRetiree.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/WaveStates.h"
#include "game/level/CLevelExit.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::int32_t kEvents[] = {CEndline::kAddEvent,     CEndline::kRemoveEvent, CEndline::kReleaseEvent,
                                    CEndline::kArrivedEvent, CEndline::kLoadEvent,   CEndline::kBoardEvent};

std::uint32_t PointsOf(std::int32_t kind) {
  switch (kind) {
  case CRetiree::kWaddler:
    return 1000;
  case CRetiree::kWalker:
    return 750;
  case CRetiree::kWheeler:
    return 500;
  default:
    return 0;
  }
}

// The combo level and its multiplier for a group of `n`.
std::pair<std::int32_t, std::uint32_t> ComboOf(std::uint32_t n) {
  if (n >= 2 && n <= 3) {
    return {1, 2};
  }
  if (n >= 4 && n <= 6) {
    return {2, 5};
  }
  if (n >= 7 && n <= 9) {
    return {3, 8};
  }
  if (n == 10) {
    return {4, 10};
  }
  return {0, 1};
}

// What a group all of one kind adds to the multiplier.
std::uint32_t SameKindBonusOf(std::int32_t kind) {
  return kind == CRetiree::kWaddler ? 3 : kind == CRetiree::kWalker ? 2 : 1;
}

float Clamp(float v, float low, float high) {
  return v < low ? low : (v > high ? high : v);
}

} // namespace

CEndline::CEndline() {
  SetType(GameObjectType::Endline);
  // The event system must outlive the line, which stops listening when it goes.
  CEventSystem::GetInstance();
}

CEndline::~CEndline() {
  CEventSystem* const events = CEventSystem::GetInstance();
  for (const std::int32_t type : kEvents) {
    events->UnregisterListener(type, this);
  }
}

void CEndline::Init() {
  departing_ = 0;
  active_ = true;
  // One sound object at a time: every level load inits the line again.
  ReleaseSoundObject();
  soundObject_ = CSoundManager::GetInstance().RegisterGameObject();
  hasSoundObject_ = true;
  SetSoundID(soundObject_);
  CEventSystem* const events = CEventSystem::GetInstance();
  for (const std::int32_t type : kEvents) {
    events->RegisterListener(type, this);
  }
  records_.clear();
}

void CEndline::Shutdown() {
  records_.clear();
  points_.clear();
  free_.clear();
  ReleaseSoundObject();
  CEventSystem* const events = CEventSystem::GetInstance();
  for (const std::int32_t type : kEvents) {
    events->UnregisterListener(type, this);
  }
}

void CEndline::ReleaseSoundObject() {
  if (hasSoundObject_) {
    CSoundManager::GetInstance().UnregisterGameObject(soundObject_);
    hasSoundObject_ = false;
  }
}

void CEndline::ResetLine() {
  records_.clear();
  std::fill(free_.begin(), free_.end(), true);
}

CEndline::Record* CEndline::Find(const CRetiree* retiree) {
  for (Record& record : records_) {
    if (record.retiree == retiree) {
      return &record;
    }
  }
  return nullptr;
}

bool CEndline::IsLiveRetiree(const CRetiree* retiree) {
  for (const IGameObject* object : GameServices::Registry().Objects()) {
    if (object->GetType() == GameObjectType::Retiree && static_cast<const CRetiree*>(object) == retiree) {
      return true;
    }
  }
  return false;
}

void CEndline::AddRetiree(CRetiree* retiree) {
  if (retiree == nullptr || Find(retiree) != nullptr) {
    return; // a second record would be left behind when the first goes
  }
  Record record;
  record.retiree = retiree;
  records_.push_back(record);
}

void CEndline::RemoveRetiree(const CRetiree* retiree) {
  const auto it = std::find_if(records_.begin(), records_.end(),
                               [retiree](const Record& record) { return record.retiree == retiree; });
  if (it == records_.end()) {
    return;
  }
  if (it->retiree->GetState() == CRetiree::kRemoved && departing_ > 0) {
    --departing_;
  }
  // The front row's slot 1 is freed like any other: kept, it would stay taken for good.
  if (ValidSlot(it->slot)) {
    free_[static_cast<std::size_t>(it->slot)] = true;
  }
  records_.erase(it);
}

void CEndline::Release(Record& record) {
  if (record.slot == -1) {
    return;
  }
  if (ValidSlot(record.slot)) {
    free_[static_cast<std::size_t>(record.slot)] = true;
  }
  record.previousSlot = record.slot;
  record.slot = -1;
  record.arrived = false;
}

void CEndline::ReleaseSlot(const CRetiree* retiree) {
  if (Record* const record = Find(retiree)) {
    Release(*record);
  }
}

CEndline::Line CEndline::GetLine() const {
  return Line{zoneMinimum_, zoneMaximum_, points_};
}

void CEndline::ClearPlaces() {
  points_.clear();
  free_.clear();
  zoneMinimum_ = CVector3(0.0f, 0.0f, 0.0f);
  zoneMaximum_ = CVector3(0.0f, 0.0f, 0.0f);
  exitPoint_ = CVector3(0.0f, 0.0f, 0.0f);
  exitDoor_ = nullptr;
  for (Record& record : records_) {
    record.slot = -1;
    record.previousSlot = -1;
    record.arrived = false;
  }
}

void CEndline::AddSlotPoint(const CVector3& point) {
  std::ptrdiff_t last = -1;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    if (points_[i].z < point.z) {
      last = static_cast<std::ptrdiff_t>(i);
    }
  }
  if (last >= 0) {
    points_.insert(points_.begin() + last, point);
  } else {
    points_.push_back(point);
  }
  for (std::size_t i = 1; i < points_.size(); i += 2) {
    if (points_[i].x < points_[i - 1].x) {
      std::swap(points_[i], points_[i - 1]);
    }
  }
  free_.push_back(true);
}

void CEndline::SetZone(const CVector3& minimum, const CVector3& maximum) {
  zoneMinimum_ = minimum;
  zoneMaximum_ = maximum;
}

void CEndline::Update(float frameTime) {
  LineStep(frameTime);
  if (exitDoor_ != nullptr && exitDoor_->IsOpen() && departing_ == 0) {
    exitDoor_->SetOpen(false);
  }
  MoveUp();
}

void CEndline::LineStep(float frameTime) {
  if (!active_) {
    return;
  }
  const auto firstFree = std::find(free_.begin(), free_.end(), true);
  if (firstFree == free_.end()) {
    return;
  }
  const std::size_t noted = static_cast<std::size_t>(firstFree - free_.begin());
  // By index: the records stay where they are while the line calls its retirees.
  for (std::size_t i = 0; i < records_.size(); ++i) {
    Record& record = records_[i];
    CRetiree* const retiree = record.retiree;
    const std::int32_t state = retiree->GetState();
    switch (state) {
    case 1:
    case CRetiree::kArrived:
    case CRetiree::kHeadingForLine:
    case CRetiree::kLeaving:
    case CRetiree::kRemoved:
    case 22:
    case 23:
    // Shocked or struck it is lost in a moment: called, it would walk off to board,
    // tinted by the flashes and never counted lost, or vanish on its way to the slot.
    case CRetiree::kElectrocuted:
    case CRetiree::kStruck:
      continue;
    case CRetiree::kWaitingAtLine:
      if (record.slot == 0 || record.slot == 1) {
        record.waitTimer -= frameTime;
        if (record.waitTimer <= 0.0f) {
          retiree->SetState(CRetiree::kLiningUp);
          record.arrived = false;
        }
        if (record.waitTimer <= kFadeTime) {
          retiree->FadeThoughtBubble();
        }
      }
      continue;
    default:
      break;
    }

    const CVector3 at = retiree->GetPosition();
    const CVector3 nearest(Clamp(at.x, zoneMinimum_.x, zoneMaximum_.x),
                           Clamp(at.y, zoneMinimum_.y, zoneMaximum_.y),
                           Clamp(at.z, zoneMinimum_.z, zoneMaximum_.z));
    const CVector3 apart = at - nearest;
    const float radius = retiree->CollisionRadius();
    const bool inZone = CVector3::Dot(apart, apart) <= radius * radius;
    if (inZone) {
      if (state == CRetiree::kLiningUp) {
        continue;
      }
      if (ValidSlot(record.slot)) {
        retiree->SetTargetPoint(points_[static_cast<std::size_t>(record.slot)]);
        retiree->SetState(CRetiree::kHeadingForLine);
        continue;
      }
      std::size_t slot = noted;
      while (slot < free_.size() && !free_[slot]) {
        ++slot;
      }
      if (slot == free_.size()) {
        continue; // the slots ran out during this step
      }
      record.previousSlot = record.slot;
      record.slot = static_cast<std::int32_t>(slot);
      free_[slot] = false;
      retiree->SetTargetPoint(points_[slot]);
      retiree->SetState(CRetiree::kHeadingForLine);
      // A newcomer in the queue gives the front row its full wait again.
      for (const std::int32_t front : {0, 1}) {
        if (!ValidSlot(front) || free_[static_cast<std::size_t>(front)]) {
          continue;
        }
        for (Record& other : records_) {
          if (other.slot == front && other.waitTimer > 0.0f) {
            other.waitTimer = kWaitTime;
          }
        }
      }
    } else if (state == CRetiree::kLiningUp) {
      record.waitTimer = kWaitTime;
      retiree->SetState(CRetiree::kWalking);
      Release(record);
    } else {
      Release(record);
    }
  }
}

void CEndline::MoveUp() {
  for (Record& record : records_) {
    const std::int32_t state = record.retiree->GetState();
    if (state == CRetiree::kLeaving || state == CRetiree::kRemoved || record.slot < 2) {
      continue;
    }
    const std::int32_t ahead = record.slot - 2;
    if (!ValidSlot(ahead) || !free_[static_cast<std::size_t>(ahead)]) {
      continue;
    }
    Release(record);
    free_[static_cast<std::size_t>(ahead)] = false;
    record.slot = ahead;
    record.retiree->SetTargetPoint(points_[static_cast<std::size_t>(ahead)]);
    record.retiree->SetState(CRetiree::kHeadingForLine);
  }
}

void CEndline::Board() {
  std::uint32_t points = 0;
  std::uint32_t n = 0;
  std::uint32_t ofKind[4] = {};
  for (Record& record : records_) {
    CRetiree* const retiree = record.retiree;
    const std::int32_t state = retiree->GetState();
    if (!record.arrived || (state != CRetiree::kWaitingAtLine && state != CRetiree::kArrived)) {
      continue;
    }
    const std::int32_t kind = retiree->Kind();
    points += PointsOf(kind);
    if (kind >= CRetiree::kWaddler && kind <= CRetiree::kWheeler) {
      ++ofKind[kind];
    }
    if (state == CRetiree::kArrived) {
      // Facing straight ahead again, where it stands.
      CMatrix& world = retiree->World();
      const CVector3 at(world.m[3][0], world.m[3][1], world.m[3][2]);
      world.SetIdentity();
      world.m[3][0] = at.x;
      world.m[3][1] = at.y;
      world.m[3][2] = at.z;
    }
    retiree->SetState(CRetiree::kLeaving);
    ++n;
    Release(record);
  }
  // Nobody arrived: nothing is scored, shown or opened.
  if (n == 0) {
    return;
  }
  auto [combo, multiplier] = ComboOf(n);
  std::int32_t sameKind = 0;
  if (n > 1) {
    for (std::int32_t kind = CRetiree::kWaddler; kind <= CRetiree::kWheeler; ++kind) {
      if (ofKind[kind] == n) {
        sameKind = kind;
        multiplier += SameKindBonusOf(kind);
      }
    }
  }
  if (PlayStateOnTop()) {
    IPlayWaveState* const play = PlayWaveState();
    play->AddSaved(n);
    const bool above = play->SavedCount() > play->RequiredCount();
    if (above) {
      multiplier *= 2;
    }
    play->AddScore(points, combo, sameKind, multiplier, above);
  } else if (TutorialOnTop()) {
    if (IWaveState* const tutorial = TutorialWaveState()) {
      tutorial->AddSaved(n);
    }
  }
  if (exitDoor_ != nullptr) {
    exitDoor_->SetOpen(true);
  }
  departing_ += static_cast<std::int32_t>(n);
}

void CEndline::HandleEvent(const GameEvent& event) {
  // The data word names a retiree; it is only compared until a record or the registry
  // shows that the retiree is alive.
  auto* const retiree = reinterpret_cast<CRetiree*>(event.data);
  switch (event.type) {
  case kAddEvent:
    // A retiree leaves only the record of its own line behind when it goes: one of
    // another line (the tutorial's) is not taken, and one of none joins this one.
    if (IsLiveRetiree(retiree) && (retiree->Endline() == nullptr || retiree->Endline() == this)) {
      retiree->JoinEndline(this);
      AddRetiree(retiree);
    }
    break;
  case kRemoveEvent:
    RemoveRetiree(retiree);
    break;
  case kReleaseEvent:
    ReleaseSlot(retiree);
    break;
  case kArrivedEvent:
    if (Record* const record = Find(retiree)) {
      record->arrived = true;
    }
    break;
  case kBoardEvent:
    // The hero's word is heard at the next frame: said on the frame that ended the
    // wave, it finds the screen after the wave on top, where a group sent off would
    // walk out uncounted with the door open behind it.
    if (boardingEnabled_ && (PlayStateOnTop() || TutorialOnTop())) {
      Board();
    }
    break;
  case kLoadEvent:
    // A load takes every retiree away, those still walking off too: none of them is
    // left to be counted out, and the door shuts behind nobody.
    departing_ = 0;
    break;
  default:
    break;
  }
}
