// The built-in plug-ins' parameter blocks laid out byte by byte in the test, each field
// with a value of its own, taken by each plug-in's parameter object as a bank's effect
// hands it over: each value must land in its own member, so that a field swapped or
// shifted in both the parameter object and our block writer shows. A block cut short is
// refused with the values in force kept; bytes past the layout are left out.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "sound/plugins/audioinput/CSndFxSrcAudioInputParams.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "sound/plugins/delay/CSndDelayFXParams.h"
#include "sound/plugins/eq/CSndParameterEQFXParams.h"
#include "sound/plugins/limiter/CSndPeakLimiterFXParams.h"
#include "sound/plugins/modal/CSndModalSynthParams.h"
#include "sound/plugins/reverb/CSndRoomReverbFXParams.h"
#include "support/sound/HandBank.h"
#include "support/sound/PluginTestSupport.h"

namespace quill::test {
namespace {

// Gains the blocks give in dB, and what the objects keep of them.
constexpr float kMinus20Db = -20.0f; // 0.1
constexpr float kMinus40Db = -40.0f; // 0.01

struct BlockCase {
  const char* name;
  SND::SndCreateParamCallback create;
  std::function<std::vector<uint8_t>()> block;
  std::function<void(SND::ISndPluginParam&)> check;
  bool exactSize = false; // a block of any other size is refused whole
};

std::vector<uint8_t> DelayBytes() {
  HandBytes b;
  b.F32(0.25f);      // delay time, seconds
  b.F32(40.0f);      // feedback, percent
  b.F32(30.0f);      // wet/dry mix, percent
  b.F32(kMinus20Db); // output level, dB
  b.U8(1);           // feedback enabled
  b.U8(0);           // process LFE
  return b.Data();
}

std::vector<uint8_t> LimiterBytes() {
  HandBytes b;
  b.F32(-12.0f);     // threshold, dB
  b.F32(4.0f);       // ratio
  b.F32(0.005f);     // look-ahead, seconds
  b.F32(0.3f);       // release, seconds
  b.F32(kMinus40Db); // output gain, dB
  b.U8(0);           // process LFE
  b.U8(1);           // link channels
  return b.Data();
}

std::vector<uint8_t> EQBytes() {
  HandBytes b;
  for (uint32_t band = 0; band < 3; ++band) {
    b.U32(band + 1);            // filter type
    b.F32(-3.0f * (band + 1));  // gain, dB
    b.F32(100.0f * (band + 1)); // frequency, Hz
    b.F32(0.5f + band);         // Q
    b.U8(band == 1 ? 0 : 1);    // on
  }
  b.F32(-9.0f); // output level, dB
  b.U8(1);      // process LFE
  return b.Data();
}

std::vector<uint8_t> ModalBytes() {
  HandBytes b;
  b.F32(kMinus20Db);                  // dry level, dB
  b.F32(kMinus40Db);                  // output level, dB
  b.F32(12.0f);                       // frequency offset
  b.F32(13.0f);                       // frequency random range
  b.F32(14.0f);                       // bandwidth offset
  b.F32(15.0f);                       // bandwidth random range
  b.F32(16.0f);                       // gain random range, dB
  b.F32(70.0f);                       // mode percentage
  b.U8(0);                            // randomise frequency
  b.U8(1);                            // randomise bandwidth
  b.U8(0);                            // randomise gain
  b.F32(-2.5f);                       // normalisation, dB
  b.U16(2);                           // mode count
  b.F32(440.0f).F32(0.75f).F32(5.0f); // frequency, second value, bandwidth
  b.F32(880.0f).F32(0.25f).F32(9.0f);
  return b.Data();
}

std::vector<uint8_t> ReverbBytes() {
  HandBytes b;
  b.F32(2.5f);  // decay time
  b.F32(0.6f);  // high-frequency damping ratio
  b.F32(70.0f); // diffusion
  b.F32(90.0f); // stereo width
  for (int f = 0; f < 3; ++f) {
    b.F32(-1.0f - f).F32(200.0f * (f + 1)).F32(0.7f + f); // tone filter gain, frequency, Q
  }
  for (int level = 0; level < 7; ++level) {
    b.F32(-20.0f * (level % 2 + 1)); // front, rear, centre, LFE, dry, reflections, reverb level: dB
  }
  b.U8(1);       // early reflections enabled
  b.U32(17);     // reflection pattern
  b.F32(25.0f);  // pre-delay
  b.F32(-30.0f); // reflection time scale
  b.F32(15.0f);  // rear delay
  b.F32(60.0f);  // room size
  b.F32(80.0f);  // room shape
  b.U32(12);     // delay units
  b.U8(0);       // tone filters enabled
  for (uint32_t f = 0; f < 3; ++f) {
    b.U32(f + 1).U32(f + 4); // filter position, filter curve
  }
  b.F32(kMinus20Db); // input centre level, dB
  b.F32(kMinus40Db); // input LFE level, dB
  for (int t = 0; t < 11; ++t) {
    b.F32(100.0f + t); // the tuning values in order
  }
  return b.Data();
}

std::vector<uint8_t> AudioInputBytes() {
  HandBytes b;
  b.F32(-7.5f); // gain, dB
  return b.Data();
}

const BlockCase kCases[] = {
    {"delay", &SND::CreateDelayFXParams, DelayBytes,
     [](SND::ISndPluginParam& object) {
       const auto& p = static_cast<CSndDelayFXParams&>(object);
       EXPECT_FLOAT_EQ(p.fDelayTime, 0.25f);
       EXPECT_FLOAT_EQ(p.fFeedback, 0.4f);
       EXPECT_FLOAT_EQ(p.fWetDryMix, 0.3f);
       EXPECT_FLOAT_EQ(p.fOutputLevel, 0.1f);
       EXPECT_EQ(p.bFeedbackEnabled, 1);
       EXPECT_EQ(p.bProcessLFE, 0);
     }},
    {"peak_limiter", &SND::CreatePeakLimiterFXParams, LimiterBytes,
     [](SND::ISndPluginParam& object) {
       const auto& p = static_cast<CSndPeakLimiterFXParams&>(object);
       EXPECT_FLOAT_EQ(p.fThreshold, -12.0f);
       EXPECT_FLOAT_EQ(p.fRatio, 4.0f);
       EXPECT_FLOAT_EQ(p.fLookAhead, 0.005f);
       EXPECT_FLOAT_EQ(p.fRelease, 0.3f);
       EXPECT_FLOAT_EQ(p.fOutputGain, 0.01f);
       EXPECT_EQ(p.bProcessLFE, 0);
       EXPECT_EQ(p.bLinkChannels, 1);
     }},
    {"parametric_eq", &SND::CreateParametricEQFXParams, EQBytes,
     [](SND::ISndPluginParam& object) {
       const auto& p = static_cast<CSndParameterEQFXParams&>(object);
       for (uint32_t band = 0; band < 3; ++band) {
         EXPECT_EQ(p.m_bands[band].uFilterType, band + 1) << band;
         EXPECT_FLOAT_EQ(p.m_bands[band].fGain, -3.0f * (band + 1)) << band;
         EXPECT_FLOAT_EQ(p.m_bands[band].fFrequency, 100.0f * (band + 1)) << band;
         EXPECT_FLOAT_EQ(p.m_bands[band].fQ, 0.5f + band) << band;
         EXPECT_EQ(p.m_bands[band].bOn, band == 1 ? 0 : 1) << band;
       }
       EXPECT_FLOAT_EQ(p.m_fOutputLevel, -9.0f);
       EXPECT_EQ(p.m_bProcessLFE, 1);
     }},
    {"modal_synth", &SND::CreateModalSynthParams, ModalBytes,
     [](SND::ISndPluginParam& object) {
       const auto& p = static_cast<CSndModalSynthParams&>(object);
       EXPECT_FLOAT_EQ(p.m_fDryGain, 0.1f);
       EXPECT_FLOAT_EQ(p.m_fOutputGain, 0.01f);
       EXPECT_FLOAT_EQ(p.m_fFrequencyOffset, 12.0f);
       EXPECT_FLOAT_EQ(p.m_fFrequencyRange, 13.0f);
       EXPECT_FLOAT_EQ(p.m_fBandwidthOffset, 14.0f);
       EXPECT_FLOAT_EQ(p.m_fBandwidthRange, 15.0f);
       EXPECT_FLOAT_EQ(p.m_fGainRange, 16.0f);
       EXPECT_FLOAT_EQ(p.m_fModePercentage, 70.0f);
       EXPECT_EQ(p.m_bRandomiseFrequency, 0);
       EXPECT_EQ(p.m_bRandomiseBandwidth, 1);
       EXPECT_EQ(p.m_bRandomiseGain, 0);
       EXPECT_FLOAT_EQ(p.m_fNormalisation, -2.5f);
       ASSERT_EQ(p.m_uModeCount, 2u);
       EXPECT_FLOAT_EQ(p.m_pModes[0].fFrequency, 440.0f);
       EXPECT_FLOAT_EQ(p.m_pModes[0].fSecond, 0.75f);
       EXPECT_FLOAT_EQ(p.m_pModes[0].fBandwidth, 5.0f);
       EXPECT_FLOAT_EQ(p.m_pModes[1].fFrequency, 880.0f);
       EXPECT_FLOAT_EQ(p.m_pModes[1].fSecond, 0.25f);
       EXPECT_FLOAT_EQ(p.m_pModes[1].fBandwidth, 9.0f);
     }},
    {"room_reverb", &SND::CreateRoomReverbFXParams, ReverbBytes,
     [](SND::ISndPluginParam& object) {
       const auto& p = static_cast<CSndRoomReverbFXParams&>(object);
       EXPECT_FLOAT_EQ(p.runTime.fDecayTime, 2.5f);
       EXPECT_FLOAT_EQ(p.runTime.fHFDamping, 0.6f);
       EXPECT_FLOAT_EQ(p.runTime.fDiffusion, 70.0f);
       EXPECT_FLOAT_EQ(p.runTime.fStereoWidth, 90.0f);
       for (int f = 0; f < 3; ++f) {
         EXPECT_FLOAT_EQ(p.runTime.filters[f].fGain, -1.0f - f) << f;
         EXPECT_FLOAT_EQ(p.runTime.filters[f].fFrequency, 200.0f * (f + 1)) << f;
         EXPECT_FLOAT_EQ(p.runTime.filters[f].fQ, 0.7f + f) << f;
       }
       EXPECT_FLOAT_EQ(p.runTime.fFrontLevel, 0.1f);
       EXPECT_FLOAT_EQ(p.runTime.fRearLevel, 0.01f);
       EXPECT_FLOAT_EQ(p.runTime.fCenterLevel, 0.1f);
       EXPECT_FLOAT_EQ(p.runTime.fLfeLevel, 0.01f);
       EXPECT_FLOAT_EQ(p.runTime.fDryLevel, 0.1f);
       EXPECT_FLOAT_EQ(p.runTime.fERLevel, 0.01f);
       EXPECT_EQ(p.setup.bEREnabled, 1);
       EXPECT_EQ(p.setup.uPatternIndex, 17u);
       EXPECT_FLOAT_EQ(p.setup.fPreDelay, 25.0f);
       EXPECT_FLOAT_EQ(p.setup.fTimeScale, -30.0f);
       EXPECT_FLOAT_EQ(p.setup.fRearDelay, 15.0f);
       EXPECT_FLOAT_EQ(p.setup.fRoomSize, 60.0f);
       EXPECT_FLOAT_EQ(p.setup.fRoomShape, 80.0f);
       EXPECT_EQ(p.setup.uDelayUnits, 12u);
       EXPECT_EQ(p.setup.bFiltersEnabled, 0);
       for (uint32_t f = 0; f < 3; ++f) {
         EXPECT_EQ(p.setup.uFilterPosition[f], f + 1) << f;
         EXPECT_EQ(p.setup.uFilterCurve[f], f + 4) << f;
       }
       EXPECT_FLOAT_EQ(p.fInputCenterLevel, 0.1f);
       EXPECT_FLOAT_EQ(p.fInputLfeLevel, 0.01f);
       EXPECT_FLOAT_EQ(p.tuning.fShortestLongestDelay, 100.0f);
       EXPECT_FLOAT_EQ(p.tuning.fLongestLongestDelay, 101.0f);
       EXPECT_FLOAT_EQ(p.tuning.fDelayJitter, 102.0f);
       EXPECT_FLOAT_EQ(p.tuning.fSmallestDelayRatio, 103.0f);
       EXPECT_FLOAT_EQ(p.tuning.fLargestDelayRatio, 104.0f);
       EXPECT_FLOAT_EQ(p.tuning.fDiffuserDelayRatio, 105.0f);
       EXPECT_FLOAT_EQ(p.tuning.fFirstDiffuserDelay, 106.0f);
       EXPECT_FLOAT_EQ(p.tuning.fDiffuserJitter, 107.0f);
       EXPECT_FLOAT_EQ(p.tuning.fDCBlockerFrequency, 108.0f);
       EXPECT_FLOAT_EQ(p.tuning.fUnitInputDelayTotal, 109.0f);
       EXPECT_FLOAT_EQ(p.tuning.fUnitInputDelayJitter, 110.0f);
     }},
    {"audio_input", &SND::CreateAudioInputSourceParams, AudioInputBytes,
     [](SND::ISndPluginParam& object) {
       EXPECT_FLOAT_EQ(static_cast<CSndFxSrcAudioInputParams&>(object).m_gainDb, -7.5f);
     },
     true},
};

class ParamBlockByHandTest : public ::testing::TestWithParam<BlockCase> {
protected:
  SND::ISndPluginParam* Made() {
    SND::ISndPluginParam* const params = GetParam().create(&alloc);
    EXPECT_NE(params, nullptr);
    return params;
  }
  FakePluginAlloc alloc;
};

TEST_P(ParamBlockByHandTest, EachFieldLandsInItsMember) {
  SND::ISndPluginParam* const params = Made();
  ASSERT_NE(params, nullptr);
  const std::vector<uint8_t> block = GetParam().block();
  ASSERT_EQ(params->Init(&alloc, block.data(), static_cast<uint32_t>(block.size())), SND_Success);
  GetParam().check(*params);
  params->Term(&alloc);
  EXPECT_TRUE(alloc.live.empty());
}

TEST_P(ParamBlockByHandTest, BytesPastTheLayoutAreLeftOut) {
  SND::ISndPluginParam* const params = Made();
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->Init(&alloc, nullptr, 0), SND_Success); // the defaults
  std::vector<uint8_t> block = GetParam().block();
  block.insert(block.end(), 7, 0xEE);
  const SNDRESULT longer = params->SetParamsBlock(block.data(), static_cast<uint32_t>(block.size()));
  if (GetParam().exactSize) {
    EXPECT_EQ(longer, SND_InvalidParameter);
  } else {
    EXPECT_EQ(longer, SND_Success);
    GetParam().check(*params);
  }
  params->Term(&alloc);
  EXPECT_TRUE(alloc.live.empty());
}

TEST_P(ParamBlockByHandTest, ABlockCutShortIsRefusedAndTheValuesInForceStay) {
  SND::ISndPluginParam* const params = Made();
  ASSERT_NE(params, nullptr);
  const std::vector<uint8_t> block = GetParam().block();
  ASSERT_EQ(params->Init(&alloc, block.data(), static_cast<uint32_t>(block.size())), SND_Success);
  for (size_t size = 1; size < block.size(); ++size) {
    // The cut block lies alone in a block of its own, so a read past it is seen.
    std::vector<uint8_t> cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
    cut.shrink_to_fit();
    EXPECT_NE(params->SetParamsBlock(cut.data(), static_cast<uint32_t>(cut.size())), SND_Success) << size;
  }
  GetParam().check(*params);
  params->Term(&alloc);
  EXPECT_TRUE(alloc.live.empty());
}

INSTANTIATE_TEST_SUITE_P(Plugins, ParamBlockByHandTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
