// The source record that sounds, tracks and feedback nodes embed: every plug-in and
// stream type, the flag word, the parameter block in place, and records cut short.
#include "sound/core/banks/SndSourceRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/core/banks/SndBankFormat.h"
#include "tools/sound/SndBankItems.h"

namespace {

using quill::tools::PluginKey;
using quill::tools::SndSourceDesc;
using quill::tools::SourceRecord;

// One record and what loading it must give. The flags and hasOffsetAndSize count only when the
// expected result is SND_Success, since the test returns early otherwise.
struct SourceCase {
  const char* name;
  SndSourceDesc source;
  SNDRESULT expected;
  uint32_t flags;
  bool hasOffsetAndSize;
};

// Builds a description whose four numbers all differ, so that fields read in the wrong order show
// up as wrong values. Offset and size are set for every stream type, even where the loaded record
// must have zeros.
SndSourceDesc Source(uint32_t type, uint32_t streamType, uint8_t flags = 0,
                     std::vector<uint8_t> params = {}) {
  SndSourceDesc source;
  source.pluginKey = PluginKey(0x123, 7, type);
  source.streamType = streamType;
  source.sourceID = 1001;
  source.fileID = 2002;
  source.offset = 3003;
  source.size = 4004;
  source.flags = flags;
  source.params = std::move(params);
  return source;
}

void PrintTo(const SourceCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadSourceTest : public ::testing::TestWithParam<SourceCase> {};

// Writes the description out as bytes, loads them back and compares field by field. The flag word
// is compared as a whole, so an extra bit fails the test as much as a missing one.
TEST_P(LoadSourceTest, ReadsTheRecordAndItsFlagWord) {
  const SourceCase& c = GetParam();
  std::vector<uint8_t> body = SourceRecord(c.source);
  // Without a byte behind the record, reading too far would look like a short read. With it,
  // exactly one byte must remain at the end.
  body.push_back(0xAB); // what follows the record in its item
  plat::ByteReader reader(body.data(), body.size());
  SndSourceRecord record;
  ASSERT_EQ(SndSourceRecord::LoadSource(reader, record), c.expected);
  if (c.expected != SND_Success) {
    return;
  }
  EXPECT_EQ(record.pluginID, c.source.pluginKey);
  EXPECT_EQ(record.streamType, c.source.streamType);
  EXPECT_EQ(record.sourceID, 1001u);
  EXPECT_EQ(record.fileID, 2002u);
  // For the streamed file sources in the table the loader leaves offset and size at 0; sources in
  // a bank and prefetched ones keep both.
  EXPECT_EQ(record.offset, c.hasOffsetAndSize ? 3003u : 0u);
  EXPECT_EQ(record.size, c.hasOffsetAndSize ? 4004u : 0u);
  EXPECT_EQ(record.flags, c.flags);
  ASSERT_EQ(record.paramSize, c.source.params.size());
  if (record.paramSize != 0) {
    // The pointer leads into the body, which must therefore outlive the record.
    EXPECT_GE(record.params, body.data()) << "the block is referenced in place";
    EXPECT_TRUE(std::equal(record.params, record.params + record.paramSize, c.source.params.begin()));
  }
  EXPECT_EQ(reader.Remaining(), 1u) << "the reader stands right after the record";
}

// The stream type decides the in-memory flag only for codecs: a codec in a bank gets it, while a
// source plug-in in a bank has a flag word of 0. The prefetch flag is given to codecs and motion
// sources alike.
INSTANTIATE_TEST_SUITE_P(
    , LoadSourceTest,
    ::testing::Values(
        SourceCase{"CodecInBank", Source(kSndPluginTypeCodec, kSndStreamTypeBank), SND_Success,
                   kSndSourceCodec | kSndSourceInMemory, true},
        SourceCase{"CodecStreamed", Source(kSndPluginTypeCodec, kSndStreamTypeFile), SND_Success,
                   kSndSourceCodec, false},
        SourceCase{"CodecPrefetched", Source(kSndPluginTypeCodec, kSndStreamTypePrefetch), SND_Success,
                   kSndSourceCodec | kSndSourcePrefetch, true},
        SourceCase{"CodecOfUnknownStreamType", Source(kSndPluginTypeCodec, 3), SND_Fail, 0, false},
        SourceCase{"LanguageSpecific",
                   Source(kSndPluginTypeCodec, kSndStreamTypeFile, kSndSourceRecordLanguage), SND_Success,
                   kSndSourceCodec | kSndSourceLanguageSpecific, false},
        SourceCase{"CarriedBit", Source(kSndPluginTypeNone, kSndStreamTypeBank, kSndSourceRecordCarried),
                   SND_Success, kSndSourceCarriedBit, true},
        SourceCase{"NoPlugin", Source(kSndPluginTypeNone, kSndStreamTypeBank), SND_Success, 0, true},
        SourceCase{"SourcePluginWithBlock",
                   Source(kSndPluginTypeSource, kSndStreamTypeBank, 0, {1, 2, 3, 4, 5}), SND_Success, 0,
                   true},
        SourceCase{"SourcePluginWithoutBlock", Source(kSndPluginTypeSource, kSndStreamTypeFile), SND_Success,
                   0, false},
        SourceCase{"MotionSourcePlugin",
                   Source(kSndPluginTypeMotionSource, kSndStreamTypePrefetch, 0, {9, 8}), SND_Success,
                   kSndSourcePrefetch, true},
        SourceCase{"EffectTypeIsNoSource", Source(3, kSndStreamTypeBank), SND_Fail, 0, false},
        SourceCase{"MotionDeviceTypeIsNoSource", Source(4, kSndStreamTypeBank), SND_Fail, 0, false},
        SourceCase{"TypeFifteen", Source(15, kSndStreamTypeBank), SND_Fail, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The three sources cover records with and without offset and size, and with and without a
// parameter block. Every shorter length is tried, from no bytes at all to one byte less than the
// whole, so each field gets cut somewhere.
TEST(LoadSourceCutTest, ARecordCutAnywhereIsAShortRead) {
  for (const SndSourceDesc& source : {Source(kSndPluginTypeCodec, kSndStreamTypeBank),
                                      Source(kSndPluginTypeSource, kSndStreamTypeFile, 0, {1, 2, 3}),
                                      Source(kSndPluginTypeMotionSource, kSndStreamTypePrefetch, 0, {7})}) {
    const std::vector<uint8_t> whole = SourceRecord(source);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      // The reader is told that the data ends at the cut, so the bytes beyond it count as absent.
      plat::ByteReader reader(whole.data(), cut);
      SndSourceRecord record;
      EXPECT_EQ(SndSourceRecord::LoadSource(reader, record), SND_ShortBankRead) << "cut at " << cut;
    }
  }
}

TEST(LoadSourceCutTest, ABlockLargerThanItsItemIsAShortRead) {
  SndSourceDesc source = Source(kSndPluginTypeSource, kSndStreamTypeBank, 0, {1, 2, 3});
  // The record now claims 4 parameter bytes while 3 follow, and nothing stands behind them.
  source.declaredParamSize = 4;
  const std::vector<uint8_t> body = SourceRecord(source);
  plat::ByteReader reader(body.data(), body.size());
  SndSourceRecord record;
  EXPECT_EQ(SndSourceRecord::LoadSource(reader, record), SND_ShortBankRead);
  // The pointer stays null after the failure, so the record does not refer to a block that is only
  // partly there.
  EXPECT_EQ(record.params, nullptr);
}

} // namespace
