// The retiree's 25 states: what entering each does, and what each does every frame.

#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/core/IGameFlow.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/CFloorDecalEffect.h"
#include "engine/effects/CGeometryEffect.h"
#include "engine/render/CAnimationClip.h"
#include "engine/render/CRenderInstance.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/CEndline.h"
#include "game/actors/CRetiree.h"
#include "game/actors/CRetireeSombrero.h"
#include "game/actors/CStraw.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/IRetireeDistraction.h"
#include "game/actors/IRetireeFood.h"
#include "game/actors/RetireeKinds.h"
#include "game/actors/WaveStates.h"
#include "platform/system/Random.h"

#include <cmath>

namespace {

// Runs a retiree's behaviour as a state machine. A change goes through SetState, which ends what
// the old state had running, such as sounds and the line of followers, before Enter sets up speed,
// timers, animation and thought icon for the new one. UpdateState then does one frame's work for
// the current state and may itself ask for the next. The states share their timers, turn fields,
// moveVector_ and bounceCount_, so a value that Enter does not reset carries over from the state
// before. Several states rely on a turn or a target worked out before they are entered.
constexpr float kDegrees = 57.29578f;

// Both ends can come up: a draw of 0 gives a and a draw of kRandMax gives b. A draw halfway, for
// Random(2, 4), gives 3.
float Random(float a, float b) {
  return a + static_cast<float>(plat::Rand()) / static_cast<float>(plat::kRandMax) * (b - a);
}

void Show(IGameObject* object, bool visible) {
  if (object != nullptr) {
    if (CRenderInstance* const instance = object->GetRenderInstance()) {
      instance->visible = visible;
    }
  }
}

// The thought icon of a distraction's kind; -1 for none.
std::int32_t AttractedIcon(std::int32_t kind) {
  switch (kind) {
  case 0:
    return 10;
  case 1:
    return 4;
  case 2:
    return 6;
  case 3:
    return 12;
  case 4:
    return 19;
  default:
    return -1;
  }
}

// Rows 0, 1 and 2 of a world matrix hold the right, up and forward axes, and row 3 holds the
// position.
CVector3 Row(const CMatrix& m, int row) {
  return CVector3(m.m[row][0], m.m[row][1], m.m[row][2]);
}

} // namespace

// The result is null both when there is no distraction and when the object does not implement the
// interface, so callers need only the one test.
const IRetireeDistraction* CRetiree::DistractionInterface() const {
  return dynamic_cast<const IRetireeDistraction*>(distraction_);
}

IRetireeFood* CRetiree::FoodInterface() const {
  return dynamic_cast<IRetireeFood*>(food_);
}

CMatrix CRetiree::TurnedBy(float degrees) const {
  CMatrix turned = World();
  turned.RotateYDegrees(degrees);
  return turned;
}

// Builds a level orientation from the horizontal part of the direction. Only the three axis rows
// are rewritten, so the position in row 3 is kept, while any scale in the old axes is lost because
// the new ones have unit length.
CMatrix CRetiree::FacingAlong(const CVector3& forward) const {
  CMatrix facing = World();
  CVector3 ahead(forward.x, 0.0f, forward.z);
  // The negated test also sends a NaN length this way, before Normalize could spread it through
  // the matrix.
  if (!(ahead.Length() > 0.0f)) {
    return facing; // no direction: the orientation stays
  }
  ahead.Normalize();
  const CVector3 up(0.0f, 1.0f, 0.0f);
  // The order of the operands gives the axis its sign: with ahead at (0, 0, 1), up cross ahead is
  // (1, 0, 0), which matches the identity matrix. Swapped, the retiree would be mirrored.
  const CVector3 right = CVector3::Cross(up, ahead);
  const CVector3 rows[3] = {right, up, ahead};
  for (int r = 0; r < 3; ++r) {
    facing.m[r][0] = rows[r].x;
    facing.m[r][1] = rows[r].y;
    facing.m[r][2] = rows[r].z;
    facing.m[r][3] = 0.0f;
  }
  facing.m[3][3] = 1.0f;
  return facing;
}

// Gives the turn in degrees, from -180 to 180, that would bring the forward axis onto the point.
// Height is ignored on both sides, so a point above or below does not tilt the result.
float CRetiree::SignedAngleTo(const CVector3& point) const {
  const CMatrix& world = World();
  CVector3 forward = Row(world, 2);
  forward.y = 0.0f;
  CVector3 to = point - Position();
  to.y = 0.0f;
  // No direction (the point is where the retiree stands, or the retiree has no
  // orientation): no turn, rather than the 90 degrees a zero vector would read as.
  if (!(to.Length() > 0.0f) || !(forward.Length() > 0.0f)) {
    return 0.0f;
  }
  forward.Normalize();
  to.Normalize();
  // The arc cosine gives only the size of the angle; the right axis supplies the sign below.
  // Facing +z with right along +x, a point due +x has a dot product of 0 and gives 90, and a point
  // due -x gives -90.
  const float degrees = AcosFloat(CVector3::Dot(forward, to)) * kDegrees;
  CVector3 right = Row(world, 0);
  right.y = 0.0f;
  // A positive turn about Y swings the forward axis towards the right axis.
  return CVector3::Dot(right, to) < 0.0f ? -degrees : degrees;
}

// Prepares a turn at 100 degrees a second, so 90 degrees takes 0.9 seconds. It leaves turnClock_
// alone: whoever starts the turn has to zero it, as Enter does for the states that use the result.
void CRetiree::ComputeTurnTowards(const CVector3& point) {
  turnAngle_ = SignedAngleTo(point);
  turnDuration_ = std::fabs(turnAngle_) * 0.01f;
  facing_ = TurnedBy(turnAngle_);
  turnTarget_ = facing_;
}

void CRetiree::TurnTowardsPoint(const CVector3& point) {
  target_ = point;
  ComputeTurnTowards(point);
}

// Adds one frame's travel to the position. Only the z part of the velocity follows the given
// direction; x and y go along the retiree's own right and up axes, so it can travel one way while
// its body still turns. With velocity_.z at 60 and a frame of 0.05 seconds it advances 3 units. A
// zero direction gives no forward travel.
void CRetiree::MoveAlong(const CVector3& forward, float frameTime) {
  CMatrix& world = World();
  const CVector3 right = Row(world, 0);
  const CVector3 up = Row(world, 1);
  CVector3 ahead = forward;
  if (ahead.Length() > 0.0f) {
    ahead.Normalize();
  }
  const CVector3 side = right * (velocity_.x * frameTime);
  const CVector3 lift = up * (velocity_.y * frameTime);
  const CVector3 along = ahead * (velocity_.z * frameTime);
  world.m[3][0] += side.x + lift.x + along.x;
  world.m[3][1] += side.y + lift.y + along.y;
  world.m[3][2] += side.z + lift.z + along.z;
}

void CRetiree::Move(float frameTime) {
  if (kind_ == kWalker) {
    // The Walker advances in steps with its walking frame. A clip that never reaches
    // the step (none loaded, or one that ends before it starts) would hold it where it
    // stands for good: it walks on without the steps.
    constexpr double kStepStart = 0.26;
    constexpr double kStepEnd = 0.83;
    const CAnimationInstance* const current = controller_.Current();
    const bool steps = current != nullptr && current->clip != nullptr && current->clip->length > kStepStart;
    if (steps && (current->time < kStepStart || current->time > kStepEnd)) {
      return;
    }
  }
  MoveAlong(Row(World(), 2), frameTime);
}

// Bounces still left in bounceCount_ mean the retiree was hurrying, so it goes back to that; with
// none left it walks.
void CRetiree::BackToRoaming() {
  SetState(bounceCount_ > 0 ? kHurrying : kWalking);
}

void CRetiree::SetColour(float r, float g, float b) {
  // The casts give both entries the same type, which the initializer list needs. Alpha is not
  // written here, so the marker's fade during electrocution survives the colour changes.
  for (IGameObject* object : {static_cast<IGameObject*>(this), static_cast<IGameObject*>(marker_)}) {
    if (object != nullptr) {
      if (CRenderInstance* const instance = object->GetRenderInstance()) {
        instance->ambient.r = r;
        instance->ambient.g = g;
        instance->ambient.b = b;
      }
    }
  }
}

// Leaves the current state and enters the given one. There is no test for the state being the
// same: setting it again runs the exit and the entry once more and makes previousState_ that same
// state. The exit steps come before Enter because Enter may turn on again what they turn off, such
// as the stun object or the line's tail.
void CRetiree::SetState(std::int32_t state) {
  const std::int32_t leaving = state_;
  previousState_ = state_;
  state_ = state;
  // Counts only crossings into or out of the sombrero state; going from it to itself changes
  // nothing.
  if ((leaving == kSombrero) != (state == kSombrero)) {
    ++sombreroChanges_;
  }
  Show(stun_, false);
  if (leaving == kEating && kind_ != kWheeler && IsValidKind(kind_)) {
    PostSound(kEatingStopSound);
  }
  if (leaving == kSombrero) {
    PostSound(kSombreroStopSound);
    Show(sombrero_, false);
    // However the wearer leaves its state (the whistle's stun too), the line breaks up:
    // kept, the tail would hold its followers behind a retiree that no longer wears it.
    SetLineTail(nullptr);
  }
  if (leaving == kWhistleStunned && whistleSound_) {
    PostSound(kWhistleStunEndSound);
    whistleSound_ = false;
  }
  // Dizziness ends its sound however it ends: the end line calls a dizzy retiree at the
  // edge of its zone, and the sound played on, and the flag left set kept every later
  // dizziness silent.
  if (leaving == kDizzy && state != kDizzy && stunSound_) {
    PostSound(kStunEndSound);
    stunSound_ = false;
  }
  if (state == kAttracted && leaving != kAttracted &&
      CGame::GetInstance()->TopRole() != IGameFlow::Role::MainMenu) {
    // Without a distraction there is no kind to choose the sound by.
    if (const IRetireeDistraction* const distraction = DistractionInterface()) {
      // A negative code means that this pairing of distraction and retiree kind has no sound.
      const std::int32_t code = AttractedSound(distraction->DistractionKind(), kind_);
      if (code >= 0) {
        CSoundManager::GetInstance().PlayEvent(code);
      }
    }
  }
  Enter(state);
}

// Sets up a state once, when SetState switches to it. state_ already holds the new state and
// previousState_ the one just left, which the bounce relies on.
void CRetiree::Enter(std::int32_t state) {
  // Read before the switch, so the hyper time granted by eating affects the speeds only from the
  // next state entered.
  const bool hyper = hyperTimer_ > 0.0f;
  switch (state) {
  case kIdle:
    if (kind_ != kWheeler) {
      PlayAnimation(kClipIdle, 0.1f);
    }
    if (distraction_ != nullptr || food_ != nullptr) {
      marked_ = true;
      FadeThoughtBubble();
    }
    FadeThoughtBubble();
    SetThoughtIcon(15);
    // A full count makes the next hurry last 60 seconds and lets it survive bounces, each of which
    // takes one away.
    bounceCount_ = 3;
    PlayAnimation(kClipIdle, 0.05f);
    break;
  case kWalking:
    velocity_.z = WalkSpeedOf(kind_, hyper);
    if (hyper) {
      SetThoughtIcon(17);
      bubbleFading_ = true;
    } else {
      FadeThoughtBubble();
    }
    stateTimer_ = 0.0f;
    turnClock_ = 0.0f;
    PlayAnimation(kClipWalk, 0.05f);
    break;
  case kHurrying:
    velocity_.z = HurrySpeedOf(kind_, hyper);
    FadeThoughtBubble();
    SetThoughtIcon(18);
    PlayAnimation(kClipPush, 0.1f);
    if (hyper && icon_ != 17) {
      SetThoughtIcon(17);
      bubbleFading_ = true;
    }
    secondTimer_ = 5.0f;
    // The hurry shortens as bounces are used up: a count of 3 gives 60 seconds, 2 gives 30 and 1
    // gives 15. A count of 0 gives no time at all, so the first update turns the hurry into a
    // walk.
    stateTimer_ = bounceCount_ == 3 ? 60.0f : static_cast<float>(bounceCount_) * 15.0f;
    break;
  case kBouncing:
    if (bounceCount_ > 0) {
      --bounceCount_;
      stateTimer_ -= 15.0f;
    }
    // Contacts that follow closely on each other share one bump sound: none is played while the
    // timer is above zero.
    if (bumpSoundTimer_ <= 0.0f) {
      bumpSoundTimer_ = 0.5f;
      PlaySoundCode(41);
    }
    // With marked_ set, a retiree that returns to what drew it moves straight on after the bounce,
    // without first turning to the old facing_ again.
    if (previousState_ == kAttracted || previousState_ == kSeekingFood) {
      marked_ = true;
      FadeThoughtBubble();
    }
    turnClock_ = 0.0f;
    PlayAnimation(kClipBounce, 0.05f);
    break;
  case kArrived:
    // The retiree's address travels as an integer. It was taken from a CRetiree pointer, so a
    // handler must cast it back to that type and no other.
    CEventSystem::GetInstance()->PostEvent(CEndline::kArrivedEvent, reinterpret_cast<std::uintptr_t>(this));
    PlayAnimation(kClipIdle, 0.05f);
    turnClock_ = 0.0f;
    break;
  case kAttracted: {
    if (const IRetireeDistraction* const distraction = DistractionInterface()) {
      const std::int32_t icon = AttractedIcon(distraction->DistractionKind());
      if (icon >= 0) {
        SetThoughtIcon(icon);
      }
    }
    turnClock_ = 0.0f;
    PlayAnimation(kClipWalk, 0.05f);
    break;
  }
  case kEating:
    PlayAnimation(kClipEatStart, 0.1f);
    if (straw_ != nullptr) {
      straw_->Start();
    }
    turnClock_ = 0.0f;
    stateTimer_ = 10.0f;
    hyperTimer_ = kHyperTime;
    if (IRetireeFood* const food = FoodInterface()) {
      food->OnEaten();
    }
    break;
  case kDizzy:
    drift_ = true;
    if (!stunSound_) {
      PlaySoundCode(80);
      stunSound_ = true;
    }
    turnAngle_ = 0.0f;
    turnClock_ = 0.0f;
    // A clock and a duration both at zero count as a finished spin, so the first update picks the
    // first random one.
    turnDuration_ = 0.0f;
    stateTimer_ = Random(2.0f, 4.0f);
    PlayAnimation(kClipSpin, 0.05f);
    SetThoughtIcon(2);
    FadeThoughtBubble();
    break;
  case kElectrocuted:
    flashing_ = true;
    PlayAnimation(kClipShock, 0.05f);
    stateTimer_ = 3.0f;
    // While electrocuted, bounceCount_ serves as the index of the flashing colour, so the bounces
    // left are given up here.
    bounceCount_ = 0;
    turnClock_ = 0.0f;
    SetThoughtIcon(14);
    FadeThoughtBubble();
    break;
  case kStruck:
    PlaySoundCode(14);
    FadeThoughtBubble();
    PlayAnimation(kClipIdle, 0.1f);
    break;
  case kHeldInTutorial:
    PlayAnimation(kClipIdle, 0.05f);
    break;
  case kHeadingForLine:
    velocity_.z = 60.0f;
    // In this state bounceCount_ counts the frames spent level with the target in x, so it has to
    // start at 0.
    bounceCount_ = 0;
    ComputeTurnTowards(target_);
    moveVector_ = Row(facing_, 2);
    turnClock_ = 0.0f;
    PlayAnimation(kClipWalk, 0.05f);
    SetThoughtIcon(0);
    break;
  case kLeaving:
    velocity_.z = 60.0f;
    PlayAnimation(kClipWalk, 0.05f);
    break;
  case kLiningUp: {
    // Passing false keeps the ordinary walking speed even while hyper time is running.
    velocity_.z = WalkSpeedOf(kind_, false);
    turnClock_ = 0.0f;
    turnAngle_ = 90.0f;
    if (endline_ != nullptr && endline_->SlotPoints().size() >= 2) {
      const float x = Position().x;
      const auto& points = endline_->SlotPoints();
      // Turns left when the first slot point is nearer in x, and right otherwise, also on a tie.
      // At x = 10 with points at 0 and 40, the distances are 10 and 30, so the turn is -90.
      if (std::fabs(points[0].x - x) < std::fabs(points[1].x - x)) {
        turnAngle_ = -90.0f;
      }
    }
    turnTarget_ = TurnedBy(turnAngle_);
    PlayAnimation(kClipIdle, 0.05f);
    FadeThoughtBubble();
    break;
  }
  case kRemoved:
    PlayAnimation(kClipWalk, 0.05f);
    break;
  case kDistracted: {
    const IRetireeDistraction* const distraction = DistractionInterface();
    const std::int32_t kind = distraction != nullptr ? distraction->DistractionKind() : -1;
    static constexpr float kTimes[4] = {15.0f, 10.0f, 20.0f, 15.0f};
    if (kind >= 0 && kind <= 3) {
      stateTimer_ = kTimes[kind];
    } else if (kind == 4) {
      // Kind 4 can only have been read from a distraction that exists, so the pointer is not null
      // here.
      stateTimer_ = distraction->Duration();
    }
    if (kind >= 0 && kind <= 4) {
      PlayAnimation(kClipDance, 0.05f);
    }
    turnClock_ = 0.0f;
    // Chosen now but used only when the time is up: the retiree then turns most of the way round
    // and walks off.
    turnTarget_ = TurnedBy(Random(135.0f, 180.0f));
    break;
  }
  case kWaitingAtLine:
    stateTimer_ = 10.0f;
    PlayAnimation(kClipIdle, 0.05f);
    break;
  case kSetDown:
    stateTimer_ = 3.0f;
    PlayAnimation(kClipIdle, 0.05f);
    break;
  case kSeekingFood:
    SetThoughtIcon(8);
    turnClock_ = 0.0f;
    PlayAnimation(kClipWalk, 0.05f);
    break;
  case kEntering:
    velocity_.z = 75.0f;
    stateTimer_ = 1.0f;
    PlayAnimation(kClipWalk, 0.0f);
    break;
  case kWhistleStunned:
    FadeThoughtBubble();
    PlayAnimation(kClipStun, 0.05f);
    // SetState hides this object on every change, so it has to be shown here, after that step.
    Show(stun_, true);
    break;
  case kTurnedByHero:
    turnClock_ = 0.0f;
    if (kind_ != kWheeler) {
      // The sign of turnAngle_ picks the clip, so the angle must be worked out before the state is
      // entered.
      PlayAnimation(turnAngle_ > 0.0f ? kClipRotateCW : kClipRotateCCW, 0.1f);
    }
    break;
  case kHeld:
    turnClock_ = 0.0f;
    PlayAnimation(kClipIdle, 0.1f);
    break;
  case kSombrero:
    velocity_.z = 40.0f;
    // Followers move at 45 against the wearer's 40, which lets them close up on the line.
    FadeThoughtBubble();
    SetThoughtIcon(20);
    PlayAnimation(kClipPush, 0.1f);
    secondTimer_ = 5.0f;
    // The wearer starts as the tail of its own line. When the state is entered again from itself,
    // SetState has already cleared the old tail by this point.
    SetLineTail(this);
    stateTimer_ = 10.0f;
    break;
  case kFollowing:
    velocity_.z = 45.0f;
    FadeThoughtBubble();
    SetThoughtIcon(20);
    PlayAnimation(kClipPush, 0.1f);
    break;
  default:
    break; // no state: nothing to enter
  }
}

// Does one frame of the current state. stateTimer_ is tested here but not counted down, so it has
// to be run down outside this function, whereas secondTimer_ is counted down here. The two cases
// that call Remove return at once, and code added after the switch would not run for them.
void CRetiree::UpdateState(float frameTime) {
  switch (state_) {
  case kWalking:
    Move(frameTime);
    // Entry leaves the timer at 0, so a heading is picked on the first frame and then every 2
    // seconds. The upper test replaces a longer time left in the timer, which would otherwise
    // delay the next change of heading.
    if (stateTimer_ <= 0.0f || stateTimer_ > 2.0f) {
      stateTimer_ = 2.0f;
      turnAngle_ = Random(-45.0f, 45.0f);
      turnClock_ = 0.0f;
      turnTarget_ = TurnedBy(turnAngle_);
      moveVector_ = Row(turnTarget_, 2);
    }
    // The largest turn, 45 degrees, takes 0.45 seconds, so the rest of each 2-second stretch is
    // walked straight.
    TurnTowards(std::fabs(turnAngle_) * 0.01f, frameTime, turnTarget_);
    break;
  case kHurrying:
  case kSombrero:
    secondTimer_ -= frameTime;
    Move(frameTime);
    if (stateTimer_ <= 0.0f) {
      SetState(kWalking);
    }
    break;
  case kBouncing: {
    // Travel follows the new direction at once while the body is still turning towards it. Enter
    // sets neither moveVector_ nor turnDuration_ for a bounce, so both must be in place before the
    // state is set.
    MoveAlong(moveVector_, frameTime);
    if (currentClip_ == kClipBounce && animationTime_ >= ClipLength(kClipBounce)) {
      PlayAnimation(kClipWalk, 0.1f);
    }
    const CMatrix along = FacingAlong(moveVector_);
    if (!TurnTowards(turnDuration_, frameTime, along)) {
      // Back to what drew it only while it still has it: a slot machine that fell silent
      // or a cup gone during the bounce would leave it drawn by nothing, bouncing back
      // into the same state at every wall.
      if ((previousState_ == kAttracted && distraction_ != nullptr) ||
          (previousState_ == kSeekingFood && food_ != nullptr)) {
        SetState(previousState_);
      } else {
        BackToRoaming();
      }
    }
    break;
  }
  case kArrived: {
    CMatrix upright = World();
    // SetIdentity wipes the position too, so a copy is kept to put it back. The result is the same
    // place with the axes of the world, to which the retiree turns for a second before it waits.
    const CMatrix keep = upright;
    upright.SetIdentity();
    upright.m[3][0] = keep.m[3][0];
    upright.m[3][1] = keep.m[3][1];
    upright.m[3][2] = keep.m[3][2];
    if (!TurnTowards(1.0f, frameTime, upright)) {
      SetState(kWaitingAtLine);
    }
    break;
  }
  case kAttracted:
  case kSeekingFood:
    // What drew it went (taken out of the world, or forgotten during the last step):
    // nothing else would end the state.
    if ((state_ == kAttracted ? distraction_ : food_) == nullptr) {
      FadeThoughtBubble();
      BackToRoaming();
      break;
    }
    // An unmarked retiree first finishes its turn to facing_ and only then moves; a marked one
    // moves from the first frame.
    if (!marked_) {
      if (!TurnTowards(turnDuration_, frameTime, facing_)) {
        Move(frameTime);
      }
    } else {
      Move(frameTime);
    }
    break;
  case kEating:
    // The change comes 0.05 seconds before the clip ends, and the looped part of the meal starts
    // with its sound. Since currentClip_ changes with it, this runs once per meal.
    if (currentClip_ == kClipEatStart && animationTime_ >= ClipLength(kClipEatStart) - 0.05) {
      PlayAnimation(kClipEatIdle, 0.1f);
      if (kind_ == kWheeler) {
        PlaySoundCode(74);
        if (straw_ != nullptr) {
          straw_->Hold();
        }
      } else {
        PlaySoundCode(73);
      }
    }
    if (stateTimer_ > 0.0f) {
      // The food icon stays for the first 7 of the 10 seconds and fades during the last 3.
      if (icon_ == 8 && stateTimer_ <= 3.0f) {
        FadeThoughtBubble();
      }
    } else {
      food_ = nullptr;
      BackToRoaming();
    }
    break;
  case kDizzy: {
    if (drift_) {
      CMatrix& world = World();
      const CVector3 here = Position();
      // Each frame closes a share of the remaining gap equal to the frame time, so the drift is
      // quick at first and then eases off. With 100 units to go and a frame of 0.02 seconds it
      // moves 2 units.
      world.m[3][0] = here.x + (target_.x - here.x) * frameTime;
      world.m[3][1] = here.y + (target_.y - here.y) * frameTime;
      world.m[3][2] = here.z + (target_.z - here.z) * frameTime;
      world.m[3][3] = 1.0f;
    }
    // Spins follow one another until the state's time is up, each of 90 to 180 degrees and so
    // lasting 0.9 to 1.8 seconds.
    if (!(turnClock_ < turnDuration_)) {
      turnClock_ = 0.0f;
      turnAngle_ = Random(90.0f, 180.0f);
      turnDuration_ = turnAngle_ * 0.01f;
      turnTarget_ = TurnedBy(turnAngle_);
    }
    TurnTowards(turnDuration_, frameTime, turnTarget_);
    if (stateTimer_ <= 0.0f) {
      // Leaving the state ends the sound.
      SetState(kHurrying);
      drift_ = true;
    }
    break;
  }
  case kElectrocuted: {
    if (marker_ != nullptr) {
      if (CRenderInstance* const instance = marker_->GetRenderInstance()) {
        // Fades the marker from opaque to clear over the 3 seconds set on entry; at 1.5 seconds
        // left, alpha is 0.5.
        instance->ambient.a = stateTimer_ / 3.0f;
      }
    }
    turnClock_ += frameTime;
    static constexpr float kColours[3][3] = {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    // The colour changes every 0.025 seconds whatever the frame rate. A frame of 0.06 seconds
    // takes two steps and carries 0.01 over to the next.
    while (turnClock_ >= 0.025f) {
      turnClock_ -= 0.025f;
      // The double remainder keeps the index within 0 to 2 even for a negative count: -1 gives 2.
      const float* const colour = kColours[((bounceCount_ % 3) + 3) % 3];
      SetColour(colour[0], colour[1], colour[2]);
      bounceCount_ = (bounceCount_ + 1) % 3;
    }
    if (stateTimer_ > 0.0f) {
      AnimationStep(frameTime);
      break;
    }
    // One the registry does not hold cannot go: it is counted lost only once it does.
    if (!InWorld()) {
      break;
    }
    // The effect needs the retiree's position, so it has to be created before Remove.
    CEffectLibrary::GetInstance().CreateEffect(World(), 17, 0);
    PlaySoundCode(14);
    IPlayWaveState* const play = PlayWaveState();
    if (play != nullptr) {
      play->RetireeLost();
    }
    Remove(); // nothing of the retiree is touched after this
    return;
  }
  case kHeadingForLine: {
    const CMatrix along = FacingAlong(moveVector_);
    if (!TurnTowards(turnDuration_, frameTime, along)) {
      Move(frameTime);
    }
    const CVector3 here = Position();
    if (std::fabs(here.x - target_.x) <= 5.0f) {
      // The first frame within 5 units in x aims afresh at the target, to correct what error is
      // left. Only later frames test z, so arrival takes at least two frames.
      ++bounceCount_;
      if (bounceCount_ == 1) {
        ComputeTurnTowards(target_);
        moveVector_ = Row(facing_, 2);
        turnClock_ = 0.0f;
      } else if (std::fabs(here.z - target_.z) <= 5.0f) {
        SetState(kArrived);
      }
    }
    break;
  }
  case kLeaving: {
    Move(frameTime);
    // The retiree's own end line comes first, then the one of the wave being played; with neither,
    // it just keeps walking.
    CEndline* const line = endline_ != nullptr          ? endline_
                           : PlayWaveState() != nullptr ? &PlayWaveState()->Endline()
                                                        : nullptr;
    if (line != nullptr && Position().z > line->ExitPoint().z) {
      // Removal waits for the next update, so SetState and Enter finish their work on a retiree
      // that still exists.
      SetState(kRemoved);
    }
    break;
  }
  case kLiningUp:
    // The turn is always 90 degrees one way or the other, which takes 0.9 seconds at the usual
    // rate.
    if (!TurnTowards(0.9f, frameTime, turnTarget_)) {
      PlayAnimation(kClipWalk, 0.05f);
      Move(frameTime);
    }
    break;
  case kRemoved:
    Remove(); // nothing of the retiree is touched after this
    return;
  case kDistracted:
    if (stateTimer_ <= 0.0f) {
      FadeThoughtBubble();
      if (!TurnTowards(1.8f, frameTime, turnTarget_)) {
        // The frame that starts the walk clip does not move the retiree; the following ones do. A
        // retiree with no walk clip moves right away instead of waiting for an animation it does
        // not have.
        if (currentClip_ != kClipWalk && ClipOf(kClipWalk) != nullptr) {
          PlayAnimation(kClipWalk, 0.1f);
        } else {
          Move(frameTime);
        }
      }
    }
    break;
  case kWaitingAtLine:
    SetThoughtIcon(0);
    break;
  case kSetDown:
    if (stateTimer_ <= 0.0f) {
      SetState(bounceCount_ < 1 ? kWalking : kHurrying);
    }
    break;
  case kEntering:
    Move(frameTime);
    if (stateTimer_ <= 0.0f) {
      SetState(kWalking);
    }
    break;
  case kWhistleStunned:
    // The sound starts on the first update, and the flag both keeps it from starting again and
    // tells SetState that there is a sound to end.
    if (!whistleSound_) {
      PlaySoundCode(81);
      whistleSound_ = true;
    }
    if (stun_ != nullptr) {
      if (CRenderInstance* const instance = stun_->GetRenderInstance()) {
        // Only x and z follow the retiree; the object keeps its own height.
        instance->world.m[3][0] = World().m[3][0];
        instance->world.m[3][2] = World().m[3][2];
      }
      stun_->Update(frameTime);
    }
    if (stateTimer_ <= 0.0f) {
      SetState(kWalking);
    }
    break;
  case kTurnedByHero:
    if (!TurnTowards(turnDuration_, frameTime, facing_)) {
      SetState(kIdle);
      if (IsValidKind(kind_)) {
        PlaySoundCode(KindTable(kind_).turnedSound);
      }
    }
    break;
  case kFollowing:
    // The line is over once its wearer leaves the sombrero state, because SetState then clears the
    // tail. Each follower finds that out here and drops its leader before it walks on.
    if (LineTail() == nullptr || leader_ == nullptr) {
      leader_ = nullptr;
      SetState(kWalking);
      break;
    }
    turnClock_ = 0.0f;
    turnAngle_ = SignedAngleTo(leader_->Position());
    turnDuration_ = std::fabs(turnAngle_) * 0.01f;
    turnTarget_ = TurnedBy(turnAngle_);
    TurnTowards(turnDuration_, frameTime, turnTarget_);
    if (turnAngle_ > 0.0f) {
      MoveAlong(Row(World(), 2), frameTime);
    }
    break;
  default:
    break; // idle, boarding's wait, held, struck: nothing each frame
  }
}
