// The effects that draw meshes: the frame's pass effects (normals, depth, outline masks,
// the G-buffer fills, diffuse views), the meshes' own effects, and the shadow casters.
#include "tools/shaders/MeshEffects.h"
#include "tools/shaders/EffectBuilder.h"
#include "tools/shaders/GlslChunks.h"

namespace tools::shaders {
namespace {

using T = EffectParamType;

// How the vertex stage places the mesh: as it is, or with the world bent before the
// camera sees it (the "World Shift" and "Small World" filters).
enum class Bend { None, Shift, SmallWorld };

// The camera's eye in the world, for a stage that needs it. "gCameraPosition" is the
// view matrix's translation row, which is not the eye, and the lit pass hands no
// view; gWVP and gWorld are set by every mesh pass. The eye is the one point a
// perspective projection sends to w = 0 with x = y = 0: row 2 of the inverse of
// view x projection, which is inverse(gWVP) x gWorld.
constexpr const char* kEye = R"(
vec3 Eye() {
  vec4 eye = (vec4(0.0, 0.0, 1.0, 0.0) * inverse(gWVP)) * gWorld;
  return eye.xyz / eye.w;
}
)";

std::string MeshVertex(bool skinned, Bend bend, bool eye = false) {
  std::string s = glsl::kVersion;
  s += skinned ? glsl::kSkinnedInputs : glsl::kStaticInputs;
  s += R"(
uniform mat4 gWVP;
uniform mat4 gWorld;
uniform mat4 gView;
uniform mat4 gProjection;
uniform float worldTime;
out vec3 worldPos;
out vec3 worldNormal;
out vec2 uv;
out float viewDepth;
)";
  if (eye) {
    s += kEye;
    s += "out vec3 eyePos;\n";
  }
  s += R"(void main() {
  vec4 p = ModelPoint();
  vec4 world = p * gWorld;
  worldNormal = (vec4(ModelNormal(), 0.0) * gWorld).xyz;
  uv = texCoord;
)";
  if (eye) {
    s += "  eyePos = Eye();\n";
  }
  switch (bend) {
  case Bend::None:
    s += "  gl_Position = p * gWVP;\n";
    break;
  case Bend::Shift:
    s += R"(  world.y += sin(world.x * 0.15 + worldTime * 2.0) * 1.5;
  world.x += cos(world.z * 0.15 + worldTime * 1.5);
  gl_Position = world * gView * gProjection;
)";
    break;
  case Bend::SmallWorld:
    // The eye is the inverse view's translation row (row 3; GLSL's [3] is column 3).
    s += R"(  vec3 eye = (vec4(0.0, 0.0, 0.0, 1.0) * inverse(gView)).xyz;
  vec2 away = world.xz - eye.xz;
  world.y -= dot(away, away) * 0.004;
  gl_Position = world * gView * gProjection;
)";
    break;
  }
  s += R"(  worldPos = world.xyz;
  viewDepth = (world * gView).z;
}
)";
  return s;
}

std::string Fragment(const char* body, bool eye = false) {
  return std::string(glsl::kVersion) +
         "in vec3 worldPos;\nin vec3 worldNormal;\nin vec2 uv;\nin float viewDepth;\n" +
         (eye ? "in vec3 eyePos;\n" : "") + body;
}

// The G-buffer: slot 0 (R32F) the depth as the depth test sees it, slot 1 the albedo,
// slot 2 the normal as 0..1; an empty pixel keeps depth 0 and albedo black.
constexpr const char* kFillGBuffer = R"(uniform sampler2D rur1;
uniform vec4 gAmbientMtrl;
uniform vec4 gDiffuseMtrl;
layout(location = 0) out vec4 depthOut;
layout(location = 1) out vec4 albedoOut;
layout(location = 2) out vec4 normalOut;
void main() {
  vec4 tex = texture(rur1, uv);
  depthOut = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
  albedoOut = vec4(tex.rgb * gAmbientMtrl.rgb + gDiffuseMtrl.rgb, 1.0);
  normalOut = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0);
}
)";

constexpr const char* kNormals = R"(layout(location = 0) out vec4 target;
void main() { target = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0); }
)";

// Nearer is darker, growing towards white with distance.
constexpr const char* kDepth = R"(layout(location = 0) out vec4 target;
void main() {
  float d = max(viewDepth, 0.0);
  target = vec4(vec3(d / (d + 50.0)), 1.0);
}
)";

// The outline mask: red marks the object, green its key colour, so that the edge pass
// also finds the border between two objects of one group.
constexpr const char* kMask = R"(uniform float gColor;
layout(location = 0) out vec4 target;
void main() { target = vec4(1.0, fract(gColor), 0.0, 1.0); }
)";

// How the meshes' own effects light themselves: by the objects' constant light and an
// ambience, the scene's (the translucent pass hands "gSceneAmbience", the ambient
// lights' share) or a fixed one for passes that hand none.
enum class Ambience { Fixed, Scene };

// Ambience where a pass gives none: what the scene's would be under an ambient light
// of 0.6.
constexpr float kFixedAmbience = 0.45f;

std::string Lit(bool textured, bool saturation, Ambience ambience, bool rim) {
  std::string s = glsl::kGrade;
  s += textured ? "uniform sampler2D rur1;\n" : "";
  s += saturation ? "uniform float saturation;\n" : "";
  s += ambience == Ambience::Scene ? "uniform float gSceneAmbience;\n" : "";
  s += R"(uniform vec3 gLightPosition;
uniform vec4 gAmbientMtrl;
uniform vec4 gDiffuseMtrl;
uniform float gamma;
layout(location = 0) out vec4 target;
void main() {
)";
  s += textured ? "  vec4 base = texture(rur1, uv) * gAmbientMtrl;\n" : "  vec4 base = gAmbientMtrl;\n";
  s += ambience == Ambience::Scene ? "  float ambience = clamp(gSceneAmbience, 0.0, 1.0);\n"
                                   : "  float ambience = " + std::to_string(kFixedAmbience) + ";\n";
  s += R"(  vec3 n = normalize(worldNormal);
  float ndl = max(dot(n, normalize(gLightPosition - worldPos)), 0.0);
  vec3 c = base.rgb * (ambience + (1.0 - ambience) * ndl) + gDiffuseMtrl.rgb * ndl;
)";
  if (rim) {
    // Outlined: darkened where the surface turns away from the eye.
    s += R"(  float facing = abs(dot(n, normalize(eyePos - worldPos)));
  c *= 1.0 - 0.8 * smoothstep(0.75, 0.95, 1.0 - facing);
)";
  }
  s += saturation ? "  target = vec4(Grade(c, gamma, saturation), base.a);\n}\n"
                  : "  target = vec4(Grade(c, gamma, 1.0), base.a);\n}\n";
  return s;
}

// Paraboloid shadow maps: distance from the light over the clip range, into red, for
// the hemisphere that gDir (1 front, -1 back) faces; the other half is clipped.
constexpr const char* kCasterPlace = R"(uniform mat4 gLightWorldView;
uniform float gFarClip;
uniform float gNearClip;
uniform float gDir;
out float distance01;
void main() {
  vec3 p = (ModelPoint() * gLightWorldView).xyz;
  p.z *= gDir;
  float len = length(p);
  vec3 d = p / max(len, 0.0001);
  distance01 = (len - gNearClip) / (gFarClip - gNearClip);
  gl_Position = vec4(d.xy / max(1.0 + d.z, 0.0001), d.z >= 0.0 ? clamp(distance01, 0.0, 1.0) : -1.0, 1.0);
}
)";

constexpr const char* kCasterFragment = R"(in float distance01;
layout(location = 0) out vec4 target;
void main() { target = vec4(distance01, 0.0, 0.0, 1.0); }
)";

void AddPassPair(std::vector<EffectDesc>& out, const char* staticFile, const char* skinnedFile, Bend bend,
                 const char* fragment) {
  out.push_back(
      OnePass(staticFile, "Basic", StaticPassParams(), MeshVertex(false, bend), Fragment(fragment)));
  out.push_back(OnePass(skinnedFile, "SmoothSkinnedAnimation", SkinnedPassParams(), MeshVertex(true, bend),
                        Fragment(fragment)));
}

} // namespace

void AddMeshEffects(std::vector<EffectDesc>& out) {
  // The frame's pass effects, static and skinned.
  AddPassPair(out, "renderNormals.fx", "renderNormalsAnimations.fx", Bend::None, kNormals);
  AddPassPair(out, "renderDepth.fx", "renderDepthAnimations.fx", Bend::None, kDepth);
  AddPassPair(out, "renderStencil.fx", "renderStencilAnimations.fx", Bend::None, kMask);
  AddPassPair(out, "FillGBuffer.fx", "FillGBufferAnimated.fx", Bend::None, kFillGBuffer);
  AddPassPair(out, "FillGBufferShift.fx", "FillGBufferAnimatedShift.fx", Bend::Shift, kFillGBuffer);
  AddPassPair(out, "FillGBufferShift2.fx", "FillGBufferAnimatedShift2.fx", Bend::SmallWorld, kFillGBuffer);
  const std::string diffuse = Lit(true, false, Ambience::Fixed, false);
  AddPassPair(out, "diffuseShader.fx", "diffuseAnimatedShader.fx", Bend::None, diffuse.c_str());

  // Loaded at start-up by the mesh passes, which draw nothing with them.
  out.push_back(OnePass("Basic.fx", "Basic", StaticPassParams(), MeshVertex(false, Bend::None),
                        Fragment("uniform vec4 gAmbientMtrl;\nlayout(location = 0) out vec4 target;\n"
                                 "void main() { target = gAmbientMtrl; }\n")));
  out.push_back(OnePass("StaticObjectOutline.fx", "Basic", StaticPassParams(), MeshVertex(false, Bend::None),
                        Fragment(kMask)));

  // The meshes' own effects, drawn by the object passes and lit forward when translucent.
  // Only the translucent pass hands the static ones the scene's ambience and the
  // saturation: another pass leaves them at their initial values, a fixed ambience and
  // full colour.
  const Params object =
      WithInitial(WithInitial(Join({StaticPassParams(), StaticLitParams()}), "saturation", {1.0f}),
                  "gSceneAmbience", {kFixedAmbience});
  out.push_back(OnePass("StaticObjectDiffuse.fx", "Basic", Without(object, {"rur1"}),
                        MeshVertex(false, Bend::None),
                        Fragment(Lit(false, true, Ambience::Scene, false).c_str())));
  out.push_back(OnePass("StaticObjectDiffuseTextured.fx", "Basic", object, MeshVertex(false, Bend::None),
                        Fragment(Lit(true, true, Ambience::Scene, false).c_str())));
  out.push_back(OnePass("StaticObjectDiffuseTexturedWithOutline.fx", "Basic", object,
                        MeshVertex(false, Bend::None, true),
                        Fragment(Lit(true, true, Ambience::Scene, true).c_str(), true)));
  out.push_back(OnePass("SmoothSkin.fx", "SmoothSkinnedAnimation", Without(SkinnedPassParams(), {"rur1"}),
                        MeshVertex(true, Bend::None),
                        Fragment(Lit(false, false, Ambience::Fixed, false).c_str())));
  out.push_back(OnePass("SmoothSkinTextured.fx", "SmoothSkinnedAnimation", SkinnedPassParams(),
                        MeshVertex(true, Bend::None),
                        Fragment(Lit(true, false, Ambience::Fixed, false).c_str())));
  // A geometry effect's mesh node: its texture tinted by the node's colour.
  out.push_back(OnePass("StaticObjectSimple.fx", "Basic",
                        {Param("gWVP", T::Float4x4), Param("gamma", T::Float), Param("rur1", T::Texture),
                         Param("gAmbientMtrl", T::Float4)},
                        MeshVertex(false, Bend::None),
                        Fragment("uniform sampler2D rur1;\nuniform vec4 gAmbientMtrl;\nuniform float gamma;\n"
                                 "layout(location = 0) out vec4 target;\n"
                                 "void main() {\n  vec4 c = texture(rur1, uv) * gAmbientMtrl;\n"
                                 "  target = vec4(c.rgb * 2.0 * gamma, c.a);\n}\n")));

  // Shadow casters.
  out.push_back(OnePass("renderShadows.fx", "Basic", CasterParams(),
                        std::string(glsl::kVersion) + glsl::kStaticInputs + kCasterPlace,
                        std::string(glsl::kVersion) + kCasterFragment));
  out.push_back(OnePass(
      "renderShadowsAnimations.fx", "SmoothSkinnedAnimation",
      Join({Without(SkinnedPassParams(), {"gProjection", "worldTime", "gCameraPosition"}), CasterParams()}),
      std::string(glsl::kVersion) + glsl::kSkinnedInputs + kCasterPlace,
      std::string(glsl::kVersion) + kCasterFragment));
}

} // namespace tools::shaders
