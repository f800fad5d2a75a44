// A game object's life around the sounds it plays, through the whole engine: registered,
// unregistered, registered again and unregistered all at once while its sounds play and
// end, with their callbacks and play positions. A bank from the bank writer holds a
// positioned looping sound and a short one, the frames run from the test's thread, and
// what is heard is read from the capture sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndNodePositioningWriter.h"
#include "tools/sound/SndSoundItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 14;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kLoopMedium = 500;
constexpr SndUniqueID kShortMedium = 501;
constexpr SndUniqueID kLoopSound = 70;
constexpr SndUniqueID kShortSound = 71;
constexpr SndUniqueID kLoopEvent = 90;
constexpr SndUniqueID kShortEvent = 91;
constexpr SndGameObjectID kEmitter = 2;

// The master, a positioned endless sound and a positioned sound of a few buffers, each
// played by an event of its own.
qt::SndBankWriter LifeBank() {
  qt::SndBankWriter writer = BankWithHeader(kBank);
  const BankMedia written =
      WriteBankMedia(writer, {{kLoopMedium, ::tools::WritePcmMedia(DcSamples(1, 48000, 4800, 8192)), 0},
                              {kShortMedium, ::tools::WritePcmMedia(DcSamples(1, 48000, 4096, 8192)), 0}});
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{})};
  const SndUniqueID sounds[] = {kLoopSound, kShortSound};
  for (size_t i = 0; i < 2; ++i) {
    qt::SndSoundDesc sound;
    sound.source = written.Source(i, kBank);
    sound.node.outputBusID = kMaster;
    sound.node.positioning = qt::PositioningPart(qt::GameDefinedPositioning(0));
    sound.loopCount = i == 0 ? 0 : 1; // endless, once
    items.push_back(qt::SoundItem(sounds[i], sound));
  }
  AddPlayEvent(items, kLoopEvent, 80, kLoopSound, kBank);
  AddPlayEvent(items, kShortEvent, 81, kShortSound, kBank);
  writer.Hierarchy(items);
  return writer;
}

SndSoundPosition At(float x) {
  SndSoundPosition p{};
  p.position = {x, 0.0f, 0.0f};
  p.orientation = {0.0f, 0.0f, 1.0f};
  return p;
}

// What the game's callback was told.
struct Told {
  std::vector<SndGameObjectID> endsOf;
  std::vector<SndPlayingID> ended;
};

void Note(SndCallbackType type, SndCallbackInfo* info) {
  if (type == SndCallback_EndOfEvent) {
    auto* const told = static_cast<Told*>(info->pCookie);
    told->endsOf.push_back(info->gameObjID);
    told->ended.push_back(static_cast<SndEventCallbackInfo*>(info)->playingID);
  }
}

class GameObjectLife : public EngineOverFolderFixture {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWithBank(LifeBank(), kBank, kEmitter));
    FramesFromTheTest();
  }

  bool FramesUntilQuiet(int frames) {
    for (int i = 0; i < frames && PlayingVoices() != 0; ++i) {
      Frame();
    }
    return PlayingVoices() == 0;
  }
  static uint32_t Registered() {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    return g_pRegistryMgr->GetNumObjects();
  }
};

// Unregistered while it plays, the object's sound stays where it was last heard, a
// position given to the ID afterwards reaches nothing, and the sound's end still calls
// back with the object's ID and gives back its play position.
TEST_F(GameObjectLife, AnObjectUnregisteredWhileItPlaysKeepsItsLastPositionUntilTheSoundEnds) {
  Told told;
  ASSERT_EQ(SND::SoundEngine::SetPosition(kEmitter, At(10.0f)), SND_Success);
  const SndPlayingID loop = SND::SoundEngine::PostEvent(
      kLoopEvent, kEmitter, SndCallback_EndOfEvent | SndCallback_EnableGetSourcePlayPosition, &Note, &told);
  ASSERT_NE(loop, 0u);
  const Sides before = Settled();
  ASSERT_GT(std::abs(before.left - before.right), 0.01f) << "the sound is not to one side";
  ASSERT_EQ(SND::SoundEngine::UnregisterGameObj(kEmitter), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetPosition(kEmitter, At(-10.0f)), SND_Success);
  const Sides after = Settled();
  EXPECT_FLOAT_EQ(after.left, before.left);
  EXPECT_FLOAT_EQ(after.right, before.right);
  int32_t ms = 0;
  EXPECT_EQ(SND::SoundEngine::GetSourcePlayPosition(loop, &ms, false), SND_Success);
  SND::SoundEngine::StopPlayingID(loop);
  EXPECT_TRUE(FramesUntilQuiet(20));
  Frame();
  EXPECT_EQ(told.ended, std::vector<SndPlayingID>{loop});
  EXPECT_EQ(told.endsOf, std::vector<SndGameObjectID>{kEmitter});
  EXPECT_EQ(SND::SoundEngine::GetSourcePlayPosition(loop, &ms, false), SND_Fail);
  EXPECT_EQ(g_pPositionRepository->GetNumEntries(), 0u);
  EXPECT_EQ(Registered(), 1u); // game object 0
}

// What the game does to the emitter while two of its short sounds, posted one frame
// apart, play and end.
struct GoesCase {
  const char* name;
  void (*change)();
  uint32_t registeredAfter; // game object 0 included
};

void PrintTo(const GoesCase& c, std::ostream* os) {
  *os << c.name;
}

class ObjectGoesWhileItsSoundsEnd : public GameObjectLife, public ::testing::WithParamInterface<GoesCase> {};

TEST_P(ObjectGoesWhileItsSoundsEnd, EverySoundEndsOnceAndLeavesNothingBehind) {
  Told told;
  const uint32_t flags = SndCallback_EndOfEvent | SndCallback_EnableGetSourcePlayPosition;
  const SndPlayingID first = SND::SoundEngine::PostEvent(kShortEvent, kEmitter, flags, &Note, &told);
  Frame();
  ASSERT_EQ(PlayingVoices(), 1u);
  GetParam().change();
  const SndPlayingID second = SND::SoundEngine::PostEvent(kShortEvent, kEmitter, flags, &Note, &told);
  GetParam().change();
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_TRUE(FramesUntilQuiet(60));
  Frame();
  std::vector<SndPlayingID> ended = told.ended;
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<SndPlayingID>{first, second}));
  EXPECT_EQ(told.endsOf, (std::vector<SndGameObjectID>{kEmitter, kEmitter}));
  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), 0u);
  EXPECT_EQ(g_pPositionRepository->GetNumEntries(), 0u);
  EXPECT_EQ(Registered(), GetParam().registeredAfter);
}

const GoesCase kGoes[] = {
    {"Unregistered", [] { SND::SoundEngine::UnregisterGameObj(kEmitter); }, 1},
    {"UnregisteredAll", [] { SND::SoundEngine::UnregisterAllGameObj(); }, 1},
    {"UnregisteredAndRegisteredAgain",
     [] {
       SND::SoundEngine::UnregisterGameObj(kEmitter);
       SND::SoundEngine::RegisterGameObj(kEmitter);
     },
     2},
    {"RegisteredTwice",
     [] {
       SND::SoundEngine::RegisterGameObj(kEmitter);
       SND::SoundEngine::RegisterGameObj(kEmitter);
     },
     2},
    {"MovedThenUnregisteredTwice",
     [] {
       SND::SoundEngine::SetPosition(kEmitter, At(-10.0f));
       SND::SoundEngine::SetActiveListeners(kEmitter, 3);
       SND::SoundEngine::UnregisterGameObj(kEmitter);
       SND::SoundEngine::UnregisterGameObj(kEmitter);
     },
     1},
};

INSTANTIATE_TEST_SUITE_P(Changes, ObjectGoesWhileItsSoundsEnd, ::testing::ValuesIn(kGoes),
                         [](const ::testing::TestParamInfo<GoesCase>& info) {
                           return std::string(info.param.name);
                         });

// Hundreds of objects sharing the registry's buckets, some unregistered one by one and
// the rest all at once while their sounds play: every post ends once, only game object
// 0 stays.
TEST_F(GameObjectLife, ManyObjectsUnregisteredWhileTheyPlayEachEndOnce) {
  Told told;
  constexpr SndGameObjectID kFirst = 100;
  constexpr uint32_t kCount = 600;
  for (SndGameObjectID id = kFirst; id < kFirst + kCount; ++id) {
    ASSERT_EQ(SND::SoundEngine::RegisterGameObj(id), SND_Success);
    ASSERT_EQ(SND::SoundEngine::SetPosition(id, At(static_cast<float>(id % 20) - 10.0f)), SND_Success);
    ASSERT_NE(SND::SoundEngine::PostEvent(id % 2 != 0 ? kShortEvent : kLoopEvent, id, SndCallback_EndOfEvent,
                                          &Note, &told),
              0u);
    if (id % 97 == 0) {
      Frame();
    }
  }
  Frame();
  EXPECT_EQ(Registered(), kCount + 2);
  for (SndGameObjectID id = kFirst; id < kFirst + kCount; id += 3) {
    ASSERT_EQ(SND::SoundEngine::UnregisterGameObj(id), SND_Success);
  }
  Frame();
  SND::SoundEngine::UnregisterAllGameObj();
  Frame();
  EXPECT_EQ(Registered(), 1u);
  SND::SoundEngine::StopAll();
  EXPECT_TRUE(FramesUntilQuiet(50));
  Frame();
  EXPECT_EQ(told.ended.size(), kCount);
  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), 0u);
}

// A sequence keeps the object it was opened on through an unregistration, a new
// registration of the ID and an unregistration of every object, and ends once closed.
TEST_F(GameObjectLife, ASequenceOfAnObjectThatGoesPlaysOnAndEndsOnce) {
  Told told;
  const SndPlayingID sequence =
      SND::SoundEngine::DynamicSequence::Open(kEmitter, SndCallback_EndOfEvent, &Note, &told);
  ASSERT_NE(sequence, 0u);
  SND::SoundEngine::DynamicSequence::Playlist* const list =
      SND::SoundEngine::DynamicSequence::LockPlaylist(sequence);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->Enqueue(kShortSound));
  ASSERT_TRUE(list->Enqueue(kShortSound));
  ASSERT_EQ(SND::SoundEngine::DynamicSequence::UnlockPlaylist(sequence), SND_Success);
  ASSERT_EQ(SND::SoundEngine::DynamicSequence::Play(sequence), SND_Success);
  Frame();
  ASSERT_EQ(SND::SoundEngine::UnregisterGameObj(kEmitter), SND_Success);
  ASSERT_EQ(SND::SoundEngine::RegisterGameObj(kEmitter), SND_Success);
  ASSERT_EQ(SND::SoundEngine::DynamicSequence::Close(sequence), SND_Success);
  SND::SoundEngine::UnregisterAllGameObj();
  EXPECT_TRUE(FramesUntilQuiet(60));
  Frame();
  EXPECT_EQ(told.ended, std::vector<SndPlayingID>{sequence});
  EXPECT_EQ(told.endsOf, std::vector<SndGameObjectID>{kEmitter});
  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), 0u);
}

// What the game sets on an ID before registering it is lost: the object registered
// afterwards starts from the defaults.
TEST_F(GameObjectLife, SettingsGivenBeforeRegisteringReachNothing) {
  constexpr SndGameObjectID kLate = 77;
  ASSERT_EQ(SND::SoundEngine::SetActiveListeners(kLate, 0), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetPosition(kLate, At(10.0f)), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetObjectObstructionAndOcclusion(kLate, 0, 1.0f, 1.0f), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetGameObjectDryLevelValue(kLate, 0.0f), SND_Success);
  ASSERT_EQ(SND::SoundEngine::RegisterGameObj(kLate), SND_Success);
  Frame();
  const plat::CriticalSectionLock lock(g_SndMainLock);
  CSndRegisteredObj* const obj = g_pRegistryMgr->GetObjAndAddref(kLate);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->GetActiveListeners(), 1u);
  EXPECT_EQ(obj->GetNumPositions(), 0u);
  EXPECT_EQ(obj->GetObstruction(0), 0u);
  EXPECT_EQ(obj->GetDryLevel(), 1.0f);
  obj->Release();
}

// Game threads register, move, post on and unregister objects while the audio thread
// runs the frames: every post ends once, and nothing is left once all is stopped.
class GameObjectLifeThreaded : public EngineOverFolderFixture {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWithBank(LifeBank(), kBank, kEmitter));
  }

  static void CountEnd(SndCallbackType type, SndCallbackInfo* info) {
    if (type == SndCallback_EndOfEvent) {
      static_cast<std::atomic<int>*>(info->pCookie)->fetch_add(1);
    }
  }
};

TEST_F(GameObjectLifeThreaded, ObjectsComeAndGoFromGameThreadsWhileTheyPlay) {
  constexpr int kThreads = 3;
  constexpr int kRounds = 150;
  std::atomic<int> posted{0};
  std::atomic<int> ends{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &posted, &ends] {
      for (int round = 0; round < kRounds; ++round) {
        const SndGameObjectID id = 1000 + static_cast<SndGameObjectID>(t * 10 + round % 7);
        static_cast<void>(SND::SoundEngine::RegisterGameObj(id));
        static_cast<void>(SND::SoundEngine::SetPosition(id, At(static_cast<float>(round % 5))));
        const uint32_t flags = SndCallback_EndOfEvent | SndCallback_EnableGetSourcePlayPosition;
        const SndPlayingID played = SND::SoundEngine::PostEvent(round % 2 != 0 ? kShortEvent : kLoopEvent, id,
                                                                flags, &CountEnd, &ends);
        posted.fetch_add(played != 0 ? 1 : 0);
        int32_t ms = 0;
        static_cast<void>(SND::SoundEngine::GetSourcePlayPosition(played, &ms));
        static_cast<void>(SND::SoundEngine::SetActiveListeners(id, 3));
        if (round % 3 == 0) {
          static_cast<void>(SND::SoundEngine::UnregisterGameObj(id));
        }
        if (round % 50 == 49) {
          static_cast<void>(SND::SoundEngine::UnregisterAllGameObj());
        }
        static_cast<void>(SND::SoundEngine::RenderAudio());
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  FramesFromTheTest();
  SND::SoundEngine::StopAll();
  for (int i = 0; i < 200 && g_pPlayingMgr->GetNumItems() != 0; ++i) {
    Frame();
  }
  EXPECT_EQ(ends.load(), posted.load());
  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), 0u);
  EXPECT_EQ(g_pPositionRepository->GetNumEntries(), 0u);
}

// Game threads open dynamic sequences on objects that come and go, edit their playlists
// while the audio thread takes items from them, drive them and close them: every
// sequence ends once, and nothing is left once all is stopped.
TEST_F(GameObjectLifeThreaded, SequencesEditedAndClosedFromGameThreadsWhileTheyPlay) {
  namespace Seq = SND::SoundEngine::DynamicSequence;
  constexpr int kThreads = 3;
  constexpr int kRounds = 60;
  std::atomic<int> opened{0};
  std::atomic<int> ends{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &opened, &ends] {
      for (int round = 0; round < kRounds; ++round) {
        const SndGameObjectID id = 2000 + static_cast<SndGameObjectID>(t * 10 + round % 3);
        static_cast<void>(SND::SoundEngine::RegisterGameObj(id));
        const SndPlayingID sequence = Seq::Open(id, SndCallback_EndOfEvent, &CountEnd, &ends,
                                                round % 2 != 0 ? Seq::DynamicSequenceType_NormalTransition
                                                               : Seq::DynamicSequenceType_SampleAccurate);
        opened.fetch_add(sequence != 0 ? 1 : 0);
        static_cast<void>(Seq::Play(sequence));
        static_cast<void>(SND::SoundEngine::RenderAudio());
        for (int edit = 0; edit < 4; ++edit) {
          Seq::Playlist* const playlist = Seq::LockPlaylist(sequence);
          if (playlist != nullptr) {
            static_cast<void>(playlist->Enqueue(edit % 3 == 2 ? 0 : kShortSound, edit * 7));
            static_cast<void>(playlist->Enqueue(kShortSound));
            if ((round + edit) % 3 == 0) {
              playlist->Erase(0);
            }
            if ((round + edit) % 5 == 0) {
              playlist->Clear();
            }
            static_cast<void>(Seq::UnlockPlaylist(sequence));
          }
          switch ((round + edit) % 6) {
          case 0:
            static_cast<void>(Seq::Pause(sequence, 10));
            static_cast<void>(Seq::Resume(sequence));
            break;
          case 1:
            static_cast<void>(Seq::Break(sequence));
            static_cast<void>(Seq::Play(sequence));
            break;
          case 2:
            static_cast<void>(Seq::Stop(sequence));
            static_cast<void>(Seq::Play(sequence, 5));
            break;
          default:
            break;
          }
          if (edit == 2 && round % 4 == 0) {
            static_cast<void>(SND::SoundEngine::UnregisterGameObj(id));
          }
          static_cast<void>(SND::SoundEngine::RenderAudio());
        }
        EXPECT_EQ(Seq::Close(sequence), sequence != 0 ? SND_Success : SND_Fail);
        EXPECT_EQ(Seq::Play(sequence), SND_Fail) << "a command after Close";
        static_cast<void>(SND::SoundEngine::RenderAudio());
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  FramesFromTheTest();
  SND::SoundEngine::StopAll();
  for (int i = 0; i < 200 && g_pPlayingMgr->GetNumItems() != 0; ++i) {
    Frame();
  }
  EXPECT_EQ(ends.load(), opened.load());
  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), 0u);
}

} // namespace
} // namespace quill::test
