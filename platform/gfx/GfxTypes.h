#pragma once

#include <cstdint>

namespace plat {
class Window;
} // namespace plat

namespace plat::gfx {

// Pixel and index formats. Colour formats are 32-bit words of A, R, G, B from the
// high byte down (little-endian bytes B, G, R, A); Unknown asks for "whatever fits"
// where a call allows it (a windowed back buffer, a texture loaded from a file).
enum class Format : std::uint32_t {
  Unknown,
  X8R8G8B8,
  A8R8G8B8,
  R32F,
  D24S8,
  Index16,
};

// Where a resource lives. Default-pool resources are lost with the device and must be
// released before a reset; managed ones survive it.
enum class Pool : std::uint32_t {
  Default,
  Managed,
};

// Usage flags of buffers, textures and surfaces (combinable).
inline constexpr std::uint32_t kUsageWriteOnly = 0x1;
inline constexpr std::uint32_t kUsageRenderTarget = 0x2;
inline constexpr std::uint32_t kUsageDepthStencil = 0x4;

// Texture loading: take the width or height from the file.
inline constexpr std::uint32_t kSizeFromFile = 0xFFFFFFFFu;

// The device states the renderer sets. Values are given with RenderValue below, or as
// plain numbers for the boolean states (0, 1) and the colour-write mask (0..15).
enum class RenderState : std::uint32_t {
  ZEnable,
  ZWriteEnable,
  AlphaBlendEnable,
  SrcBlend,
  DestBlend,
  CullMode,
  ColorWriteEnable,
};
inline constexpr std::uint32_t kRenderStateCount = 7;

enum class Blend : std::uint32_t {
  Zero = 1,
  One = 2,
  SrcColor = 3,
  InvSrcColor = 4,
  SrcAlpha = 5,
  InvSrcAlpha = 6,
};

// Which triangles are dropped: none, the clockwise ones, the counter-clockwise ones.
enum class Cull : std::uint32_t {
  None = 1,
  Clockwise = 2,
  CounterClockwise = 3,
};

constexpr std::uint32_t RenderValue(Blend b) {
  return static_cast<std::uint32_t>(b);
}
constexpr std::uint32_t RenderValue(Cull c) {
  return static_cast<std::uint32_t>(c);
}

inline constexpr std::uint32_t kColorWriteRed = 0x1;
inline constexpr std::uint32_t kColorWriteGreen = 0x2;
inline constexpr std::uint32_t kColorWriteBlue = 0x4;
inline constexpr std::uint32_t kColorWriteAlpha = 0x8;
inline constexpr std::uint32_t kColorWriteAll = 0xF;

// What Clear touches (combinable).
inline constexpr std::uint32_t kClearTarget = 0x1;
inline constexpr std::uint32_t kClearZBuffer = 0x2;
inline constexpr std::uint32_t kClearStencil = 0x4;

enum class PrimitiveType : std::uint32_t {
  TriangleList = 4,
};

// Vertex declarations.
enum class DeclType : std::uint8_t {
  Float1,
  Float2,
  Float3,
  Float4,
  Color, // a 32-bit ARGB word
};

enum class DeclUsage : std::uint8_t {
  Position,
  BlendWeight,
  BlendIndices,
  Normal,
  TexCoord,
  Color,
};

constexpr std::uint32_t DeclTypeSize(DeclType t) {
  switch (t) {
  case DeclType::Float1:
    return 4;
  case DeclType::Float2:
    return 8;
  case DeclType::Float3:
    return 12;
  case DeclType::Float4:
    return 16;
  case DeclType::Color:
    return 4;
  }
  return 0;
}

struct VertexElement {
  std::uint16_t stream = 0;
  std::uint16_t offset = 0;
  DeclType type = DeclType::Float3;
  DeclUsage usage = DeclUsage::Position;
  std::uint8_t usageIndex = 0;

  bool operator==(const VertexElement&) const = default;
};

// Streams a declaration may name.
inline constexpr std::uint32_t kMaxStreams = 4;
// Render targets bound at once.
inline constexpr std::uint32_t kMaxRenderTargets = 3;

struct Viewport {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float minZ = 0.0f;
  float maxZ = 1.0f;

  bool operator==(const Viewport&) const = default;
};

enum class PresentInterval : std::uint32_t {
  Default,   // wait for the vertical blank
  Immediate, // do not wait
};

// How the device presents: the back buffer, window mode and depth buffer.
struct PresentParams {
  std::uint32_t backBufferWidth = 0;
  std::uint32_t backBufferHeight = 0;
  Format backBufferFormat = Format::Unknown; // Unknown: the desktop's format (windowed only)
  std::uint32_t backBufferCount = 1;
  bool windowed = true;
  bool enableAutoDepthStencil = false;
  Format autoDepthStencilFormat = Format::Unknown;
  std::uint32_t refreshRate = 0; // 0 when windowed
  PresentInterval presentationInterval = PresentInterval::Default;
  // The window the device presents into (and, full screen, the one that takes the
  // screen): what a backend that draws into a real window needs. Headless keeps it only.
  Window* deviceWindow = nullptr;

  bool operator==(const PresentParams&) const = default;
};

// A full-screen mode an adapter lists.
struct DisplayMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refreshRate = 0;
  Format format = Format::Unknown;

  bool operator==(const DisplayMode&) const = default;
};

struct SurfaceDesc {
  Format format = Format::Unknown;
  std::uint32_t usage = 0;
  Pool pool = Pool::Default;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct BufferDesc {
  std::uint32_t length = 0;
  std::uint32_t usage = 0;
  Pool pool = Pool::Managed;
  Format format = Format::Unknown; // Index16 for index buffers
};

} // namespace plat::gfx
