#include "platform/audio/SdlAudioDevice.h"

#include "platform/audio/AudioDevice.h"
#include "platform/audio/RingAudioBuffer.h"

#include <SDL2/SDL.h>

#include <new>
#include <string>

namespace plat {

namespace detail {

struct SdlAudioSubsystem {
  SdlAudioSubsystem() = default;
  ~SdlAudioSubsystem() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
  SdlAudioSubsystem(const SdlAudioSubsystem&) = delete;
  SdlAudioSubsystem& operator=(const SdlAudioSubsystem&) = delete;

  static std::shared_ptr<SdlAudioSubsystem> Start() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      return nullptr;
    }
    std::shared_ptr<SdlAudioSubsystem> subsystem(new (std::nothrow) SdlAudioSubsystem());
    if (!subsystem) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return subsystem;
  }
};

} // namespace detail

namespace {

// Frames per callback: about 10 ms at 48000 Hz, a power of two as SDL prefers.
constexpr std::uint16_t kCallbackFrames = 512;

class SdlAudioBuffer final : public RingAudioBuffer {
public:
  SdlAudioBuffer(const AudioBufferDesc& desc, std::shared_ptr<detail::SdlAudioSubsystem> subsystem)
      : RingAudioBuffer(desc, kCallbackFrames * desc.format->blockAlign), subsystem_(std::move(subsystem)) {}

  ~SdlAudioBuffer() override {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_); // waits for a running callback
    }
  }

  AudioResult Open() {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(Format().samplesPerSec);
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(Format().channels);
    want.samples = kCallbackFrames;
    want.callback = &SdlAudioBuffer::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts whatever the hardware takes to this format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      // SDL's audio starts on a driver with no output behind it (no sound card, a sound
      // server that refuses us): the game goes on silent, and the start-up line says why.
      NoteAudioOutputUnusable(std::string("SDL opens no output: ") + SDL_GetError());
      return AudioResult::NoDevice;
    }
    NoteAudioOutputOpened("sdl", true);
    return AudioResult::Ok;
  }

protected:
  AudioResult OnStarted() override {
    SDL_PauseAudioDevice(device_, 0);
    return AudioResult::Ok;
  }
  void OnStopped() override { SDL_PauseAudioDevice(device_, 1); }

private:
  static void SDLCALL Callback(void* self, Uint8* stream, int len) {
    static_cast<SdlAudioBuffer*>(self)->Consume({stream, static_cast<std::size_t>(len)});
  }

  std::shared_ptr<detail::SdlAudioSubsystem> subsystem_;
  SDL_AudioDeviceID device_ = 0;
};

} // namespace

bool SdlAudioDevice::OutputAvailable() {
  const auto subsystem = detail::SdlAudioSubsystem::Start();
  // -1: the driver cannot list its outputs, which is not to say it has none.
  return subsystem && SDL_GetNumAudioDevices(0) != 0;
}

std::string SdlAudioDevice::DriverName() {
  const char* const driver = SDL_GetCurrentAudioDriver();
  return driver != nullptr ? driver : "";
}

AudioResult SdlAudioDevice::OnInitialize() {
  subsystem_ = detail::SdlAudioSubsystem::Start();
  if (!subsystem_) {
    NoteAudioOutputUnusable(std::string("SDL audio cannot start: ") + SDL_GetError());
    return AudioResult::NoDevice;
  }
  return AudioResult::Ok;
}

AudioResult SdlAudioDevice::CreateSecondary(const AudioBufferDesc& desc,
                                            std::unique_ptr<AudioBuffer>& buffer) {
  auto sdl = std::make_unique<SdlAudioBuffer>(desc, subsystem_);
  const AudioResult result = sdl->Open();
  if (Succeeded(result)) {
    buffer = std::move(sdl);
  }
  return result;
}

std::uint32_t SdlAudioDevice::SpeakerConfig() {
  SDL_AudioSpec spec{};
  char* name = nullptr;
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0) {
    return kSpeakerStereo;
  }
  SDL_free(name);
  switch (spec.channels) {
  case 1:
    return kSpeakerMono;
  case 2:
  case 3:
    return kSpeakerStereo;
  case 4:
  case 5:
    return kSpeakerQuad;
  case 6:
  case 7:
    return kSpeaker51;
  default:
    return spec.channels >= 8 ? kSpeaker71 : kSpeakerStereo;
  }
}

AudioDeviceCaps SdlAudioDevice::Caps() {
  return {8000, 192000, 8};
}

} // namespace plat
