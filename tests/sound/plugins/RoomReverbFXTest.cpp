// The room reverb: its set-up at the defaults, the impulse response a listener hears
// (dry impulse, reflections at the pattern's delays, a decaying late tail), and that it
// falls silent rather than circling in NaN or subnormal numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/reverb/CSndRoomReverbFX.h"
#include "sound/plugins/reverb/CSndRoomReverbFXParams.h"
#include "sound/plugins/reverb/SndReverbPatterns.h"
#include "support/sound/ParamBlocks.h"
#include "support/sound/PluginTestSupport.h"

namespace {

using quill::test::FakePluginAlloc;
using quill::test::MakeFormat;
using quill::test::TestBuffer;

struct ReverbRig {
  explicit ReverbRig(uint32_t mask, bool environmental = false) : context(environmental), mask(mask) {
    EXPECT_EQ(params.Init(&alloc, nullptr, 0), SND_Success);
  }
  SNDRESULT Start() {
    fx = SND::SndPluginNew<CSndRoomReverbFX>(&alloc);
    const SNDRESULT result = fx->Init(&alloc, &context, &params, MakeFormat(mask));
    fx->Reset();
    return result;
  }
  ~ReverbRig() {
    if (fx != nullptr) {
      fx->Term(&alloc);
    }
    EXPECT_TRUE(alloc.live.empty());
  }
  template <class T> void Set(int16_t id, T value) {
    ASSERT_EQ(params.SetParam(id, &value, sizeof value), SND_Success);
  }
  // Runs an impulse on every channel through `buffers` buffers; returns each channel's output.
  std::vector<std::vector<float>> Impulse(int buffers) {
    const uint32_t channels = TestBuffer::Count(mask);
    std::vector<std::vector<float>> out(channels);
    for (int b = 0; b < buffers; ++b) {
      TestBuffer buffer(mask);
      for (uint32_t c = 0; c < channels && b == 0; ++c) {
        buffer.Channel(c)[0] = 1.0f;
      }
      fx->Execute(&buffer.buffer);
      for (uint32_t c = 0; c < channels; ++c) {
        out[c].insert(out[c].end(), buffer.Channel(c), buffer.Channel(c) + 1024);
      }
    }
    return out;
  }
  FakePluginAlloc alloc;
  quill::test::FakeEffectContext context;
  CSndRoomReverbFXParams params;
  CSndRoomReverbFX* fx = nullptr;
  uint32_t mask;
};

TEST(RoomReverbFX, DefaultsAt48kHzBuildTheDocumentedNetwork) {
  ReverbRig rig(0x3F);
  ASSERT_EQ(rig.Start(), SND_Success);
  EXPECT_EQ(rig.fx->GetDelayUnitCount(), 8u);
  EXPECT_EQ(rig.fx->GetPreDelay().uLength, 1200u);
  EXPECT_EQ(rig.fx->GetTailLength(), 58800u);
  EXPECT_EQ(rig.fx->GetReflectionDelay().uLength, 1332u);
  EXPECT_EQ(rig.fx->GetReflectionChannels(), 2u);
  // 32 lines from 33.28 ms to 49.92 ms (+2 % jitter), prime-like and all different;
  // line 3 of each unit is its longest.
  std::vector<uint32_t> lengths;
  for (uint32_t k = 0; k < 8; ++k) {
    const SND::SndReverbDelayUnit& unit = rig.fx->GetDelayUnits()[k];
    for (uint32_t j = 0; j < 4; ++j) {
      lengths.push_back(unit.lines[j].uLength);
      EXPECT_LE(unit.lines[j].uLength, unit.lines[3].uLength);
      EXPECT_GT(unit.filters[j].fInputGain, 0.0f);
      EXPECT_LT(unit.filters[j].fInputGain / (1.0f - unit.filters[j].fPole), 1.0f);
    }
  }
  std::sort(lengths.begin(), lengths.end());
  EXPECT_GE(lengths.front(), 1597u);
  EXPECT_LE(lengths.back(), static_cast<uint32_t>(49.92 * 1.02 * 48) + 4);
  EXPECT_EQ(std::adjacent_find(lengths.begin(), lengths.end()), lengths.end());
  for (uint32_t l : lengths) {
    EXPECT_EQ(l % 2, 1u);
    for (uint32_t d = 3; d * d <= l; d += 2) {
      EXPECT_NE(l % d, 0u) << l;
    }
  }
}

TEST(RoomReverbFX, DiffusionBringsInTheLongestDiffusersFirst) {
  struct {
    float diffusion;
    float coefs[4];
  } const cases[] = {{100.0f, {0.61803f, 0.61803f, 0.61803f, 0.61803f}},
                     {50.0f, {0.0f, 0.0f, 0.61803f, 0.61803f}},
                     {25.0f, {0.0f, 0.0f, 0.0f, 0.61803f * 0.0f + 25.0f * 0.0247212f}},
                     {0.0f, {0.0f, 0.0f, 0.0f, 0.0f}}};
  for (const auto& c : cases) {
    ReverbRig rig(0x3);
    rig.Set<float>(15, c.diffusion);
    ASSERT_EQ(rig.Start(), SND_Success);
    for (uint32_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(rig.fx->GetDiffuser(k).fCoef, c.coefs[k], 1e-5f) << c.diffusion << " " << k;
      if (k > 0) {
        EXPECT_LE(rig.fx->GetDiffuser(k - 1).uLength, rig.fx->GetDiffuser(k).uLength);
      }
    }
  }
}

TEST(RoomReverbFX, ReflectionsFollowTheTimeScaleTheLayoutAndTheEnableSwitch) {
  struct {
    uint32_t mask;
    float timeScale;
    uint8_t erOn;
    uint32_t pattern;
    uint32_t channels;
    uint32_t reflectionDelay;
  } const cases[] = {
      {0x3F, 0.0f, 1, 23, 2, 1332}, {0x3F, 100.0f, 1, 23, 2, 2664},
      {0x3, 0.0f, 0, 23, 0, 0},     {0x8, 0.0f, 1, 23, 0, 0}, // the LFE alone never has reflections
      {0x3, 0.0f, 1, 31, 0, 0},                               // past the table: no pattern, no reflections
      {0x4, 0.0f, 1, 4, 2, 1092},
  };
  for (const auto& c : cases) {
    ReverbRig rig(c.mask);
    rig.Set<float>(2, c.timeScale);
    rig.Set<uint8_t>(4, c.erOn);
    rig.Set<uint32_t>(0, c.pattern);
    ASSERT_EQ(rig.Start(), SND_Success);
    EXPECT_EQ(rig.fx->GetReflectionChannels(), c.channels) << c.mask;
    EXPECT_EQ(rig.fx->GetReflectionDelay().uLength, c.reflectionDelay) << c.mask;
    rig.Impulse(2); // and processes without touching what is not there
  }
}

TEST(RoomReverbFX, ImpulseGivesTheDryImpulseThenReflectionsAtThePatternsDelays) {
  ReverbRig rig(0x3F);
  ASSERT_EQ(rig.Start(), SND_Success);
  const auto out = rig.Impulse(4);
  for (uint32_t c = 0; c < 6; ++c) {
    // Dry at 0 dB, plus nothing of the effect at frame 0 (everything is delayed).
    EXPECT_EQ(out[c][0], c == 5 ? 1.0f : 1.0f) << c;
  }
  // The pattern's taps, laid out on groups of 4 frames after the reflection delay.
  const SND::SndReverbPattern* pattern = SND::SndGetReverbPattern(23);
  std::vector<bool> tapAt(8192, false);
  const float first = std::min(pattern->pLeft[0].fTime, pattern->pRight[0].fTime);
  for (const auto& [taps, count] :
       {std::pair{pattern->pLeft, pattern->uLeftCount}, std::pair{pattern->pRight, pattern->uRightCount}}) {
    for (uint32_t t = 0; t < count; ++t) {
      const uint32_t position = static_cast<uint32_t>((taps[t].fTime - first) * 48000.0f * 0.001f) & ~3u;
      tapAt[1332 + position] = true;
    }
  }
  // The late sound needs the 25 ms pre-delay and a 33 ms line at the least.
  const uint32_t lateStart = 1200 + 1597;
  for (uint32_t c : {0u, 1u, 2u}) {
    for (uint32_t n = 1; n < lateStart; ++n) {
      if (!tapAt[n] || c == 2) {
        ASSERT_EQ(out[c][n], 0.0f) << c << " " << n;
      }
    }
    if (c < 2) {
      EXPECT_NE(out[c][1332], 0.0f) << c;
    }
  }
  // The rear pair hears the reflections 40 ms later still; the late tail arrives on all.
  for (uint32_t c : {3u, 4u}) {
    for (uint32_t n = 1; n < std::min(1332u + 1920u, lateStart); ++n) {
      ASSERT_EQ(out[c][n], 0.0f) << c << " " << n;
    }
  }
  for (uint32_t c = 0; c < 6; ++c) {
    double late = 0.0;
    for (uint32_t n = lateStart; n < out[c].size(); ++n) {
      late += out[c][n] * out[c][n];
    }
    EXPECT_GT(late, 0.0) << c;
  }
}

TEST(RoomReverbFX, LateEnergyDecaysAboutSixtyDecibelsOverTheDecayTime) {
  for (const uint32_t mask : {0x4u, 0x3u, 0x3Fu}) {
    ReverbRig rig(mask);
    rig.Set<float>(61, -200.0f); // no early reflections in the measure
    rig.Set<float>(60, -200.0f); // nor the dry impulse
    ASSERT_EQ(rig.Start(), SND_Success);
    const auto out = rig.Impulse(80);
    auto windowDb = [&](double from, double to) {
      double e = 0.0;
      for (size_t n = static_cast<size_t>(from * 48000); n < static_cast<size_t>(to * 48000); ++n) {
        e += out[0][n] * out[0][n];
      }
      return 10.0 * std::log10(e / ((to - from) * 48000.0));
    };
    const double early = windowDb(0.1, 0.2);
    const double mid = windowDb(0.6, 0.7);
    const double late = windowDb(1.1, 1.2);
    EXPECT_LT(mid, early - 15.0) << mask;
    EXPECT_LT(late, mid - 15.0) << mask;
    // Sixty decibels per 1.2 s, within the spread of a damped network.
    EXPECT_NEAR(early - late, 50.0, 15.0) << mask;
  }
}

TEST(RoomReverbFX, FallsToExactSilenceWithoutNaNOrASubnormalStorm) {
  for (const uint32_t mask : {0x4u, 0x3u, 0x33u, 0x3Fu}) {
    ReverbRig rig(mask);
    rig.Set<float>(10, 0.5f);
    ASSERT_EQ(rig.Start(), SND_Success);
    const uint32_t channels = TestBuffer::Count(mask);
    int lastNonZero = -1;
    uint64_t subnormals = 0;
    for (int b = 0; b < 47 * 20; ++b) { // 20 s
      TestBuffer buffer(mask);
      for (uint32_t c = 0; c < channels && b == 0; ++c) {
        buffer.Channel(c)[0] = 1.0f;
      }
      rig.fx->Execute(&buffer.buffer);
      for (float s : buffer.storage) {
        ASSERT_TRUE(std::isfinite(s));
        subnormals += std::fpclassify(s) == FP_SUBNORMAL;
        if (s != 0.0f) {
          lastNonZero = b;
        }
      }
    }
    EXPECT_LT(lastNonZero, 47 * 12) << mask;
    EXPECT_LT(subnormals, 48000u) << mask;
  }
}

struct CornerCase {
  const char* name;
  float hz;
};

void PrintTo(const CornerCase& c, std::ostream* os) {
  *os << c.name;
}

class ReverbDCBlockerCorner : public ::testing::TestWithParam<CornerCase> {};

// A bank's tuning may put the DC blockers' corner anywhere. However high, the late
// sound of an impulse dies away over the decay time (0.5 s here: -60 dB every half
// second) and the reverb falls to exact silence within a few seconds, as it does at the
// usual 40 Hz; it does not hold a tone at half the rate for good.
TEST_P(ReverbDCBlockerCorner, LetsTheTailDie) {
  ReverbRig rig(0x3);
  rig.Set<float>(10, 0.5f);
  rig.Set<float>(108, GetParam().hz);
  ASSERT_EQ(rig.Start(), SND_Success);
  int lastNonZero = -1;
  float lastPeak = 0.0f;
  for (int b = 0; b < 47 * 10; ++b) { // 10 s
    TestBuffer buffer(0x3);
    buffer.Channel(0)[0] = b == 0 ? 1.0f : 0.0f;
    buffer.Channel(1)[0] = b == 0 ? 1.0f : 0.0f;
    rig.fx->Execute(&buffer.buffer);
    lastPeak = 0.0f;
    for (const float s : buffer.storage) {
      ASSERT_TRUE(std::isfinite(s)) << "buffer " << b;
      lastPeak = std::max(lastPeak, std::fabs(s));
      lastNonZero = s != 0.0f ? b : lastNonZero;
    }
  }
  EXPECT_LT(lastNonZero, 47 * 6) << "peak of the last buffer " << lastPeak;
}

INSTANTIATE_TEST_SUITE_P(Corners, ReverbDCBlockerCorner,
                         ::testing::Values(CornerCase{"TheUsualFortyHertz", 40.0f},
                                           CornerCase{"TenKilohertz", 10000.0f},
                                           CornerCase{"AThirdOfTheRateAndMore", 16000.0f},
                                           CornerCase{"PastTheRate", 100000.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoomReverbFX, SilenceInGivesSilenceOut) {
  ReverbRig rig(0x3F);
  ASSERT_EQ(rig.Start(), SND_Success);
  for (int b = 0; b < 10; ++b) {
    TestBuffer buffer(0x3F);
    rig.fx->Execute(&buffer.buffer);
    for (float s : buffer.storage) {
      ASSERT_EQ(s, 0.0f);
    }
  }
}

TEST(RoomReverbFX, InputEndKeepsTheVoiceForPreDelayPlusDecay) {
  ReverbRig rig(0x3);
  ASSERT_EQ(rig.Start(), SND_Success);
  int dataReady = 0;
  for (int b = 0; b < 70; ++b) {
    TestBuffer buffer(0x3);
    buffer.buffer.validFrames = 0;
    buffer.buffer.status = SND_NoMoreData;
    rig.fx->Execute(&buffer.buffer);
    dataReady += buffer.buffer.status == SND_DataReady;
  }
  EXPECT_EQ(dataReady, 57); // 58800 frames: 57 whole buffers and part of a 58th
}

TEST(RoomReverbFX, WidthZeroSendsTheSameLateSoundToBothSides) {
  for (const float width : {0.0f, 180.0f}) {
    ReverbRig rig(0x3);
    rig.Set<float>(16, width);
    rig.Set<uint8_t>(4, 0);
    ASSERT_EQ(rig.Start(), SND_Success);
    const auto out = rig.Impulse(6);
    double diff = 0.0;
    for (size_t n = 0; n < out[0].size(); ++n) {
      diff += std::fabs(out[0][n] - out[1][n]);
    }
    if (width == 0.0f) {
      EXPECT_LT(diff, 1e-3);
    } else {
      EXPECT_GT(diff, 1e-2);
    }
  }
}

TEST(RoomReverbFX, MonoCentreGetsDryLateAndEarlyAndLeftOnlyIsNotProcessed) {
  ReverbRig mono(0x4);
  ASSERT_EQ(mono.Start(), SND_Success);
  const auto out = mono.Impulse(4);
  EXPECT_EQ(out[0][0], 1.0f);
  EXPECT_NE(out[0][1332], 0.0f);

  ReverbRig left(0x1);
  ASSERT_EQ(left.Start(), SND_Success);
  TestBuffer buffer(0x1);
  buffer.Channel(0)[0] = 1.0f;
  buffer.Channel(0)[7] = -0.5f;
  const std::vector<float> in = buffer.storage;
  left.fx->Execute(&buffer.buffer);
  EXPECT_EQ(buffer.storage, in);
}

TEST(RoomReverbFX, EnvironmentalBusIsWetOnly) {
  ReverbRig rig(0x3, true);
  ASSERT_EQ(rig.Start(), SND_Success);
  EXPECT_EQ(rig.params.runTime.fDryLevel, 0.0f);
  const auto out = rig.Impulse(1);
  EXPECT_EQ(out[0][0], 0.0f);
}

TEST(RoomReverbFX, ToneFilterGainKeepsItsStatePositionRebuildsAndClears) {
  ReverbRig rig(0x3);
  rig.Set<uint8_t>(20, 1); // tone filters on, all three on the mono input
  rig.Set<float>(23, 6.0f);
  ASSERT_EQ(rig.Start(), SND_Success);
  ASSERT_EQ(rig.fx->GetToneFilterCount(), 3u);
  rig.Impulse(1);
  EXPECT_NE(rig.fx->GetToneFilters()[0].state.y1, 0.0f);
  rig.Set<float>(23, -6.0f);
  TestBuffer empty(0x3);
  empty.buffer.validFrames = 0;
  rig.fx->Execute(&empty.buffer);
  EXPECT_NE(rig.fx->GetToneFilters()[0].state.y1, 0.0f);
  const SND::SndBiquadCoefs before = rig.fx->GetToneFilters()[0].coefs;
  rig.Set<uint32_t>(21, 1); // filter 1 onto the reflections: two instances
  rig.fx->Execute(&empty.buffer);
  ASSERT_EQ(rig.fx->GetToneFilterCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rig.fx->GetToneFilters()[i].state.y1, 0.0f);
  }
  EXPECT_EQ(rig.fx->GetToneFilters()[0].coefs.b0, before.b0);
}

TEST(RoomReverbFX, SetUpChangesRebuildAtTheNextBufferAndFailuresRetry) {
  ReverbRig rig(0x3F);
  ASSERT_EQ(rig.Start(), SND_Success);
  rig.Set<uint32_t>(14, 4);
  rig.Set<float>(1, 50.0f);
  rig.alloc.failAfter = 0;
  TestBuffer buffer(0x3F);
  buffer.Channel(0)[0] = 0.5f;
  rig.fx->Execute(&buffer.buffer);
  EXPECT_EQ(buffer.Channel(0)[0], 0.5f); // untouched while the set-up cannot be made
  rig.alloc.failAfter = -1;
  rig.fx->Execute(&buffer.buffer);
  EXPECT_EQ(rig.fx->GetDelayUnitCount(), 4u);
  EXPECT_EQ(rig.fx->GetPreDelay().uLength, 2400u);
  EXPECT_EQ(rig.fx->GetTailLength(), static_cast<uint32_t>((0.05f + 1.2f) * 48000.0f));
}

// A set-up value driven where its part cannot be built (past the memory, past the
// reflection line's reach, or with the pool exhausted), then back to where it was
// before the next buffer: the reverb must build the part it lost rather than run
// without it, or through the memory it freed.
struct LostPartCase {
  const char* name;
  int16_t id;
  float extreme;
  float usual;
  // The pool refuses every block while the extreme value is tried.
  bool poolExhausted = false;
};

void PrintTo(const LostPartCase& c, std::ostream* os) {
  *os << c.name;
}

const LostPartCase kLostParts[] = {
    {"RoomSizeBeyondMemory", 12, 1.0e9f, 80.0f},
    {"RoomShapeWithoutMemory", 13, 50.0f, 100.0f, true},
    {"TimeScaleBeyondTheReflectionLine", 2, 400.0f, 0.0f},
    {"TimeScaleWithoutMemory", 2, 10.0f, 0.0f, true},
    {"PreDelayBeyondMemory", 1, 1.0e12f, 25.0f},
    {"RearDelayBeyondMemory", 3, 1.0e12f, 40.0f},
};

class ReverbLostPart : public ::testing::TestWithParam<LostPartCase> {};

TEST_P(ReverbLostPart, IsBuiltAgainWhenTheValueComesBack) {
  const LostPartCase& c = GetParam();
  constexpr uint32_t kMask = 0x3F;
  ReverbRig rig(kMask);
  ReverbRig untouched(kMask);
  ASSERT_EQ(rig.Start(), SND_Success);
  ASSERT_EQ(untouched.Start(), SND_Success);

  rig.Set<float>(c.id, c.extreme);
  rig.alloc.failAfter = c.poolExhausted ? 0 : -1;
  TestBuffer refused(kMask);
  refused.Channel(0)[0] = 0.5f;
  rig.fx->Execute(&refused.buffer);
  EXPECT_EQ(refused.Channel(0)[0], 0.5f); // passed unchanged while the part cannot be made
  rig.alloc.failAfter = -1;
  rig.Set<float>(c.id, c.usual);

  // From here on the reverb hears what one that never saw the extreme value hears.
  quill::test::Noise noise;
  for (int b = 0; b < 6; ++b) {
    TestBuffer ours(kMask);
    TestBuffer theirs(kMask);
    for (size_t i = 0; i < ours.storage.size() && b < 2; ++i) {
      ours.storage[i] = theirs.storage[i] = 0.5f * noise.Next();
    }
    rig.fx->Execute(&ours.buffer);
    untouched.fx->Execute(&theirs.buffer);
    ASSERT_EQ(ours.storage, theirs.storage) << "buffer " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, ReverbLostPart, ::testing::ValuesIn(kLostParts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoomReverbFX, ToneFiltersLostToAnExhaustedPoolAreNotRunWhenSwitchedOffAgain) {
  ReverbRig rig(0x3);
  ASSERT_EQ(rig.Start(), SND_Success);
  rig.Set<uint8_t>(20, 1);
  rig.alloc.failAfter = 0;
  TestBuffer refused(0x3);
  rig.fx->Execute(&refused.buffer);
  rig.alloc.failAfter = -1;
  rig.Set<uint8_t>(20, 0);
  const auto out = rig.Impulse(2);
  EXPECT_EQ(out[0][0], 1.0f); // the dry impulse, unfiltered
}

// A bank's delay-unit count is a 32-bit number: one far past any room's must neither
// refuse the reverb nor build a network that takes the voices' pool and the buffer's
// time, whether it comes with the bank or as a change while the reverb runs.
struct UnitCountCase {
  const char* name;
  uint32_t fromBank;
  uint32_t changedTo; // 0: no change
};

void PrintTo(const UnitCountCase& c, std::ostream* os) {
  *os << c.name;
}

const UnitCountCase kUnitCounts[] = {
    {"AThousandFromABank", 1000, 0},
    {"EveryBitSetFromABank", 0xFFFFFFFFu, 0},
    {"AThousandWhileRunning", 8, 1000},
    {"EveryBitSetWhileRunning", 8, 0xFFFFFFFFu},
};

class ReverbUnitCount : public ::testing::TestWithParam<UnitCountCase> {};

TEST_P(ReverbUnitCount, IsHeldToWhatTheMixCanCarry) {
  const UnitCountCase& c = GetParam();
  quill::test::ReverbBlock block;
  block.delayUnits = c.fromBank;
  const auto bytes = block.Write();
  FakePluginAlloc alloc;
  quill::test::FakeEffectContext context;
  CSndRoomReverbFXParams params;
  ASSERT_EQ(params.Init(&alloc, bytes.data(), static_cast<uint32_t>(bytes.size())), SND_Success);
  auto* fx = SND::SndPluginNew<CSndRoomReverbFX>(&alloc);
  ASSERT_EQ(fx->Init(&alloc, &context, &params, MakeFormat(0x3)), SND_Success);
  fx->Reset();
  if (c.changedTo != 0) {
    ASSERT_EQ(params.SetParam(14, &c.changedTo, sizeof c.changedTo), SND_Success);
  }
  // An impulse through the reverb: the late sound is there, from a bounded network.
  float late = 0.0f;
  for (int b = 0; b < 4; ++b) {
    TestBuffer buffer(0x3);
    buffer.Channel(0)[0] = b == 0 ? 1.0f : 0.0f;
    fx->Execute(&buffer.buffer);
    for (uint32_t i = (b == 0 ? 1 : 0); i < 1024; ++i) {
      late = std::max(late, std::fabs(buffer.Channel(1)[i]));
    }
  }
  EXPECT_EQ(fx->GetDelayUnitCount(), CSndRoomReverbFX::kMaxDelayUnits);
  EXPECT_GT(late, 0.0f);
  fx->Term(&alloc);
  EXPECT_TRUE(alloc.live.empty());
}

INSTANTIATE_TEST_SUITE_P(Counts, ReverbUnitCount, ::testing::ValuesIn(kUnitCounts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoomReverbParams, BlockValuesIdsAndRefusals) {
  const auto bytes = quill::test::ReverbBlock{}.Write();
  ASSERT_EQ(bytes.size(), CSndRoomReverbFXParams::kBlockSize);
  CSndRoomReverbFXParams fromBlock, defaults;
  FakePluginAlloc alloc;
  ASSERT_EQ(fromBlock.Init(&alloc, bytes.data(), static_cast<uint32_t>(bytes.size())), SND_Success);
  EXPECT_EQ(defaults.Init(&alloc, nullptr, 0), SND_Success);
  EXPECT_EQ(fromBlock.setup.uPatternIndex, 23u);
  EXPECT_EQ(fromBlock.setup.uDelayUnits, 8u);
  EXPECT_EQ(fromBlock.setup.uFilterCurve[2], 2u);
  EXPECT_EQ(fromBlock.tuning.fUnitInputDelayJitter, 50.0f);
  EXPECT_FLOAT_EQ(fromBlock.runTime.fReverbLevel, defaults.runTime.fReverbLevel); // -20 dB - 3 = 10^-1.15
  EXPECT_FLOAT_EQ(fromBlock.runTime.fERLevel, 0.1f);

  const float v = 1.0f;
  EXPECT_EQ(defaults.SetParam(5, &v, sizeof v), SND_Success);   // unassigned: accepted, no effect
  EXPECT_EQ(defaults.SetParam(500, &v, sizeof v), SND_Success); // outside the range too
  EXPECT_EQ(defaults.SetParam(10, nullptr, 4), SND_InvalidParameter);
  EXPECT_EQ(defaults.SetParam(110, &v, sizeof v), SND_Success);
  EXPECT_EQ(defaults.tuning.fUnitInputDelayJitter, 1.0f);
}

TEST(ReverbPatterns, ThirtyOneWithinTheirOutlines) {
  EXPECT_EQ(SND::SndGetReverbPattern(31), nullptr);
  const SND::SndReverbPattern* large = SND::SndGetReverbPattern(23);
  EXPECT_EQ(std::u16string(large->pName), u"Large Room");
  EXPECT_NEAR(large->pLeft[0].fTime, 27.750f, 1.0f / 96.0f);
  EXPECT_NEAR(large->pRight[62].fTime, 125.979f, 1.0f / 96.0f);
  for (uint32_t p = 0; p < SND::kSndReverbPatternCount; ++p) {
    const SND::SndReverbPattern* pattern = SND::SndGetReverbPattern(p);
    for (const auto& [taps, count] :
         {std::pair{pattern->pLeft, pattern->uLeftCount}, std::pair{pattern->pRight, pattern->uRightCount}}) {
      ASSERT_GE(count, 1u);
      ASSERT_LE(count, 64u);
      for (uint32_t t = 1; t < count; ++t) {
        EXPECT_GT(taps[t].fTime, taps[t - 1].fTime) << p;
        EXPECT_LE(std::fabs(taps[t].fGain), 1.0f);
      }
    }
  }
}

} // namespace
