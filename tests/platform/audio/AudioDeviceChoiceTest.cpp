#include "platform/audio/AudioDevice.h"
#include "platform/audio/FakeAudio.h"

#include "support/platform/AudioTestSupport.h"

#include <gtest/gtest.h>

namespace {

using plat::AudioResult;
using quill::test::ScopedEnv;

TEST(AudioDeviceChoice, NullAndUnusableChoicesRefuseCreation) {
  // So the engine's fallback to its timed output can be tested without a sound card.
  for (const char* choice : {"null", "wav:", "bogus", "SDL"}) {
    SCOPED_TRACE(choice);
    ScopedEnv env("QUILL_AUDIO", choice);
    std::unique_ptr<plat::AudioDevice> device;
    EXPECT_EQ(plat::CreateAudioDevice(device), AudioResult::NoDevice);
    EXPECT_EQ(device, nullptr);
  }
}

TEST(AudioDeviceChoice, AnInstalledBackendWinsOverTheEnvironment) {
  ScopedEnv env("QUILL_AUDIO", "null");
  plat::FakeAudio fake;
  plat::SetAudioBackend(&fake);
  std::unique_ptr<plat::AudioDevice> device;
  EXPECT_EQ(plat::CreateAudioDevice(device), AudioResult::Ok);
  plat::SetAudioBackend(nullptr);
  EXPECT_EQ(fake.CountCalls(plat::FakeAudioCall::CreateDevice), 1u);
  device.reset();
  EXPECT_EQ(plat::CreateAudioDevice(device), AudioResult::NoDevice);
}

} // namespace
