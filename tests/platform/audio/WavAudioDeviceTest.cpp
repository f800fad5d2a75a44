#include "platform/audio/AudioDevice.h"
#include "platform/audio/WaveFormat.h"
#include "platform/system/Clock.h"
#include "platform/system/File.h"

#include "support/TempDir.h"
#include "support/platform/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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

// Every sample of `bytes` bytes (stereo frames) at `value`.
std::vector<std::uint8_t> Steady(std::size_t bytes, std::int16_t value) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8));
  }
  return out;
}

// Whether `count` of a recording's samples from `first` all hold `value`.
bool Holds(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count,
           std::int16_t value) {
  return first + count <= samples.size() &&
         std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(first),
                     samples.begin() + static_cast<std::ptrdiff_t>(first + count),
                     [value](std::int16_t v) { return v == value; });
}

// The game's sound and the intro video's each play through a device and a buffer of
// their own: what both play at once is heard together, so the one file holds their sum
// (held to the 16-bit range), each from where the recording stood when it started.
TEST_F(WavAudioDeviceTest, BuffersPlayingAtOnceAreMixedIntoTheOneFile) {
  auto gameDevice = OpenDevice();
  auto videoDevice = OpenDevice();
  ASSERT_TRUE(gameDevice && videoDevice);
  auto game = Secondary(*gameDevice, 4096, stereo_);
  auto video = Secondary(*videoDevice, 4096, stereo_);
  WriteThroughLock(*game, 0, Steady(4096, 30000));
  WriteThroughLock(*video, 0, Steady(4096, 5000));
  std::uint32_t play = 0;
  std::uint32_t write = 0;

  ASSERT_EQ(game->Play(plat::kAudioPlayLooping), AudioResult::Ok);
  clock_.AdvanceMs(10); // 480 frames of the game alone
  ASSERT_EQ(game->GetCurrentPosition(play, write), AudioResult::Ok);
  ASSERT_EQ(video->Play(plat::kAudioPlayLooping), AudioResult::Ok);
  clock_.AdvanceMs(10); // both, the game catching up first
  ASSERT_EQ(game->GetCurrentPosition(play, write), AudioResult::Ok);
  ASSERT_EQ(video->GetCurrentPosition(play, write), AudioResult::Ok);
  clock_.AdvanceMs(10); // both, the video first
  ASSERT_EQ(video->GetCurrentPosition(play, write), AudioResult::Ok);
  ASSERT_EQ(game->GetCurrentPosition(play, write), AudioResult::Ok);
  video.reset();
  clock_.AdvanceMs(10); // the game alone again
  game.reset();

  const WaveFile file = Recording();
  EXPECT_EQ(file.channels, 2);
  EXPECT_EQ(file.rate, 48000u);
  const std::vector<std::int16_t> samples = file.Samples16();
  ASSERT_EQ(samples.size(), 4u * 480u * 2u);
  EXPECT_TRUE(Holds(samples, 0, 960, 30000)) << "the game alone";
  EXPECT_TRUE(Holds(samples, 960, 1920, 32767)) << "both, held to the range";
  EXPECT_TRUE(Holds(samples, 2880, 960, 30000)) << "the game alone after the video";
}

// The file keeps the format of the buffer that started it: a buffer of another rate
// or layout is left out of it rather than mixed in as noise.
TEST_F(WavAudioDeviceTest, ABufferOfAnotherFormatIsLeftOut) {
  auto gameDevice = OpenDevice();
  auto otherDevice = OpenDevice();
  ASSERT_TRUE(gameDevice && otherDevice);
  auto game = Secondary(*gameDevice, 4096, stereo_);
  auto other = Secondary(*otherDevice, 4096, plat::MakePcm16Format(1, 22050, 0));
  WriteThroughLock(*game, 0, Steady(4096, 300));
  WriteThroughLock(*other, 0, Steady(4096, 7000));
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(game->Play(plat::kAudioPlayLooping), AudioResult::Ok);
  ASSERT_EQ(other->Play(plat::kAudioPlayLooping), AudioResult::Ok);
  clock_.AdvanceMs(20);
  other.reset();
  game.reset();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("left out"), std::string::npos) << said;

  const WaveFile file = Recording();
  EXPECT_EQ(file.channels, 2);
  EXPECT_EQ(file.rate, 48000u);
  const std::vector<std::int16_t> samples = file.Samples16();
  ASSERT_EQ(samples.size(), 960u * 2u);
  EXPECT_TRUE(Holds(samples, 0, samples.size(), 300));
}

TEST(WavAudioDevice, AFileThatCannotBeWrittenFailsPlay) {
  // Its folder goes away after the device was opened.
  auto dir = std::make_unique<TempDir>();
  const std::string choice = "wav:" + (*dir / "out.wav").string();
  ScopedEnv env("QUILL_AUDIO", choice.c_str());
  std::unique_ptr<AudioDevice> device;
  ASSERT_EQ(plat::CreateAudioDevice(device), AudioResult::Ok);
  ASSERT_EQ(device->Initialize(), AudioResult::Ok);
  dir.reset();
  const auto format = plat::MakePcm16Format(2, 48000, 0x3);
  std::unique_ptr<AudioBuffer> buffer;
  ASSERT_EQ(device->CreateSoundBuffer({0, 4096, &format}, buffer), AudioResult::Ok);
  EXPECT_LT(static_cast<int>(buffer->Play(plat::kAudioPlayLooping)), 0);
  std::uint32_t play = 1;
  std::uint32_t write = 1;
  ASSERT_EQ(buffer->GetCurrentPosition(play, write), AudioResult::Ok);
  EXPECT_EQ(write, play) << "not playing";
}

// In a child that records until the disk fills, here the file-size limit: stderr goes to
// a pipe, which no limit holds, and the child ends with the number of times the failure
// was said, after handing on what was said.
[[noreturn]] void RecordPastTheLimit(AudioBuffer& buffer, plat::ManualClock& clock, rlim_t limit) {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK) != 0) {
    std::_Exit(100);
  }
  const int realStderr = ::dup(STDERR_FILENO);
  ::dup2(ends[1], STDERR_FILENO);
  rlimit bounds{};
  ::getrlimit(RLIMIT_FSIZE, &bounds);
  bounds.rlim_cur = limit;
  if (::setrlimit(RLIMIT_FSIZE, &bounds) != 0) {
    std::_Exit(101);
  }
  std::uint32_t play = 0;
  std::uint32_t write = 0;
  for (int i = 0; i < 4; ++i) {
    clock.AdvanceMs(50);
    (void)buffer.GetCurrentPosition(play, write);
  }
  (void)buffer.Stop();
  std::string said(65536, '\0');
  const ssize_t got = ::read(ends[0], said.data(), said.size());
  said.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  (void)::write(realStderr, said.data(), said.size());
  int times = 0;
  for (std::size_t at = said.find("cannot be written"); at != std::string::npos;
       at = said.find("cannot be written", at + 1)) {
    ++times;
  }
  std::_Exit(times);
}

// A disk that fills while the game records is said once, and the file stays a whole
// recording of what fitted.
TEST_F(WavAudioDeviceTest, ADiskThatFillsIsSaidOnceAndKeepsWhatFitted) {
  auto device = OpenDevice();
  ASSERT_NE(device, nullptr);
  auto buffer = Secondary(*device, 16384, stereo_);
  const auto ramp = SampleRamp(16384);
  WriteThroughLock(*buffer, 0, ramp);
  ASSERT_EQ(buffer->Play(plat::kAudioPlayLooping), AudioResult::Ok);
  constexpr std::uint32_t kFitting = 4800 * 4; // 100 ms of the 200 ms played
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast"); // the child's file is the one looked at here
  EXPECT_EXIT(RecordPastTheLimit(*buffer, clock_, 44 + kFitting), testing::ExitedWithCode(1),
              "quillmere: wav:.*out\\.wav cannot be written: File too large");
  GTEST_FLAG_SET(death_test_style, style);

  const WaveFile file = Recording();
  ASSERT_EQ(file.data.size(), kFitting);
  for (std::size_t i = 0; i < kFitting; ++i) {
    ASSERT_EQ(file.data[i], ramp[i % ramp.size()]) << "byte " << i;
  }
}

// A file that cannot be written is found out when the device opens, as an output that
// is not there would be: the engine then goes on with its silent output, and the
// description says why nothing is recorded. What is there is left as it was.
struct UnwritableCase {
  const char* name;
  const char* relative; // under the test's folder
  const char* why;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) {
  *os << c.name;
}

class WavUnwritableFile : public testing::TestWithParam<UnwritableCase> {};

TEST_P(WavUnwritableFile, FailsTheDeviceAndSaysWhy) {
  const TempDir dir;
  std::filesystem::create_directory(dir / "a-folder");
  const std::string path = (dir / GetParam().relative).string();
  const std::string choice = "wav:" + path;
  ScopedEnv env("QUILL_AUDIO", choice.c_str());
  std::unique_ptr<AudioDevice> device;
  ASSERT_EQ(plat::CreateAudioDevice(device), AudioResult::Ok);
  EXPECT_EQ(device->Initialize(), AudioResult::NoDevice);
  EXPECT_EQ(plat::AudioOutputDescription(),
            "none (" + choice + " cannot be written: " + GetParam().why + ")");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a-folder"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WavUnwritableFile,
    testing::Values(UnwritableCase{"InAMissingFolder", "missing/out.wav", "No such file or directory"},
                    UnwritableCase{"AFolder", "a-folder", "Is a directory"}),
    [](const testing::TestParamInfo<UnwritableCase>& info) { return std::string(info.param.name); });

// The check leaves nothing behind: a file that was not there is not made before a
// buffer plays, and one that was there keeps its content until then.
TEST_F(WavAudioDeviceTest, OpeningTheDeviceLeavesTheFileAsItWas) {
  {
    const std::unique_ptr<AudioDevice> device = OpenDevice();
    EXPECT_EQ(plat::AudioOutputDescription(), choice_);
  }
  EXPECT_FALSE(std::filesystem::exists(path_));
  const std::vector<std::uint8_t> earlier = {1, 2, 3};
  ASSERT_TRUE(plat::WriteWholeFile(path_.string(), earlier));
  { const std::unique_ptr<AudioDevice> device = OpenDevice(); }
  EXPECT_EQ(plat::ReadWholeFile(path_.string()), earlier);
}

// A path that names something other than a regular file (a device such as the null one,
// a pipe another program reads, a link to a file yet to be made) is the user's own: the
// check that it can be written must not remove it.
enum class EntryKind { NullDevice, PipeWithAReader, LinkToAFileNotYetMade };

struct EntryCase {
  const char* name;
  EntryKind kind;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name;
}

class WavOntoAnEntry : public WavAudioDeviceTest, public testing::WithParamInterface<EntryCase> {
protected:
  ~WavOntoAnEntry() override {
    if (reader_ >= 0) {
      ::close(reader_);
    }
  }
  int reader_ = -1;
};

TEST_P(WavOntoAnEntry, OpeningTheDeviceLeavesItThere) {
  switch (GetParam().kind) {
  case EntryKind::NullDevice:
    if (::mknod(path_.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      GTEST_SKIP() << "no device node can be made here";
    }
    break;
  case EntryKind::PipeWithAReader:
    ASSERT_EQ(::mkfifo(path_.c_str(), 0666), 0);
    reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader_, 0);
    break;
  case EntryKind::LinkToAFileNotYetMade:
    std::filesystem::create_symlink(dir_ / "takes.wav", path_);
    break;
  }
  const auto kind = [this] { return static_cast<int>(std::filesystem::symlink_status(path_).type()); };
  const int before = kind();
  { const std::unique_ptr<AudioDevice> device = OpenDevice(); }
  EXPECT_EQ(kind(), before) << "the entry at the path is gone";
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WavOntoAnEntry,
    testing::Values(EntryCase{"ANullDevice", EntryKind::NullDevice},
                    EntryCase{"APipeWithAReader", EntryKind::PipeWithAReader},
                    EntryCase{"ALinkToAFileNotYetMade", EntryKind::LinkToAFileNotYetMade}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// A file that takes not even the recording's header (a disk full from the start, here a
// device that is always full) fails the play, and the output's description says why
// rather than naming a recording that never gets a byte.
TEST_F(WavAudioDeviceTest, AFileThatTakesNoHeaderSaysWhy) {
  if (::mknod(path_.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "no device node can be made here";
  }
  auto device = OpenDevice();
  ASSERT_NE(device, nullptr);
  auto buffer = Secondary(*device, 16384, stereo_);
  ASSERT_NE(buffer, nullptr);
  EXPECT_LT(static_cast<int>(buffer->Play(plat::kAudioPlayLooping)), 0);
  EXPECT_EQ(plat::AudioOutputDescription(),
            "none (" + choice_ + " cannot be written: No space left on device)");
}

} // namespace
