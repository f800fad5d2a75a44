#pragma once

#include "flow/states/IMenuBackdrop.h"
#include "game/level/CGameLevel.h"

#include <optional>

class CCamera;

// The main menu's world: the first level, loaded as the level's own Init loads it, under
// the game's camera (the one among the game's services). The level is made on its first
// load, once the pool is there. Its end line is the play state's, which lets go of the
// level's points when the menu leaves. The retirees that wander in it are the game's
// own, made outside play: they queue at no end line and hear no hero. They and the
// level's placed objects leave the registry when the menu does.
class CMenuBackdrop final : public IMenuBackdrop {
public:
  void LoadLevel(std::string_view levelFile) override;
  void ClearLevelTables() override;
  // A kind outside 1 to 3, or a pool without room, makes none.
  void SpawnRetiree(std::int32_t kind) override;
  void ShutdownEndline() override;

  CMatrix CameraView() const override;
  void PlaceCamera(const CMatrix& view) override;
  void EndCameraBlend() override;

  // Null before the first load.
  const CGameLevel* Level() const { return level_ ? &*level_ : nullptr; }

private:
  static CCamera* Camera();

  std::optional<CGameLevel> level_;
};
