/*
 * Builds spheres and boxes on the headless device and judges them by what landed in their buffers.
 * Read() copies positions, normals and indices out of a finished mesh, and the tests compare them
 * with counts and distances worked out from the shape's parameters. ExpectOutwardTriangles() then
 * checks the winding of the same data. The last test makes creation fail, through bad arguments
 * and through injected device failures, and counts live objects before it draws a good mesh.
 */
#include "support/platform/GfxTestSupport.h"

#include "platform/gfx/GfxMath.h"
#include "platform/gfx/GfxMesh.h"
#include "platform/gfx/MeshShapes.h"
#include "platform/gfx/headless/HeadlessBuffer.h"

#include <cmath>
#include <vector>

namespace plat::gfx {
namespace {

struct Geometry {
  std::vector<Vec3> positions, normals;
  std::vector<std::uint16_t> indices;
};

// Works on meshes made by the headless device: the casts reach its own buffer classes, whose
// contents can be read without locking.
Geometry Read(const GfxMesh& mesh) {
  Geometry g;
  const auto vb = dynamic_cast<const HeadlessVertexBuffer*>(mesh.VertexBuffer())->Store().Bytes();
  const auto* ib = dynamic_cast<const HeadlessIndexBuffer*>(mesh.IndexBuffer());
  for (std::size_t v = 0; v < mesh.GetNumVertices(); ++v) {
    float f[6];
    // A vertex is six packed floats, position then normal. Copying the bytes avoids reading floats
    // through a pointer into a byte store.
    std::memcpy(f, vb.data() + v * GfxMesh::kStride, sizeof f);
    g.positions.push_back({f[0], f[1], f[2]});
    g.normals.push_back({f[3], f[4], f[5]});
  }
  for (std::uint32_t i = 0; i < ib->IndexCount(); ++i) {
    g.indices.push_back(ib->Index(i));
  }
  return g;
}

// Every triangle faces away from the centre: clockwise seen from outside, the front
// face of the device's default culling.
void ExpectOutwardTriangles(const Geometry& g, const std::string& name) {
  // Written as t + 2 < size so that an empty index list ends the loop at once; size() - 2 would
  // wrap round to a huge number.
  for (std::size_t t = 0; t + 2 < g.indices.size(); t += 3) {
    const Vec3 a = g.positions[g.indices[t]], b = g.positions[g.indices[t + 1]],
               c = g.positions[g.indices[t + 2]];
    Vec3 n;
    Vec3Cross(&n, {b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
    // The shapes are centred on the origin, so the triangle's own centre doubles as the outward
    // direction there. A positive dot product means the face normal agrees with it.
    const Vec3 centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    EXPECT_GT(Vec3Dot(n, centre), 0.0f) << name << " triangle " << t / 3;
  }
}

TEST(MeshShapesTest, SpheresHaveTheCountsRadiusAndOutwardFaces) {
  auto device = test::MakeDevice();
  struct Case {
    float radius;
    std::uint32_t slices, stacks;
  };
  // 3x2 is two three-sided pyramids joined at the base: 2 + 3 * 1 = 5 vertices and 2 * 3 * 1 = 6
  // faces.
  for (const Case& c : {Case{5, 10, 10}, Case{0.5f, 4, 4}, Case{2, 3, 2}}) {
    const std::string name = "sphere " + std::to_string(c.slices) + "x" + std::to_string(c.stacks);
    GfxRef<GfxMesh> mesh;
    ASSERT_EQ(CreateSphere(device.Get(), c.radius, c.slices, c.stacks, mesh.Out()), GfxResult::Ok) << name;
    // Two poles, and a ring of `slices` vertices at each of the stacks - 1 levels between them.
    EXPECT_EQ(mesh->GetNumVertices(), 2 + c.slices * (c.stacks - 1)) << name;
    // A fan of `slices` triangles at each pole, and 2 * slices in each of the stacks - 2 bands
    // between. For 10x10 that is 20 + 160 = 180.
    EXPECT_EQ(mesh->GetNumFaces(), 2 * c.slices * (c.stacks - 1)) << name;
    const Geometry g = Read(*mesh.Get());
    for (std::size_t v = 0; v < g.positions.size(); ++v) {
      EXPECT_NEAR(Vec3Length(g.positions[v]), c.radius, 1e-5f) << name;
      EXPECT_NEAR(Vec3Length(g.normals[v]), 1.0f, 1e-5f) << name;
    }
    ExpectOutwardTriangles(g, name);
  }
}

TEST(MeshShapesTest, BoxesSpanTheirExtentsWithFaceNormals) {
  auto device = test::MakeDevice();
  GfxRef<GfxMesh> mesh;
  ASSERT_EQ(CreateBox(device.Get(), 2, 4, 6, mesh.Out()), GfxResult::Ok);
  // Six faces with four corners of their own: a corner shared between faces could not carry three
  // different normals.
  EXPECT_EQ(mesh->GetNumVertices(), 24u);
  EXPECT_EQ(mesh->GetNumFaces(), 12u);
  const Geometry g = Read(*mesh.Get());
  for (std::size_t v = 0; v < g.positions.size(); ++v) {
    EXPECT_EQ(std::fabs(g.positions[v].x), 1.0f);
    EXPECT_EQ(std::fabs(g.positions[v].y), 2.0f);
    EXPECT_EQ(std::fabs(g.positions[v].z), 3.0f);
    // The normal points along the axis on which the corner lies on the face.
    const Vec3 n = g.normals[v];
    // With normal (0, -1, 0) at y = -2 both sides are 2; a normal turned inward would give -2 on
    // the left.
    EXPECT_EQ(n.x * g.positions[v].x + n.y * g.positions[v].y + n.z * g.positions[v].z,
              std::fabs(n.x) + 2 * std::fabs(n.y) + 3 * std::fabs(n.z));
  }
  ExpectOutwardTriangles(g, "box");
}

TEST(MeshShapesTest, BadShapesAreRefusedAndSubsetZeroDraws) {
  auto device = test::MakeDevice();
  GfxRef<GfxMesh> mesh;
  EXPECT_EQ(CreateSphere(device.Get(), 0, 4, 4, mesh.Out()), GfxResult::InvalidCall);
  EXPECT_EQ(CreateSphere(device.Get(), 1, 1, 4, mesh.Out()), GfxResult::InvalidCall);
  EXPECT_EQ(CreateSphere(device.Get(), 1, 4, 1, mesh.Out()), GfxResult::InvalidCall);
  // This would need 2 + 1000 * 999 = 999002 vertices, far more than a 16-bit index can name.
  EXPECT_EQ(CreateSphere(device.Get(), 1, 1000, 1000, mesh.Out()), GfxResult::InvalidCall);
  EXPECT_EQ(CreateBox(device.Get(), 1, -1, 1, mesh.Out()), GfxResult::InvalidCall);
  // Comparisons with NaN are false, so a plain "less than zero" test would let this one through.
  EXPECT_EQ(CreateBox(device.Get(), 1, NAN, 1, mesh.Out()), GfxResult::InvalidCall);
  device->FailNext(GfxCall::CreateIndexBuffer, GfxResult::OutOfVideoMemory);
  EXPECT_EQ(CreateSphere(device.Get(), 1, 4, 4, mesh.Out()), GfxResult::OutOfVideoMemory);
  EXPECT_FALSE(mesh);
  EXPECT_EQ(device->LiveObjectCount(), 2u) << "only the back buffer and depth buffer";
  // A failed step ends the build: the calls after it are never made.
  device->FailNext(GfxCall::CreateVertexBuffer, GfxResult::OutOfVideoMemory);
  // Both failures are armed before the first build and each is used up by one call of its kind.
  // The second build therefore gets past the vertex buffer and meets the declaration failure still
  // waiting.
  device->FailNext(GfxCall::CreateVertexDeclaration, GfxResult::DriverError);
  EXPECT_EQ(CreateBox(device.Get(), 1, 1, 1, mesh.Out()), GfxResult::OutOfVideoMemory);
  EXPECT_EQ(CreateBox(device.Get(), 1, 1, 1, mesh.Out()), GfxResult::DriverError)
      << "the first build asked for no declaration";
  EXPECT_EQ(device->LiveObjectCount(), 2u);

  ASSERT_EQ(CreateSphere(device.Get(), 5, 10, 10, mesh.Out()), GfxResult::Ok);
  auto effect = test::EffectFromText(device.Get(), test::kPassEffect);
  device->BeginScene();
  effect->Begin(nullptr);
  effect->BeginPass(0);
  // A refused subset records no draw, which is why just one is counted below.
  EXPECT_EQ(mesh->DrawSubset(1), GfxResult::InvalidCall);
  ASSERT_EQ(mesh->DrawSubset(0), GfxResult::Ok);
  effect->EndPass();
  effect->End();
  ASSERT_EQ(device->Draws().size(), 1u);
  // From the sphere's formulas for 10x10: 2 * 10 * 9 faces and 2 + 10 * 9 vertices. The stride is
  // six floats of four bytes.
  EXPECT_EQ(device->Draws()[0].primitiveCount, 180u);
  EXPECT_EQ(device->Draws()[0].numVertices, 92u);
  EXPECT_EQ(device->Draws()[0].stride, 24u);
}

} // namespace
} // namespace plat::gfx
