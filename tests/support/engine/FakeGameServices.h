#pragma once

#include "engine/core/IGameCamera.h"
#include "engine/core/IGameFlow.h"
#include "engine/core/IGameInput.h"
#include "engine/core/IGameRenderer.h"
#include "engine/core/IGameSound.h"
#include "engine/core/ISoundEngineApi.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quill::test {

// Stand-ins for the services the game object drives, each writing its calls into a
// shared log so that a test can check their order against the states'.

class RecordingRenderer final : public IGameRenderer {
public:
  explicit RecordingRenderer(std::vector<std::string>& log) : log_(log) {}
  void Init(plat::gfx::GfxDevice*, plat::Window*, const plat::gfx::PresentParams& params) override {
    initParams = params;
    log_.push_back("renderer.Init");
  }
  void ReleaseDeviceResources() override { log_.push_back("renderer.Release"); }
  void RestoreDeviceResources() override { log_.push_back("renderer.Restore"); }
  void DrawLoadingFrame() override { log_.push_back("renderer.Loading"); }
  void DrawFrame() override { log_.push_back("renderer.Frame"); }
  void SetBrightness(float b) override { brightness = b; }
  void SetGraphicsOptions(std::uint8_t q, std::uint8_t blur, std::uint8_t filter) override {
    options = {q, blur, filter};
  }
  void Shutdown() override { log_.push_back("renderer.Shutdown"); }

  plat::gfx::PresentParams initParams;
  float brightness = -1.0f;
  std::vector<std::uint8_t> options;

private:
  std::vector<std::string>& log_;
};

class FakeInput final : public IGameInput {
public:
  explicit FakeInput(std::vector<std::string>& log) : log_(log) {}
  bool Create(plat::Window*) override { return true; }
  void Poll() override { log_.push_back("input.Poll"); }
  bool HasKeyboard() const override { return true; }
  bool IsKeyDown(std::uint8_t key) const override { return down.count(key) != 0; }
  bool KeyWentDown(std::uint8_t key) const override { return pressed.count(key) != 0; }
  void Flush() override { log_.push_back("input.Flush"); }
  void BindKey(std::uint8_t key, BindMode mode, KeyCallback callback) override {
    bindings.try_emplace(key, mode, callback);
  }
  void Shutdown() override { log_.push_back("input.Shutdown"); }

  std::set<std::uint8_t> down;
  std::set<std::uint8_t> pressed;
  std::map<std::uint8_t, std::pair<BindMode, KeyCallback>> bindings;

private:
  std::vector<std::string>& log_;
};

class FakeCamera final : public IGameCamera {
public:
  void SetProjection(float fov, float aspect, float, float) override {
    fieldOfView = fov;
    this->aspect = aspect;
  }
  bool HasTarget() const override { return hasTarget; }
  void Update(float) override { ++updates; }
  void Zoom(float amount) override { zoom += amount; }
  void Yaw(float radians) override { yaw += radians; }

  float fieldOfView = 0, aspect = 0, zoom = 0, yaw = 0;
  bool hasTarget = false;
  int updates = 0;
};

class RecordingSound final : public IGameSound {
public:
  explicit RecordingSound(std::vector<std::string>& log) : log_(log) {}
  void Start() override { log_.push_back("sound.Start"); }
  void Stop() override { log_.push_back("sound.Stop"); }
  void SetVolume(Volume which, std::int32_t percent) override {
    log_.push_back("sound.Volume" + std::to_string(static_cast<int>(which)) + "=" + std::to_string(percent));
  }
  void ApplyVolumes() override { log_.push_back("sound.Apply"); }

private:
  std::vector<std::string>& log_;
};

// The sound engine's calls as the game makes them.
class RecordingSoundEngine final : public ISoundEngineApi {
public:
  bool IsInitialized() override { return true; }
  SNDRESULT LoadBank(const char* name, std::int32_t, std::uint32_t* bankId) override {
    calls.push_back(std::string("LoadBank ") + name);
    *bankId = 1;
    return SND_Success;
  }
  SNDRESULT UnloadBank(std::uint32_t, std::int32_t*) override { return Note("UnloadBank"); }
  SNDRESULT RegisterGameObj(std::uint32_t id) override {
    return Note("RegisterGameObj " + std::to_string(id));
  }
  SNDRESULT UnregisterGameObj(std::uint32_t id) override {
    return Note("UnregisterGameObj " + std::to_string(id));
  }
  SNDRESULT UnregisterAllGameObj() override { return Note("UnregisterAllGameObj"); }
  std::uint32_t PostEvent(std::uint32_t eventId, std::uint32_t objectId) override {
    Note("PostEvent " + std::to_string(eventId) + " " + std::to_string(objectId));
    return 1;
  }
  SNDRESULT SetRTPCValue(std::uint32_t, float, std::uint32_t) override { return Note("SetRTPCValue"); }
  SNDRESULT SetPosition(std::uint32_t, const Position&, std::uint32_t) override {
    return Note("SetPosition");
  }
  SNDRESULT SetAttenuationScalingFactor(std::uint32_t, float) override { return Note("SetAttenuation"); }
  SNDRESULT SetListenerPosition(const ListenerPosition&, std::uint32_t) override {
    return Note("SetListenerPosition");
  }
  SNDRESULT SetListenerScalingFactor(std::uint32_t, float) override { return Note("SetListenerScaling"); }
  SNDRESULT RenderAudio() override { return Note("RenderAudio"); }

  std::vector<std::string> calls;

private:
  SNDRESULT Note(std::string call) {
    calls.push_back(std::move(call));
    return SND_Success;
  }
};

// Names the front-end states by pointer and records the menu and HUD calls.
class FakeFlow final : public IGameFlow {
public:
  explicit FakeFlow(std::vector<std::string>& log) : log_(log) {}
  Role RoleOf(const IGameState* state) const override {
    const auto it = roles.find(state);
    return it == roles.end() ? Role::Other : it->second;
  }
  bool IsVideoPlaying() const override { return videoPlaying; }
  void HideMainMenu() override { log_.push_back("flow.HideMainMenu"); }
  void ShowMainMenu() override { log_.push_back("flow.ShowMainMenu"); }
  void HidePauseMenu() override { log_.push_back("flow.HidePauseMenu"); }
  void RestorePauseMenu() override { log_.push_back("flow.RestorePauseMenu"); }
  void HideHud(int mode) override { log_.push_back("flow.HideHud" + std::to_string(mode)); }
  void RestoreHud() override { log_.push_back("flow.RestoreHud"); }

  std::map<const IGameState*, Role> roles;
  bool videoPlaying = false;

private:
  std::vector<std::string>& log_;
};

} // namespace quill::test
