#pragma once

#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/effects/CFloorDecalEffect.h"
#include "engine/effects/CGeometryEffect.h"
#include "engine/effects/CThoughtBubbleEffect.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CCamera.h"
#include "engine/sound/SoundEventIds.h"
#include "game/actors/CEndline.h"
#include "game/actors/CRetiree.h"
#include "game/actors/CRetireeSombrero.h"
#include "game/actors/CStraw.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/IRetireeDistraction.h"
#include "game/actors/IRetireeFood.h"
#include "game/actors/IRetireeHero.h"
#include "game/actors/IRetireeRemovalListener.h"
#include "game/actors/RetireeKinds.h"
#include "game/actors/RetireeLinks.h"
#include "game/actors/RetireeRemovalNotice.h"
#include "game/actors/WaveStates.h"
#include "game/level/CHazard.h"
#include "game/level/CLevelCollision.h"
#include "platform/system/Random.h"
#include "support/engine/RecordingState.h"
#include "support/game/LevelTestSupport.h"
#include "tools/effects/SampleEffectTree.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace quill::test {

// Stand-ins for the objects a retiree reads until their own classes come: a piece of
// food (type code 8), a distraction (type code 3) and the hero. Each keeps its body
// where its render instance stands.
inline void BodyAt(const IGameObject& object, float radius, Capsule& out) {
  const CVector3 at = object.GetPosition();
  out.bottom = at;
  out.top = CVector3(at.x, at.y + 40.0f, at.z);
  out.radius = radius;
}

inline void PlaceObject(IGameObject& object, float x, float z) {
  if (object.GetRenderInstance() == nullptr) {
    PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>();
    instance->world.SetIdentity();
    object.ReplaceRenderInstance(std::move(instance));
  }
  CMatrix& world = object.GetRenderInstance()->world;
  world.m[3][0] = x;
  world.m[3][1] = 0.0f;
  world.m[3][2] = z;
}

class StandInFood final : public IGameObject, public IRetireeFood, public IRetireeRemovalListener {
public:
  StandInFood() {
    SetType(GameObjectType::TapiocaBullet);
    SubscribeRetireeRemoval(this);
  }
  // What a piece of food must do as it goes: no retiree keeps it.
  ~StandInFood() override {
    UnsubscribeRetireeRemoval(this);
    ForgetInEveryRetiree(*this);
  }
  void Update(float) override {}
  void Render() override {}
  bool HasLanded() const override { return landed; }
  bool IsTaken() const override { return taken; }
  void GetSensingCapsule(Capsule& out) const override { BodyAt(*this, sensing, out); }
  void GetEatingCapsule(Capsule& out) const override { BodyAt(*this, eating, out); }
  void SetEater(CRetiree* retiree) override {
    eater = retiree;
    taken = true;
  }
  CRetiree* Eater() const override { return eater; }
  void OnEaten() override { ++eatenCalls; }
  void OnRetireeRemoved(const CRetiree& retiree) override {
    if (eater == &retiree) {
      eater = nullptr;
    }
  }

  bool landed = true;
  bool taken = false;
  float sensing = 60.0f;
  float eating = 5.0f;
  CRetiree* eater = nullptr;
  int eatenCalls = 0;
};

class StandInDistraction final : public IGameObject, public IRetireeDistraction {
public:
  explicit StandInDistraction(std::int32_t kind = 0, std::int32_t priority = 1)
      : kind(kind), priority(priority) {
    SetType(GameObjectType::Distraction);
  }
  ~StandInDistraction() override { ForgetInEveryRetiree(*this); }
  void Update(float) override {}
  void Render() override {}
  std::int32_t DistractionKind() const override { return kind; }
  std::int32_t Priority() const override { return priority; }
  bool IsActive() const override { return active; }
  float Duration() const override { return duration; }
  void GetAttractionBody(Capsule& out) const override { BodyAt(*this, attraction, out); }
  void GetReachBody(Capsule& out) const override { BodyAt(*this, reach, out); }

  std::int32_t kind;
  std::int32_t priority;
  bool active = true;
  float duration = 7.5f;
  float attraction = 100.0f;
  float reach = 10.0f;
};

class StandInHero final : public IGameObject, public IRetireeHero, public IRetireeRemovalListener {
public:
  StandInHero() {
    SetType(GameObjectType::Rur);
    world.SetIdentity();
    SubscribeRetireeRemoval(this);
  }
  ~StandInHero() override { UnsubscribeRetireeRemoval(this); }
  void Update(float) override {}
  void Render() override {}
  void GetBody(Capsule& out) const override {
    out.bottom = CVector3(world.m[3][0], 0.0f, world.m[3][2]);
    out.top = CVector3(world.m[3][0], 40.0f, world.m[3][2]);
    out.radius = radius;
  }
  const CMatrix& HeroWorld() const override { return world; }
  void SetTargetRetiree(CRetiree* retiree) override { target = retiree; }
  void OnRetireeRemoved(const CRetiree& retiree) override {
    if (target == &retiree) {
      target = nullptr;
    }
    if (held == &retiree) {
      held = nullptr;
    }
  }

  CMatrix world;
  float radius = 10.0f;
  CRetiree* target = nullptr;
  CRetiree* held = nullptr;
};

// The play state as a retiree reaches it: an end line and the counts.
class StandInPlay final : public IPlayWaveState {
public:
  CEndline& Endline() override { return endline; }
  CRur* Hero() const override { return nullptr; }
  std::uint32_t SavedCount() const override { return 0; }
  void AddSaved(std::uint32_t) override {}
  std::uint32_t RequiredCount() const override { return 0; }
  void AddScore(std::uint32_t, std::int32_t, std::int32_t, std::uint32_t, bool) override {}
  void RetireeRemoved() override { ++removed; }
  void RetireeLost() override { ++lost; }

  CEndline endline;
  int removed = 0;
  int lost = 0;
};

// Retirees on the level test's tree (every clip of every kind, the hat, the straw) with
// the sample effect scripts, the sound manager on a recording engine, a stand-in play state
// with its end line, and the level collision's quadtree holding the four walls of the
// room from -100 to 100 (and whatever boxes a test adds). The camera follows; the game's
// top state is none unless a test pushes one.
class RetireeTest : public LevelTest {
protected:
  static constexpr float kFrame = 0.03125f;

  RetireeTest() : playBefore_(PlayWaveState()) {
    // The effects with their scripts, so that the bubble, the markers and the poof are
    // what the game makes.
    std::string error;
    EXPECT_TRUE(tools::WriteSampleEffectTree(dir_.Path(), error)) << error;
    renderer.Shutdown();
    renderer.Init(device.Get(), nullptr, device->Params());
    plat::ClearRecordedMessageBoxes();
    plat::SRand(1);
    SetPlayWaveState(nullptr, &play);
    CGame::GetInstance()->SetServices(GameServices::Installed());
    BuildWalls({});
    CCamera::GetInstance().SetMode(CCamera::kFollow);
    CCamera::GetInstance().SetInTransition(false);
    CRetiree::SetLineTail(nullptr);
  }
  ~RetireeTest() override {
    while (IGameState* const top = CGame::GetInstance()->TopState()) {
      CGame::GetInstance()->PopState(top);
    }
    DestroyRegistered();
    CGame::GetInstance()->SetServices({});
    // The play state hands itself over once, when it is made: it gets its place back.
    SetPlayWaveState(dynamic_cast<const IGameState*>(playBefore_), playBefore_);
    PoolVector<CollisionBox> none;
    CLevelCollision::GetInstance()->QuadTree().Build(CollisionBox{}, none);
    CEventSystem::GetInstance()->ClearQueue();
    CCamera::GetInstance().SetMode(CCamera::kFollow);
    CCamera::GetInstance().SetInTransition(false);
  }

  // The room's four walls and `extra` boxes into the quadtree.
  static void BuildWalls(const std::vector<CollisionBox>& extra) {
    PoolVector<CollisionBox> boxes;
    for (const tools::AABBCollisionBox& box : tools::RoomCollisionBoxes()) {
      boxes.push_back(CollisionBox{CVector3(box.minimum[0], box.minimum[1], box.minimum[2]),
                                   CVector3(box.maximum[0], box.maximum[1], box.maximum[2])});
    }
    boxes.insert(boxes.end(), extra.begin(), extra.end());
    CLevelCollision::GetInstance()->QuadTree().Build(
        CollisionBox{CVector3(-120.0f, -10.0f, -120.0f), CVector3(120.0f, 60.0f, 120.0f)}, boxes);
  }

  // A retiree in the registry at (x, z), facing +z (or `degrees` turned about Y).
  CRetiree* Make(std::int32_t kind, float x = 0.0f, float z = 0.0f, float degrees = 0.0f) {
    CMatrix world;
    world.SetIdentity();
    world.RotateYDegrees(degrees);
    world.m[3][0] = x;
    world.m[3][2] = z;
    CRetiree* const retiree = CRetiree::Create(kind, false, false, world);
    if (retiree != nullptr) {
      registry.AddObject(retiree);
    }
    return retiree;
  }
  template <class T, class... Args> T* Add(Args&&... args) {
    T* const object = PoolNew<T>(std::forward<Args>(args)...);
    registry.AddObject(object);
    return object;
  }
  // Runs the registry's pass `count` times.
  void Frames(int count, float frameTime = kFrame) {
    for (int i = 0; i < count; ++i) {
      registry.UpdateObjects(frameTime);
    }
  }
  bool Live(const IGameObject* object) const { return RegistryOwns(object); }
  static CVector3 At(const CRetiree* retiree) { return retiree->Position(); }

  // The sound engine's PostEvent calls, as "PostEvent <id> <object>".
  std::vector<std::string> Posts() const {
    std::vector<std::string> out;
    for (const std::string& call : sound.calls) {
      if (call.rfind("PostEvent ", 0) == 0) {
        out.push_back(call);
      }
    }
    return out;
  }
  static std::string PostOf(std::uint32_t eventId, std::uint32_t object) {
    return "PostEvent " + RecordingSoundEngine::Hex(eventId) + " " + std::to_string(object);
  }
  // The event behind a sound code of the event table.
  static std::uint32_t Code(std::int32_t code) { return kSoundEventIds[static_cast<std::size_t>(code)]; }
  std::size_t CountPosts(std::uint32_t eventId) const {
    const std::string prefix = "PostEvent " + RecordingSoundEngine::Hex(eventId) + " ";
    std::size_t n = 0;
    for (const std::string& call : sound.calls) {
      n += call.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
  }
  static bool Finite(const CMatrix& m) { return m.IsFinite(); }

  StandInPlay play;

private:
  IPlayWaveState* const playBefore_;
};

} // namespace quill::test
