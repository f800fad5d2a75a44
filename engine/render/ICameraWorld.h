#pragma once

#include "engine/math/CVector3.h"
#include "platform/gfx/GfxMath.h"

#include <cstddef>
#include <cstdint>

class CRenderInstance;

// One vertical side of a level mesh's box, as the camera's line of sight meets it.
struct CameraWall {
  // a*x + b*y + c*z + d = 0 on the side; (a, b, c) of unit length.
  plat::gfx::Plane plane;
  CVector3 boxMinimum;
  CVector3 boxMaximum;
};

// What the camera reads of the game it looks at: which state is on top, the objects
// of the level each state shows, the level's walls with the segment test against them,
// and the level number the spawn manager runs. The gameplay provides it; the engine
// sees the objects only through their render instances, whose visible, translucent and
// colour fields the camera changes.
class ICameraWorld {
public:
  // The states that show a level, and every other one.
  enum class Scene { Other, Play, Tutorial, MainMenu };
  // The level's objects the camera hides or fades: one per level mesh (in the order of
  // the walls, four walls per mesh), those near walls, those that fade, and the one
  // front piece (a list of at most one).
  enum class ObjectList { LevelMeshes, Hideable, Fading, FrontPiece };

  virtual Scene TopScene() const = 0;
  virtual std::size_t ObjectCount(Scene scene, ObjectList list) const = 0;
  // Null for an entry without an object or without a render instance, and past the end.
  virtual CRenderInstance* ObjectInstance(Scene scene, ObjectList list, std::size_t index) const = 0;

  virtual std::size_t WallCount() const = 0;
  // Index below WallCount().
  virtual CameraWall Wall(std::size_t index) const = 0;
  // Where the segment from `start` to `end` crosses the plane n.p = k within the box's
  // span along the plane (the level collision's segment test); `point` receives the
  // crossing.
  virtual bool IntersectSegmentFace(const CVector3& start, const CVector3& end, const CVector3& n, float k,
                                    const CVector3& boxMinimum, const CVector3& boxMaximum,
                                    CVector3& point) const = 0;

  // The level the spawn manager runs, which picks the scene view's place.
  virtual std::int32_t SpawnLevel() const = 0;

protected:
  ~ICameraWorld() = default;
};
