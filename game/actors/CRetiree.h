#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/core/IListener.h"
#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"
#include "engine/objects/CAnimationController.h"
#include "engine/objects/IAnimatedObject.h"
#include "game/level/Capsule.h"
#include "game/level/CollisionBox.h"

#include <cstddef>
#include <cstdint>

class CEndline;
class CFloorDecalEffect;
class CGeometryEffect;
class CLevelCollision;
class CRetireeSombrero;
class CStraw;
class CThoughtBubbleEffect;
class CVideoManager;
class IRetireeDistraction;
class IRetireeFood;

// A herded character of one of three kinds. It walks in through a door or stands on a
// spawn point, roams, is drawn by distractions, food and the sombrero line, bounces off
// walls and other retirees, queues at the end line and boards. Every other object
// changes what it does only through SetState.
//
// It owns its attached objects (thought bubble, floor marker, stun effect, sombrero and
// the Wheeler's straw); any of them may be missing (a preview has none, and one the pool
// or the effect library could not make stays null) and is then never touched.
//
// When it leaves the world its destructor first sends the removal notice
// (RetireeRemovalNotice.h) and drops every pointer to it that retirees keep: the line
// tail, the followers' leaders, and its end line's record (of the end line it joined).
class CRetiree : public IAnimatedObject, public IListener {
public:
  enum Kind : std::int32_t { kWaddler = 1, kWalker = 2, kWheeler = 3 };
  enum State : std::int32_t {
    kIdle = 1,
    kWalking = 2,
    kHurrying = 3,
    kBouncing = 4,
    kArrived = 5,
    kAttracted = 6,
    kEating = 7,
    kDizzy = 8,
    kElectrocuted = 9,
    kStruck = 10,
    kHeldInTutorial = 11,
    kHeadingForLine = 12,
    kLeaving = 13,
    kLiningUp = 14,
    kRemoved = 15,
    kDistracted = 16,
    kWaitingAtLine = 17,
    kSetDown = 18,
    kSeekingFood = 19,
    kEntering = 20,
    kWhistleStunned = 21,
    kTurnedByHero = 22,
    kHeld = 23,
    kSombrero = 24,
    kFollowing = 25,
  };
  // Clip slots of the skinned mesh.
  enum Clip : std::int32_t {
    kClipWalk = 0,
    kClipIdle = 1,
    kClipSpin = 2,
    kClipBounce = 3,
    kClipEatStart = 4,
    kClipEatIdle = 5,
    kClipDance = 6,
    kClipShock = 7,
    kClipStun = 8,
    kClipRotateCW = 9,
    kClipRotateCCW = 10,
    kClipPush = 11,
  };
  static constexpr std::int32_t kClipSlots = 12;
  // The events it listens to.
  static constexpr std::int32_t kHeroNudgeEvent = 3;
  static constexpr std::int32_t kHurryEvent = 8;
  static constexpr std::int32_t kDizzyEvent = 12;
  static constexpr std::int32_t kIgnoredEvent13 = 13;
  static constexpr std::int32_t kIgnoredEvent27 = 27;
  // Sound events posted by ID.
  static constexpr std::uint32_t kWhistleStunEndSound = 0x1b221e8b;
  static constexpr std::uint32_t kStunEndSound = 0xe46a66bf;
  static constexpr std::uint32_t kEatingStopSound = 0xef9bb4aa;
  static constexpr std::uint32_t kSombreroStopSound = 0x45bc0026;
  // Thought icons below this exist.
  static constexpr std::int32_t kIconCount = 21;
  // The body reaches this far above the feet.
  static constexpr float kBodyHeight = 40.0f;
  static constexpr float kHyperTime = 8.0f;

  static bool IsValidKind(std::int32_t kind) { return kind >= kWaddler && kind <= kWheeler; }
  // A retiree from the game's pool, or null for a kind outside 1 to 3 (which would index
  // the kind tables) or when the pool has no room for the whole of it.
  static CRetiree* Create(std::int32_t kind, bool preview, bool outsidePlay, const CMatrix& world);

  // A preview retiree is only drawn: it has no listener, effects, state or sound object.
  // One outside play (the main menu's backdrop) queues at no end line and hears no hero.
  // A kind outside 1 to 3 gets the Waddler's tables and no clips; Create refuses it.
  // When the pool runs out part way the retiree is left unbuilt (Built false); its
  // destructor takes down whatever was made.
  CRetiree(std::int32_t kind, bool preview, bool outsidePlay, const CMatrix& world);
  ~CRetiree() override;
  bool Built() const { return built_; }

  void Update(float frameTime) override;
  void Render() override {}
  void HandleEvent(const GameEvent& event) override;

  // 9 for a Waddler, 18 for a Walker, 11 for a Wheeler; 0 for anything else.
  static float CollisionRadiusOf(std::int32_t kind);
  // The walking speeds of the state table for the kind (0 outside 1 to 3).
  static float WalkSpeedOf(std::int32_t kind, bool hyper);
  static float HurrySpeedOf(std::int32_t kind, bool hyper);

  void SetState(std::int32_t state);
  std::int32_t GetState() const { return state_; }
  // A count that moves whenever any retiree puts on or takes off the sombrero: what
  // the movement step keeps of who wears one holds while it stands.
  static std::uint64_t SombreroChanges() { return sombreroChanges_; }
  std::int32_t PreviousState() const { return previousState_; }
  std::int32_t Kind() const { return kind_; }
  bool IsPreview() const { return preview_; }
  bool IsOutsidePlay() const { return outsidePlay_; }
  float CollisionRadius() const { return radius_; }
  // Feet at the translation of its world matrix, head 40 above, its collision radius.
  void GetBody(Capsule& out) const;

  // Takes the retiree out of the world: its instances out of the maps, the registry
  // destroys it, and, for one of the wave's, the play state counts one fewer live. A
  // retiree the registry does not hold is not in the world: nothing happens. Nothing of
  // the retiree may be touched after it.
  void Remove();
  // A retiree a script makes is none of the wave's: its leaving the world does not
  // lower the play state's count of those still to save.
  void KeepOutOfWave() { outOfWave_ = true; }
  bool IsOutOfWave() const { return outOfWave_; }
  // Whether the registry holds it.
  bool InWorld() const;

  // Switches to a clip slot: nothing for the current slot; a blend of 0 or less cuts at
  // once, one below 0.1 cuts at once for the Wheeler and is raised to 0.1 for the
  // others. A slot without a clip (its file failed to load) keeps the current clip.
  void PlayAnimation(std::int32_t slot, float blend);
  // Shows the bubble with an icon for 6 s (fading in over the first 3). An icon outside
  // 0 to 20 shows the "Error" box and leaves the bubble's icon as it was.
  void SetThoughtIcon(std::int32_t icon);
  void FadeThoughtBubble();
  // Turns the world matrix a step towards `target` by spherical interpolation; false
  // (and the move vector zero) once the turn clock has reached `duration`.
  bool TurnTowards(float duration, float frameTime, const CMatrix& target);
  // One movement and collision step; true when blocked in state 1 or ended early.
  bool MoveAndCollide(float frameTime);

  // Where the end line, a distraction or food draws it.
  void SetTargetPoint(const CVector3& point) { target_ = point; }
  const CVector3& TargetPoint() const { return target_; }
  bool IsBubbleFading() const { return bubbleFading_; }

  // The object's own instance, final here so that the movement step, which reads it
  // for every pair of retirees, reads it without a virtual call.
  CRenderInstance* GetRenderInstance() final { return IGameObject::GetRenderInstance(); }
  // Its render instance's world matrix. Inline: the movement step reads it for every
  // pair of retirees.
  CMatrix& World() {
    CRenderInstance* const instance = GetRenderInstance();
    return instance != nullptr ? instance->world : fallbackWorld_;
  }
  const CMatrix& World() const { return const_cast<CRetiree*>(this)->World(); }
  CVector3 Position() const;
  // The end line whose records hold it; null for none.
  CEndline* Endline() const { return endline_; }
  // A line that takes a record of one made outside play becomes its line, so that the
  // record goes when the retiree does.
  void JoinEndline(CEndline* line) { endline_ = line; }

  // The distraction (type code 3) and the food (type code 8) that draw it; null for none.
  IGameObject* Distraction() const { return distraction_; }
  IGameObject* Food() const { return food_; }
  void SetDistraction(IGameObject* distraction) { distraction_ = distraction; }
  void SetFood(IGameObject* food) { food_ = food; }
  // Drops `object` wherever it holds it as its distraction or food.
  void Forget(const IGameObject& object);
  CRetiree* Leader() const { return leader_; }

  // The last retiree of the sombrero line (the wearer while nobody follows); null when
  // there is no line.
  static CRetiree* LineTail();
  static void SetLineTail(CRetiree* retiree);

  // What the state machine and its tests read and set.
  const CVector3& Velocity() const { return velocity_; }
  float Speed() const { return velocity_.z; }
  void SetSpeed(float speed) { velocity_.z = speed; }
  float StateTimer() const { return stateTimer_; }
  // The whistle and the tests set how long a timed state lasts.
  void SetStateTimer(float seconds) { stateTimer_ = seconds; }
  float SecondTimer() const { return secondTimer_; }
  float HyperTimer() const { return hyperTimer_; }
  void SetHyperTimer(float seconds) { hyperTimer_ = seconds; }
  float BubbleTimer() const { return bubbleTimer_; }
  float TurnClock() const { return turnClock_; }
  float TurnAngle() const { return turnAngle_; }
  void SetTurnAngle(float degrees) { turnAngle_ = degrees; }
  float TurnDuration() const { return turnDuration_; }
  float NudgeRate() const { return nudgeRate_; }
  float BumpSoundTimer() const { return bumpSoundTimer_; }
  std::int32_t BounceCount() const { return bounceCount_; }
  void SetBounceCount(std::int32_t count) { bounceCount_ = count; }
  std::int32_t CurrentClip() const { return currentClip_; }
  std::int32_t ThoughtIcon() const { return icon_; }
  double AnimationTime() const { return animationTime_; }
  const CVector3& MoveVector() const { return moveVector_; }
  void SetMoveVector(const CVector3& v) { moveVector_ = v; }
  const CMatrix& Facing() const { return facing_; }
  void SetFacing(const CMatrix& facing) { facing_ = facing; }
  bool IsMarked() const { return marked_; }
  bool IsDrifting() const { return drift_; }
  bool StunSoundFlag() const { return stunSound_; }
  bool WhistleSoundFlag() const { return whistleSound_; }
  bool IsFlashing() const { return flashing_; }
  std::uint32_t OwnSoundObject() const { return soundObject_; }

  CThoughtBubbleEffect* Bubble() const { return bubble_; }
  CFloorDecalEffect* FloorMarker() const { return marker_; }
  CGeometryEffect* StunEffect() const { return stun_; }
  CRetireeSombrero* Sombrero() const { return sombrero_; }
  CStraw* Straw() const { return straw_; }
  const CAnimationController& Controller() const { return controller_; }

private:
  void Build(const CMatrix& world);
  void LoadClips(CVideoManager& video);
  void MakeAttachments(const CMatrix& world);
  void ReleaseAttachments();

  void Enter(std::int32_t state);
  void UpdateState(float frameTime);
  void UpdateBubble(float frameTime);
  void UpdateHyper(float frameTime);
  void AnimationStep(float frameTime);
  void PlaceStraw(float frameTime);
  void PlaceSombrero();
  void PlaceMarkerAndBubble(float frameTime);

  // Pieces of the state actions.
  void Move(float frameTime);
  void MoveAlong(const CVector3& forward, float frameTime);
  void BackToRoaming();
  void TurnTowardsPoint(const CVector3& point);
  void ComputeTurnTowards(const CVector3& point);
  CMatrix TurnedBy(float degrees) const;
  CMatrix FacingAlong(const CVector3& forward) const;
  float SignedAngleTo(const CVector3& point) const;
  void PlaySoundCode(std::int32_t code) const;
  void PostSound(std::uint32_t eventId) const;
  CAnimationClip* ClipOf(std::int32_t slot) const;
  float ClipLength(std::int32_t slot) const;
  const IRetireeDistraction* DistractionInterface() const;
  IRetireeFood* FoodInterface() const;
  void SetColour(float r, float g, float b);

  // The movement step's parts.
  bool WallStep(bool& blocked);
  // Moves it by `offset` (a push by another retiree) without carrying it into or through
  // a wall; see RetireeMovement.cpp.
  void PushKeepingOutOfWalls(const CVector3& offset);
  void PushOutOfWalls();
  // Stop ends the step as it stands, without the food check that follows the loop.
  enum class ObjectStep { Next, EndLoop, EndStep, Stop };
  // For a pair within reach.
  ObjectStep RetireeContact(CRetiree& other, bool& blocked);
  ObjectStep HazardContact(IGameObject& hazard, bool& blocked);
  void DistractionContact(IGameObject& object);
  ObjectStep FoodContact(IGameObject& object, bool& metFood);

  CLevelCollision* collision_ = nullptr;
  float nudgeRate_ = 0.0f;
  CMatrix facing_;
  std::int32_t kind_ = 0;
  std::int32_t state_ = 0;
  std::int32_t previousState_ = 0;
  inline static std::uint64_t sombreroChanges_ = 0;
  CVector3 velocity_{0.0f, 0.0f, 0.0f};
  CVector3 moveVector_{0.0f, 0.0f, 0.0f};
  CVector3 target_{0.0f, 0.0f, 0.0f};
  CMatrix turnTarget_;
  plat::gfx::Quat turnStart_;
  double animationTime_ = 0.0;
  float bubbleTimer_ = 0.0f;
  float secondTimer_ = 0.0f;
  float stateTimer_ = 0.0f;
  float turnClock_ = 0.0f;
  float turnAngle_ = 0.0f;
  float bumpSoundTimer_ = 0.0f;
  float turnDuration_ = 0.0f;
  float radius_ = 0.0f;
  float hyperTimer_ = 0.0f;
  std::int32_t bounceCount_ = 0;
  std::int32_t currentClip_ = 0;
  std::int32_t icon_ = -1;
  std::int32_t meshIndex_ = -1;
  bool marked_ = false;
  bool outsidePlay_ = false;
  bool preview_ = false;
  bool bubbleFading_ = false;
  bool drift_ = true;
  bool stunSound_ = false;
  bool whistleSound_ = false;
  bool flashing_ = false;
  bool hasSoundObject_ = false;
  bool outOfWave_ = false;
  bool built_ = true;
  std::uint32_t soundObject_ = 0;
  CStraw* straw_ = nullptr;
  CThoughtBubbleEffect* bubble_ = nullptr;
  CFloorDecalEffect* marker_ = nullptr;
  CGeometryEffect* stun_ = nullptr;
  CRetiree* leader_ = nullptr;
  CRetireeSombrero* sombrero_ = nullptr;
  CAnimationController controller_;
  IGameObject* distraction_ = nullptr;
  IGameObject* food_ = nullptr;
  CEndline* endline_ = nullptr;
  // Held for objects without an instance (the pool had no room for one).
  CMatrix fallbackWorld_;
  // The wall boxes of the movement step, kept so that a frame allocates nothing.
  PoolVector<CollisionBox> wallScratch_;
};
