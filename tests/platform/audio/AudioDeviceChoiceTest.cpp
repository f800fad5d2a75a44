/*
 * Checks how the QUILL_AUDIO variable and an installed backend decide what CreateAudioDevice
 * gives, and what AudioOutputDescription then says about it. The choice has to be in place before
 * the creation, so the tests set the variable or install a fake first and create the device after.
 * The description takes no device as an argument: it follows the latest creation, whether that one
 * succeeded or not.
 */
#include "platform/audio/AudioDevice.h"
#include "platform/audio/FakeAudio.h"

#include "support/platform/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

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
  // With the backend taken out, the variable counts again: it still says null, so the second
  // creation below gives NoDevice. The fake keeps its record of calls after the removal.
  plat::SetAudioBackend(nullptr);
  EXPECT_EQ(fake.CountCalls(plat::FakeAudioCall::CreateDevice), 1u);
  device.reset();
  EXPECT_EQ(plat::CreateAudioDevice(device), AudioResult::NoDevice);
}

// The start-up line tells what the last creation gave, without opening anything.
struct DescriptionCase {
  const char* name;
  const char* choice;
  const char* expected;
};

// The case's name stands for it in test names and failure messages.
void PrintTo(const DescriptionCase& c, std::ostream* os) {
  *os << c.name;
}

class AudioOutputDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(AudioOutputDescription, SaysWhatTheLastCreationGave) {
  ScopedEnv env("QUILL_AUDIO", GetParam().choice);
  std::unique_ptr<plat::AudioDevice> device;
  // The result is dropped on purpose, since the cases cover refused and accepted choices alike.
  plat::CreateAudioDevice(device);
  EXPECT_EQ(plat::AudioOutputDescription(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, AudioOutputDescription,
    ::testing::Values(DescriptionCase{"Null", "null", "none (QUILL_AUDIO=null)"},
                      DescriptionCase{"Unknown", "bogus", "none (QUILL_AUDIO=bogus is unknown)"},
                      DescriptionCase{"WavWithoutFile", "wav:", "none (QUILL_AUDIO=wav: is unknown)"},
                      DescriptionCase{"Wav", "wav:/tmp/never-written.wav", "wav:/tmp/never-written.wav"}),
    [](const ::testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.name); });

TEST(AudioOutputDescription, NamesAnInstalledBackendAndAFailedCreation) {
  // Declared before the device, so it is destroyed after it: a device the fake made may outlive
  // the inner scope that takes the backend out.
  plat::FakeAudio fake;
  std::unique_ptr<plat::AudioDevice> device;
  {
    quill::test::ScopedAudioBackend installed(fake);
    EXPECT_EQ(plat::CreateAudioDevice(device), AudioResult::Ok);
    EXPECT_EQ(plat::AudioOutputDescription(), "a backend of the program's own");
    // The backend stays installed, yet the description changes to none, because the creation
    // failed.
    fake.FailCall(plat::FakeAudioCall::CreateDevice, AudioResult::OutOfMemory);
    EXPECT_NE(plat::CreateAudioDevice(device), AudioResult::Ok);
    EXPECT_EQ(plat::AudioOutputDescription(), "none (the device could not be made)");
  }
}

} // namespace
