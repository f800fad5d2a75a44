// A 2D sound's pan and centre share as an authoring tool may write them, heard through the
// whole engine: one sound of looping DC plays on the master with the bank's pan, and the
// sides of the output are read from the capture sink. The levels are worked out by hand
// from the pan law (a share of the front and rear for each side, a share of the front
// for the centre) and the stereo fold of the mixer (a side takes the power of its front
// speaker whole and half the power of its rear speaker and of the centre).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndNodePositioningWriter.h"
#include "tools/sound/SndSoundItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 15;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kMedium = 500;
constexpr SndUniqueID kSound = 70;
constexpr SndUniqueID kAction = 80;
constexpr SndUniqueID kEvent = 90;
constexpr SndGameObjectID kEmitter = 2;

// The DC's level on each channel.
constexpr float kLevel = 8192.0f / 32768.0f;
constexpr float kTolerance = 0.002f;

// Full to one side: the front and rear speakers of that side at half the power each.
constexpr float kOneSide = kLevel * 0.8660254f; // sqrt(1/2 + 1/4)
// Full front: each front speaker at half the power.
constexpr float kFront = kLevel * 0.70710678f;
// Full rear: each rear speaker at half the power, folded at half of it.
constexpr float kRear = kLevel * 0.5f;
// In the middle with the whole front on the centre: the centre at half the power, each
// rear speaker at a quarter, both folded at half.
constexpr float kCentred = kLevel * 0.61237244f; // sqrt((1/2 + 1/4) / 2)

qt::SndBankWriter PannedBank(uint16_t channels, const qt::SndPositioningDesc& positioning) {
  const ::tools::SampleMedia dc = DcSamples(channels, 48000, 4800, 8192);
  qt::SndBankWriter writer = BankWithHeader(kBank);
  const BankMedia written = WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(dc), 0}});
  qt::SndSoundDesc sound;
  sound.source = written.Source(0, kBank);
  sound.node.outputBusID = kMaster;
  sound.node.positioning = qt::PositioningPart(positioning);
  sound.loopCount = 0; // endless
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{}),
                                            qt::SoundItem(kSound, sound)};
  AddPlayEvent(items, kEvent, kAction, kSound, kBank);
  writer.Hierarchy(items);
  return writer;
}

struct PanCase {
  const char* name;
  uint16_t channels;
  float panLeftRight;
  float panFrontRear;
  uint32_t centrePercent;
  float left;
  float right;
};

void PrintTo(const PanCase& c, std::ostream* os) {
  *os << c.name;
}

class Pan2DHeard : public EngineOverFolderFixture, public ::testing::WithParamInterface<PanCase> {};

// A pan past either end of its range is heard at that end, and a centre share past the
// whole front is the whole front: the pan laws take shares of the front and rear that
// only add up to the voice's power within their range, and past it a side or the centre
// took more than the whole (a pan of 150 put 0.242 on the right where 0.217 is the most,
// a centre of 65535 percent put 3.2 on each side, a pan of 1e30 some 1e13).
TEST_P(Pan2DHeard, StaysWithinTheRangeOfThePan) {
  const PanCase& c = GetParam();
  qt::SndPositioningDesc positioning = qt::TwoDPositioning(c.panLeftRight);
  positioning.panFrontRear = c.panFrontRear;
  positioning.centrePercent = c.centrePercent;
  ASSERT_NO_FATAL_FAILURE(StartWithBank(PannedBank(c.channels, positioning), kBank, kEmitter));
  FramesFromTheTest();
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kEmitter), 0u);
  const Sides sides = Settled();
  EXPECT_NEAR(sides.left, c.left, kTolerance);
  EXPECT_NEAR(sides.right, c.right, kTolerance);
}

const PanCase kPans[] = {
    {"FullRight", 1, 100.0f, 0.0f, 0, 0.0f, kOneSide},
    {"PastFullRight", 1, 150.0f, 0.0f, 0, 0.0f, kOneSide},
    {"FarPastFullLeft", 1, -1e30f, 0.0f, 0, kOneSide, 0.0f},
    {"FullFront", 1, 0.0f, 100.0f, 0, kFront, kFront},
    {"PastFullFront", 1, 0.0f, 250.0f, 0, kFront, kFront},
    {"FarPastFullRear", 1, 0.0f, -1e30f, 0, kRear, kRear},
    {"CentreWhole", 1, 0.0f, 0.0f, 100, kCentred, kCentred},
    {"CentrePastWhole", 1, 0.0f, 0.0f, 150, kCentred, kCentred},
    {"CentreAtTheMostABankHolds", 1, 0.0f, 0.0f, 0xFFFFFFFFu, kCentred, kCentred},
    {"CentrePastWholeToTheRight", 1, 150.0f, 0.0f, 400, 0.0f, kOneSide},
    {"StereoFullRight", 2, 100.0f, 0.0f, 0, 0.0f, kOneSide},
    {"StereoPastFullRight", 2, 150.0f, 0.0f, 0, 0.0f, kOneSide},
    {"StereoPastFullFront", 2, 0.0f, 150.0f, 0, kFront, kFront},
};

INSTANTIATE_TEST_SUITE_P(BankPans, Pan2DHeard, ::testing::ValuesIn(kPans),
                         [](const ::testing::TestParamInfo<PanCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace quill::test
