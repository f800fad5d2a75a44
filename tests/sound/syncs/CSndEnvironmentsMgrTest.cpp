/*
 * Checks that the environments manager reads its four obstruction and occlusion curves from a byte
 * body, and keeps speaker volumes and bypass flags for environments loaded in the index. The curve
 * tests serialise descriptions with WriteEnvironmentCurves, feed the bytes to ReadCurves and then
 * query single curves by row and column. The volume and bypass tests first put a fake environment
 * into the FxShareSets table, because the manager's setters fail for an ID that is not there. The
 * fixture publishes its own index through g_pIndex, and the bypass hook records its calls in a
 * global list that SetUp empties.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "support/sound/SndTablesFixture.h"
#include "tools/sound/SndEnvironmentCurvesWriter.h"

namespace {

using quill::tools::SndEnvCurveDesc;
using quill::tools::WriteEnvironmentCurves;

// Both reference counts go through the table that g_pIndex points to, so g_pIndex must be set for
// as long as an environment may still be released.
class FakeEnvironment final : public CSndFxShareSet {
public:
  explicit FakeEnvironment(SndUniqueID id) : CSndFxShareSet(id) {}
  uint32_t AddRef() override { return g_pIndex->GetTable(SndIndexTable::FxShareSets).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(SndIndexTable::FxShareSets).ReleaseObject(*this); }
};

std::vector<std::pair<SndUniqueID, bool>> g_bypassed;
void RecordBypass(SndUniqueID id, bool bypass) {
  g_bypassed.emplace_back(id, bypass);
}

class CSndEnvironmentsMgrTest : public quill::test::SndTablesFixture {
protected:
  void SetUp() override {
    SndTablesFixture::SetUp();
    ASSERT_EQ(index.Init(), SND_Success);
    g_pIndex = &index;
    mgr.Init();
    g_bypassed.clear();
  }
  // The order matters: the manager terminates first, then the test's own reference is dropped, and
  // only then is g_pIndex cleared, because Release() dereferences it. The pointer stays null in
  // tests that load no environment.
  void TearDown() override {
    mgr.Term();
    if (environment != nullptr) {
      environment->Release();
    }
    g_pIndex = nullptr;
    SndTablesFixture::TearDown();
  }
  // A failed ASSERT returns from this helper alone, which keeps Add() from dereferencing null but
  // lets the calling test run on.
  void LoadEnvironment(SndUniqueID id) {
    environment = SndNew<FakeEnvironment>(g_DefaultPoolId, id);
    ASSERT_NE(environment, nullptr);
    index.GetTable(SndIndexTable::FxShareSets).Add(*environment);
  }

  CSndIndex index;
  CSndEnvironmentsMgr mgr;
  FakeEnvironment* environment = nullptr;
};

// Curve i runs from 0 at x = 0 to scale * (i + 1) at x = 100. With scale -10 the ends are -10,
// -20, -30 and -40, so the values at 50 are -5, -10, -15 and -20, and the third one must read 0
// because it is disabled.
std::array<SndEnvCurveDesc, 4> FourCurves(float scale) {
  std::array<SndEnvCurveDesc, 4> curves;
  for (uint32_t i = 0; i < 4; ++i) {
    curves[i].enabled = i != 2; // occlusion-volume off
    curves[i].points = {{0.0f, 0.0f}, {100.0f, scale * static_cast<float>(i + 1)}};
  }
  return curves;
}

TEST_F(CSndEnvironmentsMgrTest, CurvesGiveTheirValueOnlyWhileEnabled) {
  const std::vector<uint8_t> body = WriteEnvironmentCurves(FourCurves(-10.0f));
  plat::ByteReader reader(body.data(), body.size());
  ASSERT_EQ(mgr.ReadCurves(reader), SND_Success);

  struct Case {
    SndEnvCurveRow row;
    SndEnvCurveColumn column;
    float at50;
  };
  const Case cases[] = {
      {SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, -5.0f},
      {SndEnvCurveRow::Obstruction, SndEnvCurveColumn::LowPass, -10.0f},
      {SndEnvCurveRow::Occlusion, SndEnvCurveColumn::Volume, 0.0f}, // disabled
      {SndEnvCurveRow::Occlusion, SndEnvCurveColumn::LowPass, -20.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(mgr.GetCurveValue(c.row, c.column, 50.0f), c.at50);
  }
  // At the far end the disabled curve would give -30 if its points were evaluated, so an exact 0
  // shows that the flag wins.
  EXPECT_EQ(mgr.GetCurveValue(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::Volume, 100.0f), 0.0f);

  // A second bank's chunk replaces all four.
  const std::vector<uint8_t> second = WriteEnvironmentCurves(FourCurves(-2.0f));
  plat::ByteReader secondReader(second.data(), second.size());
  ASSERT_EQ(mgr.ReadCurves(secondReader), SND_Success);
  EXPECT_FLOAT_EQ(mgr.GetCurveValue(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, 50.0f), -1.0f);
}

TEST_F(CSndEnvironmentsMgrTest, ACurveWhosePointsCannotBeReadStaysDisabled) {
  const std::vector<uint8_t> whole = WriteEnvironmentCurves(FourCurves(-10.0f));
  // Cut inside the points of the second curve: the first is in force, the rest are off.
  const size_t firstCurve = 4 + 2 * 12;
  // A curve takes 4 bytes and then 12 for each point, so the first one ends at byte 28. The cut at
  // 28 + 4 + 12 = 44 leaves the second curve its leading bytes and one of its two points.
  const std::vector<uint8_t> cut(whole.begin(),
                                 whole.begin() + static_cast<std::ptrdiff_t>(firstCurve + 4 + 12));
  plat::ByteReader reader(cut.data(), cut.size());
  EXPECT_EQ(mgr.ReadCurves(reader), SND_BadMediaHeader);
  EXPECT_TRUE(mgr.IsCurveEnabled(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume));
  EXPECT_FALSE(mgr.IsCurveEnabled(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::LowPass));
  EXPECT_EQ(mgr.GetCurveValue(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::LowPass, 50.0f), 0.0f);
  // The third curve is disabled in the body anyway, so the fourth is the one that shows nothing
  // after the cut was taken up.
  EXPECT_FALSE(mgr.IsCurveEnabled(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::LowPass));

  // Enabled without points: refused, and off.
  EXPECT_EQ(mgr.SetCurve(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::LowPass, true, 0, nullptr, 0),
            SND_InvalidParameter);
  EXPECT_FALSE(mgr.IsCurveEnabled(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::LowPass));
}

// The environment's bus multiplies its mix by these volumes, and a NaN held to at most
// 1 stays NaN: a volume that is no finite number keeps the speaker's last one.
TEST_F(CSndEnvironmentsMgrTest, AVolumeThatIsNoFiniteNumberKeepsTheSpeakersLastVolume) {
  LoadEnvironment(42);
  SndGameSpeakerVolumes volumes;
  // A starting volume of 0.5 differs from both 0 and 1, so a kept value cannot be mistaken for a
  // silent or a clamped one.
  for (float& v : volumes.volumes) {
    v = 0.5f;
  }
  ASSERT_EQ(mgr.SetEnvironmentVolumes(42, volumes), SND_Success);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  volumes = SndGameSpeakerVolumes{{std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 0.25f, 0.0f, 1.0f}};
  // Bad entries do not make the call fail: speakers 0 to 2 keep 0.5 while 3 to 5 take their new
  // values from the same array.
  EXPECT_EQ(mgr.SetEnvironmentVolumes(42, volumes), SND_Success);
  const SndGameSpeakerVolumes kept = mgr.GetEnvironmentParams(42);
  const float expected[6] = {0.5f, 0.5f, 0.5f, 0.25f, 0.0f, 1.0f};
  for (uint32_t s = 0; s < 6; ++s) {
    EXPECT_EQ(kept.volumes[s], expected[s]) << "speaker " << s;
  }
}

TEST_F(CSndEnvironmentsMgrTest, EnvironmentsKeepTheirVolumesAndBypass) {
  LoadEnvironment(42);
  SndGameSpeakerVolumes volumes;
  for (uint32_t i = 0; i < 6; ++i) {
    volumes.volumes[i] = 0.1f * static_cast<float>(i + 1);
  }
  mgr.SetLowerEngineBypassHook(&RecordBypass);
  EXPECT_EQ(mgr.SetEnvironmentVolumes(42, volumes), SND_Success);
  EXPECT_EQ(mgr.GetEnvironmentParams(42).volumes[5], 0.6f);
  EXPECT_FALSE(mgr.IsBypassed(42));

  EXPECT_EQ(mgr.BypassEnvironment(42, true), SND_Success);
  EXPECT_TRUE(mgr.IsBypassed(42));
  EXPECT_EQ(g_bypassed, (std::vector<std::pair<SndUniqueID, bool>>{{42, true}}));
  EXPECT_EQ(mgr.BypassEnvironment(42, false), SND_Success);
  // The environment's own flag is off here, so the bypass read next comes from the global switch
  // alone and goes away with it.
  mgr.SetBypassAll(true);
  EXPECT_TRUE(mgr.IsBypassed(42));
  mgr.SetBypassAll(false);
  EXPECT_FALSE(mgr.IsBypassed(42));

  // One that is not loaded reads as bypassed and silent.
  EXPECT_TRUE(mgr.IsBypassed(43));
  EXPECT_EQ(mgr.GetEnvironmentParams(43).volumes[0], 0.0f);
  EXPECT_EQ(mgr.SetEnvironmentVolumes(43, volumes), SND_Fail);
  EXPECT_EQ(mgr.BypassEnvironment(43, true), SND_Fail);
  // The two entries are the on and off calls for 42. Neither SetBypassAll nor the refused call for
  // 43 reached the hook.
  EXPECT_EQ(g_bypassed.size(), 2u);
}

} // namespace
