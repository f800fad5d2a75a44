/*
 * Builds a full-screen quad from constant tables and draws it with one indexed call. The kind
 * chosen at construction selects the vertex struct, its declaration and its stride, and the three
 * must agree. Create fills the three device objects and leaves a failed one null; Draw checks
 * Ready first, so a partly built quad draws nothing.
 */
#include "engine/render/CScreenQuad.h"

#include "engine/render/FillBuffer.h"
#include "engine/render/IResourceContext.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/system/MessageBox.h"

namespace {

using plat::gfx::DeclType;
using plat::gfx::DeclUsage;
using plat::gfx::VertexElement;

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

struct ScreenVertex {
  float x, y, z, u, v;
  std::uint32_t color;
};
struct CornerVertex {
  float x, y, z, u, v, corner;
  std::uint32_t color;
};
// The declarations' byte offsets and Stride rely on structs without padding: five floats and a
// colour are 5 * 4 + 4 = 24 bytes, six floats and a colour 28.
static_assert(sizeof(ScreenVertex) == 24 && sizeof(CornerVertex) == 28);

constexpr VertexElement kScreenLayout[] = {
    {0, 0, DeclType::Float3, DeclUsage::Position, 0},
    {0, 12, DeclType::Float2, DeclUsage::TexCoord, 0},
    {0, 20, DeclType::Color, DeclUsage::Color, 0},
};
// The corner number travels as the third component of the texture coordinate: Float3 at offset 12
// covers u, v and corner, which puts the colour at 12 + 12 = 24.
constexpr VertexElement kCornerLayout[] = {
    {0, 0, DeclType::Float3, DeclUsage::Position, 0},
    {0, 12, DeclType::Float3, DeclUsage::TexCoord, 0},
    {0, 24, DeclType::Color, DeclUsage::Color, 0},
};

constexpr ScreenVertex kScreenVertices[4] = {
    {-1, 1, 0, 0, 0, kWhite}, {1, 1, 0, 1, 0, kWhite}, {1, -1, 0, 1, 1, kWhite}, {-1, -1, 0, 0, 1, kWhite}};
constexpr CornerVertex kCornerVertices[4] = {{-1, 1, 0, 0, 0, 0, kWhite},
                                             {1, 1, 0, 1, 0, 1, kWhite},
                                             {1, -1, 0, 1, 1, 2, kWhite},
                                             {-1, -1, 0, 0, 1, 3, kWhite}};
// The triangles 0-1-2 and 2-3-0 share the diagonal from top left to bottom right.
constexpr std::uint16_t kIndices[6] = {0, 1, 2, 2, 3, 0};

} // namespace

std::uint32_t CScreenQuad::Stride() const {
  return kind_ == Kind::Screen ? sizeof(ScreenVertex) : sizeof(CornerVertex);
}

void CScreenQuad::Create(IResourceContext& context) {
  // Releasing first allows Create to be called again, and without a device the quad ends up empty
  // instead of keeping its old parts.
  Release();
  plat::gfx::GfxDevice* const device = context.Device();
  if (device == nullptr) {
    return;
  }
  const bool screen = kind_ == Kind::Screen;
  const void* vertices = screen ? static_cast<const void*>(kScreenVertices) : kCornerVertices;
  const std::uint32_t vertexBytes = screen ? sizeof(kScreenVertices) : sizeof(kCornerVertices);
  if (!context.CreateVertexBuffer(vertexBytes, vertices_.Out()) ||
      !FillBuffer(vertices_.Get(), vertices, vertexBytes)) {
    // A buffer that was made but could not be filled is dropped too, so Ready turns false and
    // unset vertices are never drawn.
    vertices_.Reset();
  }
  if (!context.CreateIndexBuffer(sizeof(kIndices), indices_.Out()) ||
      !FillBuffer(indices_.Get(), kIndices, sizeof(kIndices))) {
    indices_.Reset();
  }
  const plat::gfx::GfxResult declared =
      screen ? device->CreateVertexDeclaration(kScreenLayout, declaration_.Out())
             : device->CreateVertexDeclaration(kCornerLayout, declaration_.Out());
  if (plat::gfx::Failed(declared)) {
    plat::ShowMessageBox("D3D Error", plat::gfx::GfxResultText(declared), plat::kMessageBoxOk);
  }
}

void CScreenQuad::Release() {
  indices_.Reset();
  vertices_.Reset();
  declaration_.Reset();
}

void CScreenQuad::Draw() const {
  if (!Ready()) {
    return;
  }
  // The quad stores no device of its own. Ready has just shown that vertices_ is not null, so the
  // device can be taken from it.
  plat::gfx::GfxDevice* const device = vertices_->GetDevice();
  // A quad faces the screen, whatever culling the last mesh left behind: its
  // clockwise triangles would be dropped by a mesh's culling.
  device->SetRenderState(plat::gfx::RenderState::CullMode, plat::gfx::RenderValue(plat::gfx::Cull::None));
  device->SetVertexDeclaration(declaration_.Get());
  device->SetStreamSource(0, vertices_.Get(), 0, Stride());
  device->SetIndices(indices_.Get());
  device->DrawIndexedPrimitive(plat::gfx::PrimitiveType::TriangleList, 0, 0, 4, 0, 2);
}
