#include "sound/pipeline/CSndSpeakerPan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "support/sound/KernelTestSupport.h"

namespace {

using namespace SndSpeaker;

class SpeakerPan : public KernelTest {
protected:
  void SetUp() override { CSndSpeakerPan::Init(); }
};

double Power(float db) {
  return std::pow(10.0, db / 10.0);
}

TEST_F(SpeakerPan, TableRisesFromZeroToOneAtAQuarterTurnAndFallsSymmetrically) {
  const float* t = CSndSpeakerPan::Table();
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_NEAR(t[64], 0.5f, 1e-6f);
  EXPECT_NEAR(t[128], 1.0f, 1e-6f);
  EXPECT_NEAR(t[255], std::pow(std::sin(std::numbers::pi / 256.0), 2.0), 1e-7);
  for (uint32_t i = 1; i < 128; ++i) {
    ASSERT_NEAR(t[128 - i], t[128 + i], 1e-6f) << i;
    ASSERT_LT(t[i - 1], t[i]) << i;
  }
}

TEST_F(SpeakerPan, PositionsRoundToTheNearestUnitAndWrapOnceAroundTheCircle) {
  const struct {
    float position;
    uint32_t index;
  } cases[] = {
      {0.0f, 0},    {0.49f, 0},   {0.5f, 1},     {-0.5f, 0},     {-0.51f, 511},
      {-3.0f, 509}, {-2.5f, 510}, {-2.7f, 509},  {127.5f, 128},  {511.4f, 511},
      {511.5f, 0},  {-512.0f, 0}, {700.2f, 188}, {-204.8f, 307}, {1023.6f, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CSndSpeakerPan::TableIndex(c.position), c.index) << c.position;
  }
  // A full turn never changes the speaker a sample lands on.
  for (float p = -600.0f; p < 600.0f; p += 0.37f) {
    ASSERT_EQ(CSndSpeakerPan::TableIndex(p), CSndSpeakerPan::TableIndex(p + 512.0f)) << p;
  }
}

TEST_F(SpeakerPan, PointSourceSectors) {
  // dB: front left, front right, centre, rear left, rear right. FastLog10 is an
  // approximation good to a few hundredths of a dB.
  const float h = std::sqrt(0.5f);
  const float s = kSndSilentDb;
  const struct {
    float x, z, centre;
    float fl, fr, c, rl, rr;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, -6.0f, -6.0f, s, -6.0f, -6.0f},      // at the listener
      {0.0f, 0.0f, 1.0f, -6.0f, -6.0f, s, -6.0f, -6.0f},      // the centre share changes nothing there
      {1.0f, 1.0f, 0.0f, -3.0103f, -3.0103f, s, s, s},        // straight ahead
      {5.0f, 0.0f, 0.0f, s, 0.0f, s, s, -150.0f},             // on the front-right speaker (-nz = 0)
      {h, -h, 0.0f, s, -3.0103f, s, s, -3.0103f},             // right side
      {-h, h, 0.0f, -3.0103f, s, s, -3.0103f, s},             // left side
      {-2.0f, -2.0f, 0.0f, s, s, s, -3.0103f, -3.0103f},      // straight behind
      {1.0f, 1.0f, 1.0f, -150.0f, -150.0f, 0.0f, s, s},       // ahead, all to the centre
      {3.0f, 3.0f, 0.5f, -6.0206f, -6.0206f, -3.0103f, s, s}, // ahead, half to the centre
  };
  for (const auto& c : cases) {
    SndSpeakerVolumes out;
    CSndSpeakerPan::PanPointSource(c.x, c.z, c.centre, &out);
    const float expected[5] = {c.fl, c.fr, c.c, c.rl, c.rr};
    for (uint32_t k = 0; k < 5; ++k) {
      if (expected[k] <= -150.0f) {
        EXPECT_LT(out.v[k], -96.3f) << c.x << "," << c.z << " speaker " << k;
        EXPECT_TRUE(std::isfinite(out.v[k])) << c.x << "," << c.z << " speaker " << k;
      } else {
        EXPECT_NEAR(out.v[k], expected[k], 0.03f) << c.x << "," << c.z << " speaker " << k;
      }
    }
    EXPECT_EQ(out.v[Lfe], 0.0f);
  }
}

TEST_F(SpeakerPan, SpreadKeepsEachChannelsPowerAtItsShare) {
  for (const uint32_t channels : {1u, 2u, 3u, 4u, 5u}) {
    for (const float spread : {10.0f, 50.0f, 100.0f}) {
      for (const float azimuth : {0.0f, 0.3f, 1.5707964f, 2.5f, 4.0f, 6.2f}) {
        SndSpeakerVolumes out[5];
        CSndSpeakerPan::GetSpeakerVolumes3D(std::cos(azimuth), std::sin(azimuth), 0.0f, spread, out,
                                            channels);
        for (uint32_t k = 0; k < channels; ++k) {
          double power = 0.0;
          for (uint32_t s = 0; s < 5; ++s) {
            power += Power(out[k].v[s]);
          }
          ASSERT_NEAR(power, 1.0 / channels, 0.02 / channels)
              << channels << " channels, spread " << spread << ", azimuth " << azimuth << ", record " << k;
          ASSERT_EQ(out[k].v[6], 0.0f);
          ASSERT_EQ(out[k].v[7], 0.0f);
        }
      }
    }
  }
}

TEST_F(SpeakerPan, FullSpreadOfOneChannelAheadIsLeftRightSymmetric) {
  SndSpeakerVolumes out;
  CSndSpeakerPan::GetSpeakerVolumes3D(1.0f, 1.0f, 0.0f, 100.0f, &out, 1);
  EXPECT_NEAR(out.v[FrontLeft], out.v[FrontRight], 0.05f);
  EXPECT_NEAR(out.v[RearLeft], out.v[RearRight], 0.05f);
  EXPECT_GT(out.v[FrontLeft], out.v[RearLeft]);
}

TEST_F(SpeakerPan, FiveChannelsLieAroundTheDirectionInTheirOrder) {
  // Source ahead: the front-left input takes an arc left of ahead, the rear-left input
  // the arc furthest counter-clockwise.
  SndSpeakerVolumes out[5];
  CSndSpeakerPan::GetSpeakerVolumes3D(1.0f, 1.0f, 0.0f, 100.0f, out, 5);
  EXPECT_GT(out[0].v[FrontLeft], out[0].v[FrontRight]);          // front left
  EXPECT_GT(out[1].v[FrontRight], out[1].v[FrontLeft]);          // front right
  EXPECT_NEAR(out[2].v[FrontLeft], out[2].v[FrontRight], 0.05f); // centre
  EXPECT_GT(out[3].v[RearLeft], out[3].v[RearRight]);            // rear left
  EXPECT_GT(out[4].v[RearRight], out[4].v[RearLeft]);            // rear right
}

TEST_F(SpeakerPan, NoSpreadSplitsThePointSourceEquallyInPower) {
  SndSpeakerVolumes point;
  CSndSpeakerPan::PanPointSource(0.3f, 0.8f, 0.25f, &point);
  SndSpeakerVolumes out[3];
  CSndSpeakerPan::GetSpeakerVolumes3D(0.3f, 0.8f, 0.25f, 0.0f, out, 3);
  for (uint32_t k = 0; k < 3; ++k) {
    for (uint32_t s = 0; s < 5; ++s) {
      EXPECT_NEAR(out[k].v[s], point.v[s] - 4.771f, 0.02f) << k << " " << s;
    }
  }
}

// Spreads from outside 0 to 100 percent: a negative one or one that is not a number is
// no spread at all, one past 100 is a full spread; none of them may count an arc's
// samples from a negative or infinite width.
TEST_F(SpeakerPan, SpreadOutsideItsRangeIsHeldToIt) {
  struct Case {
    float spread;
    float sameAs;
  };
  const Case cases[] = {
      {-50.0f, 0.0f}, {-INFINITY, 0.0f}, {NAN, 0.0f}, {250.0f, 100.0f}, {INFINITY, 100.0f},
  };
  for (const Case& c : cases) {
    for (const uint32_t channels : {1u, 2u, 5u}) {
      SndSpeakerVolumes out[5];
      SndSpeakerVolumes expected[5];
      CSndSpeakerPan::GetSpeakerVolumes3D(0.4f, 0.7f, 0.3f, c.spread, out, channels);
      CSndSpeakerPan::GetSpeakerVolumes3D(0.4f, 0.7f, 0.3f, c.sameAs, expected, channels);
      for (uint32_t k = 0; k < channels; ++k) {
        for (uint32_t s = 0; s < 8; ++s) {
          EXPECT_EQ(out[k].v[s], expected[k].v[s]) << c.spread << " " << channels << " " << k << " " << s;
        }
      }
    }
  }
}

// A position that is not a number (a degenerate listener frame upstream) must not reach
// the table lookup; it pans as a source at the listener, as a zero position does.
TEST_F(SpeakerPan, APositionThatIsNotANumberPansAsOneAtTheListener) {
  const float positions[][2] = {{NAN, 1.0f}, {1.0f, NAN}, {NAN, NAN}};
  for (const auto& xz : positions) {
    for (const uint32_t channels : {1u, 2u, 5u}) {
      SndSpeakerVolumes out[5];
      SndSpeakerVolumes expected[5];
      CSndSpeakerPan::GetSpeakerVolumes3D(xz[0], xz[1], 0.3f, 50.0f, out, channels);
      CSndSpeakerPan::GetSpeakerVolumes3D(0.0f, 0.0f, 0.3f, 50.0f, expected, channels);
      for (uint32_t k = 0; k < channels; ++k) {
        for (uint32_t s = 0; s < 8; ++s) {
          EXPECT_EQ(out[k].v[s], expected[k].v[s]) << xz[0] << " " << xz[1] << " " << channels << " " << k;
        }
      }
    }
  }
}

TEST_F(SpeakerPan, NothingIsWrittenForNoChannels) {
  SndSpeakerVolumes out;
  out.v[0] = 123.0f;
  CSndSpeakerPan::GetSpeakerVolumes3D(1.0f, 0.0f, 0.0f, 50.0f, &out, 0);
  EXPECT_EQ(out.v[0], 123.0f);
}

TEST_F(SpeakerPan, PanGainsAtTheEndsAndCentre) {
  float g[6];
  const float h = std::sqrt(0.5f);
  const struct {
    float x, y, c;
    float fl, fr, ce, rl, rr;
  } cases[] = {
      {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, // full left front
      {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, // full right front
      {0.5f, 1.0f, 0.0f, h, h, 0.0f, 0.0f, 0.0f},       // centred front
      {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, h, h},       // centred rear
      {0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f}, // middle of the room
      {0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}, // centred, all to the centre speaker
      {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, // full left stays left
      {1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, // full right stays right
  };
  for (const auto& c : cases) {
    CSndSpeakerPan::GetPanGains(c.x, c.y, c.c, g);
    const float expected[5] = {c.fl, c.fr, c.ce, c.rl, c.rr};
    for (uint32_t k = 0; k < 5; ++k) {
      EXPECT_NEAR(g[k], expected[k], 1e-6f) << c.x << "," << c.y << "," << c.c << " speaker " << k;
    }
    EXPECT_EQ(g[Lfe], 0.0f);
  }
}

TEST_F(SpeakerPan, PanGainsKeepConstantPower) {
  float g[6];
  for (float x = 0.0f; x <= 1.0f; x += 0.125f) {
    for (float y = 0.0f; y <= 1.0f; y += 0.125f) {
      for (const float c : {0.0f, 0.4f}) {
        CSndSpeakerPan::GetPanGains(x, y, c, g);
        double power = 0.0;
        for (uint32_t k = 0; k < 5; ++k) {
          power += g[k] * g[k];
        }
        ASSERT_NEAR(power, 1.0, 1e-5) << x << "," << y << "," << c;
      }
    }
  }
}

TEST_F(SpeakerPan, PanGainsWithCentreAreNumbersAtFullLeft) {
  // At x = 0 the front-right share is 1 - (2/3 + 1/3), which rounds a hair below 0.
  float g[6];
  for (const float y : {0.0f, 0.3f, 0.5f, 1.0f}) {
    CSndSpeakerPan::GetPanGainsWithCentre(0.0f, y, g);
    for (uint32_t k = 0; k < 6; ++k) {
      ASSERT_FALSE(std::isnan(g[k])) << y << " speaker " << k;
    }
    EXPECT_NEAR(g[FrontRight], 0.0f, 1e-3f);
  }
  CSndSpeakerPan::GetPanGainsWithCentre(0.5f, 1.0f, g);
  EXPECT_NEAR(g[Centre], std::sqrt(1.0f / 3.0f), 1e-6f);
  EXPECT_NEAR(g[FrontLeft], g[FrontRight], 1e-6f);
  EXPECT_NEAR(g[RearLeft], 0.0f, 1e-6f);
}

TEST_F(SpeakerPan, TwoDimensionalRoutingByMask) {
  const struct {
    uint32_t mask;
    uint32_t records;
    uint32_t speakerOf[5];
  } cases[] = {
      {0x3, 2, {FrontLeft, FrontRight}},
      {0x7, 3, {FrontLeft, FrontRight, Centre}},
      {0x33, 4, {FrontLeft, FrontRight, RearLeft, RearRight}},
      {0x37, 5, {FrontLeft, FrontRight, Centre, RearLeft, RearRight}},
      {0x3F, 5, {FrontLeft, FrontRight, Centre, RearLeft, RearRight}}, // the LFE is not panned here
  };
  for (const auto& c : cases) {
    SndSpeakerVolumes out[6];
    for (auto& r : out) {
      for (float& f : r.v) {
        f = 9.0f;
      }
    }
    CSndSpeakerPan::GetSpeakerVolumes2D(0.2f, 0.9f, 0.5f, false, c.mask, out);
    for (uint32_t k = 0; k < c.records; ++k) {
      for (uint32_t s = 0; s < 8; ++s) {
        EXPECT_EQ(out[k].v[s], s == c.speakerOf[k] ? 1.0f : 0.0f) << std::hex << c.mask << " record " << k;
      }
    }
    EXPECT_EQ(out[c.records].v[0], 9.0f) << "record past the mask's channels was written";
  }
}

TEST_F(SpeakerPan, TwoDimensionalPanningMultipliesByThePanLaw) {
  SndSpeakerVolumes out[2];
  CSndSpeakerPan::GetSpeakerVolumes2D(1.0f, 1.0f, 0.7f, true, 0x3, out);
  // Full right front: the left input is silent, the right one reaches only the front right.
  for (uint32_t s = 0; s < 6; ++s) {
    EXPECT_NEAR(out[0].v[s], 0.0f, 1e-6f) << s;
    EXPECT_NEAR(out[1].v[s], s == FrontRight ? 1.0f : 0.0f, 1e-6f) << s;
  }
  SndSpeakerVolumes mono;
  CSndSpeakerPan::GetSpeakerVolumes2D(0.5f, 1.0f, 0.0f, false, 0x4, &mono);
  EXPECT_NEAR(mono.v[FrontLeft], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(mono.v[FrontRight], std::sqrt(0.5f), 1e-6f);
}

// Speakers the panner has no place for (a mono file on the front left, a 5.1 file with
// side speakers) take the places of the layout of their channel count; a mask without
// a channel leaves the matrix alone.
TEST_F(SpeakerPan, OtherMasksPanAsTheLayoutOfTheirChannelCount) {
  const struct {
    uint32_t mask;
    uint32_t asMask;
  } cases[] = {{0x1, 0x4}, {0x30, 0x3}, {0x600, 0x3}, {0x603, 0x33}, {0x60F, 0x3F}, {0x1F0, 0x37}};
  for (const auto& c : cases) {
    SndSpeakerVolumes got[6];
    SndSpeakerVolumes want[6];
    CSndSpeakerPan::GetSpeakerVolumes2D(0.3f, 0.8f, 0.4f, true, c.mask, got);
    CSndSpeakerPan::GetSpeakerVolumes2D(0.3f, 0.8f, 0.4f, true, c.asMask, want);
    for (uint32_t k = 0; k < static_cast<uint32_t>(std::popcount(c.mask & ~0x8u)); ++k) {
      for (uint32_t s = 0; s < 8; ++s) {
        EXPECT_EQ(got[k].v[s], want[k].v[s]) << std::hex << c.mask << " record " << k << " speaker " << s;
      }
    }
  }
  SndSpeakerVolumes out[2];
  out[0].v[0] = 5.0f;
  out[1].v[1] = 6.0f;
  CSndSpeakerPan::GetSpeakerVolumes2D(0.5f, 0.5f, 0.0f, true, 0x0, out);
  EXPECT_EQ(out[0].v[0], 5.0f);
  EXPECT_EQ(out[1].v[1], 6.0f);
}

} // namespace
