// Seeds of fuzz_static_mesh: meshes from the tools' writer with and without texture
// paths, a grid of many triangles, an empty mesh, and the shapes other exporters write:
// strings without their zero or of length zero, and bytes after the last index.
#include <string>
#include <string_view>

#include "engine/render/StaticMeshFile.h"
#include "fuzz/support/SeedSet.h"
#include "platform/system/ByteWriter.h"
#include "tools/formats/MebStaticWriter.h"

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith(FileReader(ReadStaticMesh));
  seeds.Add("triangle", tools::WriteStaticMeb(tools::OneTriangleStaticMeb()));
  seeds.Add("textured", tools::WriteStaticMeb(
                            tools::OneTriangleStaticMeb({"../Resources/Textures/Wall.png", "Wall_n.tga"})));

  tools::StaticMeb grid;
  grid.name = "grid";
  grid.header[0] = 1;
  grid.header[5] = 0xFFFFFFFF;
  grid.texturePaths = {"Floor.jpg"};
  constexpr std::uint32_t kSide = 4;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      tools::StaticMeb::Vertex v;
      v.position[0] = static_cast<float>(x);
      v.position[2] = static_cast<float>(y);
      v.normal[1] = 1.0f;
      v.uv0[0] = v.uv1[0] = static_cast<float>(x) / (kSide - 1);
      v.uv0[1] = v.uv1[1] = static_cast<float>(y) / (kSide - 1);
      grid.vertices.push_back(v);
    }
  }
  for (std::uint32_t y = 0; y + 1 < kSide; ++y) {
    for (std::uint32_t x = 0; x + 1 < kSide; ++x) {
      const std::uint32_t at = y * kSide + x;
      grid.indices.insert(grid.indices.end(), {at, at + 1, at + kSide, at + 1, at + kSide + 1, at + kSide});
    }
  }
  seeds.Add("grid", tools::WriteStaticMeb(grid));

  tools::StaticMeb empty;
  empty.name = "";
  seeds.Add("empty", tools::WriteStaticMeb(empty));

  // Laid out field by field: a name without its zero, an empty texture path, one
  // without its zero, a triangle whose indices carry high bits, then trailing bytes.
  plat::ByteWriter w;
  for (int i = 0; i < 6; ++i) {
    w.U32(0);
  }
  constexpr std::string_view kName = "tri";
  constexpr std::string_view kPath = "maps/a.tga";
  w.U32(static_cast<std::uint32_t>(kName.size())).Bytes(kName.data(), kName.size());
  w.U32(2).U32(0).U32(static_cast<std::uint32_t>(kPath.size())).Bytes(kPath.data(), kPath.size());
  w.U32(3);
  for (int v = 0; v < 3; ++v) {
    for (int f = 0; f < 10; ++f) {
      w.F32(f == v ? 1.0f : 0.0f);
    }
  }
  w.U32(1).U32(0xFFFF0000u).U32(0x00010001u).U32(2);
  w.Bytes("tail", 4);
  seeds.Add("outside_shapes", w.Take());
}
