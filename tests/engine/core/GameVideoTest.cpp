/*
 * Checks how CGame shares its graphics device with the video manager through start, reset, failed
 * reset, drawing and shutdown, using a headless device and files in a temporary folder. The
 * fixture joins a CGame to a real CVideoManager and a fake renderer, whose log pairs each noted
 * call with the state of one texture. Start has to run first, as it makes the device, loads that
 * texture and empties the log. The tests then drive the game, reading the log for the order of
 * events and the manager for what is loaded.
 */
#include "engine/base/GameLocks.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/FrameSource.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/RecordingState.h"
#include "support/engine/ResourceTestSupport.h"
#include "tools/formats/MebStaticWriter.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>
#include <vector>

namespace quill::test {
namespace {

// The paths climb one level because the fixture makes Bin the working folder, while the files are
// written next to it under resources.
constexpr const char* kTexture = "../resources/textures/wall.tga";
constexpr const char* kEffect = "../resources/shaders/StaticObjectDiffuse.fx";
constexpr const char* kMesh = "../resources/meshes/tri.meb";

// Notes, at each call, whether the video manager's texture still has its device
// object: the renderer's targets go before the manager's resources and come back
// before them.
class WitnessRenderer final : public IGameRenderer {
public:
  explicit WitnessRenderer(std::function<bool()> textureLoaded) : textureLoaded_(std::move(textureLoaded)) {}
  void Init(plat::gfx::GfxDevice*, plat::Window*, const plat::gfx::PresentParams&) override {}
  void ReleaseDeviceResources() override { Note("release"); }
  void RestoreDeviceResources(const plat::gfx::PresentParams&) override { Note("restore"); }
  void DrawLoadingFrame() override {}
  // The frame source holds pointers to the maps, so the copy kept here lets a test compare their
  // addresses after the frame is over.
  void DrawFrame(const FrameSource& frame) override {
    source = frame;
    Note("frame");
  }
  void SetBrightness(float) override {}
  void SetSaturation(float) override {}
  void SetGraphicsOptions(std::uint8_t, std::uint8_t, std::uint8_t) override {}
  float Brightness() const override { return 0.5f; }
  void GetGraphicsOptions(std::uint8_t& q, std::uint8_t& blur, std::uint8_t& filter) const override {
    q = 2;
    blur = 1;
    filter = 0;
  }
  void RebuildRenderTargets() override {}
  void Shutdown() override { Note("shutdown"); }

  std::vector<std::string> log;
  FrameSource source;

private:
  // The texture is looked up at the moment of the call, so "release loaded" means the renderer let
  // go while the manager still held its device object.
  void Note(const std::string& what) { log.push_back(what + (textureLoaded_() ? " loaded" : " released")); }
  std::function<bool()> textureLoaded_;
};

// Member order matters here. dir_ comes before cwd_, which is built from a folder inside it, and
// game_ comes after the renderer and the video manager, so it is destroyed while both still exist.
class GameVideoTest : public ::testing::Test {
protected:
  GameVideoTest() : cwd_(MakeBin()) {
    dir_.Write("resources/textures/wall.tga", TinyTga());
    dir_.Write("resources/shaders/StaticObjectDiffuse.fx", kEffectText);
    dir_.Write("resources/shaders/StaticObjectDiffuseTextured.fx", kEffectText);
    const auto mesh = tools::WriteStaticMeb(tools::OneTriangleStaticMeb({"art/wall.tga"}));
    dir_.Write("resources/meshes/tri.meb", AsText(mesh));
    services_.renderer = &renderer_;
    services_.video = &video_;
    game_.SetServices(services_);
    // Recorded boxes can outlast a test, and one left over would break the check that a reset
    // shows none.
    plat::ClearRecordedMessageBoxes();
  }

  std::filesystem::path MakeBin() {
    std::filesystem::create_directories(dir_.Path() / "Bin");
    return dir_.Path() / "Bin";
  }
  // Returns void because the ASSERT macros need that.
  void Start() {
    ASSERT_TRUE(game_.Initialize(nullptr, &state_));
    texture_ = video_.LoadTexture(kTexture);
    effect_ = video_.LoadShader(kEffect);
    ASSERT_TRUE(TextureLoaded());
    // Drops whatever startup noted, so a test can compare the whole log with just the calls it
    // causes.
    renderer_.log.clear();
  }
  bool TextureLoaded() const { return video_.GetResourceObject(texture_) != nullptr; }
  // Gives null when the game has no device, as after Shutdown, so dereference it only while the
  // game is running.
  plat::gfx::HeadlessDevice* Device() { return dynamic_cast<plat::gfx::HeadlessDevice*>(game_.Device()); }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  std::vector<std::string> stateLog_;
  RecordingState state_{"S", stateLog_};
  // The lambda reads video_ and texture_ when it is called, not when it is made, so it may be
  // built before those members as long as nothing is noted until they exist.
  WitnessRenderer renderer_{[this] { return TextureLoaded(); }};
  GameServices services_;
  CVideoManager video_;
  CGame game_;
  std::int32_t texture_ = -1;
  std::int32_t effect_ = -1;
};

TEST_F(GameVideoTest, InitializeHandsTheDeviceAndBothLocksToTheVideoManager) {
  Start();
  EXPECT_EQ(video_.Device(), game_.Device());
  ASSERT_NE(video_.Device(), nullptr);
  // The locks are compared by address: a manager holding locks of its own would not exclude code
  // that takes the game's.
  CGameLocks* const locks = CGameLocks::GetInstance();
  EXPECT_EQ(video_.RenderLock(), &locks->RenderLock());
  EXPECT_EQ(video_.CameraLock(), &locks->CameraLock());
  // The texture was made on the game's device.
  EXPECT_NE(video_.GetResourceObject(texture_), nullptr);
}

// Both roads to a reset: the program coming back to the front with a device that may
// be reset, and a display-mode change.
struct ResetRoad {
  const char* name;
  // A plain function pointer, so the lambdas below can capture nothing and work only through their
  // two arguments.
  void (*run)(CGame&, plat::gfx::HeadlessDevice&);
};
// Cases print by name, so a listing never shows their bytes.
void PrintTo(const ResetRoad& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second Test base.
class GameVideoResetTest : public GameVideoTest, public ::testing::WithParamInterface<ResetRoad> {};

TEST_P(GameVideoResetTest, ResetReleasesAndRestoresTheVideoManagersResources) {
  Start();
  GetParam().run(game_, *Device());
  // A default-pool texture left alive would have made the device refuse the reset.
  EXPECT_EQ(Device()->ResetCount(), 1u);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  EXPECT_TRUE(game_.IsDeviceReady());
  // The whole log is compared, so a road that released or restored twice would fail here too.
  EXPECT_EQ(renderer_.log, (std::vector<std::string>{"release loaded", "restore released"}));
  EXPECT_TRUE(TextureLoaded());
  EXPECT_NE(video_.GetResourceObject(effect_), nullptr);
  // The reload happens under the old handle and must not count as another use: one LoadTexture
  // call, so the count stays 1.
  EXPECT_EQ(video_.GetResource(texture_)->useCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Roads, GameVideoResetTest,
                         ::testing::Values(ResetRoad{"activation",
                                                     [](CGame& game, plat::gfx::HeadlessDevice& device) {
                                                       device.LoseDevice();
                                                       device.AllowReset();
                                                       game.RecoverLostDevice();
                                                     }},
                                           ResetRoad{"display_mode",
                                                     [](CGame& game, plat::gfx::HeadlessDevice&) {
                                                       // This road resets a device that was never lost, so
                                                       // the release has to happen outside the lost-device
                                                       // path as well.
                                                       game.SetDisplayMode(800, 600, false);
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameVideoTest, AfterAFailedResetNothingIsLoadedUntilAResetWorks) {
  Start();
  // Only the next reset is made to fail: the change to 1280 by 720 meets it, and the later one to
  // 1024 by 768 goes through.
  Device()->FailNext(plat::gfx::GfxCall::Reset, plat::gfx::GfxResult::InvalidCall);
  game_.SetDisplayMode(1280, 720, true);
  EXPECT_FALSE(game_.IsDeviceReady());
  EXPECT_FALSE(TextureLoaded());
  // The frame is not drawn, and its pending loads do not make default-pool objects
  // on a device that has not been reset.
  game_.Render();
  EXPECT_FALSE(video_.GetResource(texture_)->loaded);
  EXPECT_TRUE(Device()->ObjectsBlockingReset().empty());
  // No new LoadTexture call is needed: the manager still knows the handle and loads the texture
  // again once a reset works.
  game_.SetDisplayMode(1024, 768, false);
  EXPECT_TRUE(game_.IsDeviceReady());
  EXPECT_TRUE(TextureLoaded());
}

TEST_F(GameVideoTest, TheFrameIsHandedTheRegistrysMapsAndTheDisplayState) {
  Start();
  game_.SetDisplayMode(800, 600, false);
  // The mode change has itself noted a release and a restore; without this they would stand before
  // the frame in the log.
  renderer_.log.clear();
  game_.Render();
  EXPECT_EQ(renderer_.log, (std::vector<std::string>{"frame loaded"}));
  // The frame takes its own copies of these at its start.
  CObjectRegistry* const registry = CObjectRegistry::GetInstance();
  EXPECT_EQ(renderer_.source.staticInstances, &registry->StaticInstances());
  EXPECT_EQ(renderer_.source.animatedInstances, &registry->AnimatedInstances());
  EXPECT_EQ(renderer_.source.sprites, &registry->Sprites());
  EXPECT_EQ(renderer_.source.texts, &registry->Texts());
  EXPECT_FALSE(renderer_.source.fullScreen);
  EXPECT_EQ(renderer_.source.width, 800);
  EXPECT_EQ(renderer_.source.height, 600);
}

TEST_F(GameVideoTest, ShutdownReleasesEveryResourceBeforeTheDevice) {
  Start();
  TestOwner owner;
  // A mesh is loaded as well because it holds its device objects in buffers of its own, which are
  // checked separately from GetResourceObject.
  const std::int32_t mesh = video_.LoadMesh(owner, kMesh, false);
  ASSERT_GE(mesh, 0);
  const auto* gpuMesh = static_cast<const CGPUMesh*>(video_.GetResource(mesh));
  ASSERT_NE(gpuMesh->vertexBuffer.Get(), nullptr);

  game_.Shutdown();
  EXPECT_EQ(renderer_.log, (std::vector<std::string>{"shutdown loaded"}));
  for (std::int32_t i = 0; i < video_.ResourceCount(); ++i) {
    EXPECT_FALSE(video_.GetResource(i)->loaded) << video_.GetResource(i)->FileName();
    EXPECT_EQ(video_.GetResourceObject(i), nullptr);
  }
  // The mesh pointer is still read after Shutdown: the manager gives up the device objects but
  // keeps its entries, so handles can still be looked up.
  EXPECT_EQ(gpuMesh->vertexBuffer.Get(), nullptr);
  EXPECT_EQ(video_.Device(), nullptr);
  EXPECT_EQ(game_.Device(), nullptr);
}

} // namespace
} // namespace quill::test
