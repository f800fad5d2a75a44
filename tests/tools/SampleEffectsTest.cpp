// Every effect file of the sample tree compiles and links on the OpenGL device, has
// the technique its pass selects, and takes every parameter that pass sets, set the
// way the pass sets it; one draw then sends them all to GL without an error.
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/platform/DeviceCaseSupport.h"

#include "platform/gfx/EffectLoader.h"
#include "platform/gfx/GfxTexture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace plat::gfx {
namespace {

// How a pass sets a parameter.
enum class Set {
  // The numbers in the Value names are byte counts, four per float; Apply hands the same numbers
  // to SetValue.
  Matrix,
  Float,
  Value8,  // a float pair
  Value12, // three floats
  Value16, // four floats
  Vector,
  Vectors4, // four float4 at once
  Palette,  // 60 bones of 12 floats, one float array
  Texture,
};

// One parameter and the way it is set. The name is a borrowed pointer, which is sound here because
// the tables below use string literals.
struct Uses {
  const char* name;
  Set how;
};

using UseList = std::vector<Uses>;

// Concatenates the lists in order and keeps the first entry of each name, so a later entry of the
// same name is dropped even if it is set another way. Joining kStatic (15 entries) with kStaticLit
// (13) gives 18: ten names are shared, and gInverseWorldTranspose, gSceneAmbience and saturation
// are new.
UseList Join(std::initializer_list<UseList> lists) {
  UseList out;
  std::set<std::string> seen;
  for (const UseList& list : lists) {
    for (const Uses& u : list) {
      // The set holds strings, so names are compared by their text. The second part of insert's
      // result is true the first time a name comes up.
      if (seen.insert(u.name).second) {
        out.push_back(u);
      }
    }
  }
  return out;
}

// The list is taken by value, so dropping a name from one of the shared constants leaves the
// constant as it was. A name that is not in the list changes nothing.
UseList Drop(UseList list, const char* name) {
  // Comparing two const char pointers would compare addresses; making one side a string compares
  // the characters.
  std::erase_if(list, [&](const Uses& u) { return std::string(u.name) == name; });
  return list;
}

// What the passes set, as the mesh, screen, light and effect passes list it.
const UseList kStatic = {{"gWVP", Set::Matrix},
                         {"gWorld", Set::Matrix},
                         {"gColor", Set::Float},
                         {"gProjection", Set::Matrix},
                         {"worldTime", Set::Float},
                         {"gView", Set::Matrix},
                         {"gamma", Set::Float},
                         {"matViewProjection", Set::Matrix},
                         {"gAmbientLight", Set::Value16},
                         {"gDiffuseLight", Set::Value16},
                         {"gLightPosition", Set::Value12},
                         {"gCameraPosition", Set::Value12},
                         {"rur1", Set::Texture},
                         {"gDiffuseMtrl", Set::Value16},
                         {"gAmbientMtrl", Set::Value16}};
// Shares ten names with kStatic, set the same way in both, so the order in which Join meets the
// two lists does not change how a parameter is set.
const UseList kStaticLit = {{"gWVP", Set::Matrix},
                            {"gWorld", Set::Matrix},
                            {"gInverseWorldTranspose", Set::Matrix},
                            {"gSceneAmbience", Set::Float},
                            {"gamma", Set::Float},
                            {"gAmbientLight", Set::Value16},
                            {"gDiffuseLight", Set::Value16},
                            {"gLightPosition", Set::Value12},
                            {"gCameraPosition", Set::Value12},
                            {"saturation", Set::Float},
                            {"rur1", Set::Texture},
                            {"gDiffuseMtrl", Set::Value16},
                            {"gAmbientMtrl", Set::Value16}};
// The one list with a bone palette. rur1 is part of it, so the untextured skinned effect has to
// drop it again.
const UseList kSkinned = {{"gWVP", Set::Matrix},
                          {"worldMatrixArray", Set::Palette},
                          {"mView", Set::Matrix},
                          {"gProjection", Set::Matrix},
                          {"gamma", Set::Float},
                          {"gView", Set::Matrix},
                          {"gWorld", Set::Matrix},
                          {"worldTime", Set::Float},
                          {"gColor", Set::Float},
                          {"gInverseWorldTranspose", Set::Matrix},
                          {"gCameraPosition", Set::Value12},
                          {"gAmbientLight", Set::Value16},
                          {"gDiffuseLight", Set::Value16},
                          {"gLightPosition", Set::Value12},
                          {"gDiffuseMtrl", Set::Value16},
                          {"gAmbientMtrl", Set::Value16},
                          {"rur1", Set::Texture}};
// Shares no name with kSkinned, so joining the two for the animated shadow effect loses nothing
// from either.
const UseList kCaster = {{"gLightWorldView", Set::Matrix},
                         {"gFarClip", Set::Float},
                         {"gNearClip", Set::Float},
                         {"gDir", Set::Float}};
// The base that the bitmap font effect extends with its tint.
const UseList kSprite = {
    {"gWVP", Set::Matrix}, {"rur1", Set::Texture}, {"brightness", Set::Float}, {"gamma", Set::Float}};
// The four sprite parameters plus two more textures and the screen size, shared by the three edge
// effects.
const UseList kEdge = {{"gWVP", Set::Matrix},      {"rur1", Set::Texture},      {"rur2", Set::Texture},
                       {"rur3", Set::Texture},     {"screenWidth", Set::Float}, {"screenHeight", Set::Float},
                       {"brightness", Set::Float}, {"gamma", Set::Float}};
// Shared by the ambient and the point light effects, so both must accept all of it. This is the
// list that covers the Vectors4 and Value8 ways of setting.
const UseList kLight = {{"worldMat", Set::Matrix},      {"gWVP", Set::Matrix},
                        {"viewMat", Set::Matrix},       {"projMat", Set::Matrix},
                        {"invViewProj", Set::Matrix},   {"cameraPosition", Set::Vector},
                        {"invView", Set::Matrix},       {"cameraWorld", Set::Matrix},
                        {"invProj", Set::Matrix},       {"frustumCorners", Set::Vectors4},
                        {"rur1", Set::Texture},         {"rur2", Set::Texture},
                        {"rur3", Set::Texture},         {"planeX", Set::Float},
                        {"planeY", Set::Float},         {"attenExponent", Set::Float},
                        {"lightIntensity", Set::Float}, {"lightColor", Set::Vector},
                        {"lightPosition", Set::Vector}, {"screenWidth", Set::Float},
                        {"screenHeight", Set::Float},   {"shadowMapSize", Set::Value8},
                        {"gamma", Set::Float},          {"saturation", Set::Float}};
// Holds no matrix: Particle.fx and Decal.fx each join in the transforms of their own pass.
const UseList kEffectSprite = {{"gamma", Set::Float},
                               {"rur1", Set::Texture},
                               {"gDiffuseMtrl", Set::Value16},
                               {"gAmbientMtrl", Set::Value16},
                               {"saturation", Set::Float}};
// The two positions and directions here are three floats each (12 bytes), not float4 vectors.
const UseList kBillboard = {
    {"xView", Set::Matrix},    {"xProjection", Set::Matrix},     {"xWorld", Set::Matrix},
    {"xCamPos", Set::Value12}, {"xAllowedRotDir", Set::Value12}, {"xScale", Set::Matrix},
    {"xRot", Set::Matrix},     {"gWidth", Set::Float},           {"gHeight", Set::Float}};

// What the test demands of one effect file: the technique to select and the parameters it must
// accept while a pass is open.
struct Contract {
  const char* technique;
  UseList uses;
};

// Builds the table from bare file name to contract. The test uses it in both directions: a file
// without an entry fails, and so does an entry without a file. Adding or renaming an effect in the
// sample tree therefore means changing this table too.
std::map<std::string, Contract> Contracts() {
  std::map<std::string, Contract> c;
  // Registers a static effect and its skinned counterpart, which differ in technique as well as in
  // parameters.
  const auto pair = [&](const char* staticFile, const char* skinnedFile) {
    c[staticFile] = {"Basic", kStatic};
    c[skinnedFile] = {"SmoothSkinnedAnimation", kSkinned};
  };
  pair("renderNormals.fx", "renderNormalsAnimations.fx");
  pair("renderDepth.fx", "renderDepthAnimations.fx");
  pair("renderStencil.fx", "renderStencilAnimations.fx");
  pair("FillGBuffer.fx", "FillGBufferAnimated.fx");
  pair("FillGBufferShift.fx", "FillGBufferAnimatedShift.fx");
  pair("FillGBufferShift2.fx", "FillGBufferAnimatedShift2.fx");
  pair("diffuseShader.fx", "diffuseAnimatedShader.fx");
  // The sprite parameters with the screen size added, written out in full: six entries.
  c["outlineShader.fx"] = {"Basic",
                           {{"gWVP", Set::Matrix},
                            {"rur1", Set::Texture},
                            {"screenWidth", Set::Float},
                            {"screenHeight", Set::Float},
                            {"brightness", Set::Float},
                            {"gamma", Set::Float}}};
  c["2DTexture.fx"] = {"Basic", kSprite};
  c["BitmapFontShader.fx"] = {"Basic", Join({kSprite, {{"tint", Set::Vector}}})};
  c["edgeDetectRed.fx"] = {"Basic", kEdge};
  c["edgeDetectGreen.fx"] = {"Basic", kEdge};
  c["edgeDetectOrange.fx"] = {"Basic", kEdge};
  c["blurShadows.fx"] = {
      "Basic", {{"ShadowMap", Set::Texture}, {"screenWidth", Set::Float}, {"screenHeight", Set::Float}}};
  c["deferredAmbientLight.fx"] = {"Basic", kLight};
  c["deferredPointLight.fx"] = {"Basic", kLight};
  // gCameraPosition and gLightPosition are set as vectors here, while the mesh lists set them as
  // 12 raw bytes. Joining this list with kStatic would silently keep whichever kind came first.
  c["projectShadows.fx"] = {"Basic",
                            {{"gLightView", Set::Matrix},
                             {"gViewProj", Set::Matrix},
                             {"gInvViewProj", Set::Matrix},
                             {"gCameraPosition", Set::Vector},
                             {"gLightPosition", Set::Vector},
                             {"intensity", Set::Float},
                             {"gFarClip", Set::Float},
                             {"gNearClip", Set::Float},
                             {"gDepthMap", Set::Texture},
                             {"gFrontShadowMap", Set::Texture},
                             {"gBackShadowMap", Set::Texture},
                             {"screenWidth", Set::Float},
                             {"screenHeight", Set::Float}}};
  c["renderShadows.fx"] = {"Basic", kCaster};
  // The skinned list loses three names the caster pass does not set and gains the four of kCaster:
  // 17 - 3 + 4 = 18 entries.
  c["renderShadowsAnimations.fx"] = {
      "SmoothSkinnedAnimation",
      Join({Drop(Drop(Drop(kSkinned, "gProjection"), "worldTime"), "gCameraPosition"), kCaster})};
  c["Basic.fx"] = {"Basic", kStatic};
  c["StaticObjectOutline.fx"] = {"Basic", kStatic};
  // rur1 is in both lists, so it is dropped after the join; dropping it from one of them
  // beforehand would let the other bring it back.
  c["StaticObjectDiffuse.fx"] = {"Basic", Drop(Join({kStatic, kStaticLit}), "rur1")};
  c["StaticObjectDiffuseTextured.fx"] = {"Basic", Join({kStatic, kStaticLit})};
  c["StaticObjectDiffuseTexturedWithOutline.fx"] = {"Basic", Join({kStatic, kStaticLit})};
  // The untextured skinned effect, so the same list without its texture.
  c["SmoothSkin.fx"] = {"SmoothSkinnedAnimation", Drop(kSkinned, "rur1")};
  c["SmoothSkinTextured.fx"] = {"SmoothSkinnedAnimation", kSkinned};
  c["StaticObjectSimple.fx"] = {
      "Basic",
      {{"gWVP", Set::Matrix}, {"gamma", Set::Float}, {"rur1", Set::Texture}, {"gAmbientMtrl", Set::Value16}}};
  // Nine billboard entries, the inverse view matrix and five sprite entries make 15, as no name
  // occurs twice.
  c["Particle.fx"] = {"Basic", Join({kBillboard, {{"xInvView", Set::Matrix}}, kEffectSprite})};
  c["Decal.fx"] = {"Basic", Join({{{"gWVP", Set::Matrix}}, kEffectSprite})};
  return c;
}

// Sets one parameter through the setter its kind calls for and returns that setter's result. The
// values are arbitrary, since the test checks that the call is accepted and not what is drawn.
GfxResult Apply(GfxEffect* e, const Uses& u, GfxTexture* texture) {
  Matrix m;
  MatrixIdentity(&m);
  // One buffer serves the raw values and the palette, so it has to hold the palette's 60 * 12 =
  // 720 floats. The elements after the first four are zero.
  const float floats[720] = {0.5f, 0.25f, 0.125f, 1.0f};
  const Vec4 vectors[4] = {{1, 1, 1, 1}, {-1, 1, 1, 1}, {1, -1, 1, 1}, {-1, -1, 1, 1}};
  switch (u.how) {
  case Set::Matrix:
    return e->SetMatrix(u.name, m);
  case Set::Float:
    return e->SetFloat(u.name, 0.5f);
  case Set::Value8:
    return e->SetValue(u.name, floats, 8);
  // SetValue takes a size in bytes, so 12 reads three floats, while SetFloatArray below takes a
  // count of floats.
  case Set::Value12:
    return e->SetValue(u.name, floats, 12);
  case Set::Value16:
    return e->SetValue(u.name, floats, 16);
  case Set::Vector:
    return e->SetVector(u.name, vectors[0]);
  case Set::Vectors4:
    return e->SetVectorArray(u.name, vectors, 4);
  case Set::Palette:
    return e->SetFloatArray(u.name, floats, 720);
  case Set::Texture:
    return e->SetTexture(u.name, texture);
  }
  // Reached when u.how is none of the enumerators. The switch has no default, so a compiler can
  // warn about a new kind that lacks a case.
  return GfxResult::InvalidCall;
}

// The tool runs as a child process and has to finish before its folder is read. Each file then
// goes through the whole effect sequence on a single device: create, select the technique, begin
// the scene, the effect and the pass, set, commit, draw, and end all three in reverse order.
TEST(SampleEffects, EveryFileCompilesLinksAndTakesItsPassParameters) {
  quill::test::TempDir dir;
  quill::test::ChildProcess tool(std::string(QUILL_TOOLS_DIR) + "/quill_make_sample", {"sample"}, dir.Path());
  ASSERT_TRUE(tool.Started());
  // Waiting also makes the exit code available; on failure the tool's own error text goes into the
  // message.
  ASSERT_EQ(tool.Wait().exitCode, 0) << tool.ErrorOutput();
  const std::filesystem::path shaders = dir / "sample/Resources/Shaders";

  test::CaseDevice d(test::BackendKind::OpenGL);
  QUILL_REQUIRE_GL(d.Window());
  GfxDevice* device = d.Device();
  // Sixteen opaque grey pixels for the 4 x 4 texture below, which stands in for each texture a
  // pass sets.
  const std::vector<std::uint32_t> pixels(16, 0xFF808080);
  GfxRef<GfxTexture> texture;
  ASSERT_EQ(
      device->CreateTextureWithData(4, 4, Format::A8R8G8B8, Pool::Managed, pixels, "grey", texture.Out()),
      GfxResult::Ok);
  const test::CaseDevice::QuadGeometry quad = d.Quad(-1, 1, 1, -1);
  // With culling off, the quad's winding cannot keep its triangles from being drawn.
  d.Set(RenderState::CullMode, RenderValue(Cull::None));

  const std::map<std::string, Contract> contracts = Contracts();
  // Collects the names met in the folder, for the check in the other direction after the loop.
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(shaders)) {
    const std::string file = entry.path().filename().string();
    SCOPED_TRACE(file);
    found.insert(file);
    const auto contract = contracts.find(file);
    // This must stop the test, because the iterator is dereferenced below. The listing is not
    // filtered, so any other entry in the shader folder fails here as well.
    ASSERT_NE(contract, contracts.end()) << "an effect no pass names";
    GfxRef<GfxEffect> effect;
    std::string errors;
    // The compiler's messages land in errors and are printed with the failure.
    ASSERT_EQ(CreateEffectFromFile(device, entry.path().string(), effect.Out(), &errors), GfxResult::Ok)
        << errors;
    ASSERT_EQ(effect->SetTechnique(contract->second.technique), GfxResult::Ok);
    ASSERT_EQ(device->BeginScene(), GfxResult::Ok);
    std::uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(&passes), GfxResult::Ok);
    // The parameters are set and the quad drawn again in each pass of the technique, not just in
    // the first.
    for (std::uint32_t p = 0; p < passes; ++p) {
      ASSERT_EQ(effect->BeginPass(p), GfxResult::Ok);
      for (const Uses& u : contract->second.uses) {
        // An expectation and not an assertion, so one run names each parameter the effect refuses.
        EXPECT_EQ(Apply(effect.Get(), u, texture.Get()), GfxResult::Ok) << u.name;
      }
      // The parameters were changed inside an open pass, so they are committed before the draw
      // that should use them.
      EXPECT_EQ(effect->CommitChanges(), GfxResult::Ok);
      device->SetVertexDeclaration(quad.declaration.Get());
      device->SetStreamSource(0, quad.vertices.Get(), 0, sizeof(test::QuadVertex));
      device->SetIndices(quad.indices.Get());
      // Four vertices and two triangles, which read six indices of the quad.
      EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok);
      EXPECT_EQ(effect->EndPass(), GfxResult::Ok);
    }
    EXPECT_EQ(effect->End(), GfxResult::Ok);
    EXPECT_EQ(device->EndScene(), GfxResult::Ok);
  }
  // Catches a contract whose file the tool no longer writes. An assertion that fails in the loop
  // above ends the test before this point.
  for (const auto& [file, contract] : contracts) {
    EXPECT_TRUE(found.count(file)) << file << " is missing from the tree";
  }
  // Runs once after all the draws, outside the loop's trace, so a failure here does not say which
  // effect caused it.
  d.ExpectNoGlErrors();
}

} // namespace
} // namespace plat::gfx
