/*
 * Chooses which audio output a new device belongs to and remembers the outcome in words.
 * CreateAudioDevice tries the installed backend, then QUILL_AUDIO, then a probe for an SDL output,
 * and records how it ended. A device may later replace that record through the two NoteAudioOutput
 * functions, and AudioOutputDescription reads it under the same mutex.
 */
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

// What the last creation gave; SDL's driver is asked when the description is.
struct LastOutput {
  std::mutex mutex;
  std::string text = "not opened";
  bool sdl = false;
};

LastOutput& Last() {
  static LastOutput last;
  return last;
}

void Record(std::string text, bool sdl = false) {
  LastOutput& last = Last();
  const std::lock_guard lock(last.mutex);
  last.text = std::move(text);
  last.sdl = sdl;
}

// On failure the given text is dropped: a "wav:a.wav" device that runs out of memory is described
// as one that could not be made.
AudioResult Note(AudioResult result, std::string text, bool sdl = false) {
  if (Succeeded(result)) {
    Record(std::move(text), sdl);
  } else {
    Record("none (the device could not be made)");
  }
  return result;
}

void ReportUnknownChoice(std::string_view value) {
  // The engine asks for a device again now and then; once is enough to say it.
  static std::once_flag once;
  // The flag covers all values, so a second, different unknown value goes unreported.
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

void NoteAudioOutputUnusable(std::string why) {
  Record("none (" + why + ")");
}

void NoteAudioOutputOpened(std::string text, bool sdl) {
  Record(std::move(text), sdl);
}

void SetAudioBackend(AudioBackend* backend) {
  g_backend.store(backend);
}

AudioResult CreateAudioDevice(std::unique_ptr<AudioDevice>& device) {
  device.reset();
  // Loaded once, so a concurrent SetAudioBackend cannot change the pointer between the test and
  // the call.
  if (AudioBackend* const backend = g_backend.load()) {
    return Note(backend->CreateDevice(device), "a backend of the program's own");
  }
  const char* const raw = std::getenv("QUILL_AUDIO");
  const std::string_view choice = raw != nullptr ? raw : "";
  constexpr std::string_view kWavPrefix = "wav:";
  // An explicit "sdl" skips the probe, so a device is made even where no output was found.
  if (choice == "sdl" || (choice.empty() && SdlAudioDevice::OutputAvailable())) {
    return Note(Make<SdlAudioDevice>(device), "sdl", true);
  }
  // A bare "wav:" names no file and falls through to the unknown values.
  if (choice.starts_with(kWavPrefix) && choice.size() > kWavPrefix.size()) {
    return Note(Make<WavAudioDevice>(device, std::string(choice.substr(kWavPrefix.size()))),
                std::string(choice));
  }
  std::string why = "none (no output found)";
  if (choice == "null") {
    why = "none (QUILL_AUDIO=null)";
  } else if (!choice.empty()) {
    ReportUnknownChoice(choice);
    why = "none (QUILL_AUDIO=" + std::string(choice) + " is unknown)";
  }
  Record(std::move(why));
  return AudioResult::NoDevice;
}

std::string AudioOutputDescription() {
  LastOutput& last = Last();
  const std::lock_guard lock(last.mutex);
  if (last.sdl) {
    // The mutex is held here and is not recursive, so DriverName must not call back into the Note
    // functions.
    const std::string driver = SdlAudioDevice::DriverName();
    if (!driver.empty()) {
      return "sdl (driver " + driver + ")";
    }
  }
  return last.text;
}

} // namespace plat
