#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/objects/IGameObject.h"
#include "game/level/LevelObjectNames.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class ILevelEndline;
struct LevelGeometry;
struct LevelMesh;
struct LevelPlacement;

// The world a state plays in: the static geometry of one level, the objects placed in
// it, its lights and its collision. A level lives in a folder under
// "../resources/Levels/": its geometry file (normally "Level.meb") holds its meshes and
// placements; the collision boxes and the lights are two companion files named after
// it. Which mesh a placement shows, and which class of object it becomes, follows from
// its type: by the object-name table "LevelObjectNames" and the loader's table.
//
// The placed objects belong to the object registry once it updates them; the plain
// decals the registry does not update belong to the level, which frees them at the
// next load and when its state unloads it. The lists hold pointers only. Main thread
// only.
class CGameLevel : public IGameObject {
public:
  static constexpr std::size_t kSlotCount = 6;
  // The longest path the loader builds is one shorter.
  static constexpr std::size_t kMaxPath = 100;

  // No type code yet (Init gives it), empty lists.
  CGameLevel();
  // Frees the decals it owns; the lists' other objects are the registry's.
  ~CGameLevel() override;

  void Update(float /*frameTime*/) override {}
  void Render() override {}

  // Notes whether the tutorial state is on top (it owns the end line then), loads the
  // level `levelName` (relative to the level folder) and takes the level's type code.
  void Init(std::string_view levelName);
  // Loads the level under "renderLock", redrawing the loading screen between items:
  // its meshes, its placements, its collision and its lights. Every list is emptied
  // first, so none points at the objects of the level before; a level whose geometry
  // file is missing, of another version or damaged loads nothing (and has no lights).
  void Load(std::string_view levelName);
  // Frees the decals the level owns and empties every list: the state does it when it
  // leaves.
  void Unload();

  bool IsTutorial() const { return tutorial_; }
  // Exactly six entries: the objects of types 62 to 67 (null for none).
  const PoolVector<IGameObject*>& SlotObjects() const { return slotObjects_; }
  // One per mesh of the geometry file, in file order (the order of the collision's mesh
  // boxes and walls); null for a mesh that could not be made.
  const PoolVector<IGameObject*>& MeshObjects() const { return meshObjects_; }
  const PoolVector<IGameObject*>& GroupObjects() const { return groupObjects_; }
  const PoolVector<IGameObject*>& HideableObjects() const { return hideableObjects_; }
  const PoolVector<IGameObject*>& FadingObjects() const { return fadingObjects_; }
  // The last object of type 34; null for none.
  IGameObject* FrontPiece() const { return frontPiece_; }
  // The decals the level owns (the registry does not update them).
  const PoolVector<IGameObject*>& OwnedObjects() const { return ownedObjects_; }

private:
  void ClearLists();
  void FreeOwnedObjects();
  void LoadMeshes(const PoolVector<LevelMesh>& meshes);
  void PlaceObjects(const PoolVector<LevelPlacement>& placements, const LevelObjectNames& names,
                    const std::string& path);
  void Place(const LevelPlacement& placement, const LevelObjectNames& names);
  void LoadCollision(LevelGeometry& geometry, const std::string& path);
  // Hands the spawn points placed to the spawn manager once the walls are known, less
  // those a retiree could not stand on.
  void HandOverSpawnPoints(const std::string& path);
  // The end line this level's placements go to: the tutorial's when the tutorial state
  // was on top at Init, else the play state's; null when the handover names none.
  ILevelEndline* OwnEndline() const;

  bool tutorial_ = false;
  PoolVector<IGameObject*> slotObjects_;
  PoolVector<IGameObject*> meshObjects_;
  PoolVector<IGameObject*> groupObjects_;
  PoolVector<IGameObject*> hideableObjects_;
  PoolVector<IGameObject*> fadingObjects_;
  IGameObject* frontPiece_ = nullptr;
  PoolVector<IGameObject*> ownedObjects_;
  // The spawn points of the placements, until the collision is loaded.
  PoolVector<CVector3> placedSpawnPoints_;
};
