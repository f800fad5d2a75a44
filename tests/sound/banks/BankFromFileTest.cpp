// One bank read from memory and from a file through the real stream manager and the
// game's blocking hook: items larger than the reader's buffer and items across its end
// reach their readers exactly as from memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/system/CodePage.h"
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "sound/core/streaming/StreamMgr.h"
#include "support/TempDir.h"
#include "support/sound/BankTestSupport.h"

namespace {

using namespace quill::test;
using namespace quill::tools;

// Used both as the ID in the bank's header and as the ID the stream is opened by, so the tests
// write their file as 4242.bnk; changing one means changing the others.
constexpr uint32_t kBankID = 4242;

// SetUp creates the stream manager, then initialises the hook and points it at a temporary
// directory of the test's own. A test writes its bank there before it calls LoadFromFile.
class BankFromFileTest : public BankTest {
protected:
  void SetUp() override {
    BankTest::SetUp();
    SndStreamMgrSettings settings;
    SND::StreamMgr::GetDefaultSettings(settings);
    ASSERT_NE(SND::StreamMgr::Create(settings), nullptr);
    SndDeviceSettings device;
    SND::StreamMgr::GetDefaultDeviceSettings(device);
    device.poolAttributes = kSndPoolMallocMemory;
    ASSERT_EQ(hook.Init(device), SND_Success);
    ASSERT_EQ(hook.SetBasePath(plat::Utf8ToUtf16(dir.Str() + "/").c_str()), SND_Success);
  }
  void TearDown() override {
    // Still null if SetUp failed before the manager was made, because gtest runs TearDown after a
    // failed SetUp as well.
    if (SND::ISndStreamMgr::m_pStreamMgr != nullptr) {
      SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    }
    // Cleared while hook still exists: it is a member, destroyed only after TearDown returns.
    SND::StreamMgr::SetFileLocationResolver(nullptr);
    BankTest::TearDown();
  }

  // The caller calls Init on the reader beforehand and Term afterwards; the file is closed here
  // whether the load succeeds or fails. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value, hence the separate exit on a null stream.
  SNDRESULT LoadFromFile(CSndBankReader& fileReader, CSndBankObjectList& objects) {
    SndFileSystemFlags flags;
    flags.codecId = kSndCodecBank;
    SND::ISndStdStream* stream = nullptr;
    EXPECT_EQ(SND::ISndStreamMgr::m_pStreamMgr->CreateStd(kBankID, &flags, SndOpenMode::Read, stream, true),
              SND_Success);
    if (stream == nullptr) {
      return SND_FileNotFound;
    }
    EXPECT_EQ(fileReader.SetFile(stream), SND_Success);
    const SNDRESULT result = loader.ReadBank(fileReader, SndBankLoadKind::Load, objects, &media);
    fileReader.CloseFile();
    return result;
  }

  TempDir dir;
  CSndDefaultIOHookBlocking hook;
};

TEST_F(BankFromFileTest, GivesTheSameCallsAsFromMemory) {
  bankMgr->SetExternalBankHandler(&Items::MusicHandler);
  SndBankWriter writer = SmallCompleteBank(kBankID);
  std::vector<SndBankItemDesc> items;
  // The pattern repeats every 253 bytes, an odd period, so data shifted by a power-of-two block
  // does not match.
  std::vector<uint8_t> params(40000);
  for (size_t i = 0; i < params.size(); ++i) {
    params[i] = static_cast<uint8_t>(i % 253);
  }
  items.push_back(FakeSoundWithSource(1, params)); // larger than the reader's buffer
  // Parameter sizes run from 0 to 36 bytes and start over, so item boundaries keep moving relative
  // to the buffer's end.
  for (uint32_t i = 0; i < 3000; ++i) {
    items.push_back(
        FakeItem(SndBankItemType::Sound, 10 + i, 0, std::vector<uint8_t>(i % 37, static_cast<uint8_t>(i))));
  }
  items.push_back(MakeItem(SndBankItemType::MusicTrack, 9000, std::vector<uint8_t>(50000, 3)));
  writer.Hierarchy(items);
  const SndMediaLayout data =
      LayOutMedia({{77, std::vector<uint8_t>(100000, 9), 5}, {78, {1, 2}, 40000}}, 16);
  writer.MediaIndex(data);
  writer.MediaData(data);
  // A second hierarchy after the 100000 bytes of medium 77 shows that reading resumes at the right
  // place behind the media.
  writer.Hierarchy({StateItem(20000, 1, 2, 3, 4)});
  ASSERT_TRUE(writer.WriteFile(dir / "4242.bnk"));

  CSndBankObjectList fromMemory;
  ASSERT_EQ(LoadFromMemory(writer.Bytes(), fromMemory), SND_Success);
  // Copied because the load from the file records into the same lists.
  const std::vector<ItemCall> memoryCalls = Recorded::calls;
  const std::vector<ItemCall> memoryHandled = Recorded::handled;
  const std::vector<FakeBankMedia::Call> memoryMedia = media.calls;
  ExpectNothingBehind(fromMemory);

  ResetItems();
  media.calls.clear();
  CSndBankReader fileReader;
  ASSERT_EQ(fileReader.Init(), SND_Success);
  CSndBankObjectList fromFile;
  ASSERT_EQ(LoadFromFile(fileReader, fromFile), SND_Success);
  EXPECT_EQ(fileReader.GetBufferSize(), CSndBankReader::kMinBufferSize);
  ASSERT_EQ(Recorded::calls.size(), memoryCalls.size());
  // Compared inside EXPECT_TRUE so that a failure does not print thousands of calls; the size
  // check above gives the counts.
  EXPECT_TRUE(Recorded::calls == memoryCalls);
  const auto big = std::find_if(Recorded::calls.begin(), Recorded::calls.end(),
                                [](const ItemCall& call) { return call.id == 1; });
  ASSERT_NE(big, Recorded::calls.end());
  // Checked against the source bytes too, since two loads wrong in the same way would still agree
  // with each other.
  EXPECT_EQ(big->params, params);
  EXPECT_TRUE(big->paramsInBody);
  EXPECT_TRUE(Recorded::handled == memoryHandled);
  EXPECT_TRUE(media.calls == memoryMedia);
  EXPECT_EQ(loader.GetBankID(), kBankID);
  fileReader.Term();
  ExpectNothingBehind(fromFile);
}

TEST_F(BankFromFileTest, AFileCutShortIsRefused) {
  SndBankWriter writer = SmallCompleteBank(kBankID);
  writer.Hierarchy({FakeSoundWithSource(1, std::vector<uint8_t>(70000, 1))});
  const std::vector<uint8_t> whole = writer.Bytes();
  // Ten bytes are missing from the end of the 70000-byte item, while the chunk's header still
  // states the full size.
  dir.Write("4242.bnk", std::string(whole.begin(), whole.end() - 10));
  CSndBankReader fileReader;
  ASSERT_EQ(fileReader.Init(), SND_Success);
  CSndBankObjectList objects;
  // The last item's body comes short.
  EXPECT_EQ(LoadFromFile(fileReader, objects), SND_ShortBankRead);
  fileReader.Term();
  ExpectNothingBehind(objects);
}

} // namespace
