// The whole engine on its own threads, as the game runs it: the audio thread rendering
// through the real upper renderer and lower engine into the capture sink, the bank
// thread loading and unloading the sample banks, the I/O thread streaming the music
// file, while the test's thread, standing for the game's, posts events and sets game
// parameters. Every wait is bounded; the threads' sharing is checked by the sanitizer
// builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SampleEngineFixture.h"
#include "support/sound/BankEngineFixture.h"

namespace {

namespace qt = quill::tools;
using quill::test::BankCallbacks;
using quill::test::Eventually;

class LowerEngineThreads : public quill::test::SampleEngineFixture {
protected:
  void SetUp() override {
    BankCallbacks::Clear();
    SampleEngineFixture::SetUp();
  }
};

TEST_F(LowerEngineThreads, BanksLoadPostedEventsAreHeardStreamedMusicPlaysAndTheBankUnloadsWhilePlaying) {
  EXPECT_EQ(quill::test::SettledThreadCount(m_threadsBefore + 3) - m_threadsBefore, 3) << "the audio, bank and I/O threads";
  LoadInitBank();
  SndUniqueID mainID = 0;
  const SndUniqueID streamedMusic = EventOf(qt::SampleSoundKind::Music);
  const SndUniqueID bankMusic = EventOf(qt::SampleSoundKind::Music, 1);
  const SndUniqueID effect = EventOf(qt::SampleSoundKind::Effect);
  const SndUniqueID voice = EventOf(qt::SampleSoundKind::Voice);
  ASSERT_NE(streamedMusic, 0u);
  ASSERT_NE(bankMusic, 0u);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    BankCallbacks::Clear();
    ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, &BankCallbacks::Record, nullptr,
                                         kSndInvalidPoolId, mainID),
              SND_Success);
    ASSERT_EQ(BankCallbacks::WaitFor(1).size(), 1u) << "the bank thread loaded the bank";
    ASSERT_EQ(BankCallbacks::Calls()[0].result, SND_Success);

    capture.ClearRecords();
    std::vector<SndPlayingID> music;
    music.push_back(SND::SoundEngine::PostEvent(streamedMusic, kGameObject));
    music.push_back(SND::SoundEngine::PostEvent(bankMusic, kGameObject));
    EXPECT_NE(SND::SoundEngine::PostEvent(effect, kGameObject), 0u);
    EXPECT_NE(SND::SoundEngine::PostEvent(voice, kGameObject), 0u);
    for (const SndPlayingID id : music) {
      EXPECT_NE(id, 0u);
    }
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    EXPECT_TRUE(Eventually([&] { return HeardBuffers() >= 20; })) << "heard " << HeardBuffers();

    // The loops stop; the short sounds may still play as their bank goes.
    for (const SndPlayingID id : music) {
      SND::SoundEngine::StopPlayingID(id);
    }
    EXPECT_NE(SND::SoundEngine::PostEvent(effect, kGameObject), 0u);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    BankCallbacks::Clear();
    ASSERT_EQ(SND::SoundEngine::UnloadBank(qt::kSampleMainBankPath, &BankCallbacks::Record, nullptr),
              SND_Success);
    ASSERT_EQ(BankCallbacks::WaitFor(1).size(), 1u) << "the bank thread unloaded the bank";
    EXPECT_EQ(BankCallbacks::Calls()[0].result, SND_Success);
    EXPECT_TRUE(Eventually([] { return PlayingVoices() == 0; })) << "no voice outlives its bank";
    // Once nothing plays, the output is silence again.
    capture.ClearRecords();
    EXPECT_TRUE(Eventually([&] { return capture.Silences().size() >= 3; }));
  }
  EXPECT_EQ(SND::SoundEngine::UnregisterGameObj(kGameObject), SND_Success);
  ASSERT_EQ(SND::SoundEngine::UnloadBank(qt::kSampleInitBankPath), SND_Success);
}

} // namespace
