#pragma once

#include <cstdint>
#include <string_view>

class CMatrix;

// The live world behind the main menu, which the gameplay provides: the first level,
// the retirees that wander in it, the camera that looks at it and the play state's end
// line. Without one the menu shows no backdrop.
class IMenuBackdrop {
public:
  // Loads the level as the level's own Init does ("Level1/Level.meb": the file under
  // the level folder).
  virtual void LoadLevel(std::string_view levelFile) = 0;
  // Empties the level's two object tables and the object registry, where the level's
  // placed objects and the retirees went (the menu leaves).
  virtual void ClearLevelTables() = 0;
  // A retiree of the kind (1 to 3) at the identity placement, handed to the object
  // registry, which owns it from then on.
  virtual void SpawnRetiree(std::int32_t kind) = 0;
  // The play state's end line lets go of its points, crossings and events.
  virtual void ShutdownEndline() = 0;

  // The camera's view now.
  virtual CMatrix CameraView() const = 0;
  // Stops the camera following, gives it the view under "renderLock" and sets its
  // mode 2 (a view placed from outside).
  virtual void PlaceCamera(const CMatrix& view) = 0;
  // Ends the camera's blended transition, so that the next change of mode is at once.
  virtual void EndCameraBlend() = 0;

protected:
  ~IMenuBackdrop() = default;
};
