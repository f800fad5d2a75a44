#pragma once

#include "platform/system/ByteReader.h"

#include <string>
#include <vector>

// Pieces shared by the static and skinned mesh readers.
namespace meshfile {

// A string as the mesh files store it: a 32-bit length counting the stored
// terminating zero, then that many bytes. The text ends at the first zero.
bool ReadString(plat::ByteReader& r, std::string& out);

// A count of items of `itemSize` bytes each that must still fit in the file.
bool ReadCount(plat::ByteReader& r, std::size_t itemSize, std::uint32_t& out);

// The mesh name and the texture paths that open both kinds of mesh file; on failure
// `error` says which of them ran past the end.
bool ReadNameAndTextures(plat::ByteReader& r, std::string& name, std::vector<std::string>& texturePaths,
                         std::string& error);

// A triangle count, then three 32-bit indices per triangle of which the low 16 bits
// are kept; every kept index must name one of the mesh's `vertexCount` vertices, and no
// index may name one of them that 16 bits cannot reach.
bool ReadTriangleIndices(plat::ByteReader& r, std::uint32_t vertexCount, std::vector<std::uint16_t>& indices,
                         std::string& error);

// Records why a read failed; false, so that a reader can return it.
bool Fail(std::string& error, const char* what);

// `n` floats in a row.
bool ReadFloats(plat::ByteReader& r, float* out, int n);

// Sixteen floats, row by row.
bool ReadMatrix(plat::ByteReader& r, float out[4][4]);

} // namespace meshfile
