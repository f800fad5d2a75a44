#pragma once

#include "engine/objects/CAnimationInstance.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/IRenderOwner.h"
#include "platform/system/MessageBox.h"
#include "platform/system/Mutex.h"
#include "support/TempDir.h"
#include "support/platform/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quill::test {

// A game object as the loaders see it.
class TestOwner : public IRenderOwner {
public:
  TestOwner() : instance(MakePooled<CRenderInstance>()) { instance->CreateLock(); }
  CRenderInstance* GetRenderInstance() override { return instance.get(); }
  void ReplaceRenderInstance(PoolPtr<CRenderInstance> fresh) override { instance = std::move(fresh); }
  void BindAnimationClip(CAnimationClip* clip) override { animation.SetClip(clip); }

  PoolPtr<CRenderInstance> instance;
  CAnimationInstance animation;
};

// An effect every loader can use.
inline constexpr const char* kEffectText = "quillfx 1\n"
                                           "param float4x4 gWVP\n"
                                           "technique Basic\n"
                                           "pass P0 vertex=VS fragment=FS\n"
                                           "stage VS\nvoid main() {}\nendstage\n"
                                           "stage FS\nvoid main() {}\nendstage\n";

// A true-colour TGA of width x height pixels, rows from the top, each pixel the four
// bytes of `bgra`.
inline std::string SolidTga(std::uint8_t width, std::uint8_t height, const std::string& bgra) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = static_cast<char>(width);
  out[14] = static_cast<char>(height);
  out[16] = 32;
  out[17] = 0x28;
  for (int i = 0; i < width * height; ++i) {
    out += bgra;
  }
  return out;
}

// A 1 x 1 true-colour TGA.
inline std::string TinyTga() {
  return SolidTga(1, 1, std::string("\x10\x20\x30\xFF", 4));
}

inline std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A resource tree in a temporary folder, the working folder in its "Bin", a headless
// device, and a video manager of the test's own with both locks.
class ResourceTest : public ::testing::Test {
protected:
  ResourceTest() : cwd_(PrepareBin()) {
    for (const char* shader :
         {"StaticObjectDiffuse.fx", "StaticObjectDiffuseTextured.fx",
          "StaticObjectDiffuseTexturedWithOutline.fx", "SmoothSkin.fx", "SmoothSkinTextured.fx"}) {
      dir_.Write(std::string("resources/shaders/") + shader, kEffectText);
    }
    manager.SetDevice(device.Get());
    manager.SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
    plat::ClearRecordedMessageBoxes();
  }
  ~ResourceTest() override {
    // Default-pool objects go before the device.
    manager.OnLostDevice();
  }

  void Write(const std::string& rel, const std::string& content) { dir_.Write(rel, content); }

  std::filesystem::path PrepareBin() {
    std::filesystem::create_directories(dir_.Path() / "Bin");
    return dir_.Path() / "Bin";
  }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  plat::gfx::GfxRef<plat::gfx::HeadlessDevice> device = plat::gfx::test::MakeDevice();
  CVideoManager manager;
};

} // namespace quill::test
