// A source's media taken from the running bank manager, as the hierarchy binds it: the
// medium of a loaded bank with the bank's slot, given back so that the bank unloads.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/hierarchy/items/SndBankSourceMedia.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/hierarchy/sources/CSndSource.h"
#include "support/sound/BankEngineFixture.h"
#include "tools/sound/SndSoundItems.h"

namespace {

using quill::test::BankWithSharedMedium;
using quill::test::MediumBytes;

constexpr SndUniqueID kBank = 100;
constexpr SndUniqueID kMedium = 10; // 500 bytes in the bank

class SourceBankMediaTest : public quill::test::BankEngineFixture {
protected:
  void SetUp() override {
    BankEngineFixture::SetUp();
    SndBindSourceMedia(&SndBankSourceMedia());
  }
  void TearDown() override {
    SndBindSourceMedia(nullptr);
    BankEngineFixture::TearDown();
  }
};

TEST_F(SourceBankMediaTest, ASourceTakesALoadedBanksMediumAndGivesItBack) {
  WriteBank(BankWithSharedMedium(kBank, kMedium));
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
  {
    CSndSource source;
    source.SetSource(0x10001, kMedium, kBank, 0, 500, kSndSourceLocationMedia << kSndSourceLocationShift);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    CSndUsageSlot* slot = nullptr;
    source.GetDataPtr(data, size, slot);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(size, 500u);
    EXPECT_NE(slot, nullptr) << "the bank's slot, for the playing instance to hold";
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), MediumBytes(kMedium, size));
    source.ReleaseDataPtr();
    if (slot != nullptr) {
      slot->Release(false);
    }

    CSndSource unknown;
    unknown.SetSource(0x10001, kMedium + 1, kBank, 0, 500,
                      kSndSourceLocationMedia << kSndSourceLocationShift);
    unknown.GetDataPtr(data, size, slot);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(slot, nullptr);
  }
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank), SND_Success);
  ExpectNoBank();
}

// A sound a first bank lists without the place of its media, prepared by an event, then
// completed by a second bank while the preparation holds: its media preparation is
// given back as it was taken. A preparation that took nothing gives back nothing, and
// one that took another medium gives back that one, not the medium the sound names now.
struct CompletedWhilePrepared {
  std::string name;
  SndUniqueID listedMedium; // as the first bank lists the sound
  uint32_t listedSize;
};
void PrintTo(const CompletedWhilePrepared& c, std::ostream* os) {
  *os << c.name;
}

class SoundCompletedWhilePrepared : public SourceBankMediaTest,
                                    public ::testing::WithParamInterface<CompletedWhilePrepared> {
protected:
  static constexpr SndUniqueID kEventBank = 300;
  static constexpr SndUniqueID kCompletingBank = 301;
  static constexpr SndUniqueID kSound = 520;
  static constexpr SndUniqueID kEvent = 710;

  void SetUp() override {
    SourceBankMediaTest::SetUp();
    WriteBank(BankWithSharedMedium(kBank, kMedium));
    ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
    // Sounds from here on are the hierarchy's own.
    SndSoundItemReader::Register();
  }

  static quill::tools::SndSoundDesc Sound(uint32_t pluginType, SndUniqueID medium, uint32_t size) {
    quill::tools::SndSoundDesc desc;
    desc.source.pluginKey = quill::tools::PluginKey(1, 0, pluginType);
    desc.source.sourceID = medium;
    desc.source.fileID = kBank;
    desc.source.size = size;
    return desc;
  }
};

TEST_P(SoundCompletedWhilePrepared, GivesBackWhatItsPreparationTook) {
  const CompletedWhilePrepared& c = GetParam();
  quill::test::BankPlan events;
  events.bankID = kEventBank;
  events.items = {quill::tools::SoundItem(kSound, Sound(kSndPluginTypeNone, c.listedMedium, c.listedSize)),
                  quill::test::PlayActionItem(610, kSound, kEventBank),
                  quill::test::EventItem(kEvent, {610})};
  WriteBank(events);
  quill::test::BankPlan completing;
  completing.bankID = kCompletingBank;
  completing.items = {quill::tools::SoundItem(kSound, Sound(kSndPluginTypeCodec, kMedium, 500))};
  WriteBank(completing);

  ASSERT_EQ(SND::SoundEngine::LoadBank(kEventBank, kSndInvalidPoolId), SND_Success);
  const SndUniqueID event = kEvent;
  ASSERT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Load, &event, 1), SND_Success);
  ASSERT_EQ(SND::SoundEngine::LoadBank(kCompletingBank, kSndInvalidPoolId), SND_Success);
  ASSERT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Unload, &event, 1), SND_Success);

  SndMediaEntryInfo medium;
  ASSERT_TRUE(MediaInfo(kMedium, medium)) << "the loaded bank's medium was given back for it";
  EXPECT_EQ(medium.refCount, 1u);
  EXPECT_EQ(medium.numHolders, 1u);
  EXPECT_FALSE(MediaInfo(11, medium)) << "the medium the preparation took is still held";
  EXPECT_EQ(PreparedPoolUsed(), 0u);
  quill::test::FakeBankSource& source = NewSource();
  EXPECT_TRUE(source.Play(kMedium)) << "the loaded bank's medium no longer plays";
  source.End();

  EXPECT_EQ(SND::SoundEngine::ClearBanks(), SND_Success);
  ExpectNoBank();
}

INSTANTIATE_TEST_SUITE_P(Sounds, SoundCompletedWhilePrepared,
                         ::testing::Values(CompletedWhilePrepared{"ListedWithoutASize", kMedium, 0},
                                           CompletedWhilePrepared{"ListedWithAnotherMedium", 11, 500}),
                         [](const ::testing::TestParamInfo<CompletedWhilePrepared>& info) {
                           return info.param.name;
                         });

} // namespace
