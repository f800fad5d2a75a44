/*
 * Reads the pieces that static and skinned mesh files have in common, moving one byte reader
 * forward through the file. A count is held against the bytes left before an array is sized by it,
 * so a corrupt count is refused instead of driving the allocation. Functions that take an error
 * text fill it and return false at the first fault; the others leave the wording to their caller.
 */
#include "engine/render/MeshFileCommon.h"

namespace meshfile {

bool ReadString(plat::ByteReader& r, std::string& out) {
  std::uint32_t length = 0;
  return r.U32(length) && r.FixedString(length, out);
}

bool ReadCount(plat::ByteReader& r, std::size_t itemSize, std::uint32_t& out) {
  if (!r.U32(out)) {
    return false;
  }
  if (!r.CanHold(out, itemSize)) {
    r.Fail();
    return false;
  }
  return true;
}

bool ReadNameAndTextures(plat::ByteReader& r, std::string& name, std::vector<std::string>& texturePaths,
                         std::string& error) {
  if (!ReadString(r, name)) {
    return Fail(error, "the mesh name runs past the end of the file");
  }
  std::uint32_t textures = 0;
  // Every path takes at least its 4-byte length, so 4 is the least a texture can occupy.
  if (!ReadCount(r, 4, textures)) {
    return Fail(error, "the texture count is larger than the file");
  }
  texturePaths.resize(textures);
  for (std::string& path : texturePaths) {
    if (!ReadString(r, path)) {
      return Fail(error, "a texture path runs past the end of the file");
    }
  }
  return true;
}

bool ReadTriangleIndices(plat::ByteReader& r, std::uint32_t vertexCount, std::vector<std::uint16_t>& indices,
                         std::string& error) {
  std::uint32_t triangles = 0;
  if (!ReadCount(r, 3 * 4, triangles)) {
    return Fail(error, "the triangle count is larger than the file");
  }
  indices.resize(std::size_t{3} * triangles);
  for (std::uint16_t& index : indices) {
    std::uint32_t wide = 0;
    // The result needs no test here: the count was already held against twelve bytes per triangle.
    r.U32(wide);
    // The index buffer keeps 16 bits of each index: a vertex past them that the mesh has
    // would be drawn as an earlier one, the mesh torn up without a word.
    if (wide > 0xFFFFu && wide < vertexCount) {
      return Fail(error, "a triangle names a vertex past the reach of 16-bit indices");
    }
    // A wide index that names no vertex is cut: with 100 vertices, 65541 becomes 5 and passes,
    // while 65736 becomes 200 and is refused.
    index = static_cast<std::uint16_t>(wide & 0xFFFFu);
    if (index >= vertexCount) {
      return Fail(error, "a triangle names a vertex the mesh does not have");
    }
  }
  return true;
}

bool Fail(std::string& error, const char* what) {
  error = what;
  return false;
}

bool ReadFloats(plat::ByteReader& r, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    if (!r.F32(out[i])) {
      return false;
    }
  }
  return true;
}

bool ReadMatrix(plat::ByteReader& r, float out[4][4]) {
  for (int row = 0; row < 4; ++row) {
    if (!ReadFloats(r, out[row], 4)) {
      return false;
    }
  }
  return true;
}

} // namespace meshfile
