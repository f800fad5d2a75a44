// The media table: one entry per medium, shared by the banks that hold it and the
// preparations that copied it, counted so that each gives back exactly what it took;
// and media index entries that do not fit their data chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/sound/BankEngineFixture.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kBankA = 100;
constexpr SndUniqueID kBankB = 101;
constexpr SndUniqueID kShared = 10;

BankPlan WithShared(SndUniqueID bankID) {
  return BankWithSharedMedium(bankID, kShared);
}

class BankMediaFrame;
struct MediaCase {
  const char* name;
  std::function<void(BankMediaFrame&)> run;
};
void PrintTo(const MediaCase& c, std::ostream* os) {
  *os << c.name;
}

class BankMediaFrame : public BankEngineFixture, public ::testing::WithParamInterface<MediaCase> {
public:
  void SetUp() override {
    BankEngineFixture::SetUp();
    WriteBank(WithShared(kBankA));
    WriteBank(WithShared(kBankB));
  }

  SndMediaEntryInfo Shared() {
    SndMediaEntryInfo info;
    EXPECT_TRUE(MediaInfo(kShared, info));
    return info;
  }
  bool HasShared() {
    SndMediaEntryInfo info;
    return MediaInfo(kShared, info);
  }
  // Command 10, as the bank thread runs it.
  SNDRESULT UnloadMedia(SndUniqueID mediaID) {
    BankCallbacks::Clear();
    SndBankQueueItem item{};
    item.command = SndBankCommand::ReleaseMedia;
    item.callback = &BankCallbacks::Record;
    item.cookie = this;
    item.media.mediaID = mediaID;
    EXPECT_EQ(Banks().QueueBankCommand(item), SND_Success);
    const std::vector<BankCallbacks::Call> calls = BankCallbacks::WaitFor(1);
    return calls.size() == 1 ? calls[0].result : SND_InvalidParameter;
  }

  using BankEngineFixture::BankInfo;
  using BankEngineFixture::ExpectNoBank;
  using BankEngineFixture::NewSource;
  using BankEngineFixture::PreparedPoolUsed;
};

TEST_P(BankMediaFrame, Holds) {
  GetParam().run(*this);
  ExpectNoBank();
  EXPECT_EQ(PreparedPoolUsed(), 0u);
}

const MediaCase kCases[] = {
    {"TwoLoadedBanksShareOneEntry",
     [](BankMediaFrame& f) {
       ASSERT_EQ(SND::SoundEngine::LoadBank(kBankA, kSndInvalidPoolId), SND_Success);
       ASSERT_EQ(SND::SoundEngine::LoadBank(kBankB, kSndInvalidPoolId), SND_Success);
       EXPECT_EQ(f.Shared().refCount, 2u);
       EXPECT_EQ(f.Shared().numHolders, 2u);
       EXPECT_EQ(SND::SoundEngine::UnloadBank(kBankA), SND_Success);
       EXPECT_EQ(f.Shared().refCount, 1u);
       EXPECT_EQ(f.Shared().numHolders, 1u);
       FakeBankSource& source = f.NewSource();
       ASSERT_TRUE(source.Play(kShared));
       EXPECT_TRUE(source.HoldsItsMedium()) << "from the bank left";
       SndBankSlotInfo info;
       ASSERT_TRUE(f.BankInfo(kBankB, info));
       EXPECT_EQ(info.loadCount, 2);
       source.End();
       EXPECT_EQ(SND::SoundEngine::UnloadBank(kBankB), SND_Success);
       EXPECT_FALSE(f.HasShared());
     }},
    {"APreparedMediumKeepsItsCopyWhenALoadedBankHoldsItToo",
     [](BankMediaFrame& f) {
       ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBankA, SndBankContent_All), SND_Success);
       ASSERT_EQ(SND::SoundEngine::LoadBank(kBankB, kSndInvalidPoolId), SND_Success);
       EXPECT_TRUE(f.Shared().prepared);
       EXPECT_EQ(f.Shared().refCount, 2u);
       EXPECT_EQ(f.Shared().numHolders, 0u);
       FakeBankSource& source = f.NewSource();
       ASSERT_TRUE(source.Play(kShared));
       EXPECT_EQ(source.Slot(), nullptr) << "the copy, not the bank's block";
       EXPECT_TRUE(source.HoldsItsMedium());
       source.End();
       EXPECT_EQ(SND::SoundEngine::UnloadBank(kBankB), SND_Success);
       EXPECT_EQ(f.Shared().refCount, 1u);
       EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankA), SND_Success);
     }},
    {"APreparationCopiesAMediumFromALoadedBank",
     [](BankMediaFrame& f) {
       ASSERT_EQ(SND::SoundEngine::LoadBank(kBankA, kSndInvalidPoolId), SND_Success);
       ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBankB, SndBankContent_All), SND_Success);
       EXPECT_TRUE(f.Shared().prepared);
       EXPECT_EQ(f.Shared().refCount, 2u);
       EXPECT_EQ(f.Shared().numHolders, 1u);
       EXPECT_EQ(SND::SoundEngine::UnloadBank(kBankA), SND_Success);
       EXPECT_EQ(f.Shared().numHolders, 0u);
       FakeBankSource& source = f.NewSource();
       ASSERT_TRUE(source.Play(kShared));
       EXPECT_TRUE(source.HoldsItsMedium()) << "the copy outlives the bank it came from";
       source.End();
       EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankB), SND_Success);
     }},
    {"AnUnloadingBankGivesNoMedium",
     [](BankMediaFrame& f) {
       ASSERT_EQ(SND::SoundEngine::LoadBank(kBankA, kSndInvalidPoolId), SND_Success);
       FakeBankSource& playing = f.NewSource();
       ASSERT_TRUE(playing.Play(kShared));
       ASSERT_EQ(SND::SoundEngine::UnloadBank(kBankA, &BankCallbacks::Record, nullptr), SND_Success);
       ASSERT_TRUE(Eventually([&] { return playing.stopped.load(); }));
       FakeBankSource& late = f.NewSource();
       EXPECT_FALSE(late.Play(kShared));
       EXPECT_FALSE(late.Play(kBankA));
       EXPECT_EQ(f.Shared().refCount, 2u) << "the bank's and the source's: the refused look-ups took nothing";
       playing.End();
       EXPECT_EQ(BankCallbacks::WaitFor(1).size(), 1u);
     }},
    {"UnloadMediaReports2WhileReferencesRemain",
     [](BankMediaFrame& f) {
       ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBankA, SndBankContent_All), SND_Success);
       ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBankB, SndBankContent_All), SND_Success);
       EXPECT_EQ(f.Shared().refCount, 2u);
       EXPECT_EQ(f.UnloadMedia(kShared), SND_Fail);
       EXPECT_EQ(f.Shared().refCount, 1u);
       EXPECT_EQ(f.UnloadMedia(kShared), SND_Success);
       EXPECT_FALSE(f.HasShared());
       EXPECT_EQ(f.UnloadMedia(kShared), SND_Success) << "an absent medium";
       EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankA), SND_Success);
       EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankB), SND_Success);
     }},
};

INSTANTIATE_TEST_SUITE_P(Media, BankMediaFrame, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MediaCase>& info) {
                           return std::string(info.param.name);
                         });

// A media index written by hand over a data chunk of `dataSize` bytes.
struct IndexCase {
  const char* name;
  std::vector<tools::SndMediaLayout::Entry> entries;
  uint32_t dataSize;
  SNDRESULT loaded;   // a load keeps the data block
  SNDRESULT prepared; // a preparation reads the file forward only
};
void PrintTo(const IndexCase& c, std::ostream* os) {
  *os << c.name;
}

class BankIndexTest : public BankEngineFixture, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(BankIndexTest, EntriesMustLieInTheDataChunkInOrder) {
  const IndexCase& c = GetParam();
  tools::SndMediaLayout layout;
  layout.index = c.entries;
  layout.data.resize(c.dataSize);
  for (uint32_t i = 0; i < c.dataSize; ++i) {
    layout.data[i] = static_cast<uint8_t>(i);
  }
  tools::SndBankWriter writer;
  tools::SndBankHeaderDesc header;
  header.bankID = kBankA;
  writer.Header(header);
  writer.MediaIndex(layout);
  writer.MediaData(layout);
  WriteBank(writer, kBankA);

  EXPECT_EQ(SND::SoundEngine::LoadBank(kBankA, kSndInvalidPoolId), c.loaded);
  if (c.loaded == SND_Success) {
    FakeBankSource source;
    for (const auto& entry : c.entries) {
      if (entry.mediaID != 0) {
        ASSERT_TRUE(source.Play(entry.mediaID));
        EXPECT_EQ(source.Slot()->GetData() + entry.offset + entry.size <=
                      source.Slot()->GetData() + source.Slot()->GetDataSize(),
                  true);
      }
    }
    source.End();
    EXPECT_EQ(SND::SoundEngine::UnloadBank(kBankA), SND_Success);
  }
  ExpectNoBank();
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBankA, SndBankContent_All), c.prepared);
  if (c.prepared == SND_Success) {
    EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankA), SND_Success);
  }
  ExpectNoBank();
  EXPECT_EQ(PreparedPoolUsed(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Index, BankIndexTest,
    ::testing::Values(
        IndexCase{"InOrder", {{10, 0, 100}, {11, 100, 50}, {12, 160, 40}}, 200, SND_Success, SND_Success},
        IndexCase{"EmptyEntriesArePassedOver",
                  {{0, 0xFFFFFFF0, 0x100}, {10, 0, 100}, {0, 5, 5}},
                  100,
                  SND_Success,
                  SND_Success},
        // A pool is made for the data of a bank loaded from a file, whatever its size.
        IndexCase{"ADataChunkOfThreeBytes", {{10, 0, 3}}, 3, SND_Success, SND_Success},
        // Nothing to copy: a preparation passes it over, a load hands out no byte.
        IndexCase{"AnEmptyMedium", {{10, 0, 0}, {11, 0, 50}}, 50, SND_Success, SND_Success},
        IndexCase{"PastTheBody", {{10, 0, 100}, {11, 190, 11}}, 200, SND_BadMediaHeader, SND_BadMediaHeader},
        IndexCase{"PastTheBodyByWrappingAround",
                  {{10, 0, 100}, {11, 0xFFFFFFF0, 0x20}},
                  200,
                  SND_BadMediaHeader,
                  SND_BadMediaHeader},
        IndexCase{"OutOfOrder", {{10, 100, 50}, {11, 0, 100}}, 200, SND_Success, SND_BadMediaHeader},
        IndexCase{"Overlapping", {{10, 0, 100}, {11, 50, 100}}, 200, SND_Success, SND_BadMediaHeader}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

// A bank's chunks come in any order: a tool that writes the data chunk before the media
// index makes a bank whose media must play as those of a bank written index first. A
// preparation reads the file forward only and cannot copy media whose data went by
// before their index: it is refused, not passed with nothing prepared.
struct ChunkOrderCase {
  const char* name;
  bool indexFirst;
  SNDRESULT prepared;
};
void PrintTo(const ChunkOrderCase& c, std::ostream* os) {
  *os << c.name;
}

class BankChunkOrderTest : public BankEngineFixture, public ::testing::WithParamInterface<ChunkOrderCase> {};

TEST_P(BankChunkOrderTest, ALoadedBanksMediaPlayWhicheverChunkComesFirst) {
  const tools::SndMediaLayout layout = tools::LayOutMedia({Medium(kBankA, 64), Medium(kShared, 40, 8)}, 16);
  tools::SndBankWriter writer;
  tools::SndBankHeaderDesc header;
  header.bankID = kBankA;
  writer.Header(header);
  if (GetParam().indexFirst) {
    writer.MediaIndex(layout);
    writer.MediaData(layout);
  } else {
    writer.MediaData(layout);
    writer.MediaIndex(layout);
  }
  WriteBank(writer, kBankA);

  ASSERT_EQ(SND::SoundEngine::LoadBank(kBankA, kSndInvalidPoolId), SND_Success);
  for (const SndUniqueID mediaID : {kBankA, kShared}) {
    FakeBankSource source;
    ASSERT_TRUE(source.Play(mediaID)) << mediaID;
    EXPECT_TRUE(source.HoldsItsMedium()) << mediaID;
    source.End();
  }
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBankA), SND_Success);
  ExpectNoBank();
  SndMediaEntryInfo info;
  EXPECT_FALSE(MediaInfo(kShared, info)) << "given back with the bank";

  // From memory the data block is the image itself.
  const std::vector<uint8_t> bytes = writer.Bytes();
  std::unique_ptr<uint8_t, decltype(&std::free)> image(
      static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16)), &std::free);
  std::copy(bytes.begin(), bytes.end(), image.get());
  SndUniqueID id = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(image.get(), static_cast<uint32_t>(bytes.size()), id), SND_Success);
  for (const SndUniqueID mediaID : {kBankA, kShared}) {
    FakeBankSource source;
    ASSERT_TRUE(source.Play(mediaID)) << mediaID << " from memory";
    EXPECT_TRUE(source.HoldsItsMedium()) << mediaID << " from memory";
    source.End();
  }
  EXPECT_EQ(SND::SoundEngine::UnloadBank(id), SND_Success);
  ExpectNoBank();

  for (const SndBankContent content : {SndBankContent_All, SndBankContent_StructureOnly}) {
    // The second pass prepares the media of a bank whose structure was prepared before.
    if (content == SndBankContent_StructureOnly) {
      ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBankA, SndBankContent_StructureOnly),
                SND_Success);
    }
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBankA, SndBankContent_All),
                GetParam().prepared)
          << "after the structure: " << (content == SndBankContent_StructureOnly) << ", again: " << again;
      if (GetParam().prepared == SND_Success) {
        FakeBankSource source;
        ASSERT_TRUE(source.Play(kShared));
        EXPECT_EQ(source.Slot(), nullptr) << "the prepared copy";
        EXPECT_TRUE(source.HoldsItsMedium());
        source.End();
        EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankA), SND_Success);
      }
    }
    if (content == SndBankContent_StructureOnly) {
      EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankA), SND_Success);
    }
    ExpectNoBank();
    EXPECT_EQ(PreparedPoolUsed(), 0u);
    EXPECT_FALSE(MediaInfo(kShared, info));
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, BankChunkOrderTest,
                         ::testing::Values(ChunkOrderCase{"IndexThenData", true, SND_Success},
                                           ChunkOrderCase{"DataThenIndex", false, SND_BadMediaHeader}),
                         [](const ::testing::TestParamInfo<ChunkOrderCase>& info) {
                           return std::string(info.param.name);
                         });

// An index that names media with bytes, over no data chunk or an empty one (in either
// order), holds none of them: the load is refused as one whose media lie past their
// data, and leaves nothing behind; the same bank with its data loads after it.
enum class DataChunk { None, EmptyBeforeIndex, EmptyAfterIndex };
struct MissingDataCase {
  const char* name;
  DataChunk data;
  std::vector<tools::SndMediaLayout::Entry> entries;
  SNDRESULT loaded;
  SNDRESULT prepared;
};
void PrintTo(const MissingDataCase& c, std::ostream* os) {
  *os << c.name;
}

class BankMissingDataTest : public BankEngineFixture, public ::testing::WithParamInterface<MissingDataCase> {
protected:
  // The case's bank, written to its file; its bytes are returned for a load from memory.
  std::vector<uint8_t> WriteCaseBank() {
    const MissingDataCase& c = GetParam();
    tools::SndMediaLayout layout;
    layout.index = c.entries;
    tools::SndBankWriter writer;
    tools::SndBankHeaderDesc header;
    header.bankID = kBankA;
    writer.Header(header);
    if (c.data == DataChunk::EmptyBeforeIndex) {
      writer.MediaData(layout);
    }
    writer.MediaIndex(layout);
    if (c.data == DataChunk::EmptyAfterIndex) {
      writer.MediaData(layout);
    }
    // A sound that plays the shared medium from this bank, an action and an event for it.
    tools::SndSourceDesc sound;
    sound.sourceID = kShared;
    sound.fileID = kBankA;
    sound.size = 40;
    writer.Hierarchy({tools::MakeItem(SndBankItemType::Sound, 1000, tools::SourceRecord(sound)),
                      PlayActionItem(500, 1000, kBankA), EventItem(600, {500})});
    WriteBank(writer, kBankA);
    return writer.Bytes();
  }
};

TEST_P(BankMissingDataTest, ALoadWhoseIndexNamesMediaWithoutDataIsRefused) {
  const MissingDataCase& c = GetParam();
  const std::vector<uint8_t> bytes = WriteCaseBank();

  EXPECT_EQ(SND::SoundEngine::LoadBank(kBankA, kSndInvalidPoolId), c.loaded) << "from the file";
  if (c.loaded == SND_Success) {
    EXPECT_EQ(SND::SoundEngine::UnloadBank(kBankA), SND_Success);
  }
  ExpectNoBank();

  std::unique_ptr<uint8_t, decltype(&std::free)> image(
      static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16)), &std::free);
  std::copy(bytes.begin(), bytes.end(), image.get());
  SndUniqueID id = 0;
  EXPECT_EQ(SND::SoundEngine::LoadBank(image.get(), static_cast<uint32_t>(bytes.size()), id), c.loaded)
      << "from memory";
  if (c.loaded == SND_Success) {
    EXPECT_EQ(SND::SoundEngine::UnloadBank(kBankA), SND_Success);
  }
  ExpectNoBank();

  // A refusal left no slot behind: the bank with its media loads, and they play.
  WriteBank(WithShared(kBankA));
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBankA, kSndInvalidPoolId), SND_Success);
  FakeBankSource source;
  ASSERT_TRUE(source.Play(kShared));
  EXPECT_TRUE(source.HoldsItsMedium());
  source.End();
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBankA), SND_Success);
  ExpectNoBank();
}

// A preparation of such a bank, with its structure or after it, has none of those media
// to copy: it is refused, gives back what it took and leaves the slot without prepared
// media, so that the next one reads the bank again and is refused as well.
TEST_P(BankMissingDataTest, APreparationWhoseIndexNamesMediaWithoutDataIsRefused) {
  const MissingDataCase& c = GetParam();
  WriteCaseBank();

  for (const SndBankContent first : {SndBankContent_All, SndBankContent_StructureOnly}) {
    const bool afterStructure = first == SndBankContent_StructureOnly;
    if (afterStructure) {
      ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBankA, SndBankContent_StructureOnly),
                SND_Success);
    }
    int held = 0; // the preparations that passed
    for (int again = 0; again < 2; ++again) {
      const SNDRESULT result = SND::SoundEngine::PrepareBank(Preparation_Load, kBankA, SndBankContent_All);
      EXPECT_EQ(result, c.prepared) << "after the structure: " << afterStructure << ", again: " << again;
      held += result == SND_Success ? 1 : 0;
      SndMediaEntryInfo info;
      EXPECT_EQ(MediaInfo(kShared, info), false) << "no copy of a medium without bytes";
      EXPECT_EQ(PreparedPoolUsed(), 0u);
      SndBankSlotInfo bank;
      if (afterStructure || held != 0) {
        ASSERT_TRUE(BankInfo(kBankA, bank)) << "again: " << again;
        EXPECT_EQ(bank.prepareCount, held + (afterStructure ? 1 : 0)) << "again: " << again;
        if (result != SND_Success) {
          EXPECT_EQ(bank.flags & CSndUsageSlot::kMediaPrepared, 0) << "again: " << again;
        }
      } else {
        ExpectNoBank();
      }
    }
    for (int n = held + (afterStructure ? 1 : 0); n > 0; --n) {
      EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankA), SND_Success);
    }
    ExpectNoBank();
  }

  // A refusal left no slot behind: the bank with its media prepares, and they play.
  WriteBank(WithShared(kBankA));
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBankA, SndBankContent_All), SND_Success);
  FakeBankSource source;
  ASSERT_TRUE(source.Play(kShared));
  EXPECT_EQ(source.Slot(), nullptr) << "the prepared copy";
  EXPECT_TRUE(source.HoldsItsMedium());
  source.End();
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankA), SND_Success);
  ExpectNoBank();
  EXPECT_EQ(PreparedPoolUsed(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, BankMissingDataTest,
    ::testing::Values(MissingDataCase{"NoDataChunk",
                                      DataChunk::None,
                                      {{kBankA, 0, 64}, {kShared, 64, 40}},
                                      SND_BadMediaHeader,
                                      SND_BadMediaHeader},
                      MissingDataCase{"EmptyDataAfterIndex",
                                      DataChunk::EmptyAfterIndex,
                                      {{kShared, 0, 40}},
                                      SND_BadMediaHeader,
                                      SND_BadMediaHeader},
                      MissingDataCase{"EmptyDataBeforeIndex",
                                      DataChunk::EmptyBeforeIndex,
                                      {{kShared, 0, 40}},
                                      SND_BadMediaHeader,
                                      SND_BadMediaHeader},
                      // Nothing with bytes to hold: empty entries and empty media need no data.
                      MissingDataCase{"OnlyEmptyEntriesAndMedia",
                                      DataChunk::None,
                                      {{0, 16, 40}, {kShared, 0, 0}},
                                      SND_Success,
                                      SND_Success}),
    [](const ::testing::TestParamInfo<MissingDataCase>& info) { return std::string(info.param.name); });

using BankMediaRefusalTest = BankEngineFixture;

// A refused bank gives back the references of the index entries it took, and no more:
// another bank's medium and a prepared copy of the same IDs keep theirs.
TEST_F(BankMediaRefusalTest, ARefusedLoadGivesBackOnlyTheMediaItTook) {
  WriteBank(WithShared(kBankA));
  BankPlan prepared;
  prepared.bankID = kBankB;
  prepared.media = {Medium(kBankB, 64)};
  WriteBank(prepared);
  // Its own medium first, then the two others' media, the last past its data chunk.
  tools::SndMediaLayout layout;
  layout.index = {{kBankB + 1, 0, 10}, {kBankB, 20, 30}, {kShared, 190, 50}};
  layout.data.assign(200, 5);
  tools::SndBankWriter refused;
  tools::SndBankHeaderDesc header;
  header.bankID = kBankB + 1;
  refused.Header(header);
  refused.MediaIndex(layout);
  refused.MediaData(layout);
  WriteBank(refused, kBankB + 1);

  ASSERT_EQ(SND::SoundEngine::LoadBank(kBankA, kSndInvalidPoolId), SND_Success);
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBankB, SndBankContent_All), SND_Success);
  EXPECT_EQ(SND::SoundEngine::LoadBank(kBankB + 1, kSndInvalidPoolId), SND_BadMediaHeader);
  SndMediaEntryInfo shared;
  ASSERT_TRUE(MediaInfo(kShared, shared));
  EXPECT_EQ(shared.refCount, 1u);
  EXPECT_EQ(shared.numHolders, 1u);
  SndMediaEntryInfo copy;
  ASSERT_TRUE(MediaInfo(kBankB, copy));
  EXPECT_EQ(copy.refCount, 1u) << "the entry it took went back, once";
  EXPECT_TRUE(copy.prepared);
  EXPECT_FALSE(MediaInfo(kBankB + 1, copy));
  FakeBankSource& source = NewSource();
  ASSERT_TRUE(source.Play(kShared));
  EXPECT_TRUE(source.HoldsItsMedium());
  ASSERT_TRUE(source.Play(kBankB));
  EXPECT_TRUE(source.HoldsItsMedium());
  source.End();

  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBankA), SND_Success);
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankB), SND_Success);
  ExpectNoBank();
  EXPECT_EQ(PreparedPoolUsed(), 0u);
}

} // namespace
} // namespace quill::test
