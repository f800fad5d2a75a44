// Seeds of fuzz_static_mesh: meshes from the tools' writer with and without texture
// paths, a grid of many triangles, and an empty mesh.
#include <string>

#include "engine/render/StaticMeshFile.h"
#include "fuzz/support/SeedSet.h"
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
}
