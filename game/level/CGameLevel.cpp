#include "game/level/CGameLevel.h"

#include "engine/base/FileNotice.h"
#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/IGameFlow.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/IGameRenderer.h"
#include "game/level/AABBCollisionFile.h"
#include "game/level/CDecal.h"
#include "game/level/CFlashingExitSign.h"
#include "game/level/CHazard.h"
#include "game/level/CLevelCollision.h"
#include "game/level/CLevelEntrance.h"
#include "game/level/CLevelExit.h"
#include "game/level/CollisionMath.h"
#include "game/level/ILevelEndline.h"
#include "game/level/ILevelHandover.h"
#include "game/level/LevelGeometryFile.h"
#include "game/level/LevelItemMaker.h"
#include "game/level/LevelLights.h"
#include "game/level/LevelPlacementTable.h"
#include "game/level/LevelWallMesh.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace {

constexpr const char* kTexturedShader = "../resources/shaders/StaticObjectDiffuseTextured.fx";
// The light of a placed distraction of type 6: white, 10, above and before it.
constexpr float kDistractionLightIntensity = 10.0f;
constexpr float kDistractionLightHeight = 20.0f;
constexpr float kDistractionLightReach = 8.0f;
// The doors stand a little inside their placements.
constexpr float kEntranceInset = -3.0f;
constexpr float kExitInset = -3.5f;
// The height above its feet at which a retiree meets the walls.
constexpr float kRetireeWallTestHeight = 10.0f;

void DrawLoadingFrame() {
  if (IGameRenderer* const renderer = GameServices::Installed().renderer) {
    renderer->DrawLoadingFrame();
  }
}

// A fresh render instance from the pool with its own lock and key colour; false when
// the pool has no room for one.
bool GiveFreshInstance(IGameObject& object) {
  PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>();
  if (!instance) {
    return false;
  }
  instance->CreateLock();
  // The end line outlives the levels and is dressed anew by each load: the mesh it was
  // dressed with before would otherwise stay counted as in use for good.
  if (const CRenderInstance* const old = object.GetRenderInstance()) {
    GameServices::Video().DropUse(old->meshIndex);
  }
  object.ReplaceRenderInstance(std::move(instance));
  return true;
}

// A live copy of the effect template, owned by the registry and drawn; nothing when
// the templates are not loaded.
void CreateLevelEffect(const CMatrix& world, std::int32_t templateIndex) {
  CEffectLibrary::GetInstance().CreateEffect(world, templateIndex, 0);
}

// Where a door of the placement at `world` stands: moved `inset` into it, turned about
// first for the exit.
CMatrix DoorWorld(const CMatrix& world, float inset, bool turn) {
  CMatrix door = world;
  if (turn) {
    door.RotateYDegrees(180.0f);
  }
  door.Translate(0.0f, 0.0f, inset);
  return door;
}

// Where the placement's object stands: a door a little inside it, anything else on it.
CMatrix PlacedWorld(const LevelPlacement& placement) {
  switch (PlacementRowOf(placement.type).kind) {
  case PlacedKind::Entrance:
    return DoorWorld(placement.world, kEntranceInset, false);
  case PlacedKind::Exit:
    return DoorWorld(placement.world, kExitInset, true);
  default:
    return placement.world;
  }
}

// A door made for the placement at `world`; null when the pool has no room.
template <class Door, class... Args>
Door* PlaceDoor(const CMatrix& world, float inset, bool turn, Args... args) {
  Door* const door = PoolNew<Door>(args...);
  if (door == nullptr) {
    return nullptr;
  }
  if (CRenderInstance* const instance = door->GetRenderInstance()) {
    instance->world = DoorWorld(world, inset, turn);
    instance->castsShadow = false;
  }
  return door;
}

std::string PointText(const CVector3& p) {
  char text[96];
  std::snprintf(text, sizeof text, "%g, %g, %g", p.x, p.y, p.z);
  return text;
}

} // namespace

CGameLevel::CGameLevel() {
  slotObjects_.assign(kSlotCount, nullptr);
}

CGameLevel::~CGameLevel() {
  FreeOwnedObjects();
}

void CGameLevel::Init(std::string_view levelName) {
  tutorial_ = CGame::GetInstance()->TopRole() == IGameFlow::Role::Tutorial;
  ReplaceRenderInstance(nullptr);
  Load(levelName);
  SetType(GameObjectType::GameLevel);
}

void CGameLevel::Unload() {
  ClearLists();
}

void CGameLevel::FreeOwnedObjects() {
  if (ownedObjects_.empty()) {
    return;
  }
  CObjectRegistry& registry = GameServices::Registry();
  for (IGameObject* const object : ownedObjects_) {
    // The render map must not keep an instance that goes with its object.
    registry.RemoveRenderInstance(object);
    PoolDelete(object);
  }
  ownedObjects_.clear();
}

void CGameLevel::ClearLists() {
  FreeOwnedObjects();
  slotObjects_.assign(kSlotCount, nullptr);
  meshObjects_.clear();
  groupObjects_.clear();
  hideableObjects_.clear();
  fadingObjects_.clear();
  frontPiece_ = nullptr;
}

void CGameLevel::Load(std::string_view levelName) {
  DeleteLevelLights();
  const std::string path = std::string(kLevelFolder) + std::string(levelName);
  ClearLists();

  const CLockGuard hold(CGameLocks::GetInstance()->RenderLock());
  // Whatever this load leaves out, the level played before must not stay behind in its
  // place: its walls would stand invisible in an empty level, the next waves' retirees
  // would be placed on its spawn points, and its end line would call them to slots and
  // board them at a door that are not there.
  CLevelCollision::GetInstance()->Clear();
  if (ILevelHandover* const handover = LevelHandover()) {
    handover->ClearSpawnPoints();
  }
  if (ILevelEndline* const endline = OwnEndline()) {
    endline->ClearPlaces();
  }
  if (path.size() >= kMaxPath) {
    return; // no such file can be named
  }
  try {
    LevelGeometry geometry;
    if (!LoadLevelGeometryFile(path, geometry)) {
      return;
    }
    const LevelObjectNames names = LoadLevelObjectNames(kLevelObjectNamesPath);
    LoadMeshes(geometry.meshes);
    PlaceObjects(geometry.placements, names, path);
    LoadCollision(geometry, path);
    HandOverSpawnPoints(path);
    DrawLoadingFrame();
    LoadLevelLighting(path + ".lighting");
  } catch (const std::bad_alloc&) {
    // A level larger than the pool holds keeps what was placed before the pool ran out.
  }
}

void CGameLevel::LoadMeshes(const PoolVector<LevelMesh>& meshes) {
  CVideoManager& video = GameServices::Video();
  CObjectRegistry& registry = GameServices::Registry();
  meshObjects_.clear();
  for (const LevelMesh& mesh : meshes) {
    DrawLoadingFrame();
    CDecal* const decal = PoolNew<CDecal>();
    const std::int32_t index =
        decal != nullptr && GiveFreshInstance(*decal) ? MakeLevelWallMesh(video, mesh) : -1;
    if (index < 0) {
      // Kept in the list as a gap, so that the list stays in step with the walls.
      PoolDelete(decal);
      meshObjects_.push_back(nullptr);
      continue;
    }
    CRenderInstance& instance = *decal->GetRenderInstance();
    instance.meshIndex = index;
    instance.ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    instance.diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
    instance.translucent = false;
    instance.visible = true;
    instance.outlineGroup = 0;
    instance.castsShadow = false;
    instance.world.SetIdentity();
    registry.AddObject(decal);
    registry.AddRenderInstance(decal, &instance);
    meshObjects_.push_back(decal);
  }
}

void CGameLevel::PlaceObjects(const PoolVector<LevelPlacement>& placements, const LevelObjectNames& names,
                              const std::string& path) {
  placedSpawnPoints_.clear();
  std::size_t spoilt = 0;
  std::size_t firstSpoilt = 0;
  for (std::size_t j = 0; j < placements.size(); ++j) {
    DrawLoadingFrame();
    // A placement that is not numbers would stand the hero, a retiree, a door or a point
    // of the end line at NaN or infinity, from where it spreads to the camera, the
    // sound positions and every retiree that walks towards it. A door's step into its
    // placement can take a matrix of numbers so large past a float's range.
    if (!placements[j].world.IsFinite() || !PlacedWorld(placements[j]).IsFinite()) {
      firstSpoilt = spoilt == 0 ? j : firstSpoilt;
      ++spoilt;
      continue;
    }
    Place(placements[j], names);
  }
  if (spoilt > 0) {
    NoteUnusableFile(path, std::to_string(spoilt) +
                               " placement(s) whose matrix is not all numbers, or puts its door beyond them, "
                               "left out (the first: placement " +
                               std::to_string(firstSpoilt) + ", of type " +
                               std::to_string(placements[firstSpoilt].type) + ")");
  }
}

void CGameLevel::Place(const LevelPlacement& placement, const LevelObjectNames& names) {
  const std::int32_t type = placement.type;
  const PlacementRow row = PlacementRowOf(type);
  if (row.kind == PlacedKind::Nothing || static_cast<std::size_t>(type) >= names.size()) {
    return;
  }
  const std::optional<std::string>& name = names[static_cast<std::size_t>(type)];
  if (!name || name->empty()) {
    return; // an entry without a name names no mesh
  }
  const std::string meshPath = std::string(kLevelFolder) + *name;
  if (meshPath.size() >= kMaxPath) {
    return;
  }

  CObjectRegistry& registry = GameServices::Registry();
  ILevelHandover* const handover = LevelHandover();
  const CVector3 spot(placement.world.m[3][0], placement.world.m[3][1], placement.world.m[3][2]);
  ILevelEndline* endline = nullptr;
  IGameObject* object = nullptr;
  switch (row.kind) {
  case PlacedKind::Decal:
    object = PoolNew<CDecal>();
    break;
  case PlacedKind::FlashingExitSign:
    object = PoolNew<CFlashingExitSign>();
    break;
  case PlacedKind::Hazard:
    object = PoolNew<CHazard>(row.detail);
    break;
  case PlacedKind::Entrance:
    if (CLevelEntrance* const door =
            PlaceDoor<CLevelEntrance>(placement.world, kEntranceInset, false, type)) {
      hideableObjects_.push_back(door);
      if (handover != nullptr) {
        handover->AddEntrance(door);
      }
    }
    return;
  case PlacedKind::Exit:
    if (CLevelExit* const door = PlaceDoor<CLevelExit>(placement.world, kExitInset, true)) {
      hideableObjects_.push_back(door);
      if (ILevelEndline* const owner = OwnEndline()) {
        owner->SetExitDoor(door);
      }
    }
    return;
  case PlacedKind::Distraction:
    if (type == 6) {
      const CMatrix& m = placement.world;
      const CVector3 at(m.m[3][0] - kDistractionLightReach * m.m[0][0],
                        m.m[3][1] + kDistractionLightHeight - kDistractionLightReach * m.m[0][1],
                        m.m[3][2] - kDistractionLightReach * m.m[0][2]);
      AppendLevelLight(MakeLevelPointLight(at, 1.0f, 1.0f, 1.0f, kDistractionLightIntensity));
    }
    if (GetLevelItemMaker().distraction != nullptr) {
      object = GetLevelItemMaker().distraction(row.detail);
    }
    break;
  case PlacedKind::EndLine:
    endline = OwnEndline();
    if (endline == nullptr) {
      return;
    }
    object = &endline->LineObject();
    break;
  case PlacedKind::SlotPoint:
    if (ILevelEndline* const owner = OwnEndline()) {
      owner->AddSlotPoint(spot);
    }
    return;
  case PlacedKind::ExitPoint:
    if (ILevelEndline* const owner = OwnEndline()) {
      owner->SetExitPoint(spot);
    }
    return;
  case PlacedKind::SpawnPoint:
    placedSpawnPoints_.push_back(spot);
    return;
  case PlacedKind::Armor:
    if (GetLevelItemMaker().armor != nullptr) {
      GetLevelItemMaker().armor(spot);
    }
    return;
  case PlacedKind::Nothing:
    return;
  }
  if (object == nullptr) {
    return;
  }
  if (row.registered) {
    registry.AddObject(object);
  } else if (endline == nullptr && object->GetType() == GameObjectType::Decal) {
    // The registry does not update plain decals: the level keeps them.
    ownedObjects_.push_back(object);
  }
  switch (row.list) {
  case LevelList::Hideable:
    hideableObjects_.push_back(object);
    break;
  case LevelList::Group:
    groupObjects_.push_back(object);
    break;
  case LevelList::FrontPiece:
    frontPiece_ = object;
    break;
  case LevelList::Slot:
    slotObjects_[static_cast<std::size_t>(type - 62)] = object;
    break;
  case LevelList::Fading:
    fadingObjects_.push_back(object);
    break;
  case LevelList::None:
    break;
  }

  // The common finish.
  CVideoManager& video = GameServices::Video();
  GiveFreshInstance(*object);
  video.LoadMesh(*object, meshPath, true);
  const PlacementFinish finish = PlacementFinishOf(type);
  if (CRenderInstance* const instance = object->GetRenderInstance()) {
    instance->translucent = false;
    if (finish.texturedEffect) {
      video.SetMeshShader(instance->meshIndex, video.LoadShader(kTexturedShader));
    }
    instance->translucent = finish.translucent;
    instance->culling = finish.culling;
    if (finish.outlineGroup != 0) {
      instance->outlineGroup = finish.outlineGroup;
    }
    instance->castsShadow = finish.castsShadow;
    instance->ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    instance->world = placement.world;
  }
  if (finish.effectTemplate >= 0) {
    CreateLevelEffect(placement.world, finish.effectTemplate);
  }
  if (endline != nullptr) {
    // The line belongs to its state, which updates it; the zone is its trigger box.
    const CollisionBox zone = MakeTriggerBox(spot.x, spot.z);
    endline->SetZone(zone.minimum, zone.maximum);
  } else if (!row.registered && object->GetType() != GameObjectType::Decal) {
    registry.AddObject(object);
  }
  if (CRenderInstance* const instance = object->GetRenderInstance()) {
    registry.AddRenderInstance(object, instance);
  }
}

void CGameLevel::HandOverSpawnPoints(const std::string& path) {
  ILevelHandover* const handover = LevelHandover();
  if (handover == nullptr) {
    placedSpawnPoints_.clear();
    return;
  }
  const CLevelCollision& collision = *CLevelCollision::GetInstance();
  // Without meshes the level has no extent to hold a point to.
  const CollisionBox bounds = collision.WorldBounds();
  const bool bounded = bounds.minimum.x <= bounds.maximum.x && bounds.minimum.z <= bounds.maximum.z;
  PoolVector<CollisionBox> walls;
  std::size_t unusable = 0;
  CVector3 firstUnusable;
  for (const CVector3& point : placedSpawnPoints_) {
    // A retiree outside the level wanders there for the whole wave and never reaches
    // the line; one inside a wall box is pushed out of whichever face is nearer, which
    // may be the outer one.
    const bool outside = bounded && !(bounds.minimum.x <= point.x && point.x <= bounds.maximum.x &&
                                      bounds.minimum.z <= point.z && point.z <= bounds.maximum.z);
    // Where the retirees' wall test stands: its position raised by its knee height.
    const CVector3 raised(point.x, point.y + kRetireeWallTestHeight, point.z);
    bool inWall = false;
    if (!outside && collision.QuadTree().QueryBoxes(CollisionBox{raised, raised}, walls)) {
      inWall = std::any_of(walls.begin(), walls.end(), [&](const CollisionBox& box) {
        return box.minimum.y <= raised.y && raised.y <= box.maximum.y;
      });
    }
    if (outside || inWall) {
      firstUnusable = unusable == 0 ? point : firstUnusable;
      ++unusable;
      continue;
    }
    handover->AddSpawnPoint(point);
  }
  placedSpawnPoints_.clear();
  if (unusable > 0) {
    NoteUnusableFile(path, std::to_string(unusable) +
                               " spawn point(s) outside the level or inside a wall left out (the first at " +
                               PointText(firstUnusable) + ")");
  }
}

ILevelEndline* CGameLevel::OwnEndline() const {
  ILevelHandover* const handover = LevelHandover();
  return handover != nullptr ? handover->Endline(tutorial_) : nullptr;
}

void CGameLevel::LoadCollision(LevelGeometry& geometry, const std::string& path) {
  CLevelCollision& collision = *CLevelCollision::GetInstance();
  PoolVector<LevelMesh>& meshes = collision.CollisionMeshes();
  meshes.clear();
  meshes.reserve(geometry.meshes.size());
  for (LevelMesh& mesh : geometry.meshes) {
    LevelMesh& copy = meshes.emplace_back();
    copy.vertices = mesh.vertices;
    // The collision's copy takes the indices over.
    copy.indices = std::move(mesh.indices);
  }
  collision.Setup();
  LoadAABBCollision(collision, path + ".AABBcollision");
}
