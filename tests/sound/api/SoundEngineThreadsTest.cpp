// The engine's public calls from several of the game's threads at once, racing each
// other and the engine's own threads: a bank unloaded while another thread posts its
// events, a game object unregistered while its events start, a playing ID stopped from
// its own callback. Nothing may crash or race (the TSan build runs this), every post
// that got a playing ID ends once, and nothing is left playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "../pipeline/lower/SampleEngineFixture.h"
#include "support/sound/BankEngineFixture.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

class CallsRacing : public SampleEngineFixture {
protected:
  static constexpr int kObjects = 4;
  static constexpr SndGameObjectID kFirstObject = 200;
  static constexpr SndUniqueID kSwitchGroup = 0x5A17C401;
  static constexpr SndUniqueID kSwitchStates[] = {0x5A17C402, 0x5A17C403};

  // Ends are counted; a sound whose duration is known is stopped from its own callback.
  static void OnCallback(SndCallbackType type, SndCallbackInfo* info) {
    auto* const ends = static_cast<std::atomic<int>*>(info->pCookie);
    if (type == SndCallback_EndOfEvent) {
      ends->fetch_add(1);
    } else if (type == SndCallback_Duration) {
      SND::SoundEngine::StopPlayingID(static_cast<SndEventCallbackInfo*>(info)->playingID);
    }
  }
};

TEST_F(CallsRacing, PostsUnloadsUnregistersAndStopsFromManyThreads) {
  LoadInitBank();
  SndUniqueID mainID = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, mainID), SND_Success);
  const SndUniqueID events[] = {EventOf(qt::SampleSoundKind::Effect), EventOf(qt::SampleSoundKind::Voice),
                                EventOf(qt::SampleSoundKind::Music)};
  for (int o = 0; o < kObjects; ++o) {
    ASSERT_EQ(SND::SoundEngine::RegisterGameObj(kFirstObject + o), SND_Success);
  }
  std::atomic<int> ends{0};
  std::atomic<int> started{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;

  // Two posters, each on objects of its own, some asking for the duration callback.
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 80; ++round) {
        const SndGameObjectID obj = kFirstObject + (round + t) % kObjects;
        uint32_t flags = SndCallback_EndOfEvent;
        if (round % 4 == 0) {
          flags |= SndCallback_Duration;
        }
        const SndPlayingID id =
            SND::SoundEngine::PostEvent(events[(round + t) % 3], obj, flags, &OnCallback, &ends);
        started.fetch_add(id != 0 ? 1 : 0);
        if (round % 5 == 1) {
          SND::SoundEngine::StopPlayingID(id, round % 3);
        }
        static_cast<void>(SND::SoundEngine::RenderAudio());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  // The objects' owner: unregisters and registers them again, sets their syncs.
  threads.emplace_back([&] {
    for (int round = 0; !done.load(); ++round) {
      const SndGameObjectID obj = kFirstObject + round % kObjects;
      static_cast<void>(SND::SoundEngine::SetSwitch(kSwitchGroup, kSwitchStates[round % 2], obj));
      static_cast<void>(SND::SoundEngine::SetRTPCValue(qt::kSampleEffectsVolume, 50.0f + round % 50, obj));
      static_cast<void>(SND::SoundEngine::UnregisterGameObj(obj));
      static_cast<void>(SND::SoundEngine::RenderAudio());
      static_cast<void>(SND::SoundEngine::RegisterGameObj(obj));
      if (round % 7 == 0) {
        SND::SoundEngine::StopAll(obj);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The bank's owner: takes the main bank away and loads it again under the posts.
  threads.emplace_back([&] {
    for (int round = 0; round < 6; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      SndMemPoolId pool = kSndInvalidPoolId;
      EXPECT_EQ(SND::SoundEngine::UnloadBank(mainID, &pool), SND_Success);
      SndUniqueID again = 0;
      EXPECT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, again), SND_Success);
      if (round == 3) {
        SND::SoundEngine::StopAll();
      }
    }
  });
  for (size_t i = 0; i < threads.size(); ++i) {
    if (i == 2) {
      continue;
    }
    threads[i].join();
  }
  done = true;
  threads[2].join();
  SND::SoundEngine::StopAll();
  EXPECT_TRUE(Eventually([] { return PlayingVoices() == 0; }));
  EXPECT_TRUE(Eventually([&] { return ends.load() >= started.load(); }))
      << ends.load() << " of " << started.load() << " ended";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ends.load(), started.load()) << "an event ended twice";
  EXPECT_EQ(SND::SoundEngine::UnregisterAllGameObj(), SND_Success);
}

// Preparations race the loads, unloads and posts: events prepared and unprepared, the
// main bank prepared with its media and given back, game syncs prepared, while another
// thread unloads and loads the main bank under the posts. Every preparation given back
// and every bank unloaded, nothing of the banks or their media is left.
TEST_F(CallsRacing, PreparationsRaceLoadsUnloadsAndPosts) {
  LoadInitBank();
  SndUniqueID mainID = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, mainID), SND_Success);
  SndUniqueID events[] = {EventOf(qt::SampleSoundKind::Effect), EventOf(qt::SampleSoundKind::Voice),
                          EventOf(qt::SampleSoundKind::Music)};
  ASSERT_EQ(SND::SoundEngine::RegisterGameObj(kFirstObject), SND_Success);
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int round = 0; !done.load(); ++round) {
      const SndPlayingID id = SND::SoundEngine::PostEvent(events[round % 3], kFirstObject);
      if (round % 3 == 1) {
        SND::SoundEngine::StopPlayingID(id);
      }
      static_cast<void>(SND::SoundEngine::RenderAudio());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Each preparation is given back by the thread that made it, once it succeeded.
  threads.emplace_back([&] {
    for (int round = 0; round < 30; ++round) {
      const uint32_t count = 1 + round % 3;
      if (SND::SoundEngine::PrepareEvent(Preparation_Load, events, count) == SND_Success) {
        static_cast<void>(SND::SoundEngine::RenderAudio());
        EXPECT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Unload, events, count), SND_Success);
      }
    }
  });
  threads.emplace_back([&] {
    for (int round = 0; round < 30; ++round) {
      const SndBankContent content = round % 2 == 0 ? SndBankContent_All : SndBankContent_StructureOnly;
      const SNDRESULT prepared = SND::SoundEngine::PrepareBank(Preparation_Load, mainID, content);
      if (prepared == SND_Success || prepared == SND_BankAlreadyLoaded) {
        EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, mainID), SND_Success);
      }
      const SndUniqueID state = kSwitchStates[round % 2];
      if (SND::SoundEngine::PrepareGameSyncs(Preparation_Load, SndGroupType::Switch, kSwitchGroup, &state,
                                             1) == SND_Success) {
        EXPECT_EQ(SND::SoundEngine::PrepareGameSyncs(Preparation_Unload, SndGroupType::Switch, kSwitchGroup,
                                                     &state, 1),
                  SND_Success);
      }
    }
  });
  threads.emplace_back([&] {
    for (int round = 0; round < 8; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(SND::SoundEngine::UnloadBank(mainID), SND_Success);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      SndUniqueID again = 0;
      EXPECT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, again), SND_Success);
    }
  });
  for (size_t i = 1; i < threads.size(); ++i) {
    threads[i].join();
  }
  done = true;
  threads[0].join();
  SND::SoundEngine::StopAll();
  EXPECT_TRUE(Eventually([] { return PlayingVoices() == 0; }));
  EXPECT_EQ(SND::SoundEngine::ClearBanks(), SND_Success);
  EXPECT_EQ(g_pBankMgr->GetNumBanks(), 0u) << "a preparation or a load left a bank behind";
  EXPECT_EQ(g_pBankMgr->GetNumMediaEntries(), 0u) << "a preparation or a load left media behind";
  EXPECT_EQ(SND::SoundEngine::UnregisterAllGameObj(), SND_Success);
}

} // namespace
} // namespace quill::test
