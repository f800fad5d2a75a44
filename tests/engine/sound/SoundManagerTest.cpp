/*
 * Checks CSoundManager by comparing the calls it makes on a recording sound engine, kept as lines
 * of text, with expected lists. The fixture puts that engine among the game services and builds a
 * manager over it; a test then starts the manager, usually drops the start's calls, acts, and
 * compares what was logged since. Parameterized suites vary the engine's answers, the sound
 * numbers and the volumes. Two tests do without the fixture: one runs a manager with no engine,
 * the other lets a manager open real files in a temporary folder.
 */
#include "engine/sound/CSoundManager.h"
#include "engine/sound/SoundRegistrations.h"
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "support/TempDir.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/ScopedGameServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quill::test::RecordingSoundEngine;
using Calls = std::vector<std::string>;

// A manager of the test's own over a recording engine installed among the services.
class SoundManagerTest : public ::testing::Test {
protected:
  // Leaves the log empty, so that a test's expected list holds just the calls made after the
  // start. Tests that check the start's own calls use manager.Start() directly.
  void Start() {
    manager.Start();
    engine.calls.clear();
  }
  // The calls from the first one equal to `from` (inclusive) up to `to` (exclusive).
  Calls Between(const std::string& from, const std::string& to) const {
    // If `from` was not logged, both iterators end up at the end and the result is empty; callers
    // assert that it is not before they erase its first entry.
    const auto begin = std::find(engine.calls.begin(), engine.calls.end(), from);
    // The search begins at `from`, so an earlier `to` does not count. If none follows, the range
    // runs to the end of the log.
    const auto end = std::find(begin, engine.calls.end(), to);
    return {begin, end};
  }

  // The order of these members matters: they are built from top to bottom and destroyed from
  // bottom to top, so the engine outlives both the services that point to it and the manager that
  // calls it.
  RecordingSoundEngine engine;
  quill::test::ScopedGameServices services{quill::test::WithSoundEngine(&engine)};
  CSoundManager manager;
};

// Compared as a whole, so an added, missing or moved call fails the test. Memory and streaming
// come up before Init, music after it, and the plug-ins and the codec are registered before the
// banks load.
const Calls kStartCalls = {
    "MemoryMgrInit 20",
    "StreamMgrGetDefaultSettings",
    "StreamMgrCreate",
    "StreamMgrGetDefaultDeviceSettings",
    "GetFileLocationResolver",
    "SetFileLocationResolver set",
    "StreamMgrCreateDevice",
    "GetDefaultInitSettings",
    "GetDefaultPlatformInitSettings",
    "Init",
    "MusicGetDefaultInitSettings",
    "MusicInit",
    "RegisterPlugin 3 0 118",
    "RegisterPlugin 3 0 116",
    "RegisterPlugin 3 0 105",
    "RegisterPlugin 3 0 106",
    "RegisterPlugin 3 0 110",
    "RegisterCodec 0 4",
    "RegisterPlugin 2 0 200",
    "SetListenerPipeline 0 1 0",
    "RegisterGameObj 1",
    "LoadBank Source/Audio/Banks/Windows/Init.bnk -1",
    "LoadBank Source/Audio/Banks/Windows/SoundBank.bnk -1",
    // Master 100, the others still 0; then the others 50.
    "SetRTPCValue 0x55E7C8D3 0 0xFFFFFFFF",
    "SetRTPCValue 0xC7B0617C 0 0xFFFFFFFF",
    "SetRTPCValue 0xDE3D66BA 0 0xFFFFFFFF",
    "SetRTPCValue 0x55E7C8D3 50 0xFFFFFFFF",
    "SetRTPCValue 0xC7B0617C 50 0xFFFFFFFF",
    "SetRTPCValue 0xDE3D66BA 50 0xFFFFFFFF",
};

// Broadly the start undone, but the banks go in the order they were loaded, 100 and then 101. The
// event is posted first, while the banks and the game object still exist. IsInitialized decides
// whether Term follows, and GetFileLocationResolver whether the resolver is cleared.
const Calls kStopCalls = {
    "PostEvent 0x1AF954E9 1",
    "UnloadBank 100",
    "UnloadBank 101",
    "UnregisterAllGameObj",
    "RenderAudio",
    "MusicTerm",
    "IsInitialized",
    "Term",
    "GetFileLocationResolver",
    "SetFileLocationResolver none",
    "StreamMgrDestroyDevice 7",
    "StreamMgrDestroy",
    "MemoryMgrTerm",
};

TEST_F(SoundManagerTest, StartsTheEngineInItsOrder) {
  manager.Start();
  EXPECT_EQ(engine.calls, kStartCalls);
  // The manager itself is both the resolver and the device's I/O hook. The cast names the base
  // whose address the engine was given, which with several bases can differ from the manager's own
  // address.
  EXPECT_EQ(engine.resolver, static_cast<SND::StreamMgr::ISndFileLocationResolver*>(&manager));
  EXPECT_EQ(engine.deviceHook, static_cast<SND::StreamMgr::ISndIOHookBlocking*>(&manager));
  EXPECT_EQ(manager.DeviceId(), 7u);
  EXPECT_EQ(manager.InitBankId(), 100u);
  EXPECT_EQ(manager.MainBankId(), 101u);
  // Object 1 is the one registered during the start, so ids for further objects begin at 2.
  EXPECT_EQ(manager.DefaultGameObject(), 1u);
  EXPECT_EQ(manager.NextGameObjectId(), 2u);
  EXPECT_EQ(manager.GetVolume(IGameSound::Volume::Master), 100);
  EXPECT_EQ(manager.GetVolume(IGameSound::Volume::Voices), 50);
}

TEST_F(SoundManagerTest, RegistersEachBuiltInEffectAndCodecWithItsOwnFunctions) {
  manager.Start();
  const std::size_t effects = std::size(SND::kSndBuiltinEffects);
  // The log of plug-ins keeps the order of registration: entry i must be effect i of the table,
  // and the sources follow from index `effects` on. The size is asserted first because the
  // indexing below relies on it.
  ASSERT_EQ(engine.plugins.size(), effects + std::size(SND::kSndBuiltinSources));
  for (std::size_t i = 0; i < effects; ++i) {
    EXPECT_EQ(engine.plugins[i].first, SND::kSndBuiltinEffects[i].pCreate) << i;
    EXPECT_EQ(engine.plugins[i].second, SND::kSndBuiltinEffects[i].pCreateParams) << i;
  }
  // The audio-input source last, after the codec.
  EXPECT_EQ(engine.plugins[effects].first, &SND::CreateAudioInputSource);
  EXPECT_EQ(engine.plugins[effects].second, &SND::CreateAudioInputSourceParams);
  // The Vorbis codec after them, with its file source first.
  ASSERT_EQ(engine.codecs.size(), 1u);
  EXPECT_EQ(engine.codecs[0].first, &CreateVorbisFilePlugin);
  EXPECT_EQ(engine.codecs[0].second, &CreateVorbisBankPlugin);
  // One table, company 0 throughout.
  for (const SoundRegistration& r : kSoundRegistrations) {
    EXPECT_EQ(r.companyId, 0u);
  }
}

TEST_F(SoundManagerTest, StopsTheEngineInTheReverseOrderOnce) {
  Start();
  manager.Shutdown();
  EXPECT_EQ(engine.calls, kStopCalls);
  EXPECT_EQ(engine.resolver, nullptr);
  EXPECT_EQ(manager.DeviceId(), kSndInvalidDeviceId);
  EXPECT_FALSE(manager.Started());

  // A second stop, and the numbers of a stopped manager, reach no engine.
  engine.calls.clear();
  // PlayEvent(0) posts an event while the manager runs, so an empty log here shows that the
  // stopped manager drops it.
  manager.Stop();
  manager.PlayEvent(0);
  manager.ApplyVolumes();
  EXPECT_EQ(engine.calls, Calls{});
}

// With nothing brought up there is nothing to take down: the stop must depend on the manager
// having started, or it would end engine parts that never began.
TEST_F(SoundManagerTest, AStopWithoutAStartCallsNothing) {
  manager.Shutdown();
  EXPECT_EQ(engine.calls, Calls{});
}

TEST_F(SoundManagerTest, ASecondStartCallsNothing) {
  // The fixture's Start empties the log, so a repeated start would show up as a second run of
  // kStartCalls.
  Start();
  manager.Start();
  EXPECT_EQ(engine.calls, Calls{});
}

// The device part of the start and the end of the stop, as the engine answers.
struct EngineAnswers {
  const char* name;
  // Only the blocking scheduler gets a streaming device; with the deferred one the manager does
  // not install its resolver either.
  std::uint32_t scheduler;
  // kSndInvalidDeviceId plays a device that could not be created, which the stop must then not
  // destroy.
  std::uint32_t deviceId;
  // Another resolver is installed before the start. The manager must neither replace it nor clear
  // it at the stop.
  bool resolverTaken;
  // The engine's answer to IsInitialized; false must keep Term out of the stop.
  bool initialized;
  Calls startDevice; // after StreamMgrGetDefaultDeviceSettings
  Calls stopTail;    // after MusicTerm
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const EngineAnswers& c, std::ostream* out) {
  *out << c.name;
}

// Adds just the parameter interface, since TestWithParam would bring in ::testing::Test a second
// time beside the one the fixture already has.
class SoundManagerEngineTest : public SoundManagerTest,
                               public ::testing::WithParamInterface<EngineAnswers> {};

TEST_P(SoundManagerEngineTest, StartAndStopFollowTheEnginesAnswers) {
  const EngineAnswers& c = GetParam();
  engine.schedulerTypeFlags = c.scheduler;
  engine.deviceId = c.deviceId;
  engine.initialized = c.initialized;
  // Lives to the end of the test body and so past the Shutdown below, which still asks the engine
  // for its resolver.
  CSndDefaultIOHookBlocking other;
  if (c.resolverTaken) {
    engine.resolver = &other;
  }
  manager.Start();
  // The range includes its first call, which serves only as a marker and is erased before the
  // comparison. With the deferred scheduler nothing else is in it, which matches the empty
  // expected list.
  Calls device = Between("StreamMgrGetDefaultDeviceSettings", "GetDefaultInitSettings");
  ASSERT_FALSE(device.empty());
  device.erase(device.begin());
  EXPECT_EQ(device, c.startDevice);

  // The start logs some of the same calls, such as GetFileLocationResolver, so they are dropped
  // before the stop is recorded.
  engine.calls.clear();
  manager.Shutdown();
  Calls tail = Between("MusicTerm", "");
  ASSERT_FALSE(tail.empty());
  tail.erase(tail.begin());
  EXPECT_EQ(tail, c.stopTail);
}

// The first case is the plain run, and each later one changes a single answer from it, so the
// difference between the lists is the effect of that answer. In device_not_created, for example,
// the resolver was still set at the start, so it is cleared at the stop although no device is
// destroyed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundManagerEngineTest,
    ::testing::Values(
        EngineAnswers{"blocking",
                      kSndSchedulerBlocking,
                      7,
                      false,
                      true,
                      {"GetFileLocationResolver", "SetFileLocationResolver set", "StreamMgrCreateDevice"},
                      {"IsInitialized", "Term", "GetFileLocationResolver", "SetFileLocationResolver none",
                       "StreamMgrDestroyDevice 7", "StreamMgrDestroy", "MemoryMgrTerm"}},
        EngineAnswers{
            "deferred_scheduler_makes_no_device",
            kSndSchedulerDeferred,
            7,
            false,
            true,
            {},
            {"IsInitialized", "Term", "GetFileLocationResolver", "StreamMgrDestroy", "MemoryMgrTerm"}},
        EngineAnswers{"device_not_created",
                      kSndSchedulerBlocking,
                      kSndInvalidDeviceId,
                      false,
                      true,
                      {"GetFileLocationResolver", "SetFileLocationResolver set", "StreamMgrCreateDevice"},
                      {"IsInitialized", "Term", "GetFileLocationResolver", "SetFileLocationResolver none",
                       "StreamMgrDestroy", "MemoryMgrTerm"}},
        EngineAnswers{"another_resolver_stays",
                      kSndSchedulerBlocking,
                      7,
                      true,
                      true,
                      {"GetFileLocationResolver", "StreamMgrCreateDevice"},
                      {"IsInitialized", "Term", "GetFileLocationResolver", "StreamMgrDestroyDevice 7",
                       "StreamMgrDestroy", "MemoryMgrTerm"}},
        EngineAnswers{"engine_not_running_is_not_ended",
                      kSndSchedulerBlocking,
                      7,
                      false,
                      false,
                      {"GetFileLocationResolver", "SetFileLocationResolver set", "StreamMgrCreateDevice"},
                      {"IsInitialized", "GetFileLocationResolver", "SetFileLocationResolver none",
                       "StreamMgrDestroyDevice 7", "StreamMgrDestroy", "MemoryMgrTerm"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The game's sound numbers and what each posts (nothing: an empty text).
struct PostCase {
  const char* name;
  std::function<void(CSoundManager&)> play;
  std::string posted;
};

void PrintTo(const PostCase& c, std::ostream* out) {
  *out << c.name;
}

class SoundManagerPostTest : public SoundManagerTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(SoundManagerPostTest, PostsTheEventOfTheNumber) {
  Start();
  GetParam().play(manager);
  // The whole log is compared, so a number posts one event at most and causes no other engine
  // call.
  EXPECT_EQ(engine.calls, GetParam().posted.empty() ? Calls{} : Calls{GetParam().posted});
}

// Object 0 stands for the default object: PlaySound(66, 0) posts on 1, while PlaySound(66, 9)
// posts on 9. Cue codes and event indexes are separate numberings: cue 66 posts 0x9D45BB9B, index
// 66 posts 0x3CF16871. Indexes run from 0 to 84, so -1 and 85 post nothing, whereas index 64 is in
// range and its event id 0 is still posted.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SoundManagerPostTest,
    ::testing::Values(
        PostCase{"cue_1_is_66", [](CSoundManager& m) { m.PlaySound(1, 0); }, "PostEvent 0x9D45BB9B 1"},
        PostCase{"cue_2", [](CSoundManager& m) { m.PlaySound(2, 0); }, ""},
        PostCase{"cue_3_is_69", [](CSoundManager& m) { m.PlaySound(3, 5); }, "PostEvent 0x82620EB8 5"},
        PostCase{"cue_4_is_70", [](CSoundManager& m) { m.PlaySound(4, 0); }, "PostEvent 0x2560418D 1"},
        PostCase{"cue_65", [](CSoundManager& m) { m.PlaySound(65, 0); }, ""},
        PostCase{"cue_66", [](CSoundManager& m) { m.PlaySound(66, 0); }, "PostEvent 0x9D45BB9B 1"},
        PostCase{"cue_66_on_an_object", [](CSoundManager& m) { m.PlaySound(66, 9); },
                 "PostEvent 0x9D45BB9B 9"},
        PostCase{"cue_74", [](CSoundManager& m) { m.PlaySound(74, 0); }, ""},
        PostCase{"cue_81", [](CSoundManager& m) { m.PlaySound(81, 0); }, "PostEvent 0x1B221E8B 1"},
        PostCase{"cue_83", [](CSoundManager& m) { m.PlaySound(83, 0); }, ""},
        PostCase{"cue_84", [](CSoundManager& m) { m.PlaySound(84, 0); }, ""},
        PostCase{"tutorial_53", [](CSoundManager& m) { m.PlayTutorialSound(53); }, ""},
        PostCase{"tutorial_54", [](CSoundManager& m) { m.PlayTutorialSound(54); }, "PostEvent 0x0CF2D9D7 1"},
        PostCase{"tutorial_55", [](CSoundManager& m) { m.PlayTutorialSound(55); }, ""},
        PostCase{"tutorial_63", [](CSoundManager& m) { m.PlayTutorialSound(63); }, "PostEvent 0x546B70D6 1"},
        PostCase{"tutorial_64", [](CSoundManager& m) { m.PlayTutorialSound(64); }, ""},
        PostCase{"tutorial_prompt", [](CSoundManager& m) { m.PlayTutorialPrompt(3); },
                 "PostEvent 0x1AF954E9 3"},
        PostCase{"index_0", [](CSoundManager& m) { m.PlayEvent(0); }, "PostEvent 0x5AFAA375 1"},
        PostCase{"index_64_posts_0", [](CSoundManager& m) { m.PlayEvent(64); }, "PostEvent 0x00000000 1"},
        PostCase{"index_84", [](CSoundManager& m) { m.PlayEvent(84); }, "PostEvent 0x7A8EA57A 1"},
        PostCase{"index_85", [](CSoundManager& m) { m.PlayEvent(85); }, ""},
        PostCase{"index_minus_1", [](CSoundManager& m) { m.PlayEvent(-1); }, ""},
        PostCase{"index_66_on_an_object", [](CSoundManager& m) { m.PlayEventOnObject(7, 66); },
                 "PostEvent 0x3CF16871 7"},
        PostCase{"index_85_on_an_object", [](CSoundManager& m) { m.PlayEventOnObject(7, 85); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct VolumeCase {
  const char* name;
  // Percentages. The last three reach the engine multiplied by master / 100.
  std::int32_t master, music, effects, voices;
  Calls set;
};

void PrintTo(const VolumeCase& c, std::ostream* out) {
  *out << c.name;
}

class SoundManagerVolumeTest : public SoundManagerTest, public ::testing::WithParamInterface<VolumeCase> {};

// The expected list holds only the three calls of one ApplyVolumes, so the four SetVolume calls
// must store their values without reaching the engine.
TEST_P(SoundManagerVolumeTest, EachVolumeIsScaledByTheMaster) {
  Start();
  const VolumeCase& c = GetParam();
  manager.SetVolume(IGameSound::Volume::Master, c.master);
  manager.SetVolume(IGameSound::Volume::Music, c.music);
  manager.SetVolume(IGameSound::Volume::Effects, c.effects);
  manager.SetVolume(IGameSound::Volume::Voices, c.voices);
  manager.ApplyVolumes();
  EXPECT_EQ(engine.calls, c.set);
}

// The three ids are music, effects and voices, in that order. With master 50, music 80 becomes 80
// * 50 / 100 = 40, effects 50 become 25 and voices 10 become 5. With master 75, music 10 becomes
// 7.5, so the result must not be cut to a whole number.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundManagerVolumeTest,
    ::testing::Values(
        VolumeCase{"master_100",
                   100,
                   50,
                   50,
                   50,
                   {"SetRTPCValue 0x55E7C8D3 50 0xFFFFFFFF", "SetRTPCValue 0xC7B0617C 50 0xFFFFFFFF",
                    "SetRTPCValue 0xDE3D66BA 50 0xFFFFFFFF"}},
        VolumeCase{"master_50_music_80",
                   50,
                   80,
                   50,
                   10,
                   {"SetRTPCValue 0x55E7C8D3 40 0xFFFFFFFF", "SetRTPCValue 0xC7B0617C 25 0xFFFFFFFF",
                    "SetRTPCValue 0xDE3D66BA 5 0xFFFFFFFF"}},
        VolumeCase{"master_0",
                   0,
                   80,
                   100,
                   30,
                   {"SetRTPCValue 0x55E7C8D3 0 0xFFFFFFFF", "SetRTPCValue 0xC7B0617C 0 0xFFFFFFFF",
                    "SetRTPCValue 0xDE3D66BA 0 0xFFFFFFFF"}},
        VolumeCase{"master_75_music_10",
                   75,
                   10,
                   0,
                   100,
                   {"SetRTPCValue 0x55E7C8D3 7.5 0xFFFFFFFF", "SetRTPCValue 0xC7B0617C 0 0xFFFFFFFF",
                    "SetRTPCValue 0xDE3D66BA 75 0xFFFFFFFF"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundManagerTest, SoundMakingObjectsTakeIdsFromTwoUpward) {
  Start();
  EXPECT_EQ(manager.RegisterGameObject(), 2u);
  EXPECT_EQ(manager.RegisterGameObject(), 3u);
  EXPECT_EQ(manager.NextGameObjectId(), 4u);
  // Each registration also sets the new object's attenuation to 1, right after the object is made
  // known to the engine.
  EXPECT_EQ(engine.calls,
            (Calls{"RegisterGameObj 2", "SetAttenuation 2 1", "RegisterGameObj 3", "SetAttenuation 3 1"}));
}

// Until the game holds a sound engine the manager keeps its numbers and calls nothing.
TEST(SoundManagerWithoutEngineTest, KeepsItsNumbersAndCallsNothing) {
  // A null engine among the services: the start must cope with it and still count as a start.
  quill::test::ScopedGameServices services{quill::test::WithSoundEngine(nullptr)};
  CSoundManager manager;
  manager.Start();
  EXPECT_TRUE(manager.Started());
  EXPECT_EQ(manager.DefaultGameObject(), 1u);
  // The ids come from the manager's own counter, so they are handed out even with no engine to
  // register them with.
  EXPECT_EQ(manager.RegisterGameObject(), 2u);
  manager.PlayEvent(3);
  manager.PlaySound(66, 0);
  manager.ApplyVolumes();

  // An engine installed later is not the one the manager started with.
  RecordingSoundEngine late;
  quill::test::ScopedGameServices withLate{quill::test::WithSoundEngine(&late)};
  manager.PlayEvent(3);
  // The manager keeps to what it found at its start. If it looked the engine up anew here, the
  // stop would take down an engine that never got the start's calls.
  manager.Shutdown();
  EXPECT_FALSE(manager.Started());
  EXPECT_EQ(late.calls, Calls{});
}

// The manager resolves the banks' names itself, relative to the working folder, with
// the letter case of the names on disk left to the platform.
TEST(SoundManagerFilesTest, FindsBothBanksRelativeToTheWorkingFolder) {
  quill::test::TempDir dir;
  dir.Write("Source/Audio/Banks/Windows/Init.bnk", "init");
  // The name differs in case from the SoundBank.bnk asked for below, and the open must succeed all
  // the same.
  dir.Write("Source/Audio/Banks/Windows/soundbank.bnk", "main bank");
  quill::test::ScopedWorkingDir cwd(dir.Path());
  // Never started and given no engine: opening files depends on neither.
  CSoundManager manager;
  SND::StreamMgr::ISndFileLocationResolver& resolver = manager;

  struct Bank {
    const char16_t* name;
    // The length of the text written above, 4 for "init" and 9 for "main bank", so a match also
    // shows that the right file was opened.
    std::int64_t size;
  };
  for (const Bank bank : {Bank{u"Source/Audio/Banks/Windows/Init.bnk", 4},
                          Bank{u"Source/Audio/Banks/Windows/SoundBank.bnk", 9}}) {
    SndFileSystemFlags flags;
    flags.codecId = kSndCodecBank;
    // Begins as false, so the true expected below can only have been set by Open.
    bool syncOpen = false;
    SndFileDesc desc;
    ASSERT_EQ(resolver.Open(bank.name, SndOpenMode::Read, &flags, syncOpen, desc), SND_Success);
    EXPECT_TRUE(syncOpen);
    EXPECT_EQ(desc.fileSize, bank.size);
    // Closed in each round, so that no bank is still open when the temporary folder goes.
    EXPECT_EQ(manager.Close(desc), SND_Success);
  }
}

} // namespace
