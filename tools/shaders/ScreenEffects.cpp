// The effects of screen quads and the things drawn like them: sprites and glyphs, the
// outline passes, the deferred lights, the shadow projection and blur, and the
// camera-facing and floor sprites of the visual effects.
#include "tools/shaders/EffectBuilder.h"
#include "tools/shaders/GlslChunks.h"
#include "tools/shaders/MeshEffects.h"

namespace tools::shaders {
namespace {

using T = EffectParamType;

// A quad placed by gWVP, handing on its texture coordinate.
std::string PlacedQuadVertex() {
  return std::string(glsl::kVersion) + glsl::kQuadInputs + R"(uniform mat4 gWVP;
out vec2 uv;
void main() {
  uv = texCoord;
  gl_Position = vec4(position, 1.0) * gWVP;
}
)";
}

// A full-screen quad whose pass sets no matrix: its corners are already the screen's.
std::string ScreenQuadVertex() {
  return std::string(glsl::kVersion) + glsl::kQuadInputs + R"(out vec2 uv;
void main() {
  uv = texCoord;
  gl_Position = vec4(position.xy, 0.0, 1.0);
}
)";
}

std::string ScreenFragment(const char* body) {
  return std::string(glsl::kVersion) + glsl::kGrade + glsl::kScreenUv +
         "in vec2 uv;\nlayout(location = 0) out vec4 target;\n" + body;
}

constexpr const char* kSprite = R"(uniform sampler2D rur1;
uniform float brightness;
uniform float gamma;
void main() {
  vec4 c = texture(rur1, uv);
  target = vec4(c.rgb * brightness * 2.0 * gamma, c.a);
}
)";

constexpr const char* kGlyph = R"(uniform sampler2D rur1;
uniform float brightness;
uniform float gamma;
uniform vec4 tint;
void main() {
  vec4 c = texture(rur1, uv) * tint;
  target = vec4(c.rgb * brightness * 2.0 * gamma, c.a);
}
)";

// The border of the marked objects of one outline group in the group's colour: a pixel
// whose mask (coverage and key) differs from a neighbour's two pixels away.
std::string EdgeFragment(const char* color) {
  return ScreenFragment((std::string("const vec3 kOutline = ") + color + R"(;
uniform sampler2D rur3;
uniform float screenWidth;
uniform float screenHeight;
uniform float brightness;
uniform float gamma;
void main() {
  vec2 texel = 1.0 / vec2(screenWidth, screenHeight);
  vec2 at = ScreenUv(screenWidth, screenHeight);
  vec2 centre = texture(rur3, at).rg;
  float edge = 0.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      vec2 other = texture(rur3, at + vec2(x, y) * 2.0 * texel).rg;
      edge = max(edge, any(greaterThan(abs(other - centre), vec2(0.0005))) ? 1.0 : 0.0);
    }
  }
  target = vec4(kOutline * brightness * 2.0 * gamma, edge);
}
)")
                            .c_str());
}

// Ink where the normals of the G-buffer turn sharply, white paper elsewhere (drawn over
// a cleared image, or multiplied over the lit one).
constexpr const char* kInk = R"(uniform sampler2D rur1;
uniform float screenWidth;
uniform float screenHeight;
void main() {
  vec2 texel = 1.0 / vec2(screenWidth, screenHeight);
  vec2 at = ScreenUv(screenWidth, screenHeight);
  vec3 n = texture(rur1, at).rgb;
  float turn = length(texture(rur1, at + vec2(texel.x, 0.0)).rgb - n) +
               length(texture(rur1, at - vec2(texel.x, 0.0)).rgb - n) +
               length(texture(rur1, at + vec2(0.0, texel.y)).rgb - n) +
               length(texture(rur1, at - vec2(0.0, texel.y)).rgb - n);
  target = vec4(vec3(1.0 - step(0.3, turn)), 1.0);
}
)";

// A 3 x 3 box over the shadow buffer.
constexpr const char* kBlur = R"(uniform sampler2D ShadowMap;
uniform float screenWidth;
uniform float screenHeight;
void main() {
  vec2 texel = 1.0 / vec2(screenWidth, screenHeight);
  vec2 at = ScreenUv(screenWidth, screenHeight);
  vec3 sum = vec3(0.0);
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      sum += texture(ShadowMap, at + vec2(x, y) * texel).rgb;
    }
  }
  target = vec4(sum / 9.0, 1.0);
}
)";

// The G-buffer as the lights read it: rur1 the normals, rur2 the albedo, rur3 the depth
// (0 where nothing was drawn); positions come back through the inverse view-projection.
constexpr const char* kGBufferReads = R"(uniform sampler2D rur1;
uniform sampler2D rur2;
uniform sampler2D rur3;
uniform mat4 invViewProj;
uniform float screenWidth;
uniform float screenHeight;
uniform float gamma;
uniform float saturation;
uniform float lightIntensity;
uniform vec4 lightColor;
vec3 WorldAt(vec2 at, float depth) {
  vec4 p = vec4(at.x * 2.0 - 1.0, 1.0 - at.y * 2.0, depth, 1.0) * invViewProj;
  return p.xyz / p.w;
}
)";

constexpr const char* kAmbientLight = R"(void main() {
  vec2 at = ScreenUv(screenWidth, screenHeight);
  vec3 albedo = texture(rur2, at).rgb;
  target = vec4(Grade(albedo * lightColor.rgb * lightIntensity, gamma, saturation), 1.0);
}
)";

// Falls off to nothing at the edge of the light's volume (radius 125), and gives
// nothing past it whatever the exponent: the volume is drawn without a depth test, so
// it also covers what lies behind it.
constexpr const char* kPointLight = R"(uniform vec4 lightPosition;
uniform float attenExponent;
void main() {
  vec2 at = ScreenUv(screenWidth, screenHeight);
  float depth = texture(rur3, at).r;
  if (depth <= 0.0) {
    discard;
  }
  vec3 toLight = lightPosition.xyz - WorldAt(at, depth);
  float dist = length(toLight);
  vec3 n = normalize(texture(rur1, at).rgb * 2.0 - 1.0);
  float ndl = max(dot(n, toLight / max(dist, 0.0001)), 0.0);
  float fall = dist < 125.0 ? pow(1.0 - dist / 125.0, max(attenExponent, 0.0)) : 0.0;
  vec3 albedo = texture(rur2, at).rgb;
  target = vec4(Grade(albedo * lightColor.rgb * lightIntensity * ndl * fall, gamma, saturation), 1.0);
}
)";

// Darkens, by the light's fade, what a caster hides from the light; multiplied into
// the white shadow buffer.
constexpr const char* kProjectShadows = R"(uniform sampler2D gDepthMap;
uniform sampler2D gFrontShadowMap;
uniform sampler2D gBackShadowMap;
uniform mat4 gInvViewProj;
uniform mat4 gLightView;
uniform float intensity;
uniform float gFarClip;
uniform float gNearClip;
uniform float screenWidth;
uniform float screenHeight;
void main() {
  vec2 at = ScreenUv(screenWidth, screenHeight);
  float depth = texture(gDepthMap, at).r;
  float shade = 1.0;
  if (depth > 0.0) {
    vec4 world = vec4(at.x * 2.0 - 1.0, 1.0 - at.y * 2.0, depth, 1.0) * gInvViewProj;
    vec3 p = (vec4(world.xyz / world.w, 1.0) * gLightView).xyz;
    float len = length(p);
    bool front = p.z >= 0.0;
    vec3 d = p / max(len, 0.0001);
    d.z = abs(d.z);
    vec2 onMap = d.xy / (1.0 + d.z);
    vec2 st = vec2(onMap.x * 0.5 + 0.5, 0.5 - onMap.y * 0.5);
    float nearest = front ? texture(gFrontShadowMap, st).r : texture(gBackShadowMap, st).r;
    float mine = (len - gNearClip) / (gFarClip - gNearClip);
    if (mine > nearest + 0.0005) {
      shade = 1.0 - 0.5 * clamp(intensity, 0.0, 1.0);
    }
  }
  target = vec4(vec3(shade), 1.0);
}
)";

// The effect vertex (32 bytes): position, texture coordinate, corner code, colour.
constexpr const char* kEffectInputs = R"(
layout(location = 0) in vec3 position;
layout(location = 4) in vec2 texCoord;
)";

// A camera-facing sprite of gWidth x gHeight around the world matrix's origin, turned
// about the view direction by xRot and scaled by xScale.
constexpr const char* kBillboardVertex = R"(uniform mat4 xView;
uniform mat4 xProjection;
uniform mat4 xWorld;
uniform mat4 xRot;
uniform mat4 xScale;
uniform float gWidth;
uniform float gHeight;
out vec2 uv;
void main() {
  uv = texCoord;
  vec3 centre = (vec4(position, 1.0) * xWorld).xyz;
  vec3 right = xView[0].xyz;
  vec3 up = xView[1].xyz;
  vec2 corner = texCoord - vec2(0.5);
  // The sprites that set no turn (a parameter never set reads zero) are not turned.
  mat4 turn = xRot[3][3] == 0.0 ? mat4(1.0) : xRot;
  vec4 offset = vec4(right * corner.x * gWidth - up * corner.y * gHeight, 0.0) * turn * xScale;
  gl_Position = vec4(centre + offset.xyz, 1.0) * xView * xProjection;
}
)";

constexpr const char* kTintedSprite = R"(uniform sampler2D rur1;
uniform vec4 gAmbientMtrl;
uniform vec4 gDiffuseMtrl;
uniform float gamma;
uniform float saturation;
void main() {
  vec4 c = texture(rur1, uv) * gAmbientMtrl;
  target = vec4(Grade(c.rgb + gDiffuseMtrl.rgb * c.a, gamma, saturation), c.a);
}
)";

Params LightParams() {
  return {Param("worldMat", T::Float4x4),    Param("gWVP", T::Float4x4),
          Param("viewMat", T::Float4x4),     Param("projMat", T::Float4x4),
          Param("invViewProj", T::Float4x4), Param("cameraPosition", T::Float4),
          Param("invView", T::Float4x4),     Param("cameraWorld", T::Float4x4),
          Param("invProj", T::Float4x4),     Param("frustumCorners", T::Float4, 4),
          Param("rur1", T::Texture),         Param("rur2", T::Texture),
          Param("rur3", T::Texture),         Param("planeX", T::Float),
          Param("planeY", T::Float),         Param("attenExponent", T::Float),
          Param("lightIntensity", T::Float), Param("lightColor", T::Float4),
          Param("lightPosition", T::Float4), Param("screenWidth", T::Float),
          Param("screenHeight", T::Float),   Param("shadowMapSize", T::Float2),
          Param("gamma", T::Float),          Param("saturation", T::Float)};
}

} // namespace

void AddScreenEffects(std::vector<EffectDesc>& out) {
  const Params sprite = {Param("gWVP", T::Float4x4), Param("rur1", T::Texture), Param("brightness", T::Float),
                         Param("gamma", T::Float)};
  out.push_back(OnePass("2DTexture.fx", "Basic", sprite, PlacedQuadVertex(), ScreenFragment(kSprite)));
  out.push_back(OnePass("BitmapFontShader.fx", "Basic", Join({sprite, {Param("tint", T::Float4)}}),
                        PlacedQuadVertex(), ScreenFragment(kGlyph)));

  const Params edge = {Param("gWVP", T::Float4x4),     Param("rur1", T::Texture),
                       Param("rur2", T::Texture),      Param("rur3", T::Texture),
                       Param("screenWidth", T::Float), Param("screenHeight", T::Float),
                       Param("brightness", T::Float),  Param("gamma", T::Float)};
  out.push_back(
      OnePass("edgeDetectRed.fx", "Basic", edge, PlacedQuadVertex(), EdgeFragment("vec3(1.0, 0.0, 0.0)")));
  out.push_back(
      OnePass("edgeDetectGreen.fx", "Basic", edge, PlacedQuadVertex(), EdgeFragment("vec3(0.0, 1.0, 0.0)")));
  out.push_back(
      OnePass("edgeDetectOrange.fx", "Basic", edge, PlacedQuadVertex(), EdgeFragment("vec3(1.0, 0.5, 0.0)")));
  out.push_back(
      OnePass("outlineShader.fx", "Basic",
              {Param("gWVP", T::Float4x4), Param("rur1", T::Texture), Param("screenWidth", T::Float),
               Param("screenHeight", T::Float), Param("brightness", T::Float), Param("gamma", T::Float)},
              PlacedQuadVertex(), ScreenFragment(kInk)));
  out.push_back(OnePass(
      "blurShadows.fx", "Basic",
      {Param("ShadowMap", T::Texture), Param("screenWidth", T::Float), Param("screenHeight", T::Float)},
      ScreenQuadVertex(), ScreenFragment(kBlur)));

  // A full-screen light's quad is placed by gWVP; a point light's volume is the sphere.
  out.push_back(OnePass("deferredAmbientLight.fx", "Basic", LightParams(), PlacedQuadVertex(),
                        ScreenFragment((std::string(kGBufferReads) + kAmbientLight).c_str())));
  out.push_back(OnePass("deferredPointLight.fx", "Basic", LightParams(),
                        std::string(glsl::kVersion) +
                            "layout(location = 0) in vec3 position;\nuniform mat4 gWVP;\n"
                            "void main() { gl_Position = vec4(position, 1.0) * gWVP; }\n",
                        ScreenFragment((std::string(kGBufferReads) + kPointLight).c_str())));
  out.push_back(OnePass(
      "projectShadows.fx", "Basic",
      {Param("gLightView", T::Float4x4), Param("gViewProj", T::Float4x4), Param("gInvViewProj", T::Float4x4),
       Param("gCameraPosition", T::Float4), Param("gLightPosition", T::Float4), Param("intensity", T::Float),
       Param("gFarClip", T::Float), Param("gNearClip", T::Float), Param("gDepthMap", T::Texture),
       Param("gFrontShadowMap", T::Texture), Param("gBackShadowMap", T::Texture),
       Param("screenWidth", T::Float), Param("screenHeight", T::Float)},
      ScreenQuadVertex(), ScreenFragment(kProjectShadows)));

  // The visual effects' quads.
  out.push_back(
      OnePass("Particle.fx", "Basic",
              {Param("xView", T::Float4x4), Param("xInvView", T::Float4x4), Param("xProjection", T::Float4x4),
               Param("xWorld", T::Float4x4), Param("xCamPos", T::Float3), Param("xRot", T::Float4x4),
               Param("xScale", T::Float4x4), Param("xAllowedRotDir", T::Float3), Param("gamma", T::Float),
               Param("rur1", T::Texture), Param("gDiffuseMtrl", T::Float4), Param("gAmbientMtrl", T::Float4),
               Param("gWidth", T::Float), Param("gHeight", T::Float), Param("saturation", T::Float)},
              std::string(glsl::kVersion) + kEffectInputs + kBillboardVertex, ScreenFragment(kTintedSprite)));
  out.push_back(OnePass("Decal.fx", "Basic",
                        {Param("gWVP", T::Float4x4), Param("gamma", T::Float), Param("rur1", T::Texture),
                         Param("gDiffuseMtrl", T::Float4), Param("gAmbientMtrl", T::Float4),
                         Param("saturation", T::Float)},
                        PlacedQuadVertex(), ScreenFragment(kTintedSprite)));
}

} // namespace tools::shaders
