#pragma once

#include "engine/math/CVector3.h"
#include "game/level/Capsule.h"
#include "game/level/CollisionBox.h"

// The small geometric tests every moving object and the camera use against the level.

// v - 2 (v.n) n: `v` mirrored about the plane of unit normal `n`.
CVector3 Reflect(const CVector3& v, const CVector3& n);

// The cube of half side `half` centred on `p`: what a mover of that radius asks the
// level's quadtree for.
CollisionBox CubeAround(const CVector3& p, float half);

// The point of `box` nearest to `p` (`p` itself when inside).
CVector3 NearestPointInBox(const CollisionBox& box, const CVector3& p);

// The outward normal of the face of `box` that `nearest` (a point of the box) is the
// least deep behind: the one a mover touching the box there is pushed out through.
// A tie between a near and a far face goes to the far face, and among faces on one
// side to the lower axis (x, then y, then z).
CVector3 LeastPenetrationNormal(const CollisionBox& box, const CVector3& nearest);

// Whether the two capsules meet, judged by their bottom points and radii only: they
// do when the radii add up to more than the distance between the bottoms. On contact
// both outputs receive `v` reflected about the direction between the bottoms. When the
// bottoms coincide there is no such direction; `v` is then reflected about itself, so
// the mover turns back the way it came.
bool CollideCapsules(const Capsule& a, const Capsule& b, const CVector3& v, CVector3& first,
                     CVector3& second);

// Where the segment from `start` to `end` crosses the face plane n.p = k (callers pass
// k = -d of a wall face), counting only a crossing within the segment (both ends
// included) that lies inside the box's extent along the face: in z for a face across x
// (|n.x| > 0.95), in x for a face across z (|n.z| > 0.95). Any other face, and a
// segment parallel to the plane, gives no hit. `point` receives the crossing whenever
// the segment reaches the plane, hit or not.
bool IntersectSegmentFace(const CVector3& start, const CVector3& end, const CVector3& n, float k,
                          const CVector3& boxMinimum, const CVector3& boxMaximum, CVector3& point);

// The end line's trigger zone round (x, z): 60 wide, 20 high, 120 deep, on the floor.
CollisionBox MakeTriggerBox(float x, float z);
