/*
 * Writes a skinned mesh in one forward pass and builds two small ones to write. Each list follows
 * its own count, so the order of the calls is the file format. The builders lean on the struct
 * defaults: identity matrices, full weight on the first bone and no parent.
 */
#include "tools/formats/MebSkinnedWriter.h"

#include "platform/system/ByteWriter.h"
#include "tools/formats/LevelGeometryWriter.h"
#include "tools/formats/MebStrings.h"

namespace tools {

std::vector<std::uint8_t> WriteSkinnedMeb(const SkinnedMeb& mesh) {
  plat::ByteWriter w;
  w.U32(mesh.version);
  WriteMebNameAndTextures(w, mesh.name, mesh.texturePaths);
  w.U32(static_cast<std::uint32_t>(mesh.vertices.size()));
  for (const SkinnedMeb::Vertex& v : mesh.vertices) {
    WriteMebFloats(w, v.position);
    WriteMebFloats(w, v.normal);
    WriteMebFloats(w, v.uv0);
    WriteMebFloats(w, v.uv1);
    // A zero word sits between the texture coordinates and the weights. It brings a vertex to 40 +
    // 4 + 16 + 16 = 76 bytes.
    w.U32(0);
    WriteMebFloats(w, v.weights);
    for (const std::uint32_t b : v.bones) {
      w.U32(b);
    }
  }
  // The count is in triangles while the indices follow singly, so their number must be a multiple
  // of three: 36 indices give 12.
  w.U32(static_cast<std::uint32_t>(mesh.indices.size() / 3));
  for (const std::uint32_t index : mesh.indices) {
    w.U32(index);
  }
  w.U32(static_cast<std::uint32_t>(mesh.joints.size()));
  for (const SkinnedMeb::Joint& joint : mesh.joints) {
    w.U32(0);
    WriteMebString(w, joint.name);
    w.I32(joint.parent);
    w.U32(static_cast<std::uint32_t>(joint.words.size()));
    for (const std::uint32_t word : joint.words) {
      w.U32(word);
    }
    WriteMebMatrix(w, joint.offset);
  }
  WriteMebString(w, mesh.animationName);
  w.F64(mesh.clipLength);
  w.U32(static_cast<std::uint32_t>(mesh.tracks.size()));
  for (const SkinnedMeb::Track& track : mesh.tracks) {
    w.U32(track.joint);
    w.U32(static_cast<std::uint32_t>(track.keys.size()));
    for (const SkinnedMeb::Key& key : track.keys) {
      // A key takes 140 bytes: a zero word, the 8-byte time and the same 64-byte matrix twice.
      w.U32(0);
      w.F64(key.time);
      WriteMebMatrix(w, key.local);
      WriteMebMatrix(w, key.local);
    }
  }
  return w.Take();
}

// Overwrites the whole matrix, so earlier contents do not matter. The offsets go in the last row,
// as for row vectors multiplied from the left.
void SetTranslation(float m[4][4], float x, float y, float z) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      m[r][c] = r == c ? 1.0f : 0.0f;
    }
  }
  m[3][0] = x;
  m[3][1] = y;
  m[3][2] = z;
}

SkinnedMeb TwoJointSkinnedMeb(double clipLength) {
  SkinnedMeb mesh;
  mesh.name = "twojoints";
  mesh.animationName = "take";
  mesh.clipLength = clipLength;
  mesh.vertices.resize(3);
  const float corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      mesh.vertices[i].position[k] = corners[i][k];
    }
    mesh.vertices[i].normal[0] = 1.0f;
    // The first corner follows the root and the other two follow "joint101", each with the default
    // weight of 1 on this bone.
    mesh.vertices[i].bones[0] = i == 0 ? 0u : 1u;
  }
  mesh.indices = {0, 1, 2};
  mesh.joints.resize(2);
  mesh.joints[0].name = "root";
  mesh.joints[0].parent = -1;
  mesh.joints[1].name = "joint101";
  mesh.joints[1].parent = 0;
  mesh.joints[1].words = {7, 8};
  // Undoes the shift of +1 in y that this joint's first key makes below.
  SetTranslation(mesh.joints[1].offset, 0, -1, 0);
  for (std::uint32_t j = 0; j < 2; ++j) {
    SkinnedMeb::Track track;
    track.joint = j;
    SkinnedMeb::Key first;
    // `j` doubles as the height: 0 for the root, 1 for its child.
    SetTranslation(first.local, 0, static_cast<float>(j), 0);
    SkinnedMeb::Key second;
    // With the default clip length of 2 this key falls at time 1. It moves x from 0 to 2 and
    // leaves y as in the first key.
    second.time = clipLength / 2;
    SetTranslation(second.local, 2, static_cast<float>(j), 0);
    track.keys = {first, second};
    mesh.tracks.push_back(track);
  }
  return mesh;
}

SkinnedMeb BoxSkinnedMeb(const std::string& name, const float minimum[3], const float maximum[3],
                         double clipLength) {
  // Reuses the static box for corners, normals and triangles; no texture path is passed, and the
  // skinned mesh gets none either.
  const StaticMeb box = BoxStaticMeb(name, minimum, maximum);
  SkinnedMeb mesh;
  mesh.name = name;
  mesh.animationName = "stand";
  mesh.clipLength = clipLength;
  for (const StaticMeb::Vertex& corner : box.vertices) {
    SkinnedMeb::Vertex& v = mesh.vertices.emplace_back();
    for (int axis = 0; axis < 3; ++axis) {
      v.position[axis] = corner.position[axis];
      v.normal[axis] = corner.normal[axis];
    }
    v.uv0[0] = corner.uv0[0];
    v.uv0[1] = corner.uv0[1];
  }
  mesh.indices.assign(box.indices.begin(), box.indices.end());
  mesh.joints.resize(1);
  mesh.joints[0].name = "root";
  SkinnedMeb::Track track;
  SkinnedMeb::Key end;
  end.time = clipLength;
  // Both keys hold the identity matrix, at time 0 and at the clip's end, so nothing moves between
  // them. The track's joint stays at its default 0, the only joint.
  track.keys = {SkinnedMeb::Key(), end};
  mesh.tracks.push_back(track);
  return mesh;
}

} // namespace tools
