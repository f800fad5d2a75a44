// A source's media taken from the running bank manager, as the hierarchy binds it: the
// medium of a loaded bank with the bank's slot, given back so that the bank unloads.
#include <gtest/gtest.h>

#include <vector>

#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/hierarchy/items/SndBankSourceMedia.h"
#include "sound/hierarchy/sources/CSndSource.h"
#include "support/sound/BankEngineFixture.h"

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
    unknown.SetSource(0x10001, kMedium + 1, kBank, 0, 500, kSndSourceLocationMedia << kSndSourceLocationShift);
    unknown.GetDataPtr(data, size, slot);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(slot, nullptr);
  }
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank), SND_Success);
  ExpectNoBank();
}

} // namespace
