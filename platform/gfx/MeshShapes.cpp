/*
 * Builds spheres and boxes in system memory first, as position-and-normal vertices and 16-bit
 * triangle indices, then uploads them through one shared path. CreateSphere and CreateBox clear
 * *mesh before checking their other arguments, and Build writes it last, so after a failure the
 * caller finds null there. On success the caller owns the new mesh's one reference.
 */
#include "platform/gfx/MeshShapes.h"

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxMath.h"
#include "platform/gfx/GfxMesh.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace plat::gfx {
namespace {

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
};
// DrawSubset binds the stream with kStride, so padding or an added field here would make the
// device step through the vertices wrongly.
static_assert(sizeof(MeshVertex) == GfxMesh::kStride);

// Serves both buffer kinds through their Lock and Unlock. `bytes` must not exceed the buffer's
// size; Build passes the size it created the buffer with. The result of Unlock is returned too, so
// a failure at that point also stops the mesh from being made.
template <class T> GfxResult Fill(T* buffer, const void* data, std::size_t bytes) {
  void* target = nullptr;
  if (const GfxResult r = buffer->Lock(0, 0, &target); Failed(r)) {
    return r;
  }
  std::memcpy(target, data, bytes);
  return buffer->Unlock();
}

// Uploads the geometry into managed buffers and wraps it in a mesh.
GfxResult Build(GfxDevice* device, const std::vector<MeshVertex>& vertices,
                const std::vector<std::uint16_t>& indices, GfxMesh** mesh) {
  // The normal starts at byte 12, after the three 4-byte floats of the position; keep these
  // offsets in step with MeshVertex.
  static constexpr VertexElement kLayout[] = {
      {0, 0, DeclType::Float3, DeclUsage::Position, 0},
      {0, 12, DeclType::Float3, DeclUsage::Normal, 0},
  };
  const auto vertexBytes = static_cast<std::uint32_t>(vertices.size() * sizeof(MeshVertex));
  const auto indexBytes = static_cast<std::uint32_t>(indices.size() * sizeof(std::uint16_t));
  GfxRef<GfxVertexBuffer> vb;
  GfxRef<GfxIndexBuffer> ib;
  GfxRef<GfxVertexDeclaration> declaration;
  // The GfxRefs own whatever has been created so far, so each early return below releases it.
  if (const GfxResult r = device->CreateVertexBuffer(vertexBytes, kUsageWriteOnly, Pool::Managed, vb.Out());
      Failed(r)) {
    return r;
  }
  if (const GfxResult r =
          device->CreateIndexBuffer(indexBytes, kUsageWriteOnly, Format::Index16, Pool::Managed, ib.Out());
      Failed(r)) {
    return r;
  }
  if (const GfxResult r = device->CreateVertexDeclaration(kLayout, declaration.Out()); Failed(r)) {
    return r;
  }
  if (const GfxResult r = Fill(vb.Get(), vertices.data(), vertexBytes); Failed(r)) {
    return r;
  }
  if (const GfxResult r = Fill(ib.Get(), indices.data(), indexBytes); Failed(r)) {
    return r;
  }
  *mesh = new GfxMesh(std::move(vb), std::move(ib), std::move(declaration),
                      static_cast<std::uint32_t>(vertices.size()),
                      static_cast<std::uint32_t>(indices.size() / 3));
  return GfxResult::Ok;
}

} // namespace

GfxResult CreateSphere(GfxDevice* device, float radius, std::uint32_t slices, std::uint32_t stacks,
                       GfxMesh** mesh) {
  if (mesh == nullptr) {
    return GfxResult::InvalidCall;
  }
  *mesh = nullptr;
  // Written as !(radius > 0) so that NaN is refused as well. The vertex count is worked out in 64
  // bits because 65536 slices and 65537 stacks would wrap to 2 in 32 bits and pass.
  if (device == nullptr || !(radius > 0.0f) || !std::isfinite(radius) || slices < 2 || stacks < 2 ||
      std::uint64_t{slices} * (stacks - 1) + 2 > 65535) {
    return GfxResult::InvalidCall;
  }
  std::vector<MeshVertex> vertices;
  vertices.reserve(std::size_t{slices} * (stacks - 1) + 2);
  vertices.push_back({{0, 0, radius}, {0, 0, 1}});
  // Starts at 1 and stops before `stacks`, as each pole is a single vertex and not a ring.
  for (std::uint32_t i = 1; i < stacks; ++i) {
    const double phi = std::numbers::pi * i / stacks;
    for (std::uint32_t j = 0; j < slices; ++j) {
      const double theta = 2.0 * std::numbers::pi * j / slices;
      // A unit vector, so it serves as the normal and, scaled by the radius, as the position.
      const Vec3 n{static_cast<float>(std::sin(phi) * std::cos(theta)),
                   static_cast<float>(std::sin(phi) * std::sin(theta)), static_cast<float>(std::cos(phi))};
      vertices.push_back({{n.x * radius, n.y * radius, n.z * radius}, n});
    }
  }
  const auto bottom = static_cast<std::uint16_t>(vertices.size());
  vertices.push_back({{0, 0, -radius}, {0, 0, -1}});

  const auto ring = [&](std::uint32_t stack, std::uint32_t slice) {
    // The modulo closes the ring by leading the last slice back to the first. With 8 slices,
    // ring(1, 8) is 1, the same as ring(1, 0), and ring(2, 3) is 1 + 8 + 3 = 12.
    return static_cast<std::uint16_t>(1 + (stack - 1) * slices + slice % slices);
  };
  std::vector<std::uint16_t> indices;
  indices.reserve(std::size_t{slices} * (stacks - 1) * 6);
  for (std::uint32_t j = 0; j < slices; ++j) {
    indices.insert(indices.end(), {0, ring(1, j), ring(1, j + 1)});
  }
  // Joins each ring to the next with two triangles per slice; with 2 stacks there is one ring and
  // this adds nothing.
  for (std::uint32_t i = 1; i + 1 < stacks; ++i) {
    for (std::uint32_t j = 0; j < slices; ++j) {
      const std::uint16_t u0 = ring(i, j), u1 = ring(i, j + 1), l0 = ring(i + 1, j), l1 = ring(i + 1, j + 1);
      indices.insert(indices.end(), {u0, l0, l1, u0, l1, u1});
    }
  }
  for (std::uint32_t j = 0; j < slices; ++j) {
    // Takes the slices in the reverse order of the top fan, since this pole faces the other way
    // and its triangles must still face outward.
    indices.insert(indices.end(), {bottom, ring(stacks - 1, j + 1), ring(stacks - 1, j)});
  }
  return Build(device, vertices, indices, mesh);
}

GfxResult CreateBox(GfxDevice* device, float width, float height, float depth, GfxMesh** mesh) {
  if (mesh == nullptr) {
    return GfxResult::InvalidCall;
  }
  *mesh = nullptr;
  const auto positive = [](float v) { return v > 0.0f && std::isfinite(v); };
  if (device == nullptr || !positive(width) || !positive(height) || !positive(depth)) {
    return GfxResult::InvalidCall;
  }
  // Each face: its normal n and two edge directions u, v with u x v = n, so that the
  // corners (-u-v, u-v, u+v, -u+v) run clockwise seen from outside.
  struct Face {
    Vec3 n, u, v;
  };
  static constexpr Face kFaces[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
  };
  static constexpr float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  const Vec3 half{width / 2, height / 2, depth / 2};
  std::vector<MeshVertex> vertices;
  std::vector<std::uint16_t> indices;
  for (const Face& f : kFaces) {
    const auto base = static_cast<std::uint16_t>(vertices.size());
    for (const auto& c : kCorners) {
      // n, u and v lie along three different axes, so each sum is 1 or -1 before scaling. For a 2
      // x 4 x 6 box, the +x face's corner (1, -1) gives (1, 2, -3).
      const Vec3 p{(f.n.x + f.u.x * c[0] + f.v.x * c[1]) * half.x,
                   (f.n.y + f.u.y * c[0] + f.v.y * c[1]) * half.y,
                   (f.n.z + f.u.z * c[0] + f.v.z * c[1]) * half.z};
      vertices.push_back({p, f.n});
    }
    // Splits the face along the diagonal from corner 0 to corner 2; the second face, with base 4,
    // adds 4, 5, 6 and 4, 6, 7.
    indices.insert(indices.end(),
                   {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2), base,
                    static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
  }
  return Build(device, vertices, indices, mesh);
}

} // namespace plat::gfx
