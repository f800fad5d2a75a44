// Game-parameter curves as an outside tool writes them, heard end to end: a bank from the
// bank writer whose looping sound has its volume driven by a game parameter through a
// curve, loaded by the running bank manager; the parameter set through the engine's own
// call, the output caught by the capture sink. Whatever order the tool lists the points
// in and wherever they lie, the sound plays at the level the curve's line gives there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "BankPlaySupport.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/math/SndMath.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndNodeBaseWriter.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;
using quill::test::BankPlayTest;
using quill::test::DcFile;

constexpr SndUniqueID kBank = 530;
constexpr SndUniqueID kSound = 5300;
constexpr SndUniqueID kMedium = 5301;
constexpr SndUniqueID kAction = 5302;
constexpr SndUniqueID kEvent = 5303;
constexpr uint32_t kParameter = 5304;
constexpr SndUniqueID kSetAction = 5305;
constexpr SndUniqueID kSetEvent = 5306;
constexpr uint32_t kSetOnObject = 0x61011; // set a game parameter for the event's object
constexpr SndUniqueID kMasterBus = 1;      // the test's own, outside the bank
constexpr SndGameObjectID kObject = 42;
constexpr float kLevel = 0.5f; // the medium's DC on each channel
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct CurveCase {
  const char* name;
  std::vector<qt::SndCurvePointDesc> points; // as the tool lists them; all linear
  float value;                               // the game parameter's
  float expectedDb;                          // worked out by hand on the curve's line
};

void PrintTo(const CurveCase& c, std::ostream* os) {
  *os << c.name;
}

// The sound's volume on the curve `points`; with `settings`, the bank's global settings;
// an event that sets the game parameter to `actionValue` for its object.
std::vector<uint8_t> CurveBank(const std::vector<qt::SndCurvePointDesc>& points,
                               const qt::SndGlobalSettingsDesc* settings = nullptr, float actionValue = 0) {
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kBank;
  writer.Header(header);
  if (settings != nullptr) {
    writer.GlobalSettings(*settings);
  }
  const qt::SndMediaLayout layout = qt::LayOutMedia({{kMedium, DcFile(3000, 16384), 0}}, 16);
  writer.MediaIndex(layout);
  const size_t data = writer.MediaData(layout);
  qt::SndSoundDesc sound;
  sound.source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
  sound.source.sourceID = kMedium;
  sound.source.fileID = kBank;
  sound.source.offset = static_cast<uint32_t>(writer.ChunkOffset(data) + kSndChunkHeaderSize);
  sound.source.size = layout.index[0].size;
  sound.loopCount = 0; // endless
  sound.node.outputBusID = kMasterBus;
  qt::SndNodeCurveDesc curve;
  curve.rtpcID = kParameter;
  curve.paramID = SndParam_Volume;
  curve.curveID = 1;
  curve.points = points;
  sound.node.curves = {curve};
  qt::SndActionDesc play;
  play.targetID = kSound;
  play.params = qt::PlayActionParams({}, kBank);
  qt::SndActionDesc set;
  set.params = qt::RTPCActionParams(kParameter, actionValue);
  writer.Hierarchy({qt::SoundItem(kSound, sound), qt::ActionRecordItem(kAction, kSndActionPlay, play),
                    qt::EventItem(kEvent, {kAction}), qt::ActionRecordItem(kSetAction, kSetOnObject, set),
                    qt::EventItem(kSetEvent, {kSetAction})});
  return writer.Bytes();
}

class CurveHeardTest : public BankPlayTest {
protected:
  // Plays the sound for four buffers; the last two stand at `db`.
  void PlayAndExpect(float db) {
    ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kObject), 0u);
    for (int i = 0; i < 4; ++i) {
      Wake();
    }
    ASSERT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u);
    const auto blocks = capture.Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    const float expected = kLevel * SndMath::dBToLin(db);
    for (size_t b = 2; b < blocks.size(); ++b) {
      ASSERT_FALSE(blocks[b].silence) << "buffer " << b;
      for (size_t i = 0; i < blocks[b].samples.size(); ++i) {
        ASSERT_NEAR(blocks[b].samples[i], expected, 1e-5f) << "buffer " << b << " sample " << i;
      }
    }
  }
};

class GameParameterCurvesHeard : public CurveHeardTest, public ::testing::WithParamInterface<CurveCase> {};

TEST_P(GameParameterCurvesHeard, PlayAtTheLevelOfTheCurvesLine) {
  const CurveCase& c = GetParam();
  LoadImage(CurveBank(c.points), kBank);
  Register(kObject);
  ASSERT_EQ(SND::SoundEngine::SetRTPCValue(kParameter, c.value, kObject), SND_Success);
  PlayAndExpect(c.expectedDb);
}

INSTANTIATE_TEST_SUITE_P(Curves, GameParameterCurvesHeard,
                         ::testing::Values(
                             // The line from (0, 0 dB) to (100, -12 dB): -3 dB at 25, -12 dB past 100.
                             CurveCase{"InOrder", {{0, 0}, {100, -12}}, 25, -3},
                             CurveCase{"LastPointFirst", {{100, -12}, {0, 0}}, 25, -3},
                             CurveCase{"LastPointFirstPastTheEnd", {{100, -12}, {0, 0}}, 150, -12},
                             CurveCase{"MiddlePointLast", {{0, 0}, {100, -12}, {50, -6}}, 120, -12},
                             CurveCase{"DescendingThree", {{100, -12}, {50, -6}, {0, 0}}, 75, -9},
                             CurveCase{"PointOfNoNumberLeftOut", {{0, 0}, {kNaN, -96}, {100, -12}}, 50, -6},
                             // Points far apart: the span does not fit a float, the place on it does.
                             CurveCase{"SpanPastTheLargestFloat", {{-3e38f, 0}, {3e38f, -12}}, 0, -6},
                             CurveCase{"ToInfinity", {{0, -12}, {kInf, 0}}, 50, -12},
                             // Any value lies infinitely far from minus infinity and a finite
                             // way from the next point: the line stands at that point's level.
                             CurveCase{"FromMinusInfinity", {{-kInf, 0}, {0, -12}}, -50, -12},
                             CurveCase{"FromMinusToPlusInfinity", {{-kInf, -12}, {kInf, 0}}, 0, -6}),
                         [](const auto& info) { return std::string(info.param.name); });

// A value of no number names no place on any curve: the game's call is refused, a
// bank's action or default of no number leaves the value as it was, and the sound keeps
// its level (past the curve's end it would be).
const std::vector<qt::SndCurvePointDesc> kFallingLine = {{0, 0}, {100, -12}};

using GameParameterValuesHeard = CurveHeardTest;

TEST_F(GameParameterValuesHeard, NoNumberFromTheGameIsRefused) {
  LoadImage(CurveBank(kFallingLine), kBank);
  Register(kObject);
  ASSERT_EQ(SND::SoundEngine::SetRTPCValue(kParameter, 25.0f, kObject), SND_Success);
  EXPECT_EQ(SND::SoundEngine::SetRTPCValue(kParameter, kNaN, kObject), SND_InvalidParameter);
  EXPECT_EQ(SND::SoundEngine::SetRTPCValue(kParameter, kNaN), SND_InvalidParameter);
  PlayAndExpect(-3.0f);
}

TEST_F(GameParameterValuesHeard, NoNumberFromABanksActionLeavesTheValue) {
  LoadImage(CurveBank(kFallingLine, nullptr, kNaN), kBank);
  Register(kObject);
  ASSERT_EQ(SND::SoundEngine::SetRTPCValue(kParameter, 25.0f, kObject), SND_Success);
  ASSERT_NE(SND::SoundEngine::PostEvent(kSetEvent, kObject), 0u);
  PlayAndExpect(-3.0f);
}

TEST_F(GameParameterValuesHeard, NoNumberAsABanksDefaultLeavesTheDefault) {
  qt::SndGlobalSettingsDesc settings;
  settings.paramDefaults = {{kParameter, kNaN}};
  LoadImage(CurveBank(kFallingLine, &settings), kBank);
  Register(kObject);
  PlayAndExpect(0.0f);
}

TEST_F(GameParameterValuesHeard, InfinityLiesPastTheCurvesEnd) {
  LoadImage(CurveBank(kFallingLine), kBank);
  Register(kObject);
  ASSERT_EQ(SND::SoundEngine::SetRTPCValue(kParameter, kInf, kObject), SND_Success);
  PlayAndExpect(-12.0f);
}

} // namespace
