/*
 * Checks the scripted audio backend that other tests can install in place of a real output.
 * Devices and buffers made through CreateAudioDevice report to the one FakeAudio object, which
 * answers from its script of refusals, failures and cursors and records calls, formats and written
 * bytes. A test therefore scripts the fake first, drives the device and its buffers, and reads the
 * records afterwards. The records outlive the buffers and devices, so releases can be counted as
 * well.
 */
#include "platform/audio/FakeAudio.h"

#include "platform/audio/WaveFormat.h"

#include "support/platform/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using plat::AudioBuffer;
using plat::AudioBufferDesc;
using plat::AudioDevice;
using plat::AudioLockRegion;
using plat::AudioResult;
using plat::FakeAudio;
using plat::FakeAudioCall;
using quill::test::ScopedAudioBackend;
using quill::test::WriteThroughLock;

// The last argument has one bit for each channel: two bits in 0x3, six in 0x3F.
const plat::WaveFormat kStereo = plat::MakePcm16Format(2, 48000, 0x3);
const plat::WaveFormat kSurround = plat::MakePcm16Format(6, 48000, 0x3F);

class FakeAudioTest : public testing::Test {
protected:
  std::unique_ptr<AudioDevice> OpenDevice() {
    std::unique_ptr<AudioDevice> device;
    EXPECT_EQ(plat::CreateAudioDevice(device), AudioResult::Ok);
    EXPECT_EQ(device->Initialize(), AudioResult::Ok);
    return device;
  }

  std::unique_ptr<AudioBuffer> Secondary(AudioDevice& device, std::uint32_t bytes,
                                         const plat::WaveFormat& format = kStereo) {
    std::unique_ptr<AudioBuffer> buffer;
    EXPECT_EQ(device.CreateSoundBuffer({plat::kAudioBufferCtrlVolume, bytes, &format}, buffer),
              AudioResult::Ok);
    return buffer;
  }

  // The order of these two members matters: the backend is installed after the fake is built and
  // taken out before the fake is destroyed.
  FakeAudio fake_;
  ScopedAudioBackend installed_{fake_};
};

TEST_F(FakeAudioTest, PlaysTheOutputsPartAndRecordsWhatItWasTold) {
  fake_.SetSpeakerConfig(plat::kSpeakerQuad);
  // From here on a format of six channels gets BadFormat, both when set on the primary buffer and
  // when a secondary one is created with it.
  fake_.RefuseChannels(6);
  std::unique_ptr<AudioDevice> device;
  ASSERT_EQ(plat::CreateAudioDevice(device), AudioResult::Ok);
  std::uint32_t config = 0;
  // A device answers only after Initialize, which in turn succeeds just once.
  EXPECT_EQ(device->GetSpeakerConfig(config), AudioResult::NotInitialized);
  ASSERT_EQ(device->Initialize(), AudioResult::Ok);
  EXPECT_EQ(device->Initialize(), AudioResult::AlreadyInitialized);
  EXPECT_EQ(device->SetCooperativeLevel(0x1234, plat::kAudioCoopPriority), AudioResult::Ok);
  ASSERT_EQ(device->GetSpeakerConfig(config), AudioResult::Ok);
  EXPECT_EQ(config, plat::kSpeakerQuad);

  std::unique_ptr<AudioBuffer> primary;
  // The primary buffer is created without a size or a format; SetFormat gives it the format later.
  // It plays only when looping, and its memory cannot be locked.
  ASSERT_EQ(device->CreateSoundBuffer({plat::kAudioBufferPrimary, 0, nullptr}, primary), AudioResult::Ok);
  EXPECT_EQ(primary->SetFormat(kSurround), AudioResult::BadFormat);
  EXPECT_EQ(primary->SetFormat(kStereo), AudioResult::Ok);
  EXPECT_EQ(primary->Play(0), AudioResult::InvalidParam);
  EXPECT_EQ(primary->Play(plat::kAudioPlayLooping), AudioResult::Ok);
  AudioLockRegion region;
  EXPECT_EQ(primary->Lock(0, 4, region, 0), AudioResult::InvalidCall);

  std::unique_ptr<AudioBuffer> refused;
  EXPECT_EQ(device->CreateSoundBuffer({0, 49152, &kSurround}, refused), AudioResult::BadFormat);
  EXPECT_EQ(refused, nullptr);
  auto secondary = Secondary(*device, 16384);
  ASSERT_NE(secondary, nullptr);
  // Volumes are in hundredths of a decibel, so -300 is -3 dB. The refused value lies below the
  // range and leaves no mark on the recorded volume.
  EXPECT_EQ(secondary->SetVolume(-10001), AudioResult::InvalidParam);
  EXPECT_EQ(secondary->SetVolume(-300), AudioResult::Ok);
  EXPECT_EQ(secondary->Play(plat::kAudioPlayLooping), AudioResult::Ok);

  EXPECT_EQ(fake_.CooperativeLevel(), plat::kAudioCoopPriority);
  EXPECT_EQ(fake_.Window(), 0x1234u);
  EXPECT_EQ(fake_.PrimaryFormat(), kStereo);
  EXPECT_TRUE(fake_.PrimaryPlaying());
  EXPECT_TRUE(fake_.SecondaryPlaying());
  EXPECT_EQ(fake_.LastPlayFlags(), plat::kAudioPlayLooping);
  EXPECT_EQ(fake_.SecondaryVolume(), -300);
  const auto created = fake_.CreatedBuffers();
  ASSERT_EQ(created.size(), 2u); // the refused one is not among them
  // Entry 0 is the primary buffer, as the list keeps the order of creation.
  EXPECT_EQ(created[1].bytes, 16384u);
  EXPECT_EQ(created[1].format, kStereo);
  EXPECT_EQ(fake_.LiveBuffers(), 2);

  secondary.reset();
  primary.reset();
  device.reset();
  EXPECT_EQ(fake_.LiveBuffers(), 0);
  EXPECT_EQ(fake_.LiveDevices(), 0);
  // The refused creation made no buffer, so it adds no release.
  EXPECT_EQ(fake_.CountCalls(FakeAudioCall::ReleaseBuffer), 2u);
}

TEST_F(FakeAudioTest, CursorsAreScriptedAndWritesRecordedPieceByPiece) {
  auto device = OpenDevice();
  auto buffer = Secondary(*device, 64);
  // Neither cursor starts at 0, so the zeros below must come from the call.
  std::uint32_t play = 99;
  std::uint32_t write = 99;
  ASSERT_EQ(buffer->GetCurrentPosition(play, write), AudioResult::Ok);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);

  fake_.SetCursors(40, 56);
  // Play goes from 40 to 56, and write from 56 to 72, which is 8 in a buffer of 64.
  fake_.AdvanceCursors(16); // wraps at the buffer's size
  ASSERT_EQ(buffer->GetCurrentPosition(play, write), AudioResult::Ok);
  EXPECT_EQ(play, 56u);
  EXPECT_EQ(write, 8u);

  // The whole buffer from the write cursor: two pieces.
  AudioLockRegion region;
  // The flags take the place of the two zeros: the lock starts at the write cursor, 8, and spans
  // all 64 bytes. That leaves 56 up to the end and 8 from the start.
  ASSERT_EQ(buffer->Lock(0, 0, region, plat::kAudioLockFromWriteCursor | plat::kAudioLockEntireBuffer),
            AudioResult::Ok);
  EXPECT_EQ(region.firstBytes, 56u);
  EXPECT_EQ(region.secondBytes, 8u);
  const auto ramp = quill::test::SampleRamp(64);
  std::memcpy(region.first, ramp.data(), 56);
  std::memcpy(region.second, ramp.data() + 56, 8);
  ASSERT_EQ(buffer->Unlock(region), AudioResult::Ok);
  WriteThroughLock(*buffer, 4, {9, 9});

  const auto writes = fake_.Writes();
  // The wrapped lock counts as two writes, one for each piece, and the short write after it as the
  // third.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].offset, 8u);
  EXPECT_EQ(writes[0].bytes, std::vector<std::uint8_t>(ramp.begin(), ramp.begin() + 56));
  EXPECT_EQ(writes[1].offset, 0u);
  EXPECT_EQ(writes[1].bytes, std::vector<std::uint8_t>(ramp.begin() + 56, ramp.end()));
  EXPECT_EQ(writes[2].offset, 4u);
  const auto ring = fake_.Ring();
  ASSERT_EQ(ring.size(), 64u);
  // The lock began at 8, so the ramp's first byte lies there and its byte 56 at 0. Position 4 held
  // the ramp's byte 60 until the last write replaced it.
  EXPECT_EQ(ring[8], ramp[0]);
  EXPECT_EQ(ring[0], ramp[56]);
  EXPECT_EQ(ring[4], 9);
}

// Each round makes the same chain of calls with one of them scripted to fail. A step runs only
// while everything before it succeeded, so the failure stops the chain and its result is what
// remains.
TEST_F(FakeAudioTest, EveryCallFailsAsScripted) {
  struct Case {
    FakeAudioCall call;
    AudioResult result;
  };
  const Case cases[] = {
      {FakeAudioCall::CreateDevice, AudioResult::NoDevice},
      {FakeAudioCall::Initialize, AudioResult::Failed},
      {FakeAudioCall::SetCooperativeLevel, AudioResult::Failed},
      {FakeAudioCall::CreateSoundBuffer, AudioResult::OutOfMemory},
      {FakeAudioCall::GetSpeakerConfig, AudioResult::Failed},
      {FakeAudioCall::GetCaps, AudioResult::Failed},
      {FakeAudioCall::Play, AudioResult::Failed},
      {FakeAudioCall::Stop, AudioResult::Failed},
      {FakeAudioCall::Lock, AudioResult::Failed},
      {FakeAudioCall::Unlock, AudioResult::Failed},
      {FakeAudioCall::SetVolume, AudioResult::Failed},
      {FakeAudioCall::GetCurrentPosition, AudioResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    // Without this the failure of the round before would still be in force and could stop the
    // chain too early.
    fake_.ClearFailures();
    fake_.FailCall(c.call, c.result);
    std::unique_ptr<AudioDevice> device;
    AudioResult got = plat::CreateAudioDevice(device);
    plat::AudioDeviceCaps caps;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    if (Succeeded(got)) {
      got = device->Initialize();
    }
    if (Succeeded(got)) {
      got = device->SetCooperativeLevel(0, plat::kAudioCoopPriority);
    }
    if (Succeeded(got)) {
      got = device->GetSpeakerConfig(a);
    }
    if (Succeeded(got)) {
      got = device->GetCaps(caps);
    }
    std::unique_ptr<AudioBuffer> buffer;
    if (Succeeded(got)) {
      got = device->CreateSoundBuffer({0, 64, &kStereo}, buffer);
    }
    AudioLockRegion region;
    // The lambdas use the buffer only when run, so a creation that failed leaves a null pointer
    // that is never followed. Lock stands before Unlock because it fills in the region that Unlock
    // takes.
    for (const auto& step : std::initializer_list<std::function<AudioResult()>>{
             [&] { return buffer->Play(plat::kAudioPlayLooping); },
             [&] { return buffer->SetVolume(0); },
             [&] { return buffer->GetCurrentPosition(a, b); },
             [&] { return buffer->Lock(0, 4, region, 0); },
             [&] { return buffer->Unlock(region); },
             [&] { return buffer->Stop(); },
         }) {
      if (Succeeded(got)) {
        got = step();
      }
    }
    EXPECT_EQ(got, c.result);
    // Failed calls are recorded too. This has to be read before the round ends, since releasing
    // the buffer adds a call of its own.
    EXPECT_EQ(fake_.Calls().back(), c.call) << "the failing call is the last one made";
    fake_.ClearRecords();
  }
}

TEST_F(FakeAudioTest, AScriptedFailureCanSpareTheFirstCallsAndEnd) {
  auto device = OpenDevice();
  // The two numbers are the calls to spare and the calls to fail: the first creation passes, the
  // second and third fail, and the fourth passes again.
  fake_.FailCalls(FakeAudioCall::CreateSoundBuffer, AudioResult::BadFormat, 1, 2);
  std::unique_ptr<AudioBuffer> buffer;
  std::vector<AudioResult> results;
  for (int i = 0; i < 4; ++i) {
    results.push_back(device->CreateSoundBuffer({0, 64, &kStereo}, buffer));
  }
  EXPECT_EQ(results, (std::vector<AudioResult>{AudioResult::Ok, AudioResult::BadFormat,
                                               AudioResult::BadFormat, AudioResult::Ok}));
  EXPECT_EQ(fake_.CountCalls(FakeAudioCall::CreateSoundBuffer), 4u);

  // A plain FailCall replaces the script and never ends.
  fake_.FailCall(FakeAudioCall::CreateSoundBuffer, AudioResult::OutOfMemory);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(device->CreateSoundBuffer({0, 64, &kStereo}, buffer), AudioResult::OutOfMemory);
  }
}

} // namespace
