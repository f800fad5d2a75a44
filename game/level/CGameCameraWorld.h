#pragma once

#include "engine/render/ICameraWorld.h"

#include <array>

class CGameLevel;
class CLevelCollision;
class IGameState;

// The game as the camera sees it: the states that show a level, each with its level
// (the play state, the tutorial and the main menu's backdrop hand theirs over when
// they are made), the level collision's walls and its segment test.
class CGameCameraWorld final : public ICameraWorld {
public:
  explicit CGameCameraWorld(CLevelCollision& collision);

  // The game's own, over the game's collision.
  static CGameCameraWorld& GetInstance();

  // `state` shows `level` as `scene` (Play, Tutorial or MainMenu); null takes it away.
  void SetScene(Scene scene, const IGameState* state, const CGameLevel* level);

  // The scene of the game's top state; Other for a state no scene names.
  Scene TopScene() const override;
  std::size_t ObjectCount(Scene scene, ObjectList list) const override;
  CRenderInstance* ObjectInstance(Scene scene, ObjectList list, std::size_t index) const override;
  std::size_t WallCount() const override;
  CameraWall Wall(std::size_t index) const override;
  bool IntersectSegmentFace(const CVector3& start, const CVector3& end, const CVector3& n, float k,
                            const CVector3& boxMinimum, const CVector3& boxMaximum,
                            CVector3& point) const override;
  // The handover's; level 0 without one.
  std::int32_t SpawnLevel() const override;

private:
  struct Entry {
    const IGameState* state = nullptr;
    const CGameLevel* level = nullptr;
  };
  const CGameLevel* LevelOf(Scene scene) const;

  CLevelCollision& collision_;
  // Play, Tutorial, MainMenu.
  std::array<Entry, 3> scenes_{};
};
