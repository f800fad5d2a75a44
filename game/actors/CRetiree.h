#pragma once

#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"
#include "engine/objects/CAnimationController.h"
#include "engine/objects/IAnimatedObject.h"
#include "game/level/Capsule.h"

#include <cstdint>

class CEndline;

// A herded character of one of three kinds. It walks in through a door or stands on a
// spawn point, queues at the end line and boards; the end line, the spawn manager and
// the play state change what it does through SetState and read it back.
//
// It is drawn with its kind's walking clip and keeps a record at the end line of the
// state that was on top when it was made, for exactly as long as it lives.
class CRetiree : public IAnimatedObject {
public:
  enum Kind : std::int32_t { kWaddler = 1, kWalker = 2, kWheeler = 3 };
  // The states the wave's objects set and test.
  enum State : std::int32_t {
    kWalking = 2,
    kArrived = 5,
    kHeadingForLine = 12,
    kLeaving = 13,
    kLiningUp = 14,
    kRemoved = 15,
    kWaitingAtLine = 17,
    kEntering = 20,
  };
  // The body reaches this far above the feet.
  static constexpr float kBodyHeight = 40.0f;

  // A kind outside 1 to 3 is a body without width. A preview retiree is drawn by the
  // screens that show it; one outside play queues at no end line.
  CRetiree(std::int32_t kind, bool preview, bool outsidePlay, const CMatrix& world);
  // Sends the removal notice, then leaves the animated map and its end line's records.
  ~CRetiree() override;

  void Update(float frameTime) override;
  void Render() override {}

  // 9 for a Waddler, 18 for a Walker, 11 for a Wheeler; 0 for anything else.
  static float CollisionRadiusOf(std::int32_t kind);

  void SetState(std::int32_t state);
  std::int32_t GetState() const { return state_; }
  std::int32_t PreviousState() const { return previousState_; }
  std::int32_t Kind() const { return kind_; }
  bool IsPreview() const { return preview_; }
  float CollisionRadius() const { return radius_; }
  // Feet at the translation of its world matrix, head 40 above, its collision radius.
  void GetBody(Capsule& out) const;

  // Takes the retiree out of the world: its instance out of the maps, the registry
  // destroys it, and the play state counts one fewer live. A retiree the registry does
  // not hold is not in the world: nothing happens.
  void Remove();

  // Where the end line draws it.
  void SetTargetPoint(const CVector3& point) { target_ = point; }
  const CVector3& TargetPoint() const { return target_; }
  void FadeThoughtBubble() { bubbleFading_ = true; }
  bool IsBubbleFading() const { return bubbleFading_; }

  // Its render instance's world matrix.
  CMatrix& World();
  const CMatrix& World() const;
  // The end line whose records hold it; null for none.
  CEndline* Endline() const { return endline_; }

  // The distraction (type code 3) and the food (type code 8) that draw it; null for none.
  IGameObject* Distraction() const { return distraction_; }
  IGameObject* Food() const { return food_; }
  void SetDistraction(IGameObject* distraction) { distraction_ = distraction; }
  void SetFood(IGameObject* food) { food_ = food; }
  // Drops `object` wherever it holds it as its distraction or food.
  void Forget(const IGameObject& object);

private:
  CAnimationController controller_;
  std::int32_t kind_ = 0;
  std::int32_t state_ = 0;
  std::int32_t previousState_ = 0;
  float radius_ = 0.0f;
  CVector3 target_{0.0f, 0.0f, 0.0f};
  bool preview_ = false;
  bool outsidePlay_ = false;
  bool bubbleFading_ = false;
  CEndline* endline_ = nullptr;
  IGameObject* distraction_ = nullptr;
  IGameObject* food_ = nullptr;
  // Held for objects without an instance (the pool had no room for one).
  CMatrix fallbackWorld_;
};
