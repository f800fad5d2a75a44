/*
 * Runs the SDL output from creation to Stop against a real callback thread. The primary buffer
 * gets the format and is set playing, then a secondary buffer is filled, started and polled until
 * its play cursor moves. Where SDL cannot start or open an output, the test is skipped and does
 * not fail.
 */
#include "platform/audio/AudioDevice.h"
#include "platform/audio/WaveFormat.h"
#include "platform/system/Clock.h"

#include "support/platform/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using plat::AudioBuffer;
using plat::AudioResult;
using quill::test::ScopedEnv;

// SDL's silent output driver: no sound card needed, but a real callback thread.
TEST(SdlAudioDevice, TheCallbackDrainsTheRingAndMovesTheCursors) {
  // Set before Initialize, because SDL looks at this variable when its audio starts.
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  ScopedEnv choice("QUILL_AUDIO", "sdl");
  std::unique_ptr<plat::AudioDevice> device;
  ASSERT_EQ(plat::CreateAudioDevice(device), AudioResult::Ok);
  if (device->Initialize() != AudioResult::Ok) {
    GTEST_SKIP() << "SDL cannot start its audio here";
  }
  ASSERT_EQ(device->SetCooperativeLevel(0, plat::kAudioCoopPriority), AudioResult::Ok);
  std::uint32_t config = 0;
  EXPECT_EQ(device->GetSpeakerConfig(config), AudioResult::Ok);

  std::unique_ptr<AudioBuffer> primary;
  ASSERT_EQ(device->CreateSoundBuffer({plat::kAudioBufferPrimary, 0, nullptr}, primary), AudioResult::Ok);
  const auto format = plat::MakePcm16Format(2, 48000, 0x3);
  EXPECT_EQ(primary->SetFormat(format), AudioResult::Ok);
  EXPECT_EQ(primary->Play(plat::kAudioPlayLooping), AudioResult::Ok);

  std::unique_ptr<AudioBuffer> buffer;
  // 4096 stereo frames of 4 bytes, 16384 bytes in all.
  const std::uint32_t size = 4 * 4096;
  const auto flags = plat::kAudioBufferCtrlVolume | plat::kAudioBufferPreciseCursor;
  if (device->CreateSoundBuffer({flags, size, &format}, buffer) != AudioResult::Ok) {
    GTEST_SKIP() << "SDL opens no output here";
  }
  quill::test::WriteThroughLock(*buffer, 0, quill::test::SampleRamp(size));
  std::uint32_t play = 1;
  std::uint32_t write = 1;
  ASSERT_EQ(buffer->GetCurrentPosition(play, write), AudioResult::Ok);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u) << "nothing plays before Play";

  ASSERT_EQ(buffer->Play(plat::kAudioPlayLooping), AudioResult::Ok);
  // The cursor moves on another thread and in real time, so the test polls; the deadline keeps a
  // silent output from hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (play == 0 && std::chrono::steady_clock::now() < deadline) {
    plat::Sleep(5);
    ASSERT_EQ(buffer->GetCurrentPosition(play, write), AudioResult::Ok);
  }
  EXPECT_NE(play, 0u) << "the output never took anything";
  EXPECT_EQ(play % 4, 0u) << "whole frames";
  // The write cursor lies 512 frames, 2048 bytes, ahead and wraps: a play cursor at 15360 would
  // put it at 1024.
  EXPECT_EQ(write, (play + 512u * 4u) % size);
  EXPECT_EQ(buffer->Stop(), AudioResult::Ok);
  // The same format was accepted by the primary buffer; a secondary one has its format from its
  // creation and refuses the call.
  EXPECT_EQ(buffer->SetFormat(format), AudioResult::InvalidCall);
}

} // namespace
