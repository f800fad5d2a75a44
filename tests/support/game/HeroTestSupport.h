#pragma once

#include "engine/core/LuaHost.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/input/CInputManager.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CAnimationClip.h"
#include "engine/render/CRenderer.h"
#include "game/actors/CGun.h"
#include "game/actors/CRetiree.h"
#include "game/actors/CRur.h"
#include "game/actors/CTapiocaBullet.h"
#include "game/level/CLevelCollision.h"
#include "platform/input/KeyCodes.h"
#include "support/game/PlayTestSupport.h"
#include "tools/formats/EffectScriptWriter.h"
#include "tools/levels/SampleHero.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace quill::test {

// The play state run through the game object as PlayTest runs it, with the game's own
// input manager on the headless window (the test presses keys and moves the mouse
// through the window's input feed) and the effect templates loaded without scripts
// (every decal among them ends itself at its first update), but for the floor markers
// of the hero and the gun, which last. The hero stands where the
// play state put it, at the end line (0, 0, 50) facing -z.
class HeroTest : public PlayTest {
protected:
  static constexpr float kTolerance = 1e-3f;

  void SetUp() override {
    inputService = &CInputManager::GetInstance();
    PlayTest::SetUp();
    // The hero's and the gun's floor markers as decals that last.
    tools::EffectScript marker("decal");
    marker.Property("Duration", 2000);
    marker.Property("Looped", 1);
    marker.Set("DECAL", "Texture", "marker.png");
    for (const char* script : {"RurMarker", "TapiocaRadius"}) {
      dir.Write(std::string("Resources/Scripts/") + script + ".effect", marker.Text());
    }
    CEffectLibrary::GetInstance().LoadTemplates(effectsRenderer_);
  }
  void TearDown() override {
    PlayTest::TearDown();
    CEffectLibrary::GetInstance().ReleaseTemplates();
    CLevelCollision::GetInstance()->QuadTree().Build(CollisionBox{}, PoolVector<CollisionBox>());
  }

  // What "CSpawnGrabbed" puts in the hero's hands; null when the script call failed.
  CRetiree* SpawnGrabbed(std::int32_t kind) {
    lua_State* L = GetLuaState();
    lua_getglobal(L, "CSpawnGrabbed");
    lua_pushnumber(L, kind);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      ADD_FAILURE() << "CSpawnGrabbed failed";
      return nullptr;
    }
    return Hero()->HeldRetiree();
  }

  // One level of one wave of `retirees` on spawn points (none: the wave has one that
  // stays out of reach), started with the controls on and the hero in state 1.
  void StartPlaying(std::size_t retirees = 0) {
    WriteWaves({{WaveSpec{0, OnPoints(retirees == 0 ? 1 : retirees)}}});
    WriteLevel(0, Room(retirees == 0 ? 1 : retirees));
    Start();
    // The window at the front: its devices are the game's.
    Feed().SetActive(true);
    plat::ClearRecordedMessageBoxes();
    game.SetControlsEnabled(true);
    Frame();
    ASSERT_NE(Hero(), nullptr);
  }

  // The templates read again (after the test wrote some of their scripts).
  void ReloadEffects() {
    CEffectLibrary::GetInstance().LoadTemplates(effectsRenderer_);
    plat::ClearRecordedMessageBoxes();
  }

  CRur* Hero() const { return play.Hero(); }
  plat::InputFeed& Feed() const { return GameWindow()->Input(); }
  // A key pressed and released within one frame.
  void Tap(std::uint8_t key) {
    Feed().Key(key, true);
    Frame();
    Feed().Key(key, false);
  }
  // A mouse button clicked within one frame.
  void Click(std::uint32_t button) {
    Feed().MouseButton(button, true);
    Frame();
    Feed().MouseButton(button, false);
  }

  // A retiree of `kind` at (x, z) facing +z (or along `facing`), walking, owned by the
  // registry and in the play state's list.
  CRetiree* PlaceRetiree(std::int32_t kind, float x, float z, float facing = 0.0f) {
    CMatrix world;
    plat::gfx::MatrixRotationY(&world, facing);
    world.m[3][0] = x;
    world.m[3][2] = z;
    CRetiree* const retiree = PoolNew<CRetiree>(kind, false, false, world);
    registry.AddObject(retiree);
    return retiree;
  }
  // The point `distance` ahead of the hero, turned by `degrees` to its right.
  CVector3 Ahead(float distance, float degrees = 0.0f) const {
    const CMatrix& w = Hero()->World();
    const float a = degrees * 3.14159265f / 180.0f;
    const CVector3 z(w.m[2][0], w.m[2][1], w.m[2][2]);
    const CVector3 x(w.m[0][0], w.m[0][1], w.m[0][2]);
    return CVector3(w.m[3][0] + distance * (std::cos(a) * z.x + std::sin(a) * x.x), 0.0f,
                    w.m[3][2] + distance * (std::cos(a) * z.z + std::sin(a) * x.z));
  }
  // The hero's world matrix made a pure turn of `facing` about y at (x, 0, z).
  void PlaceHero(float x, float z, float facing) {
    Hero()->SetFacing(facing);
    CMatrix& w = Hero()->World();
    plat::gfx::MatrixRotationY(&w, facing);
    w.m[3][0] = x;
    w.m[3][2] = z;
  }
  bool InStaticMap(const IGameObject& object) {
    return registry.StaticInstances().count(object.GetID()) != 0;
  }
  template <class T> std::vector<T*> ObjectsOfType(GameObjectType type) const {
    std::vector<T*> out;
    for (IGameObject* object : registry.Objects()) {
      if (object->GetType() == type) {
        out.push_back(static_cast<T*>(object));
      }
    }
    return out;
  }

private:
  CRenderer effectsRenderer_;
};

} // namespace quill::test
