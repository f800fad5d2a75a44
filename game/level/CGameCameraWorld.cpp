/*
 * Answers the camera's questions from the registered levels and the level collision. SetScene
 * files a state and its level under a scene; TopScene matches CGame's top state against those
 * entries, and the scene it returns is the key for ObjectCount and ObjectInstance. The levels are
 * not owned and are read on each query, so an entry must be taken away before its level is
 * destroyed.
 */
#include "game/level/CGameCameraWorld.h"

#include "engine/core/CGame.h"
#include "game/level/CGameLevel.h"
#include "game/level/CLevelCollision.h"
#include "game/level/CollisionMath.h"
#include "game/level/ILevelHandover.h"

namespace {

// The slot of a scene that shows a level; -1 for Other.
int SlotOf(ICameraWorld::Scene scene) {
  switch (scene) {
  case ICameraWorld::Scene::Play:
    return 0;
  case ICameraWorld::Scene::Tutorial:
    return 1;
  case ICameraWorld::Scene::MainMenu:
    return 2;
  case ICameraWorld::Scene::Other:
    break;
  }
  return -1;
}

} // namespace

// Keeps a reference, so the collision must outlive this object.
CGameCameraWorld::CGameCameraWorld(CLevelCollision& collision) : collision_(collision) {}

CGameCameraWorld& CGameCameraWorld::GetInstance() {
  static CGameCameraWorld world(*CLevelCollision::GetInstance());
  return world;
}

void CGameCameraWorld::SetScene(Scene scene, const IGameState* state, const CGameLevel* level) {
  const int slot = SlotOf(scene);
  if (slot >= 0) {
    // State and level are replaced together, so no slot pairs a new state with an old level.
    scenes_[static_cast<std::size_t>(slot)] = Entry{state, level};
  }
}

ICameraWorld::Scene CGameCameraWorld::TopScene() const {
  const IGameState* const top = CGame::GetInstance()->TopState();
  // An empty slot holds a null state, so without this test a null top would be taken for Play.
  if (top != nullptr) {
    for (const Scene scene : {Scene::Play, Scene::Tutorial, Scene::MainMenu}) {
      if (scenes_[static_cast<std::size_t>(SlotOf(scene))].state == top) {
        return scene;
      }
    }
  }
  return Scene::Other;
}

const CGameLevel* CGameCameraWorld::LevelOf(Scene scene) const {
  const int slot = SlotOf(scene);
  return slot >= 0 ? scenes_[static_cast<std::size_t>(slot)].level : nullptr;
}

std::size_t CGameCameraWorld::ObjectCount(Scene scene, ObjectList list) const {
  const CGameLevel* const level = LevelOf(scene);
  if (level == nullptr) {
    return 0;
  }
  switch (list) {
  case ObjectList::LevelMeshes:
    return level->MeshObjects().size();
  case ObjectList::Hideable:
    return level->HideableObjects().size();
  case ObjectList::Fading:
    return level->FadingObjects().size();
  case ObjectList::FrontPiece:
    // The single front piece acts as a list of one, so index 0 is valid only while it is set.
    return level->FrontPiece() != nullptr ? 1 : 0;
  }
  return 0;
}

CRenderInstance* CGameCameraWorld::ObjectInstance(Scene scene, ObjectList list, std::size_t index) const {
  const CGameLevel* const level = LevelOf(scene);
  // ObjectCount bounds the index for whichever list is asked for, so the indexing below stays in
  // range.
  if (level == nullptr || index >= ObjectCount(scene, list)) {
    return nullptr;
  }
  IGameObject* object = nullptr;
  switch (list) {
  case ObjectList::LevelMeshes:
    object = level->MeshObjects()[index];
    break;
  case ObjectList::Hideable:
    object = level->HideableObjects()[index];
    break;
  case ObjectList::Fading:
    object = level->FadingObjects()[index];
    break;
  case ObjectList::FrontPiece:
    object = level->FrontPiece();
    break;
  }
  // The level's mesh list keeps null gaps for meshes that could not be made. They are counted, so
  // a valid index can still give null here.
  return object != nullptr ? object->GetRenderInstance() : nullptr;
}

std::size_t CGameCameraWorld::WallCount() const {
  return collision_.WallFaces().size();
}

CameraWall CGameCameraWorld::Wall(std::size_t index) const {
  const WallFace& face = collision_.WallFaces().at(index);
  CameraWall wall;
  wall.plane = face.plane;
  wall.boxMinimum = face.boxMinimum;
  wall.boxMaximum = face.boxMaximum;
  return wall;
}

bool CGameCameraWorld::IntersectSegmentFace(const CVector3& start, const CVector3& end, const CVector3& n,
                                            float k, const CVector3& boxMinimum, const CVector3& boxMaximum,
                                            CVector3& point) const {
  // The leading :: picks the global function; without it the name would find this method, which
  // would call itself without end.
  return ::IntersectSegmentFace(start, end, n, k, boxMinimum, boxMaximum, point);
}

std::int32_t CGameCameraWorld::SpawnLevel() const {
  const ILevelHandover* const handover = LevelHandover();
  return handover != nullptr ? handover->SpawnLevel() : 0;
}
