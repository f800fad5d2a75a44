// A sound-like node's source: what each way of setting it stores, its clone and its
// file name, and the media it takes from and prepares with the bank manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HierarchyItemSupport.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/sources/CSndSource.h"
#include "support/sound/RecordingSourceMedia.h"

namespace {

using quill::test::RecordingSourceMedia;

// The tests fill a CSndSource through one of its setters, then read the stored fields back or ask
// it for its media. Where media matter, a RecordingSourceMedia logs each request as text such as
// "get 12", so a test can show what was asked and also that nothing was. Sources on the stack end
// with their scope, while those from NewSource or Clone must go back through Delete to the default
// pool.
class SourceTest : public quill::test::HierarchyItemTest {
protected:
  CSndSource* NewSource() { return SndNew<CSndSource>(g_DefaultPoolId); }
  static void Delete(CSndSource* source) { SndDelete(g_DefaultPoolId, source); }
};

TEST_F(SourceTest, ANewSourceIsNotSet) {
  CSndSource source;
  EXPECT_EQ(source.GetSourceID(), kSndSourceNone);
  EXPECT_EQ(source.GetFileID(), kSndSourceNone);
  EXPECT_EQ(source.GetCodecID(), kSndSourceNone);
  EXPECT_EQ(source.GetFlags(), 0u);
  EXPECT_FALSE(source.IsSet());
}

TEST_F(SourceTest, EachWayOfSettingStoresItsFields) {
  CSndSource source;
  // The location is packed into the flags from bit 2 up: the sum expected below holds
  // kSndSourceLocationMedia << 2 as 0xC, a location of 3. The bits 0x1 and 0x100 pass through
  // unchanged, and the setter adds kSndSourceIsSet itself.
  source.SetSource(0x10001, 5, 6, 100, 200, 0x1 | (kSndSourceLocationMedia << 2) | 0x100);
  EXPECT_EQ(source.GetCodecID(), 0x10001u);
  EXPECT_EQ(source.GetSourceID(), 5u);
  EXPECT_EQ(source.GetFileID(), 6u);
  EXPECT_EQ(source.GetOffset(), 100u);
  EXPECT_EQ(source.GetSize(), 200u);
  EXPECT_EQ(source.GetLocation(), kSndSourceLocationMedia);
  EXPECT_EQ(source.GetFlags(), 0x1u | 0xCu | 0x100u | kSndSourceIsSet);

  const uint8_t bytes[4] = {1, 2, 3, 4};
  // The same object is set again without a clear between. With flags of 0 passed in, only
  // kSndSourceIsSet may remain, so the earlier 0x1, 0x100 and location bits must not linger. The
  // bytes are kept by address, so the caller's array has to outlive their use.
  source.SetSourceFromMemory(0x20001, bytes, 7, 8, 0, 4, 0);
  EXPECT_EQ(source.GetMemory(), bytes);
  EXPECT_EQ(source.GetFlags(), kSndSourceIsSet);

  source.SetSourceFromFile(9, 0x40001, u"Voices/Hello.wav", true, false);
  EXPECT_EQ(source.GetSourceID(), 9u);
  EXPECT_EQ(source.GetCodecID(), 0x40001u);
  EXPECT_EQ(source.GetFileID(), kSndSourceNone);
  // Offset, size and memory still held values from the two settings before; a file source must
  // reset them.
  EXPECT_EQ(source.GetOffset(), 0u);
  EXPECT_EQ(source.GetSize(), 0u);
  EXPECT_EQ(source.GetMemory(), nullptr);
  EXPECT_EQ(source.GetLocation(), kSndSourceLocationFile);
  EXPECT_EQ(source.GetFlags(), (kSndSourceLocationFile << 2) | kSndSourceFileFlagA | kSndSourceIsSet);
  // The wrap into std::u16string compares characters; the bare pointers would compare addresses.
  EXPECT_EQ(std::u16string(source.GetFileName()), u"Voices/Hello.wav");

  source.SetSourcePlugin(0x990002);
  EXPECT_EQ(source.GetFileName(), nullptr) << "the name went with the clear";
  EXPECT_EQ(source.GetSourceID(), 0x990002u);
  EXPECT_EQ(source.GetCodecID(), kSndSourceNone);
  EXPECT_EQ(source.GetFileID(), kSndSourceNone);
  EXPECT_EQ(source.GetLocation(), kSndSourceLocationPlugin);
  EXPECT_EQ(source.GetFlags(), (kSndSourceLocationPlugin << 2) | kSndSourceFileFlagA | kSndSourceIsSet);

  source.Clear();
  // After a clear the source ID is expected as plain 0 but the file ID as kSndSourceNone, so ask
  // IsSet whether a source is set rather than comparing IDs.
  EXPECT_EQ(source.GetSourceID(), 0u);
  EXPECT_EQ(source.GetFileID(), kSndSourceNone);
  EXPECT_EQ(source.GetFlags(), 0u);
  EXPECT_FALSE(source.IsSet());
}

// A named source cloned, the original cleared, then both destroyed: each name copy is
// freed once (ASan, and the pool count at the end).
TEST_F(SourceTest, ANamedSourceClonedClearedAndDestroyedFreesEachNameOnce) {
  CSndSource* const original = NewSource();
  original->SetSourceFromFile(9, 0x40001, u"Music/Theme.ogg", false, true);
  CSndSource* const copy = original->Clone();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetFileName(), nullptr);
  EXPECT_NE(copy->GetFileName(), original->GetFileName()) << "a name of its own";
  EXPECT_EQ(std::u16string(copy->GetFileName()), u"Music/Theme.ogg");
  EXPECT_EQ(copy->GetFlags(), original->GetFlags());
  EXPECT_EQ(copy->GetSourceID(), 9u);
  EXPECT_EQ(copy->GetCodecID(), 0x40001u);

  original->Clear();
  EXPECT_EQ(original->GetFileName(), nullptr);
  EXPECT_EQ(std::u16string(copy->GetFileName()), u"Music/Theme.ogg") << "the copy's name outlives the clear";
  Delete(original);
  // The second clone is taken from a clone and read after that clone is gone, so a name shared
  // anywhere along the chain would be read after its release.
  CSndSource* const second = copy->Clone();
  Delete(copy);
  EXPECT_EQ(std::u16string(second->GetFileName()), u"Music/Theme.ogg");
  Delete(second);
}

TEST_F(SourceTest, MediaInMemoryAreHandedOutWithoutTheBankManager) {
  RecordingSourceMedia media;
  const uint8_t bytes[6] = {};
  CSndSource source;
  source.SetSourceFromMemory(0x10001, bytes, 7, 0, 0, 6, 0);
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // The slot starts as a non-null address that is never dereferenced, so the null expected below
  // proves that GetDataPtr writes it.
  CSndUsageSlot* slot = reinterpret_cast<CSndUsageSlot*>(&size);
  source.GetDataPtr(data, size, slot);
  EXPECT_EQ(data, bytes);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(slot, nullptr);
  source.ReleaseDataPtr();
  EXPECT_EQ(source.PrepareData(), SND_Success);
  source.UnPrepareData();
  EXPECT_TRUE(media.calls.empty());
}

TEST_F(SourceTest, BankMediaComeFromTheBankManagerWithTheirSlot) {
  RecordingSourceMedia media;
  auto* const slot = reinterpret_cast<CSndUsageSlot*>(&media);
  // The media are keyed by the source ID 12, not by the file ID 3 that the source also carries.
  media.media[12] = {{9, 9, 9}, slot};
  CSndSource source;
  source.SetSource(0x10001, 12, 3, 64, 3, kSndSourceLocationMedia << 2);
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  CSndUsageSlot* given = nullptr;
  source.GetDataPtr(data, size, given);
  EXPECT_EQ(data, media.media[12].bytes.data());
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(given, slot);
  source.ReleaseDataPtr();

  CSndSource missing;
  missing.SetSource(0x10001, 13, 3, 64, 3, 0);
  // The three outputs still hold the results for source 12, so the nulls and the 0 show that a
  // failed lookup overwrites them.
  missing.GetDataPtr(data, size, given);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(given, nullptr);
  EXPECT_EQ(media.calls, (std::vector<std::string>{"get 12", "release 12", "get 13"}));
}

TEST_F(SourceTest, OnlyMediaOfASizeOutsideMemoryArePrepared) {
  RecordingSourceMedia media;
  media.prepareAnswers[12] = SND_InsufficientMemory;
  CSndSource sized;
  sized.SetSource(0x10001, 12, 3, 64, 300, 0x1);
  CSndSource streamed;
  // A file source has a size of 0, so its PrepareData succeeds without asking for anything.
  streamed.SetSourceFromFile(14, 0x10001, u"a.wav", false, false);
  EXPECT_EQ(sized.PrepareData(), SND_InsufficientMemory);
  EXPECT_EQ(streamed.PrepareData(), SND_Success);
  sized.UnPrepareData();
  streamed.UnPrepareData();
  EXPECT_EQ(media.calls, (std::vector<std::string>{"prepare 12"}))
      << "a preparation that failed took nothing to give back";
  ASSERT_EQ(media.prepared.size(), 1u);
  EXPECT_EQ(media.prepared[0].fileID, 3u);
  EXPECT_EQ(media.prepared[0].offset, 64u);
  EXPECT_EQ(media.prepared[0].size, 300u);
  EXPECT_EQ(media.prepared[0].flags, 0x1u | kSndSourceIsSet);
}

TEST_F(SourceTest, WithoutMediaBoundThereAreNone) {
  SndBindSourceMedia(nullptr);
  CSndSource source;
  source.SetSource(0x10001, 12, 3, 64, 300, 0);
  const uint8_t* data = nullptr;
  // A size of 5 going in makes the reset to 0 visible.
  uint32_t size = 5;
  CSndUsageSlot* slot = nullptr;
  source.GetDataPtr(data, size, slot);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(source.PrepareData(), SND_Fail);
  // Giving back after a failed preparation and an empty lookup must be harmless with nothing
  // bound.
  source.UnPrepareData();
  source.ReleaseDataPtr();
}

} // namespace
