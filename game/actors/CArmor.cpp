/*
 * Runs a suit of armor that waits for a retiree to touch it, turns to face them, strikes with its
 * hammer and removes them. Update drives this once a frame: FindVictim picks the victim and
 * prepares the turn, TurnTowards holds the strike back until the turn is over, and Strike follows
 * the attack clip until EndStrike returns the suit to waiting. The flag attacking_ chooses between
 * waiting and striking, and victim_ may become null in mid-strike when the retiree goes some other
 * way. The pose is copied into the render palette after these steps, and the hammer is placed last
 * because it reads that palette.
 */
#include "game/actors/CArmor.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CAnimationClip.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/CRetiree.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/RetireeRemovalNotice.h"
#include "game/actors/WaveStates.h"
#include "game/level/CollisionMath.h"
#include "platform/gfx/GfxMath.h"
#include "platform/system/Random.h"

#include <algorithm>
#include <array>

namespace {

constexpr float kPi = 3.14159274f;
constexpr float kDegreesPerRadian = 57.295776f;

// The cast is unchecked: the object must hold an animated instance or none. The hammer is given a
// plain one, so it must not be passed here.
CAnimatedRenderInstance* Animated(IGameObject& object) {
  return static_cast<CAnimatedRenderInstance*>(object.GetRenderInstance());
}

// Rows 0 to 2 of a world matrix are the object's axes and row 3 is its position.
CVector3 Row(const CMatrix& m, int row) {
  return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

} // namespace

CArmor::CArmor() {
  facingTarget_.SetIdentity();
  fallbackWorld_.SetIdentity();
  fallbackHammer_.SetIdentity();
  SetType(GameObjectType::Armor);

  // A random heading in whole degrees, 0 to 359. It is kept in a local so that the same heading
  // can be written again after the loads.
  CMatrix world;
  world.SetIdentity();
  world.RotateYDegrees(static_cast<float>(plat::Rand() % 360));
  if (PoolPtr<CAnimatedRenderInstance> instance = MakePooled<CAnimatedRenderInstance>()) {
    instance->CreateLock();
    instance->world = world;
    ReplaceRenderInstance(std::move(instance));
  }
  CVideoManager& video = GameServices::Video();
  meshIndex_ = video.LoadAnimation(*this, kIdleMesh, kIdleAction, -1);
  if (meshIndex_ != -1) {
    video.LoadAnimation(*this, kAttackMesh, kAttackAction, meshIndex_);
  }
  // The first load of the mesh may have handed the suit a fresh instance.
  if (CAnimatedRenderInstance* const instance = Animated(*this)) {
    instance->world = world;
    instance->meshIndex = meshIndex_;
    instance->ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    instance->translucent = false;
    instance->visible = true;
    instance->castsShadow = false;
    instance->culling = false;
    instance->owner = this;
  }
  CAnimationClip* const idle =
      meshIndex_ != -1 ? video.GetAnimationClipIndex(meshIndex_, kIdleAction) : nullptr;
  controller_.Init(idle);
  controller_.SetAnimation(idle);

  CObjectRegistry& registry = GameServices::Registry();
  if (CAnimatedRenderInstance* const instance = Animated(*this)) {
    try {
      registry.AddAnimatedInstance(this, instance);
    } catch (const CPoolBadAlloc&) {
      // Without room in the map the suit stands unseen.
    }
  }
  soundObject_ = CSoundManager::GetInstance().RegisterGameObject();
  SetSoundID(soundObject_);

  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->CreateLock();
    hammer_.ReplaceRenderInstance(std::move(instance));
  }
  video.LoadMesh(hammer_, kHammerMesh, false);
  if (CRenderInstance* const instance = hammer_.GetRenderInstance()) {
    instance->ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    instance->translucent = false;
    instance->visible = true;
    try {
      registry.AddRenderInstance(&hammer_, instance);
    } catch (const CPoolBadAlloc&) {
      // Without room in the map the hammer is not drawn.
    }
  }
  // From here on a removed retiree is reported to OnRetireeRemoved, which keeps victim_ from
  // dangling. The destructor has to undo this.
  SubscribeRetireeRemoval(this);
}

CArmor::~CArmor() {
  UnsubscribeRetireeRemoval(this);
  CObjectRegistry& registry = GameServices::Registry();
  registry.RemoveAnimatedInstance(this);
  registry.RemoveRenderInstance(this);
  registry.RemoveRenderInstance(&hammer_);
  CSoundManager::GetInstance().UnregisterGameObject(soundObject_);
}

// Returns null when either the pool or the registry has no room. In the second case deleting the
// suit also takes back, through its destructor, what the constructor registered.
CArmor* CArmor::Place(const CVector3& at) {
  CArmor* const suit = PoolNew<CArmor>();
  if (suit == nullptr) {
    return nullptr;
  }
  // Only the position row is written, so the random heading stays.
  CMatrix& world = suit->World();
  world.m[3][0] = at.x;
  world.m[3][1] = at.y;
  world.m[3][2] = at.z;
  world.m[3][3] = 1.0f;
  try {
    GameServices::Registry().AddObject(suit);
  } catch (const CPoolBadAlloc&) {
    PoolDelete(suit);
    return nullptr;
  }
  return suit;
}

// Without a render instance the suit still has a matrix to stand and turn in. The reference is
// into the current instance, so fetch it again after replacing that.
CMatrix& CArmor::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}

CMatrix& CArmor::HammerWorld() {
  CRenderInstance* const instance = hammer_.GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackHammer_;
}

// The strike still plays to its end after this, but EndStrike then removes nobody and reports no
// loss.
void CArmor::OnRetireeRemoved(const CRetiree& retiree) {
  if (victim_ == &retiree) {
    victim_ = nullptr;
  }
}

void CArmor::GetBody(Capsule& out) const {
  const CVector3 at = GetPosition();
  out.bottom = at;
  out.top = CVector3(at.x, at.y + kHeight, at.z);
  out.radius = kRadius;
}

bool CArmor::SkippedState(std::int32_t state) {
  static constexpr std::array<std::int32_t, 15> kSkipped = {0,  1,  5,  7,  8,  9,  10, 12,
                                                            13, 14, 15, 17, 20, 22, 23};
  return std::find(kSkipped.begin(), kSkipped.end(), state) != kSkipped.end();
}

// Takes the first touching retiree in registry order, not the nearest. The loop ends as soon as
// one is struck.
void CArmor::FindVictim() {
  Capsule suit;
  GetBody(suit);
  for (IGameObject* const object : GameServices::Registry().Objects()) {
    if (object == nullptr || object->GetType() != GameObjectType::Retiree) {
      continue;
    }
    auto* const retiree = static_cast<CRetiree*>(object);
    if (SkippedState(retiree->GetState())) {
      continue;
    }
    Capsule body;
    retiree->GetBody(body);
    CVector3 first;
    CVector3 second;
    if (!CollideCapsules(body, suit, CVector3(0.0f, 0.0f, 1.0f), first, second)) {
      continue;
    }
    retiree->SetState(kStruckState);
    const CMatrix& world = World();
    const CVector3 d = retiree->GetPosition() - GetPosition();
    // A retiree standing where the suit stands gives no direction: no turn.
    if (d.Length() > 0.0f) {
      // The arc cosine gives only the size of the turn, 0 to pi; the side comes from the suit's
      // row 0 axis below.
      turnAngle_ = AcosFloat(CVector3::Dot(d.GetNormalized(), Row(world, 2).GetNormalized()));
    } else {
      turnAngle_ = 0.0f;
    }
    // A hundredth per degree, taken before the sign is applied so that it stays positive: a
    // quarter turn lasts 0.9, a half turn 1.8. A zero turn lasts 0, and TurnTowards then lets the
    // strike begin at once.
    turnDuration_ = turnAngle_ * kDegreesPerRadian * 0.01f;
    if (CVector3::Dot(Row(world, 0).GetNormalized(), d) < 0.0f) {
      turnAngle_ = -turnAngle_;
    }
    // The target is fixed here; a victim that moves afterwards is not followed.
    facingTarget_ = world;
    facingTarget_.RotateY(turnAngle_);
    turnTimer_ = 0.0f;
    squash_ = 1.0f;
    attacking_ = true;
    victim_ = retiree;
    return;
  }
}

// Returns true for each frame spent turning, including the one that reaches the target, so Strike
// begins a frame later. The early return also keeps a zero duration from being divided by.
bool CArmor::TurnTowards(float duration, float frameTime, const CMatrix& target) {
  if (turnTimer_ >= duration) {
    return false;
  }
  turnTimer_ += frameTime;
  CMatrix& world = World();
  plat::gfx::Quat q1;
  plat::gfx::Quat q2;
  plat::gfx::QuaternionRotationMatrix(&q1, world);
  plat::gfx::QuaternionNormalize(&q1, q1);
  plat::gfx::QuaternionRotationMatrix(&q2, target);
  plat::gfx::QuaternionNormalize(&q2, q2);
  // Held at the target: a turn shorter than the frame was carried past it, the suit
  // left facing up to a frame's worth of turn beside its victim.
  plat::gfx::Quat q;
  // The blend starts from the present facing, not the first one, so each step covers a growing
  // share of what is left. With duration 0.9 and frames of 0.1, the first step covers 1/9 and the
  // second 2/9 of the remaining 8/9, about 31% in all.
  plat::gfx::QuaternionSlerp(&q, q1, q2, std::min(turnTimer_ / duration, 1.0f));
  // A matrix made from a quaternion has no translation, so the position is saved and put back.
  const CVector3 at = Row(world, 3);
  CMatrix turned;
  plat::gfx::MatrixRotationQuaternion(&turned, q);
  world = turned;
  world.m[3][0] = at.x;
  world.m[3][1] = at.y;
  world.m[3][2] = at.z;
  world.m[3][3] = 1.0f;
  return true;
}

// Asking for the action already playing neither restarts the clip nor resets actionTimer_. The
// action is recorded even when no clip is found.
void CArmor::PlayAnimation(std::int32_t action, float blend) {
  if (action == currentAction_) {
    return;
  }
  currentAction_ = action;
  blend = std::max(blend, 0.1f);
  actionTimer_ = 0.0;
  CAnimationClip* const clip =
      meshIndex_ != -1 ? GameServices::Video().GetAnimationClipIndex(meshIndex_, action) : nullptr;
  if (clip != nullptr) {
    controller_.BlendTo(blend, clip);
  }
}

void CArmor::EndStrike() {
  PlayAnimation(kIdleAction, 0.1f);
  attacking_ = false;
  // The pointer is cleared before Remove, so a removal notice arriving during that call finds no
  // victim here.
  CRetiree* const victim = victim_;
  victim_ = nullptr;
  strikeSounded_ = false;
  if (victim != nullptr) {
    victim->Remove();
    if (IPlayWaveState* const play = PlayWaveState()) {
      play->RetireeLost();
    }
  }
}

// The first call only starts the attack clip and zeroes actionTimer_; later calls time the sound,
// the squash and the end by it.
void CArmor::Strike(float /*frameTime*/) {
  if (currentAction_ != kAttackAction) {
    PlayAnimation(kAttackAction, 0.1f);
    return;
  }
  if (actionTimer_ > 0.2 && actionTimer_ < 0.5 && !strikeSounded_) {
    CSoundManager::GetInstance().PlayEventOnObject(soundObject_, kStrikeSound);
    strikeSounded_ = true;
  }
  if (victim_ != nullptr) {
    const bool waddler = victim_->Kind() == 1;
    const double threshold = waddler ? 0.46 : 0.53;
    const float divisor = waddler ? 0.44f : 0.37f;
    if (actionTimer_ > threshold) {
      if (squash_ > 0.0f) {
        // The height factor falls to 0 when the timer reaches 1.0. At 0.8 it is 0.2 / 0.37, about
        // 0.54, or 0.2 / 0.44, about 0.45, for a waddler. Just past the threshold it exceeds 1,
        // which the min below holds at full height.
        squash_ = std::max(0.0f, (1.0f - static_cast<float>(actionTimer_)) / divisor);
      }
      victim_->World().Scale(1.0f, std::min(squash_, 1.0f), 1.0f);
    }
  }
  // Without an attack clip there is no length to wait for: the strike ends.
  const CAnimationClip* const clip =
      meshIndex_ != -1 ? GameServices::Video().GetAnimationClipIndex(meshIndex_, kAttackAction) : nullptr;
  // Ends 0.1 before the clip does, the same length as the blend back to idle: a clip of 1.2 ends
  // the strike at 1.1.
  if (clip == nullptr || clip->length <= actionTimer_ + 0.1) {
    EndStrike();
  }
}

void CArmor::PlaceHammer() {
  const CMatrix& world = World();
  CMatrix turned;
  plat::gfx::MatrixRotationY(&turned, kPi);
  const CMatrix base = turned.Times(world);
  CMatrix& hammer = HammerWorld();
  const CAnimationInstance* const current = controller_.Current();
  // The joint is looked up in the current animation but its offset is read from the idle clip, so
  // both clips must number their joints alike.
  const std::int32_t joint = current != nullptr ? FindJointByName(*current, kHandJoint) : -1;
  const CAnimatedRenderInstance* const instance = Animated(*this);
  const CAnimationClip* const idle =
      meshIndex_ != -1 ? GameServices::Video().GetAnimationClipIndex(meshIndex_, kIdleAction) : nullptr;
  if (joint < 0 || instance == nullptr || idle == nullptr ||
      static_cast<std::size_t>(joint) >= instance->palette.size() ||
      static_cast<std::size_t>(joint) >= idle->boneOffsets.size()) {
    // No hand to hold it: the hammer stands at the suit.
    hammer = world;
    return;
  }
  const CMatrix offset(idle->boneOffsets[static_cast<std::size_t>(joint)]);
  // The factors apply from left to right: the inverse offset, the hand's palette matrix, then the
  // half turn and the suit's world.
  hammer = offset.InverseOrIdentity().Times(instance->palette[static_cast<std::size_t>(joint)]).Times(base);
}

void CArmor::Update(float frameTime) {
  if (!attacking_) {
    FindVictim();
  } else if (!TurnTowards(turnDuration_, frameTime, facingTarget_)) {
    Strike(frameTime);
  }
  // Added after Strike, so a newly started attack has one frame on the timer at the next call.
  actionTimer_ = static_cast<float>(actionTimer_) + frameTime;
  if (controller_.Current() != nullptr && controller_.Current()->clip != nullptr) {
    controller_.Update(frameTime, World());
  }
  if (CAnimatedRenderInstance* const instance = Animated(*this)) {
    const auto& pose = controller_.Output();
    // The two arrays may differ in length; palette entries beyond the pose keep their earlier
    // matrices.
    const std::size_t count = std::min(pose.size(), instance->palette.size());
    for (std::size_t i = 0; i < count; ++i) {
      instance->palette[i] = pose[i].combined;
    }
  }
  PlaceHammer();
}
