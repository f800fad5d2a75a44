// The game's sound manager over the real engine and the sample tree's banks, its output
// recorded with QUILL_AUDIO=wav:FILE: the menus' music it posts is in the file, and its
// shut-down, which unloads the banks while that music loops, ends. The same over SDL's
// audio with its dummy driver, as a smoke run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/sound/CSoundEngineApi.h"
#include "engine/sound/CSoundManager.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/pipeline/output/CSndSink.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/engine/ScopedGameServices.h"
#include "support/platform/AudioTestSupport.h"
#include "tools/sound/SampleBanks.h"

namespace {

// The menus' music: entry 66 of the game's event table.
constexpr std::int32_t kMenuMusic = 66;

// The RMS of the 16-bit samples from `fromSecond` on.
double RmsFrom(const quill::test::WaveFile& wave, double fromSecond) {
  const std::size_t frameBytes = wave.blockAlign;
  const auto first = static_cast<std::size_t>(fromSecond * wave.rate) * frameBytes;
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t at = first; at + 1 < wave.data.size(); at += 2) {
    std::int16_t sample = 0;
    std::memcpy(&sample, wave.data.data() + at, sizeof sample);
    sum += static_cast<double>(sample) * sample;
    ++count;
  }
  return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count)) / 32768.0;
}

TEST(SoundManagerOnSampleBanks, RecordsTheMenuMusicAndShutsDownWhileItLoops) {
  quill::test::TempDir bin;
  std::string error;
  ASSERT_TRUE(quill::tools::WriteSampleBanks(bin.Path(), error)) << error;
  const std::string file = (bin.Path() / "heard.wav").string();
  const quill::test::ScopedWorkingDir working(bin.Path());
  const quill::test::ScopedEnv audio("QUILL_AUDIO", ("wav:" + file).c_str());

  CSoundEngineApi api;
  const quill::test::ScopedGameServices services{quill::test::WithSoundEngine(&api)};
  CSoundManager manager;
  manager.Start();
  manager.PlayEvent(kMenuMusic);
  // The game's frames: one batch each, for longer than the music's one pass of 2 s.
  for (int frame = 0; frame < 150; ++frame) {
    ASSERT_EQ(api.RenderAudio(), SND_Success);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // The shut-down unloads the banks while the music loops: it must end, however long the
  // audio thread takes to stop the music's voice.
  std::packaged_task<void()> shutdown([&manager] { manager.Shutdown(); });
  std::future<void> ended = shutdown.get_future();
  std::thread stopper(std::move(shutdown));
  if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    stopper.detach();
    FAIL() << "the shut-down waits for ever while the music loops";
  }
  stopper.join();
  EXPECT_FALSE(api.IsInitialized());

  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto wave = quill::test::ReadWaveFile(bytes);
  ASSERT_TRUE(wave.has_value()) << "no WAVE file at " << file;
  ASSERT_EQ(wave->bitsPerSample, 16);
  ASSERT_GT(wave->data.size(), static_cast<std::size_t>(2.5 * wave->rate) * wave->blockAlign)
      << "the output ran for the frames rendered";
  // The music, at the start volume of 50 (-6 dB on its bus), goes on past its first pass.
  EXPECT_GT(RmsFrom(*wave, 2.2), 0.01);
}

TEST(SoundManagerOnSampleBanks, PlaysTheMenuMusicOverSdlsDummyDriverAndShutsDown) {
  quill::test::TempDir bin;
  std::string error;
  ASSERT_TRUE(quill::tools::WriteSampleBanks(bin.Path(), error)) << error;
  const quill::test::ScopedWorkingDir working(bin.Path());
  const quill::test::ScopedEnv audio("QUILL_AUDIO", "sdl");
  const quill::test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");

  CSoundEngineApi api;
  const quill::test::ScopedGameServices services{quill::test::WithSoundEngine(&api)};
  CSoundManager manager;
  manager.Start();
  ASSERT_TRUE(api.IsInitialized());
  const CSndSink* const sink = CSndLEngine::Get().GetSink();
  ASSERT_NE(sink, nullptr);
  if (sink->GetDirectSoundInstance() == nullptr) {
    manager.Shutdown();
    GTEST_SKIP() << "SDL opens no output here: the engine plays into its silent sink";
  }
  manager.PlayEvent(kMenuMusic);
  for (int frame = 0; frame < 25; ++frame) {
    ASSERT_EQ(api.RenderAudio(), SND_Success);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::packaged_task<void()> shutdown([&manager] { manager.Shutdown(); });
  std::future<void> ended = shutdown.get_future();
  std::thread stopper(std::move(shutdown));
  if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    stopper.detach();
    FAIL() << "the shut-down waits for ever while the music plays";
  }
  stopper.join();
  EXPECT_FALSE(api.IsInitialized());
}

} // namespace
