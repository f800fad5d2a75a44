#pragma once

#include "platform/gfx/GfxResult.h"

#include <cstdint>

namespace plat::gfx {

class GfxDevice;
class GfxMesh;

// A sphere about the origin with its poles on the z axis: `slices` around the axis,
// `stacks` from pole to pole (both at least 2), 2 + slices * (stacks - 1) vertices and
// 2 * slices * (stacks - 1) triangles, front faces outward, normals of unit length.
// InvalidCall for a radius that is not positive or a mesh past 65,535 vertices.
GfxResult CreateSphere(GfxDevice* device, float radius, std::uint32_t slices, std::uint32_t stacks,
                       GfxMesh** mesh);

// A box about the origin of the given extents along x, y and z: 24 vertices (each face
// its own four, with the face's normal) and 12 triangles, front faces outward.
GfxResult CreateBox(GfxDevice* device, float width, float height, float depth, GfxMesh** mesh);

} // namespace plat::gfx
