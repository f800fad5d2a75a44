// Attenuation items written by the bank writer and read by the bank reader: a table of
// items and the attenuation each makes (the cone and its angles, which curve drives
// each quantity, game-parameter curves), items refused, and the radius the nodes read.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "HierarchyItemSupport.h"
#include "sound/hierarchy/objects/CSndAttenuation.h"
#include "tools/sound/SndObjectItems.h"

namespace {

using quill::tools::AttenuationItem;
using quill::tools::FallingCurve;
using quill::tools::kSndNoAttenuationCurve;
using quill::tools::SndAttenuationDesc;

// The radius test also uses the next ID, 801, for its second item, so the two must stay free
// together.
constexpr SndUniqueID kAttenuation = 800;
constexpr uint8_t kNone = kSndNoAttenuationCurve;
constexpr float kDegree = 0.017453292f;

// What 3D positioning takes of the cone for a listener `degrees` off the emitter's
// front, as it interpolates (clamped) between the half-angles: 0 inside the inner cone,
// 1 outside the outer one.
float ConeAttenuation(const CSndAttenuation& attenuation, float degrees) {
  // Going through the cosine folds any direction into 0 to pi: 270 degrees off the front measures
  // as 90, and 360 as 0, which lets a caller sweep a whole turn.
  const float cosine = std::cos(degrees * kDegree);
  const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine)));
  const float inner = attenuation.GetConeInnerHalfAngle();
  const float outer = attenuation.GetConeOuterHalfAngle();
  // The inner test comes first and includes equality, so when both half-angles are the same an
  // angle exactly on them counts as inside. Past both tests the outer angle is greater than the
  // inner, so the division below cannot be by zero.
  if (angle <= inner) {
    return 0.0f;
  }
  if (angle >= outer) {
    return 1.0f;
  }
  return (angle - inner) / (outer - inner);
}

// One row of the table: describe fills a default description, result is what the load must return,
// and check runs only when that is success, so refused rows leave it null.
struct AttenuationCase {
  const char* name;
  std::function<void(SndAttenuationDesc&)> describe;
  SNDRESULT result;
  std::function<void(const CSndAttenuation&)> check;
};

// GoogleTest finds this by argument type and prints the row's name in failures instead of the raw
// bytes of the struct.
void PrintTo(const AttenuationCase& c, std::ostream* os) {
  *os << c.name;
}

class AttenuationItemTest : public quill::test::HierarchyItemTest,
                            public ::testing::WithParamInterface<AttenuationCase> {};

TEST_P(AttenuationItemTest, MakesTheAttenuationItDescribes) {
  const AttenuationCase& c = GetParam();
  SndAttenuationDesc desc;
  c.describe(desc);
  CSndBankObjectList objects;
  // EXPECT rather than ASSERT, so the lookup below still runs and shows whether an unexpected
  // result also left an attenuation behind.
  EXPECT_EQ(Load({AttenuationItem(kAttenuation, desc)}, objects), c.result);
  const CSndAttenuation* const attenuation = Find<CSndAttenuation>(SndIndexTable::Attenuations, kAttenuation);
  if (c.result != SND_Success) {
    // A refused item must leave nothing under its ID in the index.
    EXPECT_EQ(attenuation, nullptr);
    return;
  }
  ASSERT_NE(attenuation, nullptr);
  c.check(*attenuation);
  // Released last, because the check still reads the attenuation.
  objects.ReleaseAll();
}

using Use = SndAttenuationUse;

// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores.
const AttenuationCase kAttenuationCases[] = {
    {"nothing_at_all", [](SndAttenuationDesc&) {}, SND_Success,
     [](const CSndAttenuation& a) {
       EXPECT_FALSE(a.IsConeEnabled());
       EXPECT_EQ(a.GetNumCurves(), 0u);
       for (uint32_t u = 0; u < CSndAttenuation::kNumUses; ++u) {
         EXPECT_EQ(a.GetCurveUse(static_cast<Use>(u)), kNone);
         EXPECT_EQ(a.GetCurveFor(static_cast<Use>(u)), nullptr);
       }
     }},
    {"cone_off_has_no_cone_block",
     [](SndAttenuationDesc& d) {
       d.innerAngle = 90.0f; // not written without the cone
       d.uses = {0, kNone, kNone, kNone, kNone};
       d.curves = {FallingCurve(100.0f, -40.0f)};
     },
     SND_Success,
     [](const CSndAttenuation& a) {
       EXPECT_FALSE(a.IsConeEnabled());
       // The description asked for 90 degrees; 0 shows that the angle did not reach the item.
       EXPECT_EQ(a.GetConeInnerHalfAngle(), 0.0f);
       EXPECT_EQ(a.GetCurveUse(Use::DryVolume), 0);
       ASSERT_NE(a.GetCurveFor(Use::DryVolume), nullptr);
       // Halfway along a curve that falls from 0 to -40 over a distance of 100.
       EXPECT_FLOAT_EQ(a.GetCurveFor(Use::DryVolume)->Convert(50.0f), -20.0f);
     }},
    {"cone_angles_become_half_angles_in_radians",
     [](SndAttenuationDesc& d) {
       d.cone = true;
       // Angles are described as full openings and read back halved: 90 becomes 45 degrees each
       // side of the front, 180 becomes 90.
       d.innerAngle = 90.0f;
       d.outerAngle = 180.0f;
       d.outsideVolume = -12.0f;
       d.lowPass = 40.0f;
     },
     SND_Success,
     [](const CSndAttenuation& a) {
       EXPECT_TRUE(a.IsConeEnabled());
       EXPECT_FLOAT_EQ(a.GetConeInnerHalfAngle(), 45.0f * kDegree);
       EXPECT_FLOAT_EQ(a.GetConeOuterHalfAngle(), 90.0f * kDegree);
       EXPECT_EQ(a.GetConeOutsideVolume(), -12.0f);
       EXPECT_EQ(a.GetConeLowPass(), 40.0f);
       EXPECT_EQ(ConeAttenuation(a, 30.0f), 0.0f);
       // (67.5 - 45) / (90 - 45) = 0.5, with a tolerance for the rounding of the trip through
       // cosine and arccosine.
       EXPECT_NEAR(ConeAttenuation(a, 67.5f), 0.5f, 1e-5f);
       EXPECT_EQ(ConeAttenuation(a, 135.0f), 1.0f);
     }},
    // A whole turn is a whole cone: nothing lies outside it, straight behind included
    // (reduced by whole turns it would become a point heard only straight ahead).
    {"a_360_degree_cone_attenuates_nothing_in_any_direction",
     [](SndAttenuationDesc& d) {
       d.cone = true;
       d.innerAngle = 360.0f;
       d.outerAngle = 360.0f;
       d.outsideVolume = -96.0f;
     },
     SND_Success,
     [](const CSndAttenuation& a) {
       // 7.5 is exact in a float, so the sweep lands exactly on 180 and on 360.
       for (float degrees = 0.0f; degrees <= 360.0f; degrees += 7.5f) {
         EXPECT_EQ(ConeAttenuation(a, degrees), 0.0f) << degrees << " degrees";
       }
       EXPECT_EQ(ConeAttenuation(a, 180.0f), 0.0f);
       // Exact equality matters: this is the value ConeAttenuation measures straight behind, and a
       // half-angle one rounding step smaller would put that direction outside the cone.
       EXPECT_EQ(a.GetConeOuterHalfAngle(), std::acos(-1.0f));
     }},
    {"wider_angles_are_held_to_a_whole_turn",
     [](SndAttenuationDesc& d) {
       d.cone = true;
       // Reduced by whole turns, 370 would become 10 and 720 would become 0; both must read as
       // 360, a half-angle of pi.
       d.innerAngle = 370.0f;
       d.outerAngle = 720.0f;
     },
     SND_Success,
     [](const CSndAttenuation& a) {
       EXPECT_EQ(a.GetConeInnerHalfAngle(), std::acos(-1.0f));
       EXPECT_EQ(a.GetConeOuterHalfAngle(), std::acos(-1.0f));
     }},
    {"negative_and_nan_angles_are_a_point",
     [](SndAttenuationDesc& d) {
       d.cone = true;
       d.innerAngle = -30.0f;
       // NaN compares false with everything, so a limit made of plain comparisons can let it
       // through; it has to come out as 0.
       d.outerAngle = std::nanf("");
     },
     SND_Success,
     [](const CSndAttenuation& a) {
       EXPECT_EQ(a.GetConeInnerHalfAngle(), 0.0f);
       EXPECT_EQ(a.GetConeOuterHalfAngle(), 0.0f);
     }},
    {"two_positions_share_a_curve",
     [](SndAttenuationDesc& d) {
       // The positions are dry volume, wet volume, LFE, low-pass and spread, each holding an index
       // into curves.
       d.uses = {1, 1, kNone, 0, kNone};
       d.curves = {FallingCurve(100.0f, 100.0f), FallingCurve(200.0f, -60.0f)};
     },
     SND_Success,
     [](const CSndAttenuation& a) {
       // Comparing addresses shows that both uses reach the same stored curve, not equal copies.
       EXPECT_EQ(a.GetCurveFor(Use::DryVolume), a.GetCurveFor(Use::WetVolume));
       EXPECT_EQ(a.GetCurveFor(Use::DryVolume), &a.GetCurve(1));
       EXPECT_EQ(a.GetCurveFor(Use::Lpf), &a.GetCurve(0));
       EXPECT_EQ(a.GetCurveFor(Use::Lfe), nullptr);
       EXPECT_EQ(a.GetCurveFor(Use::Spread), nullptr);
     }},
    {"five_curves_fill_every_place",
     [](SndAttenuationDesc& d) {
       d.uses = {0, 1, 2, 3, 4};
       for (int i = 0; i < 5; ++i) {
         // Each curve ends at its own distance, 10 to 50, so the last point tells which curve a
         // use found.
         d.curves.push_back(FallingCurve(10.0f * (i + 1), -1.0f));
       }
     },
     SND_Success,
     [](const CSndAttenuation& a) {
       EXPECT_EQ(a.GetNumCurves(), 5u);
       EXPECT_EQ(a.GetCurveFor(Use::Spread)->Points()[1].x, 50.0f);
     }},
    {"six_curves_are_refused",
     [](SndAttenuationDesc& d) {
       d.uses = {0, kNone, kNone, kNone, kNone};
       // One more than the five places. The only use named is valid, so the count alone is the
       // reason to refuse.
       for (int i = 0; i < 6; ++i) {
         d.curves.push_back(FallingCurve(10.0f, -1.0f));
       }
     },
     SND_Fail, nullptr},
    {"a_use_naming_a_curve_not_stored_is_refused",
     [](SndAttenuationDesc& d) {
       // Two curves have indices 0 and 1, so 2 is the first one past the end.
       d.uses = {0, kNone, kNone, 2, kNone};
       d.curves = {FallingCurve(10.0f, -1.0f), FallingCurve(20.0f, -1.0f)};
     },
     SND_Fail, nullptr},
    {"a_curve_without_points_cannot_be_stored",
     [](SndAttenuationDesc& d) {
       d.uses = {0, kNone, kNone, kNone, kNone};
       // One curve with an empty point list. The result differs from the SND_Fail of the other
       // refused rows.
       d.curves = {{}};
     },
     SND_InvalidParameter, nullptr},
    {"more_points_than_the_item_holds",
     [](SndAttenuationDesc& d) {
       d.curves = {FallingCurve(10.0f, -1.0f)};
       // With the two points FallingCurve makes, the count comes to 0xFFFF while only two points
       // follow.
       d.curves[0].extraPoints = 0xFFFF - 2;
     },
     SND_Fail, nullptr},
    {"game_parameter_curves",
     [](SndAttenuationDesc& d) {
       // The first two share a parameter, the first and third share a curve ID. Neither match
       // alone makes one replace another, so all three stay.
       d.rtpc = {{1, 0, 10, FallingCurve(1.0f, 2.0f)},
                 {2, 0, 11, FallingCurve(3.0f, 4.0f)},
                 {3, 5, 10, FallingCurve(5.0f, 6.0f)}};
     },
     SND_Success,
     [](const CSndAttenuation& a) {
       ASSERT_EQ(a.GetNumRTPC(), 3u);
       EXPECT_EQ(a.GetRTPC(2).rtpcID, 3u);
       EXPECT_EQ(a.GetRTPC(2).paramID, 5u);
       EXPECT_EQ(a.GetRTPC(2).curveID, 10u);
       EXPECT_EQ(a.GetRTPC(2).pCurve->Convert(5.0f), 6.0f);
     }},
    {"a_game_parameter_curve_of_the_same_parameter_and_curve_replaces",
     [](SndAttenuationDesc& d) {
       // Parameter 4 and curve 10 match although the game parameters differ, so the later entry
       // takes the place of the first.
       d.rtpc = {{1, 4, 10, FallingCurve(1.0f, 2.0f)}, {2, 4, 10, FallingCurve(3.0f, 9.0f)}};
     },
     SND_Success,
     [](const CSndAttenuation& a) {
       ASSERT_EQ(a.GetNumRTPC(), 1u);
       EXPECT_EQ(a.GetRTPC(0).rtpcID, 2u);
       EXPECT_EQ(a.GetRTPC(0).pCurve->Convert(3.0f), 9.0f);
     }},
    {"more_game_parameter_curves_than_the_item_holds",
     [](SndAttenuationDesc& d) {
       d.rtpc = {{1, 4, 10, FallingCurve(1.0f, 2.0f)}};
       // One curve is stored but four are counted.
       d.extraRTPC = 3;
     },
     SND_Fail, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Items, AttenuationItemTest, ::testing::ValuesIn(kAttenuationCases),
                         [](const auto& info) { return std::string(info.param.name); });

using AttenuationRadiusTest = quill::test::HierarchyItemTest;

// The radius nodes take from their attenuation: the distance of the last point of the
// curve that drives the dry volume; none when no curve does.
TEST_F(AttenuationRadiusTest, TheRadiusIsTheLastPointOfTheDryVolumeCurve) {
  SndAttenuationDesc desc;
  // Dry volume uses the second curve and low-pass the first, so code that simply took the first
  // would find 20 instead of 50.
  desc.uses = {1, kNone, kNone, 0, kNone};
  desc.curves = {FallingCurve(20.0f, 100.0f), FallingCurve(50.0f, -96.3f)};
  // A third point in the middle makes the last index 2; reading index 1 as the end would give 10.
  desc.curves[1].points.insert(desc.curves[1].points.begin() + 1, {10.0f, -6.0f, 4});
  SndAttenuationDesc silent;
  // This item does store a curve, but only for low-pass; dry volume must not fall back on it.
  silent.uses = {kNone, kNone, kNone, 0, kNone};
  silent.curves = {FallingCurve(20.0f, 100.0f)};
  // ASSERT, because the lookups below are dereferenced without a null check.
  ASSERT_EQ(LoadKept({AttenuationItem(kAttenuation, desc), AttenuationItem(kAttenuation + 1, silent)}),
            SND_Success);

  const CSndConversionTable* const curve =
      Find<CSndAttenuation>(SndIndexTable::Attenuations, kAttenuation)->GetCurveFor(Use::DryVolume);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->Points()[curve->Count() - 1].x, 50.0f);
  EXPECT_EQ(Find<CSndAttenuation>(SndIndexTable::Attenuations, kAttenuation + 1)->GetCurveFor(Use::DryVolume),
            nullptr);
}

} // namespace
