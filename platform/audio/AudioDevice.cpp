#include "platform/audio/AudioDevice.h"

#include "platform/audio/SdlAudioDevice.h"
#include "platform/audio/WavAudioDevice.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

namespace plat {

namespace {

std::atomic<AudioBackend*> g_backend{nullptr};

void ReportUnknownChoice(std::string_view value) {
  // The engine asks for a device again now and then; once is enough to say it.
  static std::once_flag once;
  std::call_once(once, [value] {
    std::fprintf(stderr, "QUILL_AUDIO: unknown audio output \"%.*s\" (sdl, wav:FILE or null); no sound\n",
                 static_cast<int>(value.size()), value.data());
  });
}

template <class Device, class... Args>
AudioResult Make(std::unique_ptr<AudioDevice>& device, Args&&... args) {
  device.reset(new (std::nothrow) Device(std::forward<Args>(args)...));
  return device ? AudioResult::Ok : AudioResult::OutOfMemory;
}

} // namespace

void SetAudioBackend(AudioBackend* backend) {
  g_backend.store(backend);
}

AudioResult CreateAudioDevice(std::unique_ptr<AudioDevice>& device) {
  device.reset();
  if (AudioBackend* const backend = g_backend.load()) {
    return backend->CreateDevice(device);
  }
  const char* const raw = std::getenv("QUILL_AUDIO");
  const std::string_view choice = raw != nullptr ? raw : "";
  constexpr std::string_view kWavPrefix = "wav:";
  if (choice == "sdl" || (choice.empty() && SdlAudioDevice::OutputAvailable())) {
    return Make<SdlAudioDevice>(device);
  }
  if (choice.starts_with(kWavPrefix) && choice.size() > kWavPrefix.size()) {
    return Make<WavAudioDevice>(device, std::string(choice.substr(kWavPrefix.size())));
  }
  if (!choice.empty() && choice != "null") {
    ReportUnknownChoice(choice);
  }
  return AudioResult::NoDevice;
}

} // namespace plat
