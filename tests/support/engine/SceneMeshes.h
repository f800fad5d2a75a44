#pragma once

// Meshes of known shape for the tests that draw a frame for real: a floor and boxes,
// static and skinned, written by the mesh writers of tools/formats.
#include "tools/formats/MebSkinnedWriter.h"
#include "tools/formats/MebStaticWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quill::test {

// A square of side 2 x half about (0, 0, 0) in the plane y = 0, facing up.
inline tools::StaticMeb Floor(float half) {
  tools::StaticMeb mesh;
  mesh.name = "floor";
  const float corners[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
  for (const auto& c : corners) {
    tools::StaticMeb::Vertex v;
    v.position[0] = c[0];
    v.position[2] = c[1];
    v.normal[1] = 1;
    mesh.vertices.push_back(v);
  }
  mesh.indices = {0, 1, 2, 2, 3, 0};
  return mesh;
}

// Calls `corner` with each face's axis, its side (-1, 1), the face's four corners in
// turn (two coordinates of -1 or 1 along the two other axes) and their texture
// coordinates; the corners of a face go round it once.
template <class Corner> void ForEachBoxCorner(Corner&& corner) {
  const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (int axis = 0; axis < 3; ++axis) {
    for (const float side : {-1.0f, 1.0f}) {
      for (const auto& c : corners) {
        corner(axis, side, c[0], c[1]);
      }
    }
  }
}

inline std::vector<std::uint32_t> BoxIndices() {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t face = 0; face < 6; ++face) {
    const std::uint32_t base = face * 4;
    indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
  }
  return indices;
}

// A cube of side 2 x half about the origin, each face with its own normal (its x
// stored negated, as static mesh files hold it), textured by `texturePaths`' first.
inline tools::StaticMeb Cube(float half, std::vector<std::string> texturePaths = {}) {
  tools::StaticMeb mesh;
  mesh.name = "cube";
  mesh.texturePaths = std::move(texturePaths);
  ForEachBoxCorner([&](int axis, float side, float u, float w) {
    tools::StaticMeb::Vertex v;
    v.position[axis] = side * half;
    v.position[(axis + 1) % 3] = u * half;
    v.position[(axis + 2) % 3] = w * half;
    v.normal[axis] = axis == 0 ? -side : side;
    v.uv0[0] = u * 0.5f + 0.5f;
    v.uv0[1] = w * 0.5f + 0.5f;
    mesh.vertices.push_back(v);
  });
  mesh.indices = BoxIndices();
  return mesh;
}

// The same cube as a skinned mesh (skinned files keep their normals as they are): the
// bottom corners hang on joint 0 alone, the top ones half on joint 0, half on joint 1.
inline tools::SkinnedMeb SkinnedCube(float half) {
  tools::SkinnedMeb mesh;
  mesh.name = "skinned cube";
  ForEachBoxCorner([&](int axis, float side, float u, float w) {
    tools::SkinnedMeb::Vertex v;
    v.position[axis] = side * half;
    v.position[(axis + 1) % 3] = u * half;
    v.position[(axis + 2) % 3] = w * half;
    v.normal[axis] = side;
    v.uv0[0] = u * 0.5f + 0.5f;
    v.uv0[1] = w * 0.5f + 0.5f;
    if (v.position[1] > 0.0f) {
      v.weights[0] = 0.5f;
      v.weights[1] = 0.5f;
      v.bones[1] = 1;
    }
    mesh.vertices.push_back(v);
  });
  mesh.indices = BoxIndices();
  mesh.joints.resize(2);
  mesh.joints[0].name = "root";
  mesh.joints[1].name = "top";
  mesh.joints[1].parent = 0;
  mesh.animationName = "still";
  mesh.tracks.push_back({0, {tools::SkinnedMeb::Key{}}});
  mesh.tracks.push_back({1, {tools::SkinnedMeb::Key{}}});
  return mesh;
}

} // namespace quill::test
