// The retiree's movement and collision step: out of the walls, off other retirees, and
// drawn by the sombrero line, hazards, distractions and food.

#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/objects/WorldChanges.h"
#include "game/actors/CRetiree.h"
#include "game/actors/IRetireeDistraction.h"
#include "game/actors/IRetireeFood.h"
#include "game/level/CHazard.h"
#include "game/level/CLevelCollision.h"
#include "game/level/CollisionMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include <xmmintrin.h>

namespace {

constexpr float kDegrees = 57.29578f;
// The sombrero wearer draws followers from this far.
constexpr float kLineZoneRadius = 60.0f;

bool Touch(const Capsule& a, const Capsule& b) {
  const CVector3 none(0.0f, 0.0f, 0.0f);
  CVector3 first;
  CVector3 second;
  return CollideCapsules(a, b, none, first, second);
}

bool InAny(std::int32_t state, std::initializer_list<std::int32_t> states) {
  for (const std::int32_t s : states) {
    if (state == s) {
      return true;
    }
  }
  return false;
}

CVector3 Flat(CVector3 v) {
  v.y = 0.0f;
  return v;
}

// The angle between two directions in degrees; 0 when either has none.
float AngleBetween(CVector3 a, CVector3 b) {
  if (!(a.Length() > 0.0f) || !(b.Length() > 0.0f)) {
    return 0.0f;
  }
  return AcosFloat(CVector3::Dot(a.Normalize(), b.Normalize())) * kDegrees;
}

// The registry's list as the movement step walks it, one entry for each place. Every
// retiree walks the whole list each frame, and most of what it passes it only passes:
// objects of kinds it never meets, and retirees out of reach. The entries let that
// walk read one small record after the other and, for a retiree, its matrix's
// translation row, rather than each object. They are made again whenever the world
// changed (WorldChanges.h): an object added or gone, a registry come or gone, an
// instance replaced; a retiree's radius is its kind's for good.
//
// A retiree's reach in the entries is its line zone's only while it wears the sombrero:
// what another one can meet of it otherwise is its body, so the entries are made again
// too whenever a retiree puts the sombrero on or takes it off.
class Roster {
public:
  // Whether the entries stand for `registry`'s list as it is, made again if need be;
  // false when they cannot be kept (no memory), and the objects are then read themselves.
  bool Ready(const CObjectRegistry& registry) {
    const std::uint64_t changes = WorldChangeCount();
    const std::uint64_t sombreros = CRetiree::SombreroChanges();
    if (made_ && registry_ == &registry && changes_ == changes && sombreros_ == sombreros) {
      return true;
    }
    made_ = false;
    const auto& objects = registry.Objects();
    try {
      // Whole blocks of four, the places past the list's end passed.
      const std::size_t blocks = (objects.size() + kLanes - 1) / kLanes;
      translations_.assign(blocks * kLanes, kNowhere);
      reaches_.assign(blocks, Floats{});
      kinds_.assign(blocks, Ints{});
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
      IGameObject* const object = objects[i];
      std::int32_t kind = kPassed;
      switch (object != nullptr ? object->GetType() : GameObjectType::None) {
      case GameObjectType::Retiree: {
        const CRetiree& retiree = *static_cast<const CRetiree*>(object);
        translations_[i] = &retiree.World().m[3][0];
        reaches_[i / kLanes][i % kLanes] = Reach(retiree);
        kind = kRetiree;
        break;
      }
      case GameObjectType::Hazard:
      case GameObjectType::Distraction:
      case GameObjectType::TapiocaBullet:
        kind = kMet;
        break;
      default:
        break;
      }
      kinds_[i / kLanes][i % kLanes] = kind;
    }
    registry_ = &registry;
    changes_ = changes;
    sombreros_ = sombreros;
    size_ = objects.size();
    made_ = true;
    return true;
  }

  // The first place from `i` whose object the step has to look at: a retiree within
  // reach of (x, z) and the radius (with `retirees`; itself among them), or an object of
  // the kinds it meets; the list's size for none. Four places at a time, each lane's
  // reach test the very operations OutOfReach makes, to the bit, over the reach its
  // entry holds.
  std::size_t Next(std::size_t i, bool retirees, float x, float z, float radius) const {
    const Ints wanted = {kMet, kMet, kMet, kMet};
    const Ints retiree = retirees ? Ints{kRetiree, kRetiree, kRetiree, kRetiree} : Ints{-1, -1, -1, -1};
    const Floats xs = {x, x, x, x};
    const Floats zs = {z, z, z, z};
    const Floats radii = {radius, radius, radius, radius};
    const float* const* const translations = translations_.data();
    // The lanes of the first block before `i` are behind the walk.
    unsigned ahead = ~0u << (i % kLanes);
    for (std::size_t block = i / kLanes; block * kLanes < size_; ++block, ahead = ~0u) {
      const float* const* const t = translations + block * kLanes;
      const Floats dx = Floats{t[0][0], t[1][0], t[2][0], t[3][0]} - xs;
      const Floats dz = Floats{t[0][2], t[1][2], t[2][2], t[3][2]} - zs;
      const Floats reach = reaches_[block] + radii;
      const Ints far = dx * dx + dz * dz >= reach * reach;
      const Ints kinds = kinds_[block];
      const Ints look = (kinds == wanted) | ((kinds == retiree) & ~far);
      // One bit a lane, taken all at once: most blocks have none to look at.
      const unsigned lanes = static_cast<unsigned>(_mm_movemask_ps(std::bit_cast<__m128>(look))) & ahead;
      if (lanes != 0) {
        return std::min(block * kLanes + static_cast<std::size_t>(__builtin_ctz(lanes)), size_);
      }
    }
    return size_;
  }

  // Whether another retiree stands out of reach of one at (x, z) with `radius`, and of
  // its sombrero line zone: from the other's translation row and the larger of the
  // zone's radius and the other's.
  static bool OutOfReach(float x, float z, float radius, const float* theirs, float otherReach) {
    const float dx = theirs[0] - x;
    const float dz = theirs[2] - z;
    const float reach = otherReach + radius;
    return dx * dx + dz * dz >= reach * reach;
  }

private:
  // How far from a retiree another one has anything to meet of it. The wearer's line
  // zone reaches 60. Any other one's body touches none farther than the two radii: the
  // capsules' test measures the distance between their feet, height and all, which is
  // never shorter than the distance over the floor measured here, and one more keeps
  // the test's own rounding far inside. Never past the zone's reach, which is what the
  // walk always looked within.
  static float Reach(const CRetiree& retiree) {
    const float zone = std::max(kLineZoneRadius, retiree.CollisionRadius());
    if (retiree.GetState() == CRetiree::kSombrero) {
      return zone;
    }
    return std::min(retiree.CollisionRadius() + 1.0f, zone);
  }

  static constexpr std::size_t kLanes = 4;
  using Floats = float __attribute__((vector_size(16)));
  using Ints = std::int32_t __attribute__((vector_size(16)));
  // What the step does with the object at a place: passes it, tests a retiree's reach,
  // or looks at it (the kinds it meets).
  static constexpr std::int32_t kPassed = 0;
  static constexpr std::int32_t kRetiree = 1;
  static constexpr std::int32_t kMet = 2;
  // Where a place that is not a retiree's reads its translation from, never used.
  static constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  static constexpr const float* kNowhere = kOrigin;

  // A retiree's translation row; the larger of the line zone's radius and its own; what
  // the step does at the place.
  std::vector<const float*> translations_;
  std::vector<Floats> reaches_;
  std::vector<Ints> kinds_;
  std::size_t size_ = 0;
  const CObjectRegistry* registry_ = nullptr;
  std::uint64_t changes_ = 0;
  std::uint64_t sombreros_ = 0;
  bool made_ = false;
};

Roster& TheRoster() {
  static Roster roster;
  return roster;
}

} // namespace

bool CRetiree::MoveAndCollide(float frameTime) {
  (void)frameTime;
  if (!InAny(state_, {kIdle, kWalking, kHurrying, kBouncing, kAttracted, kDizzy, kHeldInTutorial, kDistracted,
                      kSetDown, kSeekingFood, kWhistleStunned, kSombrero, kFollowing})) {
    return false;
  }
  bool blocked = false;
  if (!InAny(state_, {kDizzy, kHeldInTutorial, kSetDown, kWhistleStunned})) {
    if (WallStep(blocked)) {
      return true;
    }
  }

  bool metFood = false;
  const CObjectRegistry& registry = GameServices::Registry();
  const auto& objects = registry.Objects();
  // Walked through while nothing in the world changes: a contact below may change it (a
  // state's enter action may add an object), and the objects are then read themselves.
  Roster& roster = TheRoster();
  bool rostered = roster.Ready(registry);
  const std::uint64_t changes = WorldChangeCount();
  const std::uint64_t sombreros = SombreroChanges();
  // Whether other retirees are met at all: it changes only with what a contact below
  // does, so it is worked out again after each contact rather than for every object.
  const auto meetsRetirees = [this] {
    return !InAny(state_, {kHeldInTutorial, kSetDown, kWhistleStunned}) && velocity_.z != 0.0f;
  };
  bool meets = meetsRetirees();
  // Its own place for the reach test, read again after each contact.
  CVector3 here = Position();
  // By index: nothing here destroys an object, but a state's enter action may add one.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (rostered) {
      i = roster.Next(i, meets, here.x, here.z, radius_);
      if (i >= objects.size()) {
        break;
      }
    }
    IGameObject* const object = objects[i];
    if (object == nullptr || object == this) {
      continue;
    }
    const GameObjectType type = object->GetType();
    if (!rostered && type == GameObjectType::Retiree && meets) {
      const CRetiree& other = *static_cast<const CRetiree*>(object);
      if (Roster::OutOfReach(here.x, here.z, radius_, &other.World().m[3][0],
                             std::max(kLineZoneRadius, other.radius_))) {
        continue; // the far pair, most of them: nothing met, nothing changed
      }
    }
    ObjectStep step = ObjectStep::Next;
    switch (type) {
    case GameObjectType::Retiree:
      if (meets) {
        step = RetireeContact(*static_cast<CRetiree*>(object), blocked);
      }
      break;
    case GameObjectType::Hazard:
      if (!InAny(state_, {kDizzy, kHeldInTutorial, kSetDown, kWhistleStunned})) {
        step = HazardContact(*object, blocked);
      }
      break;
    case GameObjectType::Distraction:
      if (hyperTimer_ <= 0.0f && secondTimer_ <= 0.0f &&
          !InAny(state_, {kEating, kDizzy, kSeekingFood, kWhistleStunned, kSombrero, kFollowing})) {
        DistractionContact(*object);
      }
      break;
    case GameObjectType::TapiocaBullet:
      if (hyperTimer_ <= 0.0f && !InAny(state_, {kEating, kSombrero, kFollowing})) {
        step = FoodContact(*object, metFood);
      }
      break;
    default:
      break;
    }
    meets = meetsRetirees();
    rostered = rostered && WorldChangeCount() == changes && SombreroChanges() == sombreros;
    here = Position();
    if (step == ObjectStep::EndStep) {
      return true;
    }
    if (step == ObjectStep::Stop) {
      return blocked;
    }
    if (step == ObjectStep::EndLoop) {
      break;
    }
  }
  if (!metFood) {
    food_ = nullptr;
    if (state_ == kSeekingFood) {
      FadeThoughtBubble();
      SetState(kWalking);
    }
  }
  return blocked;
}

bool CRetiree::WallStep(bool& blocked) {
  if (collision_ == nullptr) {
    return false;
  }
  CMatrix& world = World();
  const CVector3 position = Position();
  const CollisionBox query = CubeAround(position, radius_);
  // Kept from frame to frame.
  PoolVector<CollisionBox>& boxes = wallScratch_;
  if (!collision_->QuadTree().QueryBoxes(query, boxes)) {
    return false;
  }
  const CVector3 raised(position.x, position.y + 10.0f, position.z);
  for (const CollisionBox& box : boxes) {
    const CVector3 nearest = NearestPointInBox(box, raised);
    const CVector3 gap = raised - nearest;
    const float squared = CVector3::Dot(gap, gap);
    if (squared > radius_ * radius_) {
      continue;
    }
    if (state_ == kIdle) {
      blocked = true;
      continue;
    }
    const CVector3 n = LeastPenetrationNormal(box, nearest);
    if (n.y != 0.0f) {
      continue; // a floor or ceiling face does not push
    }
    const CVector3 before = moveVector_;
    moveVector_ = Reflect(moveVector_, n);
    // A zero move vector mirrors to zero: no angle, rather than NaN.
    turnDuration_ = AngleBetween(before, moveVector_) * 0.01f;
    const float push = radius_ - std::sqrt(squared) + 1.0f;
    world.m[3][0] += n.x * push;
    world.m[3][2] += n.z * push;
    world.m[3][1] = 0.0f;
    world.m[3][3] = 1.0f;
    if (state_ != kFollowing) {
      SetState(kBouncing);
    }
    return true;
  }
  return false;
}

// A push by another retiree is not checked against the walls until the next step,
// after the next move: a push up to a wall's face and a move of a long frame (6 at the
// hyper Wheeler's 120 a second) put the retiree past the middle of a wall of 10, and a
// follower keeping its place behind another could be set down inside or beyond one;
// the wall step then pushed it out through the far face, out of the level. The push
// goes in steps shorter than the retiree's radius instead, after each of which it is put
// back out of every wall it meets: its centre never reaches a wall's face, so the face
// it touches is the one on its own side.
void CRetiree::PushKeepingOutOfWalls(const CVector3& offset) {
  CMatrix& world = World();
  const float length = std::sqrt(offset.x * offset.x + offset.z * offset.z);
  if (!(length > 0.0f) || !std::isfinite(length)) {
    return;
  }
  const float stride = radius_ > 0.0f ? radius_ * 0.5f : length;
  const int steps = std::max(1, static_cast<int>(std::ceil(std::min(length / stride, 64.0f))));
  for (int i = 0; i < steps; ++i) {
    world.m[3][0] += offset.x / static_cast<float>(steps);
    world.m[3][2] += offset.z / static_cast<float>(steps);
    PushOutOfWalls();
  }
}

void CRetiree::PushOutOfWalls() {
  if (collision_ == nullptr) {
    return;
  }
  CMatrix& world = World();
  PoolVector<CollisionBox>& boxes = wallScratch_;
  if (!collision_->QuadTree().QueryBoxes(CubeAround(Position(), radius_), boxes)) {
    return;
  }
  for (const CollisionBox& box : boxes) {
    const CVector3 position = Position();
    const CVector3 raised(position.x, position.y + 10.0f, position.z);
    const CVector3 nearest = NearestPointInBox(box, raised);
    const CVector3 gap = raised - nearest;
    const float squared = CVector3::Dot(gap, gap);
    if (squared > radius_ * radius_) {
      continue;
    }
    const CVector3 n = LeastPenetrationNormal(box, nearest);
    if (n.y != 0.0f) {
      continue;
    }
    const float push = radius_ - std::sqrt(squared) + 1.0f;
    world.m[3][0] += n.x * push;
    world.m[3][2] += n.z * push;
  }
}

CRetiree::ObjectStep CRetiree::RetireeContact(CRetiree& other, bool& blocked) {
  Capsule body;
  GetBody(body);
  // Joining the sombrero line behind its last follower. One in state 1 (held by the
  // hero, or standing) goes nowhere: the hero would lose the one in his hands.
  if (state_ != kFollowing && state_ != kIdle && other.state_ == kSombrero) {
    Capsule zone;
    other.GetBody(zone);
    zone.radius = kLineZoneRadius;
    // The tail itself (a follower that fell out of the line) would follow itself.
    if (Touch(body, zone) && LineTail() != this) {
      SetState(kFollowing);
      leader_ = LineTail();
      SetLineTail(this);
    }
  }
  Capsule otherBody;
  other.GetBody(otherBody);
  if (!Touch(body, otherBody)) {
    return ObjectStep::Next;
  }
  if (state_ == kIdle) {
    blocked = true;
    return ObjectStep::Next;
  }
  if (state_ == kDizzy) {
    if (other.state_ == kDizzy) {
      drift_ = false;
    }
    return ObjectStep::EndStep;
  }
  CMatrix& world = World();
  const CVector3 here = Position();
  const CVector3 there = other.Position();
  CVector3 toOther = Flat(there - here);
  const float distance = toOther.Length();
  if (distance > 0.0f) {
    toOther.Normalize();
  }
  const CVector3 forward = Flat(CVector3(world.m[2][0], world.m[2][1], world.m[2][2]));
  const CMatrix& otherWorld = other.World();
  const CVector3 otherForward = Flat(CVector3(otherWorld.m[2][0], otherWorld.m[2][1], otherWorld.m[2][2]));
  const bool facesOther = CVector3::Dot(forward, toOther) >= 0.0f;
  const bool otherFaces = CVector3::Dot(otherForward, toOther * -1.0f) >= 0.0f;
  if (!facesOther) {
    return ObjectStep::Next; // bumped from behind: the other one turns
  }
  // Moved back out of the other by the overlap and one more, but never by more than its
  // own radius in one step: the wall part keeps it that far from every wall, so that no
  // push carries it into or through one.
  const float overlap = std::min(radius_ + other.radius_ - distance + 1.0f, radius_);
  if (state_ == kFollowing) {
    // A follower keeps its place behind the one it touched.
    if (distance > 0.0f) {
      const float keep = radius_ + other.radius_;
      PushKeepingOutOfWalls(
          CVector3(there.x - toOther.x * keep - here.x, 0.0f, there.z - toOther.z * keep - here.z));
    }
    return ObjectStep::Next;
  }
  if (otherFaces) {
    facing_ = TurnedBy(180.0f);
    moveVector_ = CVector3(facing_.m[2][0], facing_.m[2][1], facing_.m[2][2]);
    turnDuration_ = 1.8f;
  } else {
    const CVector3 before = moveVector_.Length() > 0.0f ? moveVector_ : forward;
    // Mirrored about the line between the two: away from the other one.
    moveVector_ = distance > 0.0f ? Reflect(forward, toOther) : forward * -1.0f;
    turnDuration_ = AngleBetween(before, moveVector_) * 0.01f;
  }
  CVector3 away = moveVector_;
  if (away.Length() > 0.0f) {
    away.Normalize();
    PushKeepingOutOfWalls(CVector3(away.x * overlap, 0.0f, away.z * overlap));
  }
  SetState(kBouncing);
  // One bounce a step: further contacts would push it again and count more bounces.
  return ObjectStep::Stop;
}

CRetiree::ObjectStep CRetiree::HazardContact(IGameObject& object, bool& blocked) {
  auto* const hazard = dynamic_cast<CHazard*>(&object);
  if (hazard == nullptr) {
    return ObjectStep::Next;
  }
  Capsule body;
  GetBody(body);
  Capsule reach;
  hazard->GetCapsule(reach);
  if (!Touch(body, reach)) {
    return ObjectStep::Next;
  }
  if (state_ == kIdle) {
    blocked = true;
    return ObjectStep::Next;
  }
  if (hazard->Kind() == 1) {
    SetState(kElectrocuted);
    return ObjectStep::EndLoop;
  }
  if (hazard->Kind() == 0) {
    target_ = hazard->GetPosition();
    if (previousState_ != kDizzy) {
      SetState(kDizzy);
    }
    return ObjectStep::EndLoop;
  }
  return ObjectStep::Next;
}

void CRetiree::DistractionContact(IGameObject& object) {
  auto* const distraction = dynamic_cast<IRetireeDistraction*>(&object);
  if (distraction == nullptr) {
    return;
  }
  const bool mine = distraction_ == &object;
  if (distraction->DistractionKind() == 4 && !distraction->IsActive()) {
    if (mine) {
      distraction_ = nullptr;
      // Walking on towards a machine that let it go would never end.
      if (state_ == kAttracted) {
        BackToRoaming();
      }
    }
    return;
  }
  Capsule body;
  GetBody(body);
  Capsule attraction;
  distraction->GetAttractionBody(attraction);
  const bool attracted = Touch(body, attraction);
  if (marked_) {
    if (mine && !attracted) {
      distraction_ = nullptr;
      if (state_ != kIdle) {
        BackToRoaming();
      }
    }
    return;
  }
  if (!mine) {
    const IRetireeDistraction* const held = DistractionInterface();
    const bool wins =
        distraction_ == nullptr || held == nullptr || held->Priority() < distraction->Priority();
    if (wins && attracted) {
      distraction_ = &object;
      if (state_ != kIdle) {
        TurnTowardsPoint(object.GetPosition());
        SetState(kAttracted);
      }
    }
    return;
  }
  // In state 1 it only keeps the distraction in mind: it goes to it once let go.
  if (state_ != kDistracted && state_ != kIdle) {
    Capsule reach;
    distraction->GetReachBody(reach);
    if (Touch(body, reach)) {
      SetState(kDistracted);
    }
  }
  if (!attracted) {
    distraction_ = nullptr;
    if (state_ != kIdle) {
      BackToRoaming();
    }
  }
}

CRetiree::ObjectStep CRetiree::FoodContact(IGameObject& object, bool& metFood) {
  auto* const food = dynamic_cast<IRetireeFood*>(&object);
  if (food == nullptr || !food->HasLanded()) {
    return ObjectStep::Next;
  }
  metFood = true;
  const bool mine = food_ == &object;
  Capsule body;
  GetBody(body);
  Capsule sensing;
  food->GetSensingCapsule(sensing);
  const bool senses = Touch(body, sensing);
  if (food->IsTaken()) {
    if (food->Eater() != this && mine && state_ == kSeekingFood) {
      food_ = nullptr;
      FadeThoughtBubble();
      BackToRoaming();
    }
    return ObjectStep::Next;
  }
  if (marked_) {
    if (mine && !senses) {
      food_ = nullptr;
    }
    return ObjectStep::Next;
  }
  if (state_ != kSeekingFood) {
    if (senses) {
      food_ = &object;
      if (state_ != kIdle) {
        TurnTowardsPoint(object.GetPosition());
        SetState(kSeekingFood);
      }
    }
    return ObjectStep::Next;
  }
  if (!mine) {
    return ObjectStep::Next;
  }
  Capsule eating;
  food->GetEatingCapsule(eating);
  if (Touch(body, eating)) {
    food->SetEater(this);
    SetState(kEating);
    return ObjectStep::EndLoop;
  }
  if (!senses) {
    food_ = nullptr;
    BackToRoaming();
  }
  return ObjectStep::Next;
}
