/*
 * Doubles for the renderer, input, camera, sound and game flow that keep what they are given and
 * answer from public fields a test sets beforehand. The renderer, input, sound and flow doubles
 * append text lines to one log held by reference, so calls made on different services can be
 * compared in a single order. The sound engine double keeps its own list of calls instead, and the
 * camera keeps counters and plain values. The shared log belongs to the test and has to outlive
 * the doubles that write to it.
 */
#pragma once

#include "engine/core/IGameFlow.h"
#include "engine/input/IGameInput.h"
#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"
#include "engine/render/FrameSource.h"
#include "engine/render/IGameCamera.h"
#include "engine/render/IGameRenderer.h"
#include "engine/sound/IGameSound.h"
#include "engine/sound/ISoundEngineApi.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {

// Stand-ins for the services the game object drives, each writing its calls into a
// shared log so that a test can check their order against the states'.

class RecordingRenderer final : public IGameRenderer {
public:
  explicit RecordingRenderer(std::vector<std::string>& log) : log_(log) {}
  // The device and window are dropped; the parameters are copied apart from those of a later
  // restore, so a test can compare what the renderer was created with and what it was restored
  // with.
  void Init(plat::gfx::GfxDevice*, plat::Window*, const plat::gfx::PresentParams& params) override {
    initParams = params;
    log_.push_back("renderer.Init");
  }
  void ReleaseDeviceResources() override { log_.push_back("renderer.Release"); }
  void RestoreDeviceResources(const plat::gfx::PresentParams& params) override {
    restoreParams = params;
    log_.push_back("renderer.Restore");
  }
  void DrawLoadingFrame() override { log_.push_back("renderer.Loading"); }
  // Keeps a copy of the latest source, overwriting the one before; the number of frames can be
  // read from the log.
  void DrawFrame(const FrameSource& source) override {
    lastSource = source;
    log_.push_back("renderer.Frame");
  }
  // Brightness and saturation leave no line in the log, so a test reads the fields. Both start at
  // -1, which tells an unset value from a set 0.
  void SetBrightness(float b) override { brightness = b; }
  void SetSaturation(float s) override { saturation = s; }
  void SetGraphicsOptions(std::uint8_t q, std::uint8_t blur, std::uint8_t filter) override {
    options = {q, blur, filter};
  }
  float Brightness() const override { return brightness; }
  // Before any SetGraphicsOptions: the renderer's own start, 2, 1, 0.
  void GetGraphicsOptions(std::uint8_t& q, std::uint8_t& blur, std::uint8_t& filter) const override {
    // The vector holds either nothing or the three bytes of the last SetGraphicsOptions, so its
    // size tells whether options were set. After SetGraphicsOptions(1, 0, 3) this hands back 1, 0,
    // 3.
    q = options.size() == 3 ? options[0] : 2;
    blur = options.size() == 3 ? options[1] : 1;
    filter = options.size() == 3 ? options[2] : 0;
  }
  void RebuildRenderTargets() override { log_.push_back("renderer.RebuildTargets"); }
  void Shutdown() override { log_.push_back("renderer.Shutdown"); }

  plat::gfx::PresentParams initParams;
  plat::gfx::PresentParams restoreParams;
  FrameSource lastSource;
  float brightness = -1.0f;
  float saturation = -1.0f;
  std::vector<std::uint8_t> options;

private:
  std::vector<std::string>& log_;
};

// Keyboard state comes from two sets the test fills. Poll and Flush write to the log but leave
// both sets alone, so a key stays down or newly pressed until the test removes it.
class FakeInput final : public IGameInput {
public:
  explicit FakeInput(std::vector<std::string>& log) : log_(log) {}
  bool Create(plat::Window*) override { return true; }
  void Poll() override { log_.push_back("input.Poll"); }
  bool HasKeyboard() const override { return true; }
  bool IsKeyDown(std::uint8_t key) const override { return down.count(key) != 0; }
  // Independent of IsKeyDown: a key that should look both freshly pressed and held has to be put
  // in both sets.
  bool KeyWentDown(std::uint8_t key) const override { return pressed.count(key) != 0; }
  void Flush() override { log_.push_back("input.Flush"); }
  void BindKey(std::uint8_t key, BindMode mode, KeyCallback callback) override {
    // try_emplace keeps the first binding of a key: binding the same key again changes neither its
    // mode nor its callback. The callbacks are stored and not run here; a test takes them from the
    // map and calls them itself.
    bindings.try_emplace(key, mode, callback);
  }
  void Shutdown() override { log_.push_back("input.Shutdown"); }
  // Reading the flag also clears it, so one overflow set by the test is reported once.
  bool TakeBufferOverflow() override { return std::exchange(overflow, false); }

  bool overflow = false;
  std::set<std::uint8_t> down;
  std::set<std::uint8_t> pressed;
  std::map<std::uint8_t, std::pair<BindMode, KeyCallback>> bindings;

private:
  std::vector<std::string>& log_;
};

// A camera that holds what it is given: SetProjection rebuilds its projection as the
// game's camera does; tests place its view and eye directly.
class FakeCamera final : public IGameCamera {
public:
  FakeCamera() {
    view.SetIdentity();
    projection.SetIdentity();
  }
  void Init(float fov, float aspect, float nearPlane, float farPlane) override {
    ++inits;
    // Goes through SetProjection, so one Init raises both counters; a test that counts projection
    // changes after it has to start from 1.
    SetProjection(fov, aspect, nearPlane, farPlane);
  }
  void SetProjection(float fov, float aspect, float nearPlane, float farPlane) override {
    fieldOfView = fov;
    // The parameters hide the fields of the same name, so this-> is needed for the assignment to
    // reach the camera.
    this->aspect = aspect;
    this->nearPlane = nearPlane;
    this->farPlane = farPlane;
    plat::gfx::MatrixPerspectiveFovLH(&projection, fov, aspect, nearPlane, farPlane);
    ++projections;
  }
  bool HasTarget() const override { return hasTarget; }
  // Counts the call and leaves view and eye as the test placed them; the elapsed time is dropped.
  void Update(float) override { ++updates; }
  // Zoom, Yaw and AdjustScriptHeight add up their amounts without limits, so two zooms of 0.5 and
  // -0.2 leave about 0.3.
  void Zoom(float amount) override { zoom += amount; }
  void Yaw(float radians) override { yaw += radians; }
  void AdjustScriptHeight(float amount) override { scriptHeight += amount; }
  const CMatrix& View() const override { return view; }
  const CMatrix& Projection() const override { return projection; }
  const CVector3& Eye() const override { return eye; }
  float NearPlane() const override { return nearPlane; }
  float FarPlane() const override { return farPlane; }
  float FieldOfView() const override { return fieldOfView; }
  float Aspect() const override { return aspect; }

  float fieldOfView = 0, aspect = 0, nearPlane = 0, farPlane = 0, zoom = 0, yaw = 0, scriptHeight = 0;
  CMatrix view;
  CMatrix projection;
  CVector3 eye;
  bool hasTarget = false;
  int updates = 0;
  int projections = 0;
  int inits = 0;
};

class RecordingSound final : public IGameSound {
public:
  explicit RecordingSound(std::vector<std::string>& log) : log_(log) {}
  void Start() override { log_.push_back("sound.Start"); }
  void Stop() override { log_.push_back("sound.Stop"); }
  void SetVolume(Volume which, std::int32_t percent) override {
    // The volume is written as its enumerator's number: the one with value 1 at 80 percent gives
    // "sound.Volume1=80".
    log_.push_back("sound.Volume" + std::to_string(static_cast<int>(which)) + "=" + std::to_string(percent));
  }
  void ApplyVolumes() override { log_.push_back("sound.Apply"); }

private:
  std::vector<std::string>& log_;
};

// The sound engine's calls as the game makes them, one line each with its arguments
// (IDs of events and game parameters in hexadecimal, floats as "%g" prints them).
class RecordingSoundEngine final : public ISoundEngineApi {
public:
  SNDRESULT MemoryMgrInit(const SndMemSettings& settings) override {
    return Note("MemoryMgrInit " + std::to_string(settings.maxNumPools));
  }
  void MemoryMgrTerm() override { Note("MemoryMgrTerm"); }
  void StreamMgrGetDefaultSettings(SndStreamMgrSettings&) override { Note("StreamMgrGetDefaultSettings"); }
  SND::ISndStreamMgr* StreamMgrCreate(const SndStreamMgrSettings&) override {
    Note("StreamMgrCreate");
    // There is no manager behind this call, so the answer is null although the call is noted like
    // a successful one.
    return nullptr;
  }
  void StreamMgrGetDefaultDeviceSettings(SndDeviceSettings& out) override {
    Note("StreamMgrGetDefaultDeviceSettings");
    // Writes this one field; the others keep what the caller had in them.
    out.schedulerTypeFlags = schedulerTypeFlags;
  }
  std::uint32_t StreamMgrCreateDevice(const SndDeviceSettings&,
                                      SND::StreamMgr::ISndLowLevelIOHook* hook) override {
    Note("StreamMgrCreateDevice");
    // The hook is kept as a borrowed pointer, so a test can drive the file reads the game would
    // serve. The answer is the preset device ID, 7 unless changed.
    deviceHook = hook;
    return deviceId;
  }
  SNDRESULT StreamMgrDestroyDevice(std::uint32_t id) override {
    return Note("StreamMgrDestroyDevice " + std::to_string(id));
  }
  SND::StreamMgr::ISndFileLocationResolver* GetFileLocationResolver() override {
    Note("GetFileLocationResolver");
    // Returns what SetFileLocationResolver stored last, null at first, so code that looks for an
    // existing resolver before installing its own can be tested both ways.
    return resolver;
  }
  void SetFileLocationResolver(SND::StreamMgr::ISndFileLocationResolver* r) override {
    Note(r != nullptr ? "SetFileLocationResolver set" : "SetFileLocationResolver none");
    resolver = r;
  }
  void StreamMgrDestroy() override { Note("StreamMgrDestroy"); }
  void GetDefaultInitSettings(InitSettings&) override { Note("GetDefaultInitSettings"); }
  void GetDefaultPlatformInitSettings(PlatformInitSettings&) override {
    Note("GetDefaultPlatformInitSettings");
  }
  SNDRESULT Init(InitSettings* settings, PlatformInitSettings* platform) override {
    // Both settings must be given for the plain line; either one null changes the text, so the
    // expected call list shows it.
    return Note(settings != nullptr && platform != nullptr ? "Init" : "Init without settings");
  }
  bool IsInitialized() override {
    Note("IsInitialized");
    return initialized;
  }
  void Term() override { Note("Term"); }
  void MusicGetDefaultInitSettings(MusicSettings&) override { Note("MusicGetDefaultInitSettings"); }
  SNDRESULT MusicInit(MusicSettings* settings) override {
    return Note(settings != nullptr ? "MusicInit" : "MusicInit without settings");
  }
  void MusicTerm() override { Note("MusicTerm"); }
  SNDRESULT RegisterPlugin(SndPluginType type, std::uint32_t company, std::uint32_t id,
                           SND::SndCreatePluginCallback create,
                           SND::SndCreateParamCallback createParams) override {
    // Callbacks are kept in order of registration, beside the noted IDs, so a test can match the
    // two by position. RegisterCodec does the same.
    plugins.push_back({create, createParams});
    return Note("RegisterPlugin " + std::to_string(type) + " " + std::to_string(company) + " " +
                std::to_string(id));
  }
  SNDRESULT RegisterCodec(std::uint32_t company, std::uint32_t id, SndCreateCodecCallback fileFactory,
                          SndCreateCodecCallback bankFactory) override {
    codecs.push_back({fileFactory, bankFactory});
    return Note("RegisterCodec " + std::to_string(company) + " " + std::to_string(id));
  }
  SNDRESULT SetListenerPipeline(std::uint32_t listener, bool audio, bool motion) override {
    return Note("SetListenerPipeline " + std::to_string(listener) + " " + std::to_string(audio) + " " +
                std::to_string(motion));
  }
  SNDRESULT LoadBank(const char* name, std::int32_t pool, std::uint32_t* bankId) override {
    *bankId = nextBankId++;
    // Banks get rising IDs: with the preset start the first load gives 100 and the next 101.
    // Neither bankId nor name may be null, as both are used without a check.
    return Note(std::string("LoadBank ") + name + " " + std::to_string(pool));
  }
  SNDRESULT UnloadBank(std::uint32_t bankId, std::int32_t* pool) override {
    // The pool pointer is not written to; the line merely tells whether one was passed.
    return Note("UnloadBank " + std::to_string(bankId) + (pool != nullptr ? " pool" : ""));
  }
  SNDRESULT RegisterGameObj(std::uint32_t id) override {
    return Note("RegisterGameObj " + std::to_string(id));
  }
  SNDRESULT UnregisterGameObj(std::uint32_t id) override {
    return Note("UnregisterGameObj " + std::to_string(id));
  }
  SNDRESULT UnregisterAllGameObj() override { return Note("UnregisterAllGameObj"); }
  // Not noted: a question, which changes nothing in the engine.
  bool IsEventLoaded(std::uint32_t) override { return true; }
  bool HasMasterBus() override { return true; }
  std::uint32_t PostEvent(std::uint32_t eventId, std::uint32_t objectId) override {
    // The event is in hexadecimal but the object in decimal; SetRTPCValue writes its object in
    // hexadecimal too. Expected strings have to follow each call's own form.
    Note("PostEvent " + Hex(eventId) + " " + std::to_string(objectId));
    return 1;
  }
  SNDRESULT SetRTPCValue(std::uint32_t parameter, float value, std::uint32_t objectId) override {
    return Note("SetRTPCValue " + Hex(parameter) + " " + Float(value) + " " + Hex(objectId));
  }
  SNDRESULT SetPosition(std::uint32_t objectId, const Position& position, std::uint32_t listeners) override {
    // The noted line leaves the coordinates out, so they are kept here; a later call for any
    // object overwrites them.
    lastPosition = position;
    return Note("SetPosition " + std::to_string(objectId) + " " + Hex(listeners));
  }
  SNDRESULT SetAttenuationScalingFactor(std::uint32_t objectId, float factor) override {
    return Note("SetAttenuation " + std::to_string(objectId) + " " + Float(factor));
  }
  SNDRESULT SetListenerPosition(const ListenerPosition&, std::uint32_t) override {
    return Note("SetListenerPosition");
  }
  SNDRESULT SetListenerScalingFactor(std::uint32_t, float) override { return Note("SetListenerScaling"); }
  SNDRESULT RenderAudio() override { return Note("RenderAudio"); }

  static std::string Hex(std::uint32_t value) {
    char text[16];
    // "0x" and eight digits take ten characters and a terminator, which fits the buffer.
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
  }
  static std::string Float(float value) {
    char text[32];
    // Nine significant digits are enough to tell any two different floats apart, so 0.1f appears
    // as "0.100000001" and expected strings must be written that way.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
  }

  std::vector<std::string> calls;
  // What the fake answers.
  std::uint32_t schedulerTypeFlags = kSndSchedulerBlocking;
  std::uint32_t deviceId = 7;
  std::uint32_t nextBankId = 100;
  // Set by the test alone: Init and Term do not change it.
  bool initialized = true;
  SND::StreamMgr::ISndFileLocationResolver* resolver = nullptr;
  // What it was handed.
  SND::StreamMgr::ISndLowLevelIOHook* deviceHook = nullptr;
  std::vector<std::pair<SND::SndCreatePluginCallback, SND::SndCreateParamCallback>> plugins;
  std::vector<std::pair<SndCreateCodecCallback, SndCreateCodecCallback>> codecs;
  Position lastPosition;

private:
  // Notes one line and answers success, so the calls that return its result cannot fail here.
  SNDRESULT Note(std::string call) {
    calls.push_back(std::move(call));
    return SND_Success;
  }
};

// Names the front-end states by pointer, hands out the states a test gives it by role,
// and records the menu and HUD calls.
class FakeFlow final : public IGameFlow {
public:
  explicit FakeFlow(std::vector<std::string>& log) : log_(log) {}
  Role RoleOf(const IGameState* state) const override {
    // Looks up without inserting; a state the test has not named is Role::Other, and so is null
    // unless the test maps it.
    const auto it = roles.find(state);
    return it == roles.end() ? Role::Other : it->second;
  }
  IGameState* StateOf(Role role) override {
    const auto it = states.find(role);
    return it == states.end() ? nullptr : it->second;
  }
  bool IsVideoPlaying() const override { return videoPlaying; }
  void HideMainMenu() override { log_.push_back("flow.HideMainMenu"); }
  void ShowMainMenu() override { log_.push_back("flow.ShowMainMenu"); }
  void HidePauseMenu() override { log_.push_back("flow.HidePauseMenu"); }
  void RestorePauseMenu() override { log_.push_back("flow.RestorePauseMenu"); }
  void HideHud(int mode) override { log_.push_back("flow.HideHud" + std::to_string(mode)); }
  void RestoreHud() override { log_.push_back("flow.RestoreHud"); }
  void InitHud() override { log_.push_back("flow.InitHud"); }
  void ShutdownHud() override { log_.push_back("flow.ShutdownHud"); }
  // Counted instead of logged, so per-frame updates do not appear between the lines a test
  // compares.
  void UpdateHud(float) override { ++hudUpdates; }
  void HideWaveElements() override { log_.push_back("flow.HideWaveElements"); }
  void ShowWaveIntro(std::int32_t level, std::int32_t wave) override {
    log_.push_back("flow.ShowWaveIntro " + std::to_string(level) + " " + std::to_string(wave));
  }
  void ShowScore(std::uint32_t amount, std::int32_t combo, std::int32_t sameKind, std::uint32_t multiplier,
                 bool aboveRequired) override {
    // The bool is written as 0 or 1: 100 points, combo 2, same kind 1, multiplier 3, above
    // required gives "flow.ShowScore 100 2 1 3 1".
    log_.push_back("flow.ShowScore " + std::to_string(amount) + " " + std::to_string(combo) + " " +
                   std::to_string(sameKind) + " " + std::to_string(multiplier) + " " +
                   std::to_string(aboveRequired));
  }

  // Each role's state, to hand out; the roles of states for RoleOf.
  std::map<Role, IGameState*> states;
  // Separate from the map above and not derived from it: a test that needs a state found in both
  // directions has to fill both. The states are borrowed, not owned.
  std::map<const IGameState*, Role> roles;
  int hudUpdates = 0;
  bool videoPlaying = false;

private:
  std::vector<std::string>& log_;
};

} // namespace quill::test
