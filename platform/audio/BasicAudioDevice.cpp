/*
 * Holds the rules shared by the devices built on this class and leaves the real work to the hooks
 * they override. Initialize turns one flag on when OnInitialize succeeds, and the other calls
 * answer NotInitialized until then. CreateSoundBuffer checks the description, makes a primary
 * buffer itself and passes a secondary one on to CreateSecondary.
 */
#include "platform/audio/BasicAudioDevice.h"

#include "platform/audio/PrimaryAudioBuffer.h"
#include "platform/audio/RingAudioBuffer.h"

#include <new>

namespace plat {

AudioResult BasicAudioDevice::Initialize() {
  if (initialized_) {
    return AudioResult::AlreadyInitialized;
  }
  const AudioResult result = OnInitialize();
  // A failed OnInitialize leaves the flag false, so Initialize may be tried again.
  initialized_ = Succeeded(result);
  return result;
}

AudioResult BasicAudioDevice::SetCooperativeLevel(std::uintptr_t, std::uint32_t level) {
  if (!initialized_) {
    return AudioResult::NotInitialized;
  }
  return level >= kAudioCoopNormal && level <= kAudioCoopWritePrimary ? AudioResult::Ok
                                                                      : AudioResult::InvalidParam;
}

AudioResult BasicAudioDevice::CreateSoundBuffer(const AudioBufferDesc& desc,
                                                std::unique_ptr<AudioBuffer>& buffer) {
  buffer.reset();
  if (!initialized_) {
    return AudioResult::NotInitialized;
  }
  const AudioResult check = CheckAudioBufferDesc(desc);
  if (!Succeeded(check)) {
    return check;
  }
  if ((desc.flags & kAudioBufferPrimary) != 0) {
    buffer.reset(new (std::nothrow) PrimaryAudioBuffer());
    return buffer ? AudioResult::Ok : AudioResult::OutOfMemory;
  }
  try {
    return CreateSecondary(desc, buffer);
  } catch (const std::bad_alloc&) {
    // CreateSecondary may have stored a buffer before it threw; a failure must hand none back.
    buffer.reset();
    return AudioResult::OutOfMemory;
  }
}

AudioResult BasicAudioDevice::GetCaps(AudioDeviceCaps& caps) {
  if (!initialized_) {
    return AudioResult::NotInitialized;
  }
  caps = Caps();
  return AudioResult::Ok;
}

AudioResult BasicAudioDevice::GetSpeakerConfig(std::uint32_t& config) {
  if (!initialized_) {
    return AudioResult::NotInitialized;
  }
  config = SpeakerConfig();
  return AudioResult::Ok;
}

} // namespace plat
