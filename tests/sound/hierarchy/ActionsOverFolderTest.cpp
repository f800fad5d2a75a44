// Actions heard through the whole engine over a bank file: a looping sound inside an
// actor-mixer that sends its output to a bus of its own, so that a request walking down
// from the master bus reaches it along two routes. Posted events pause and resume it, and
// the capture sink tells whether it is heard.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 21;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kEffectsBus = 2;
constexpr SndUniqueID kMixer = 30;
constexpr SndUniqueID kSound = 40;
constexpr SndUniqueID kElsewhere = 41; // in no bank
constexpr SndUniqueID kMedium = 500;
constexpr SndGameObjectID kEmitter = 2;

constexpr SndUniqueID kPlayEvent = 90;
constexpr SndUniqueID kFirstEvent = 91;
constexpr SndUniqueID kSecondEvent = 92;

// A stop, pause (of pending resumes too) or resume (not a master one) with an instant fade.
qt::SndBankItemDesc ActiveAction(SndUniqueID id, uint32_t type, SndUniqueID target,
                                 const std::vector<uint32_t>& exceptions = {}) {
  const uint32_t kind = type & 0xFF000;
  qt::SndActionDesc action;
  action.targetID = target;
  action.params = qt::ActiveActionParams({},
                                         kind == 0x2000   ? qt::PauseSpecific(true)
                                         : kind == 0x3000 ? qt::ResumeSpecific(false)
                                                          : std::vector<uint8_t>{},
                                         qt::SndExceptionsDesc{exceptions, 0});
  return qt::ActionRecordItem(id, type, action);
}

struct ActionPairCase {
  const char* name;
  uint32_t firstType;
  SndUniqueID firstTarget;
  std::vector<uint32_t> firstExceptions;
  uint32_t secondType;
  SndUniqueID secondTarget;
};

void PrintTo(const ActionPairCase& c, std::ostream* os) {
  *os << c.name;
}

// The master, a bus below it, the mixer on the master and the sound in the mixer on the
// bus below; an event that plays the sound and one for each action of the case.
qt::SndBankWriter RoutedTwiceBank(const ActionPairCase& c) {
  qt::SndBankWriter writer = BankWithHeader(kBank);
  const BankMedia written =
      WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(DcSamples(1, 48000, 4800, 8192)), 0}});
  qt::SndBusDesc effects;
  effects.parentBusID = kMaster;
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{}),
                                            qt::BusItem(kEffectsBus, effects)};
  qt::SndSoundDesc sound;
  sound.source = written.Source(0, kBank);
  sound.node.parentID = kMixer;
  sound.node.outputBusID = kEffectsBus; // in place of the mixer's
  sound.loopCount = 0;
  items.push_back(qt::SoundItem(kSound, sound));
  // After its child, as our own writer puts them.
  qt::SndNodeBaseDesc mixer;
  mixer.outputBusID = kMaster;
  items.push_back(qt::ActorMixerItem(kMixer, mixer, false, {kSound}));
  AddPlayEvent(items, kPlayEvent, 80, kSound, kBank);
  items.push_back(ActiveAction(81, c.firstType, c.firstTarget, c.firstExceptions));
  items.push_back(qt::EventItem(kFirstEvent, {81}));
  items.push_back(ActiveAction(82, c.secondType, c.secondTarget));
  items.push_back(qt::EventItem(kSecondEvent, {82}));
  writer.Hierarchy(items);
  return writer;
}

class PlayedRoutedTwice : public EngineOverFolderFixture,
                          public ::testing::WithParamInterface<ActionPairCase> {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWithBank(RoutedTwiceBank(GetParam()), kBank, kEmitter));
    FramesFromTheTest();
  }
  float PeakAfter(int frames) {
    for (int i = 0; i < frames; ++i) {
      Frame();
    }
    return LastPeak();
  }
  static void Post(SndUniqueID event) { ASSERT_NE(SND::SoundEngine::PostEvent(event, kEmitter), 0u); }
};

using PauseOfRoutedTwice = PlayedRoutedTwice;

// One pause is one level to undo, whichever routes lead from where it starts to the sound.
TEST_P(PauseOfRoutedTwice, OneResumeUndoesOnePause) {
  Post(kPlayEvent);
  ASSERT_GT(PeakAfter(4), 0.1f);
  Post(kFirstEvent);
  ASSERT_EQ(PeakAfter(4), 0.0f);
  Post(kSecondEvent);
  EXPECT_GT(PeakAfter(4), 0.1f);
}

// Two pauses still take two resumes.
TEST_P(PauseOfRoutedTwice, TwoPausesTakeTwoResumes) {
  Post(kPlayEvent);
  ASSERT_GT(PeakAfter(4), 0.1f);
  Post(kFirstEvent);
  Post(kFirstEvent);
  Post(kSecondEvent);
  EXPECT_EQ(PeakAfter(4), 0.0f);
  Post(kSecondEvent);
  EXPECT_GT(PeakAfter(4), 0.1f);
}

const ActionPairCase kActionPairCases[] = {
    {"EverythingThenTheSound", 0x2020, 0, {}, 0x3010, kSound},
    {"EverythingThenTheMixer", 0x2020, 0, {}, 0x3010, kMixer},
    {"EverythingThenTheBus", 0x2020, 0, {}, 0x3010, kEffectsBus},
    {"EverythingOfTheObjectThenTheSound", 0x2021, 0, {}, 0x3011, kSound},
    {"EverythingButAnotherThenTheSound", 0x2040, 0, {kElsewhere}, 0x3010, kSound},
    {"TheMasterBusThenTheSound", 0x2010, kMaster, {}, 0x3010, kSound},
    {"TheSoundThenEverything", 0x2010, kSound, {}, 0x3020, 0},
};

std::string CaseName(const ::testing::TestParamInfo<ActionPairCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Routes, PauseOfRoutedTwice, ::testing::ValuesIn(kActionPairCases), CaseName);

// A request for everything but a node spares what lies below that node, also along an
// output bus of its own: the sound in the excepted mixer plays on.
using ExceptionAboveTheSound = PlayedRoutedTwice;

TEST_P(ExceptionAboveTheSound, SparesTheSoundOnItsOwnBus) {
  Post(kPlayEvent);
  ASSERT_GT(PeakAfter(4), 0.1f);
  Post(kFirstEvent);
  EXPECT_GT(PeakAfter(4), 0.1f);
  EXPECT_EQ(PlayingVoices(), 1u);
}

const ActionPairCase kExceptionCases[] = {
    {"StopOfAllButTheMixer", 0x1040, 0, {kMixer}, 0x3020, 0},
    {"StopOfAllOfTheObjectButTheMixer", 0x1041, 0, {kMixer}, 0x3020, 0},
    {"PauseOfAllButTheMixer", 0x2040, 0, {kMixer}, 0x3020, 0},
    {"PauseOfAllOfTheObjectButTheMixer", 0x2041, 0, {kMixer}, 0x3020, 0},
};

INSTANTIATE_TEST_SUITE_P(Routes, ExceptionAboveTheSound, ::testing::ValuesIn(kExceptionCases), CaseName);

} // namespace
} // namespace quill::test
