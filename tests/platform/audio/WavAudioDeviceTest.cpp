#include "platform/audio/AudioDevice.h"
#include "platform/audio/WaveFormat.h"
#include "platform/system/Clock.h"
#include "platform/system/File.h"

#include "support/TempDir.h"
#include "support/platform/AudioTestSupport.h"

#include <gtest/gtest.h>

namespace {

using plat::AudioBuffer;
using plat::AudioDevice;
using plat::AudioResult;
using quill::test::ReadWaveFile;
using quill::test::SampleRamp;
using quill::test::ScopedEnv;
using quill::test::TempDir;
using quill::test::WaveFile;
using quill::test::WriteThroughLock;

// The writer plays on the test's clock, so time moves only when the test says.
class WavAudioDeviceTest : public testing::Test {
protected:
  WavAudioDeviceTest() { plat::SetClockSource(&clock_); }
  ~WavAudioDeviceTest() override { plat::SetClockSource(nullptr); }

  std::unique_ptr<AudioDevice> OpenDevice() {
    std::unique_ptr<AudioDevice> device;
    EXPECT_EQ(plat::CreateAudioDevice(device), AudioResult::Ok);
    if (device) {
      EXPECT_EQ(device->Initialize(), AudioResult::Ok);
    }
    return device;
  }

  std::unique_ptr<AudioBuffer> Secondary(AudioDevice& device, std::uint32_t bytes,
                                         const plat::WaveFormat& format) {
    std::unique_ptr<AudioBuffer> buffer;
    EXPECT_EQ(device.CreateSoundBuffer({plat::kAudioBufferCtrlVolume, bytes, &format}, buffer),
              AudioResult::Ok);
    return buffer;
  }

  WaveFile Recording() {
    const auto bytes = plat::ReadWholeFile(path_.string());
    EXPECT_TRUE(bytes.has_value());
    auto file = ReadWaveFile(bytes.value_or(std::vector<std::uint8_t>{}));
    EXPECT_TRUE(file.has_value()) << "not a well-formed WAVE file";
    return file.value_or(WaveFile{});
  }

  TempDir dir_;
  std::filesystem::path path_ = dir_ / "out.wav";
  std::string choice_ = "wav:" + path_.string();
  ScopedEnv env_{"QUILL_AUDIO", choice_.c_str()};
  plat::ManualClock clock_;
  const plat::WaveFormat stereo_ = plat::MakePcm16Format(2, 48000, 0x3);
};

TEST_F(WavAudioDeviceTest, RecordsWhatALoopingBufferPlaysAtItsSampleRate) {
  auto device = OpenDevice();
  ASSERT_NE(device, nullptr);
  auto buffer = Secondary(*device, 16384, stereo_);
  const auto ramp = SampleRamp(16384);
  WriteThroughLock(*buffer, 0, ramp);
  ASSERT_EQ(buffer->Play(plat::kAudioPlayLooping), AudioResult::Ok);

  clock_.AdvanceMs(100); // 4800 frames: once round the ring and 2816 bytes on
  std::uint32_t play = 0;
  std::uint32_t write = 0;
  ASSERT_EQ(buffer->GetCurrentPosition(play, write), AudioResult::Ok);
  EXPECT_EQ(play, 2816u);
  EXPECT_EQ(write, 2816u + 480u * 4u) << "the write cursor lies 10 ms ahead";

  // What is written behind the play cursor is heard on the next round.
  const auto fresh = SampleRamp(1024, 40000);
  WriteThroughLock(*buffer, 0, fresh);
  clock_.AdvanceMs(300); // 14400 frames more, over the fresh bytes

  ASSERT_EQ(buffer->Stop(), AudioResult::Ok);
  clock_.AdvanceMs(500); // a stopped buffer plays nothing
  ASSERT_EQ(buffer->GetCurrentPosition(play, write), AudioResult::Ok);
  EXPECT_EQ(play, (2816u + 14400u * 4u) % 16384u);
  EXPECT_EQ(write, play);

  const WaveFile file = Recording();
  EXPECT_EQ(file.formatTag, 1);
  EXPECT_EQ(file.channels, 2);
  EXPECT_EQ(file.rate, 48000u);
  EXPECT_EQ(file.blockAlign, 4);
  EXPECT_EQ(file.bitsPerSample, 16);
  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < (4800u + 14400u) * 4u; ++i) {
    const std::size_t at = i % 16384;
    expected.push_back(i >= 16384 + 2816 && at < 1024 ? fresh[at] : ramp[at]);
  }
  ASSERT_EQ(file.data.size(), expected.size());
  EXPECT_TRUE(file.data == expected) << "the recording differs from the ring's bytes";
}

TEST_F(WavAudioDeviceTest, PlayingAgainGoesOnWhereItStopped) {
  auto device = OpenDevice();
  auto buffer = Secondary(*device, 4096, stereo_);
  const auto ramp = SampleRamp(4096);
  WriteThroughLock(*buffer, 0, ramp);
  ASSERT_EQ(buffer->Play(plat::kAudioPlayLooping), AudioResult::Ok);
  clock_.AdvanceMs(10);
  ASSERT_EQ(buffer->Stop(), AudioResult::Ok);
  clock_.AdvanceMs(1000);
  ASSERT_EQ(buffer->Play(plat::kAudioPlayLooping), AudioResult::Ok);
  clock_.AdvanceMs(10);
  buffer.reset(); // releasing brings the file up to date

  const WaveFile file = Recording();
  ASSERT_EQ(file.data.size(), 2u * 480u * 4u);
  EXPECT_TRUE(std::equal(file.data.begin(), file.data.end(), ramp.begin()));
}

TEST_F(WavAudioDeviceTest, AOneShotBufferEndsAtItsLastByte) {
  auto device = OpenDevice();
  auto buffer = Secondary(*device, 256, stereo_);
  const auto ramp = SampleRamp(256);
  WriteThroughLock(*buffer, 0, ramp);
  ASSERT_EQ(buffer->Play(0), AudioResult::Ok);
  clock_.AdvanceMs(1000);
  std::uint32_t play = 1;
  std::uint32_t write = 1;
  ASSERT_EQ(buffer->GetCurrentPosition(play, write), AudioResult::Ok);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u) << "it stopped";
  EXPECT_EQ(Recording().data, ramp);
}

TEST_F(WavAudioDeviceTest, VolumeScalesTheRecordedSamples) {
  auto device = OpenDevice();
  auto buffer = Secondary(*device, 64, stereo_);
  std::vector<std::uint8_t> loud;
  for (int i = 0; i < 32; ++i) {
    const std::int16_t v = i % 2 == 0 ? 1000 : -1000;
    loud.push_back(static_cast<std::uint8_t>(v));
    loud.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  WriteThroughLock(*buffer, 0, loud);
  ASSERT_EQ(buffer->SetVolume(-2000), AudioResult::Ok); // -20 dB: a tenth
  ASSERT_EQ(buffer->Play(0), AudioResult::Ok);
  clock_.AdvanceMs(5);
  buffer.reset();
  const auto data = Recording().data;
  ASSERT_EQ(data.size(), 64u);
  plat::ByteReader in(data.data(), data.size());
  for (int i = 0; i < 32; ++i) {
    std::int16_t v = 0;
    ASSERT_TRUE(in.I16(v));
    EXPECT_EQ(v, i % 2 == 0 ? 100 : -100) << "sample " << i;
  }
}

TEST_F(WavAudioDeviceTest, SurroundIsRecordedInTheExtensibleForm) {
  auto device = OpenDevice();
  const auto format = plat::MakePcm16Format(6, 24000, 0x3F);
  auto buffer = Secondary(*device, 12 * 1024, format);
  ASSERT_EQ(buffer->Play(plat::kAudioPlayLooping), AudioResult::Ok);
  clock_.AdvanceMs(20);
  buffer.reset();
  const WaveFile file = Recording();
  EXPECT_EQ(file.formatTag, 0xFFFE);
  EXPECT_EQ(file.channels, 6);
  EXPECT_EQ(file.channelMask, 0x3Fu);
  EXPECT_EQ(file.blockAlign, 12);
  EXPECT_EQ(file.data.size(), 480u * 12u);
}

TEST(WavAudioDevice, AFileThatCannotBeWrittenFailsPlay) {
  ScopedEnv env("QUILL_AUDIO", "wav:/nonexistent-folder/deeper/out.wav");
  std::unique_ptr<AudioDevice> device;
  ASSERT_EQ(plat::CreateAudioDevice(device), AudioResult::Ok);
  ASSERT_EQ(device->Initialize(), AudioResult::Ok);
  const auto format = plat::MakePcm16Format(2, 48000, 0x3);
  std::unique_ptr<AudioBuffer> buffer;
  ASSERT_EQ(device->CreateSoundBuffer({0, 4096, &format}, buffer), AudioResult::Ok);
  EXPECT_LT(static_cast<int>(buffer->Play(plat::kAudioPlayLooping)), 0);
  std::uint32_t play = 1;
  std::uint32_t write = 1;
  ASSERT_EQ(buffer->GetCurrentPosition(play, write), AudioResult::Ok);
  EXPECT_EQ(write, play) << "not playing";
}

} // namespace
