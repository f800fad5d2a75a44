// A node's four insert-effect slots: the walk to the node that answers for effects, the
// effects it hands out with their bypass, their media, and the setters.
#include <gtest/gtest.h>

#include <vector>

#include "NodeTestSupport.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/CSndFxBase.h"

namespace {

using quill::test::NodeTest;
using quill::tools::LinearCurve;
using quill::tools::NodeBaseRecord;
using quill::tools::SndNodeBaseDesc;
using quill::tools::SndTestContainer;
using quill::tools::SndTestNotice;
using quill::tools::SndTestSound;

// An effect whose lifetime runs through an index table. AddRef and Release use the table given at
// construction, so it must be the same one that Create adds the effect to.
class TestEffect final : public CSndFxBase {
public:
  TestEffect(SndUniqueID id, SndIndexTable table) : CSndFxBase(id), m_table(table) {}
  // The caller owns the reference that comes with the new effect and must release it. The media
  // ids are set before the index can hand the effect out.
  static TestEffect* Create(SndUniqueID id, SndIndexTable table, std::vector<SndUniqueID> media = {}) {
    auto* const effect = SndNew<TestEffect>(g_DefaultPoolId, id, table);
    effect->media = std::move(media);
    g_pIndex->GetTable(table).Add(*effect);
    return effect;
  }
  uint32_t AddRef() override { return g_pIndex->GetTable(m_table).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(m_table).ReleaseObject(*this); }
  // An index past the end gives 0, which the lookup tests rely on to tell a missing medium from a
  // missing effect.
  SndUniqueID GetMediaID(uint32_t index) const override { return index < media.size() ? media[index] : 0; }

  std::vector<SndUniqueID> media;

private:
  const SndIndexTable m_table;
};

constexpr SndUniqueID kShareSet = 500;
constexpr SndUniqueID kCustom = 600;

// A top container with a share set in slot 0 and a custom effect in slot 1 (bypassed),
// and a sound below it whose own slot 0 names an effect that is not loaded.
class EffectsTest : public NodeTest {
protected:
  void SetUp() override {
    NodeTest::SetUp();
    shareSet = TestEffect::Create(kShareSet, SndIndexTable::FxShareSets, {11, 12});
    custom = TestEffect::Create(kCustom, SndIndexTable::FxCustoms);
    top = SndTestContainer::Create(1);
    SndNodeBaseDesc topDesc;
    // The share-set flag has to match the table each effect was added to: 1 for the share set, 0
    // for the custom effect.
    topDesc.effects = {{0, kShareSet, 1, 0}, {1, kCustom, 0, 0}};
    topDesc.bypassBits = 0x02 | kSndBypassAllFx;
    ASSERT_EQ(Read(*top, NodeBaseRecord(topDesc, false)), SND_Success);
    sound = SndTestSound::Create(2);
  }
  void TearDown() override {
    // The nodes go before the effects they name, and the sound goes before the container it may
    // have joined.
    sound->Release();
    top->Release();
    shareSet->Release();
    custom->Release();
    NodeTest::TearDown();
  }
  // The parent is the container from SetUp, so it must already be loaded. Effect 700 is never
  // created, which makes an answer from the sound's own slot 0 easy to tell from the parent's.
  void ReadSound(bool overridesParent, std::vector<quill::tools::SndNodeCurveDesc> curves = {}) {
    SndNodeBaseDesc desc;
    desc.parentID = 1;
    desc.effectsOverrideParent = overridesParent ? 1 : 0;
    desc.effects = {{0, 700, 0, 0}};
    desc.curves = std::move(curves);
    ASSERT_EQ(Read(*sound, NodeBaseRecord(desc, false)), SND_Success);
  }

  TestEffect* shareSet = nullptr;
  TestEffect* custom = nullptr;
  SndTestContainer* top = nullptr;
  SndTestSound* sound = nullptr;
};

// A node whose effects do not override its parent's reports the parent's, whatever its
// own slots hold; each effect is handed out with a reference, and the one an output
// held is given back.
TEST_F(EffectsTest, ANodeThatDoesNotOverrideReportsItsParentsEffects) {
  ReadSound(false);
  // One output is used for all three lookups, because giving back the effect it held before is
  // part of what is tested.
  SndFxLookup out;
  sound->GetFX(0, out, nullptr);
  EXPECT_EQ(out.effect, shareSet);
  EXPECT_FALSE(out.bypassed);
  // One reference is the fixture's and the other is held by the output.
  EXPECT_EQ(RefCount(*shareSet), 2u);
  sound->GetFX(1, out, nullptr);
  EXPECT_EQ(out.effect, custom);
  EXPECT_TRUE(out.bypassed);
  EXPECT_EQ(RefCount(*shareSet), 1u) << "the previous effect was given back";
  sound->GetFX(2, out, nullptr);
  EXPECT_EQ(out.effect, nullptr);
  // Looking up an empty slot also lets go of the effect held before, so the custom effect is back
  // to the fixture's reference.
  EXPECT_EQ(RefCount(*custom), 1u);
  EXPECT_TRUE(sound->GetBypassAllFX(nullptr));

  // Media index 1 of the share set's list of 11 and 12, reached through the parent.
  EXPECT_EQ(sound->GetFXDataID(0, 1), 12u);
  EXPECT_EQ(sound->GetFXDataID(0, 5), 0u) << "no media under that index";
  EXPECT_EQ(sound->GetFXDataID(2, 0), 0xFFFFFFFFu) << "no effect";
}

TEST_F(EffectsTest, ANodeThatOverridesAnswersFromItsOwnSlots) {
  ReadSound(true);
  SndFxLookup out;
  sound->GetFX(0, out, nullptr);
  EXPECT_EQ(out.effect, nullptr) << "effect 700 is not loaded";
  // The parent's slot 0 would give 11, so this value shows that a node which overrides does not
  // fall back to its parent when its own effect is missing.
  EXPECT_EQ(sound->GetFXDataID(0, 0), 0xFFFFFFFFu);
  sound->GetFX(1, out, nullptr);
  EXPECT_EQ(out.effect, nullptr);
  // The container bypasses all effects, but the sound's own bits do not, and its own are the ones
  // that count here.
  EXPECT_FALSE(sound->GetBypassAllFX(nullptr));
}

// Game parameters 24 + slot and 28 decide the bypass while curves drive them, whatever
// the bank's bits say.
TEST_F(EffectsTest, DrivenBypassParametersOverrideTheBanksBits) {
  ReadSound(true,
            {LinearCurve(140, SndParam_BypassFx0, 1, 1.0f), LinearCurve(141, SndParam_BypassAllFx, 2, 1.0f)});
  EXPECT_FALSE(sound->IsFXBypassed(0, nullptr)) << "value 0";
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(140, 100.0f, nullptr), SND_Success);
  EXPECT_TRUE(sound->IsFXBypassed(0, nullptr));
  EXPECT_FALSE(sound->IsFXBypassed(1, nullptr)) << "an empty slot is never bypassed";
  EXPECT_FALSE(sound->GetBypassAllFX(nullptr));
  // The value 30 is enough to turn the bypass on, so the game parameter need not go as far as the
  // 100 used above.
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(141, 30.0f, nullptr), SND_Success);
  EXPECT_TRUE(sound->GetBypassAllFX(nullptr));
}

TEST_F(EffectsTest, SettersCheckTheSlotAndTellOnlyRealChanges) {
  // Slots run from 0 to 3, so 4 is the first one out of range.
  EXPECT_EQ(sound->SetFX(4, 900, false), SND_InvalidParameter);
  EXPECT_EQ(sound->RemoveFX(4), SND_InvalidParameter);
  EXPECT_EQ(sound->RemoveFX(0), SND_Fail) << "no effects yet";
  // Clearing something on a node without effects succeeds, but must not create a chunk just to
  // store zeros.
  EXPECT_EQ(sound->SetFXRendered(2, false), SND_Success);
  EXPECT_EQ(sound->SetFXBypass(0, kSndFxBypassBits), SND_Success);
  EXPECT_EQ(sound->GetFXChunk(), nullptr) << "nothing worth keeping";

  EXPECT_EQ(sound->SetFX(1, 900, false), SND_Success);
  EXPECT_EQ(sound->SetFX(1, 900, false), SND_Success);
  EXPECT_EQ(sound->updatedFx, (std::vector<uint32_t>{1})) << "the same effect again changes nothing";
  sound->SetEffect(2, 901, true);
  EXPECT_EQ(sound->GetFXChunk()->slots[2].effectID, 901u);
  EXPECT_EQ(sound->GetFXChunk()->slots[2].shareSet, 1);
  EXPECT_EQ(sound->SetFXRendered(1, true), SND_Success);
  EXPECT_EQ(sound->GetFXChunk()->slots[1].effectID, 0u);
  EXPECT_EQ(sound->GetFXChunk()->slots[1].rendered, 1);
  // Slot 1 appears twice: once when its effect was set and once when rendering emptied it. The
  // repeated SetFX added no entry.
  EXPECT_EQ(sound->updatedFx, (std::vector<uint32_t>{1, 2, 1}));

  // Drops the notices of the earlier calls, so the count below belongs to the bypass change alone.
  sound->notices.clear();
  // The first argument holds the bits and the second the mask: 0x3 under 0x1 leaves 0x1, so the
  // bit for slot 1 is ignored.
  EXPECT_EQ(sound->SetFXBypass(0x3, 0x1), SND_Success);
  EXPECT_EQ(sound->GetFXChunk()->bypassBits, 0x1) << "only the bits under the mask";
  ASSERT_EQ(sound->notices.size(), 1u);
  EXPECT_EQ(sound->notices[0].kind, SndTestNotice::Kind::Bypass);
  // The notice carries the bits after masking, not the 0x3 that was passed in.
  EXPECT_EQ(sound->notices[0].id, 0x1u);
  EXPECT_EQ(sound->notices[0].mask, 0x1u);
}

} // namespace
