/*
 * Marches a laser beam through the level one unit at a time and turns the result into stretched
 * segments and dots. While the laser is on and has a retiree to shine from, Update calls Trace,
 * which moves a segment with StepSegment until a wall or another retiree turns it or the beam
 * ends. The count of segments left ties the parts together: MarkTurn lowers it, which stops the
 * current segment's march and picks the dot to light. A segment's matrix serves first as the march
 * position and then as the drawn pose.
 */
#include "game/actors/CLaserA.h"

#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CVideoManager.h"
#include "game/actors/CLaserASegment.h"
#include "game/actors/CRetiree.h"
#include "game/actors/CRur.h"
#include "game/actors/RetireeRemovalNotice.h"
#include "game/level/CLevelCollision.h"
#include "game/level/CollisionMath.h"
#include "game/level/LevelQuadTree.h"

#include <algorithm>
#include <cmath>

namespace {

CVector3 Translation(const CMatrix& m) {
  return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

CVector3 DepthAxis(const CMatrix& m) {
  return {m.m[2][0], m.m[2][1], m.m[2][2]};
}

// Only the depth row changes, so the matrix may stop being orthogonal; the march moves along depth
// alone and does not depend on the other two axes.
void SetDepthAxis(CMatrix& m, const CVector3& z) {
  m.m[2][0] = z.x;
  m.m[2][1] = z.y;
  m.m[2][2] = z.z;
  m.m[2][3] = 0.0f;
}

float HeadHeight(std::int32_t kind) {
  switch (kind) {
  case 1:
    return 31.56101f;
  case 2:
    return 27.548447f;
  default:
    return 21.043444f;
  }
}

float ContactSpeed(std::int32_t kind) {
  switch (kind) {
  case 1:
    return 20.0f;
  case 2:
    return 40.0f;
  default:
    return 60.0f;
  }
}

// Whether `p` has left the level's extent in x and z (never without a built tree).
bool OutsideLevel(const CVector3& p) {
  const QuadTreeNode* const root = CLevelCollision::GetInstance()->QuadTree().Root();
  if (root == nullptr) {
    return false;
  }
  const QuadTreeNode::Rectangle& r = root->rectangle;
  return p.x < r.xMinimum || p.x > r.xMaximum || p.z < r.zMinimum || p.z > r.zMaximum;
}

// How far `p`, inside `box`, lies behind the side face whose outward normal is `normal`.
float DepthBehindFace(const CollisionBox& box, const CVector3& p, const CVector3& normal) {
  // With normal +x, a box maximum x of 10 and p.x at 7, the depth is 3. A point already outside
  // that face gives 0.
  float depth = 0.0f;
  if (normal.x > 0.0f) {
    depth = box.maximum.x - p.x;
  } else if (normal.x < 0.0f) {
    depth = p.x - box.minimum.x;
  } else if (normal.z > 0.0f) {
    depth = box.maximum.z - p.z;
  } else if (normal.z < 0.0f) {
    depth = p.z - box.minimum.z;
  }
  return std::max(depth, 0.0f);
}

} // namespace

CLaserA::CLaserA(CRur* owner) : owner_(owner) {
  SetType(GameObjectType::LaserA);
  fallbackWorld_.SetIdentity();
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->world.SetIdentity();
    ReplaceRenderInstance(std::move(instance));
  }
  GameServices::Video().LoadMesh(*this, kMesh, false);
  // The first load of the file hands the laser a fresh instance: it is read again.
  if (CRenderInstance* const own = GetRenderInstance()) {
    try {
      GameServices::Registry().AddRenderInstance(this, own);
    } catch (const CPoolBadAlloc&) {
      // Without room in the map the model is not drawn.
    }
  }
  try {
    // Reserved first, so that push_back below has no need to allocate and cannot throw while
    // holding a new segment that nothing would free.
    segments_.reserve(kSegmentCount);
    for (std::int32_t i = 0; i < kSegmentCount; ++i) {
      if (CLaserASegment* const segment = PoolNew<CLaserASegment>()) {
        segments_.push_back(segment);
      }
    }
  } catch (const CPoolBadAlloc&) {
    // A laser with fewer segments traces fewer.
  }
  LevelQuadTree::ReserveQueryRoom(wallScratch_);
  if (CRenderInstance* const own = GetRenderInstance()) {
    own->CreateLock();
  }
  SubscribeRetireeRemoval(this);
}

CLaserA::~CLaserA() {
  UnsubscribeRetireeRemoval(this);
  CObjectRegistry& registry = GameServices::Registry();
  registry.RemoveRenderInstance(this);
  while (!segments_.empty()) {
    CLaserASegment* const segment = segments_.front();
    registry.RemoveRenderInstance(segment);
    segments_.erase(segments_.begin());
    PoolDelete(segment);
  }
}

CMatrix& CLaserA::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}

CLaserASegment* CLaserA::Segment(std::int32_t i) const {
  return i >= 0 && static_cast<std::size_t>(i) < segments_.size() ? segments_[static_cast<std::size_t>(i)]
                                                                  : nullptr;
}

void CLaserA::ShowAll(bool visible) {
  for (CLaserASegment* const segment : segments_) {
    if (CRenderInstance* const instance = segment->GetRenderInstance()) {
      instance->visible = visible;
    }
  }
  for (CTargetPoint& point : targets_) {
    point.SetVisible(visible);
  }
}

void CLaserA::Toggle() {
  active_ = !active_;
  beamRetiree_ = owner_ != nullptr ? owner_->HeldRetiree() : nullptr;
  // This may light segments the beam does not reach; the next Trace hides them again.
  ShowAll(active_);
}

void CLaserA::SetActive(bool on) {
  active_ = on;
  beamRetiree_ = owner_ != nullptr ? owner_->HeldRetiree() : nullptr;
  if (!on) {
    ShowAll(false);
  }
}

void CLaserA::RemoveFromRenderList() {
  CObjectRegistry& registry = GameServices::Registry();
  for (CTargetPoint& point : targets_) {
    registry.RemoveRenderInstance(&point);
  }
}

void CLaserA::OnRetireeRemoved(const CRetiree& retiree) {
  // Clearing the pointer keeps Trace from reading a retiree that is gone. The laser also goes off,
  // so it takes a new switch to shine again.
  if (beamRetiree_ == &retiree) {
    beamRetiree_ = nullptr;
    active_ = false;
    ShowAll(false);
  }
}

void CLaserA::Update(float frameTime) {
  if (active_) {
    if (beamRetiree_ == nullptr) {
      ShowAll(false); // nothing to shine from: dark
    } else {
      Trace(frameTime);
    }
  }
  for (CTargetPoint& point : targets_) {
    point.Update(frameTime);
  }
}

void CLaserA::MarkTurn(const CMatrix& w) {
  // Lowered first and then used as the index, so the dots light from the back: the first turn
  // takes 3 to 2 and lights dot 2, then come dots 1 and 0. The count must be above 0 on entry,
  // which Trace checks before it starts a segment.
  --segmentsLeft_;
  CTargetPoint& point = targets_[static_cast<std::size_t>(segmentsLeft_)];
  CMatrix& at = point.World();
  at.m[3][0] = w.m[3][0];
  at.m[3][1] = w.m[3][1];
  at.m[3][2] = w.m[3][2];
  point.SetVisible(true);
  marked_[static_cast<std::size_t>(segmentsLeft_)] = true;
}

bool CLaserA::WallStep(CMatrix& w, const CRetiree& beam) {
  const float r = beam.CollisionRadius();
  const CVector3 p = Translation(w);
  const CVector3 probe(p.x, beam.GetPosition().y + kProbeRaise, p.z);
  const CollisionBox query = CubeAround(p, r);
  // Kept from step to step.
  PoolVector<CollisionBox>& boxes = wallScratch_;
  if (!CLevelCollision::GetInstance()->QuadTree().QueryBoxes(query, boxes)) {
    return false;
  }
  for (const CollisionBox& box : boxes) {
    const CVector3 c = NearestPointInBox(box, probe);
    const CVector3 gap = probe - c;
    const float squared = CVector3::Dot(gap, gap);
    if (squared > r * r) {
      continue;
    }
    const CVector3 normal = LeastPenetrationNormal(box, c);
    if (normal.y != 0.0f) {
      continue; // a top or bottom face does not stop the beam
    }
    SetDepthAxis(w, Reflect(DepthAxis(w), normal));
    const float distance = std::sqrt(squared);
    // A probe inside the box has no direction to the face: it is pushed out along the
    // face's normal, by its depth behind that face too, to stand as far out as a probe
    // that meets the face from outside. Left within reach of the face, it met the same
    // wall at the next step and spent the beam's turns there.
    const CVector3 away = distance > 0.0f ? gap * (1.0f / distance) : normal;
    const float depth = distance > 0.0f ? 0.0f : DepthBehindFace(box, probe, normal);
    // With r = 5, a probe level with the face and 4 away from it is pushed 2, and one 3 deep
    // inside is pushed 5 + 3 + 1 = 9. Both end 6 outside the face, one unit beyond reach.
    const float push = r - distance + depth + kPushOut;
    w.m[3][0] += push * away.x;
    w.m[3][2] += push * away.z;
    w.m[3][1] = kBeamHeight;
    MarkTurn(w);
    return true;
  }
  return false;
}

bool CLaserA::RetireeStep(CMatrix& w, const CRetiree& beam, float frameTime) {
  const float r = beam.CollisionRadius();
  const CVector3 p = Translation(w);
  const Capsule ray{CVector3(p.x, 0.0f, p.z), p, r};
  const CVector3 z = DepthAxis(w);
  const CVector3 beamPoint(p.x, kBeamHeight, p.z);
  for (IGameObject* const object : GameServices::Registry().Objects()) {
    if (object == nullptr || object->GetType() != GameObjectType::Retiree || object == &beam) {
      continue;
    }
    const auto* const other = static_cast<const CRetiree*>(object);
    Capsule body;
    other->GetBody(body);
    CVector3 first;
    CVector3 second;
    if (!CollideCapsules(ray, body, z, first, second)) {
      continue;
    }
    const CVector3 at = other->GetPosition();
    // A retiree the beam has already passed can still overlap the capsule; without this test it
    // could turn the beam again from behind.
    if (CVector3::Dot(z, at - beamPoint) < 0.0f) {
      continue; // behind the beam
    }
    const CMatrix& facing = other->World();
    // On the side the other retiree's depth axis points to, the beam leaves against that axis,
    // whatever angle it came in at. On the opposite side it is mirrored, with the line from the
    // retiree to the beam as the normal.
    if (CVector3::Dot(DepthAxis(facing).GetNormalized(), p - at) >= 0.0f) {
      CMatrix back = facing;
      back.RotateYDegrees(180.0f);
      SetDepthAxis(w, DepthAxis(back));
    } else {
      SetDepthAxis(w, Reflect(z, (p - at).GetNormalized()));
    }
    // The distance is along the new direction and depends on the frame time: at 0.02, kind 1 moves
    // 0.4 back and the default kind 1.2.
    w.Translate(0.0f, 0.0f, -frameTime * ContactSpeed(beam.Kind()));
    MarkTurn(w);
    return true;
  }
  return false;
}

void CLaserA::StepSegment(CLaserASegment& segment, float frameTime) {
  if (beamRetiree_ == nullptr) {
    return;
  }
  CMatrix& w = segment.World();
  // A wall hit ends the step, so one step makes at most one turn. Two turns would lower the count
  // twice, and the next segment would not march at all.
  if (WallStep(w, *beamRetiree_)) {
    return;
  }
  RetireeStep(w, *beamRetiree_, frameTime);
}

void CLaserA::Trace(float frameTime) {
  const CRetiree& beam = *beamRetiree_;
  segmentsLeft_ = kSegmentCount;
  marked_.fill(false);
  const std::int32_t count = static_cast<std::int32_t>(segments_.size());
  std::int32_t traced = 0;
  std::int32_t steps = 0;
  if (count > 0) {
    CMatrix& first = segments_[0]->World();
    first = World();
    first.m[3][1] = kBeamHeight;
  }
  for (std::int32_t i = 0; i < count && segmentsLeft_ > 0; ++i) {
    CLaserASegment& segment = *segments_[static_cast<std::size_t>(i)];
    CMatrix& w = segment.World();
    CMatrix start = w;
    bool ended = false;
    // Segment 0 marches while 3 are left, segment 1 while 2 are left and segment 2 while 1 is
    // left; a turn breaks the equality.
    while (segmentsLeft_ == kSegmentCount - i) {
      // The march is bounded: the beam ends at the level's bounds or its full length.
      if (steps >= kMaxSteps || OutsideLevel(Translation(w))) {
        ended = true;
        break;
      }
      StepSegment(segment, frameTime);
      // This also runs after a turn, so the next segment starts one unit along the new direction.
      w.Translate(0.0f, 0.0f, kStep);
      ++steps;
    }
    if (i + 1 < count && !ended) {
      // Handed on before w is overwritten with the drawn pose below; any later, the next segment
      // would start from a scaled matrix at this one's middle.
      segments_[static_cast<std::size_t>(i) + 1]->World() = w;
    }
    const CVector3 end = Translation(w);
    if (i == 0) {
      // Only the drawn start moves up to the head; the march itself ran at the beam height. The
      // depth axis is then aimed again so that the segment still meets its end point.
      start.m[3][1] = HeadHeight(beam.Kind());
      start.Translate(beam.Kind() == 1 ? 6.0f : 5.0f, 0.0f, -2.0f);
      SetDepthAxis(start, (end - Translation(start)).GetNormalized());
    }
    const float length = (end - Translation(start)).Length();
    w = start;
    // For a length of 80 the matrix moves 40 along the beam and is stretched 80 times in depth,
    // which spans start to end for a mesh one unit long and centred on its origin.
    w.Translate(0.0f, 0.0f, length * 0.5f);
    w.Scale(1.0f, 1.0f, length);
    if (CRenderInstance* const instance = segment.GetRenderInstance()) {
      instance->visible = true;
    }
    traced = i + 1;
    if (ended) {
      break;
    }
  }
  stepsTaken_ = steps;
  // What this trace did not reach stays dark.
  for (std::int32_t i = traced; i < count; ++i) {
    if (CRenderInstance* const instance = segments_[static_cast<std::size_t>(i)]->GetRenderInstance()) {
      instance->visible = false;
    }
  }
  // Dots lit by an earlier trace are put out here: after a single turn, only dot 2 stays visible.
  for (std::int32_t i = 0; i < kSegmentCount; ++i) {
    if (!marked_[static_cast<std::size_t>(i)]) {
      targets_[static_cast<std::size_t>(i)].SetVisible(false);
    }
  }
}
