// The bank reader on its own: its buffer, whole-block reads with the load's priority
// and deadline, skips, contiguous data in place or copied, the chunk window, the I/O
// settings.
#include "sound/core/banks/CSndBankReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "sound/core/memory/MemoryMgr.h"
#include "tools/sound/SndMemoryStdStream.h"

namespace {

using quill::tools::SndMemoryStdStream;

// Makes test bytes that betray a wrong offset. i * 7 alone would repeat every 256 bytes; adding i
// / 251 shifts the pattern, so byte 0 is 0 while byte 256 is 1793 mod 256, which is 1.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  }
  return bytes;
}

class CSndBankReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    const SndMemSettings settings{4};
    ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
    g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 4 << 20, 16, kSndPoolMallocMemory, 0);
    ASSERT_GE(g_DefaultPoolId, 0);
    // Init comes after the pool exists, and TearDown runs the other way round: the reader lets go
    // of its memory before the memory manager ends.
    ASSERT_EQ(reader.Init(), SND_Success);
  }
  void TearDown() override {
    reader.Term();
    SND::MemoryMgr::Term();
    g_DefaultPoolId = kSndInvalidPoolId;
  }

  // The tests take differences of this figure to tell whether the reader made, kept or freed a
  // block.
  uint32_t PoolUsed() const {
    SND::MemoryMgr::PoolMemInfo info;
    SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
    return info.used;
  }

  CSndBankReader reader;
};

TEST_F(CSndBankReaderTest, InitTwiceFails) {
  // SetUp has already initialised this reader, so this is the second call.
  EXPECT_EQ(reader.Init(), SND_Fail);
}

// The expected size is the smallest multiple of blockSize that reaches 32768. With blocks of 3000,
// ten give 30000, which is too little, so eleven give 33000; a block of 65536 is enough by itself.
struct BufferCase {
  const char* name;
  uint32_t blockSize;
  uint32_t expected;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const BufferCase& c, std::ostream* os) {
  *os << c.name;
}

class ReaderBufferTest : public CSndBankReaderTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(ReaderBufferTest, HoldsWholeBlocksAndAtLeastTheFloor) {
  const std::vector<uint8_t> bank = Counting(100);
  SndMemoryStdStream stream(bank.data(), bank.size(), GetParam().blockSize);
  ASSERT_EQ(reader.SetFile(&stream), SND_Success);
  EXPECT_EQ(reader.GetBufferSize(), GetParam().expected);
  EXPECT_EQ(reader.GetBufferSize() % GetParam().blockSize, 0u);
  const uint8_t* data = nullptr;
  // Nothing has been read yet, so these four bytes lie at the very start of the buffer and their
  // address shows its alignment.
  ASSERT_EQ(reader.GetData(4, data), SND_Success);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % CSndBankReader::kBufferAlignment, 0u) << "the buffer's start";
  reader.CloseFile();
  // Closing the file also ends the stream. The stream object is a local of the test, so its flag
  // can still be read afterwards.
  EXPECT_TRUE(stream.Destroyed());
}

INSTANTIATE_TEST_SUITE_P(, ReaderBufferTest,
                         ::testing::Values(BufferCase{"OneByteBlocks", 1, 32768},
                                           BufferCase{"BlocksDividingTheFloor", 2048, 32768},
                                           BufferCase{"BlocksNotDividingTheFloor", 3000, 33000},
                                           BufferCase{"OneBlockAboveTheFloor", 65536, 65536}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CSndBankReaderTest, TheBufferStaysBetweenBanksAndOnlyGrows) {
  const std::vector<uint8_t> bank = Counting(100);
  SndMemoryStdStream big(bank.data(), bank.size(), 65536);
  ASSERT_EQ(reader.SetFile(&big), SND_Success);
  reader.CloseFile();
  const uint32_t used = PoolUsed();
  SndMemoryStdStream small(bank.data(), bank.size(), 512);
  ASSERT_EQ(reader.SetFile(&small), SND_Success);
  // The 65536 bytes made for the first stream are kept. They hold 128 blocks of 512, so they serve
  // the second stream as well, without a new allocation.
  EXPECT_EQ(reader.GetBufferSize(), 65536u);
  EXPECT_EQ(PoolUsed(), used);
  std::vector<uint8_t> got(100);
  uint32_t read = 0;
  reader.FillData(got.data(), 100, read);
  EXPECT_EQ(got, bank);
  for (const auto& call : small.Reads()) {
    // The bank has just 100 bytes, yet the size asked of the stream is still a multiple of its
    // block.
    EXPECT_EQ(call.size % 512, 0u);
  }
}

TEST_F(CSndBankReaderTest, StreamReadsAreWholeBlocksWithTheLoadsPriorityAndDeadline) {
  ASSERT_EQ(reader.SetBankLoadIOSettings(2048.0f, 70), SND_Success);
  const std::vector<uint8_t> bank = Counting(200000);
  SndMemoryStdStream stream(bank.data(), bank.size(), 512);
  ASSERT_EQ(reader.SetFile(&stream), SND_Success);

  // Small reads come from the buffer; a large one goes straight to the destination in
  // whole blocks, its tail through the buffer.
  std::vector<uint8_t> got(100010);
  uint32_t read = 0;
  reader.FillData(got.data(), 10, read);
  reader.FillData(got.data() + 10, 100000, read);
  // The count is that of the last call alone, not the sum of both: 100000 and not 100010.
  ASSERT_EQ(read, 100000u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bank.begin()));

  const auto& reads = stream.Reads();
  // The first read fills the buffer with 32768 bytes, of which 10 are used at once. The large fill
  // takes the other 32758 and still needs 67242: 131 whole blocks, 67072 bytes, go straight to the
  // destination, and the last 170 come from a third read that refills the buffer.
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].size, 32768u);
  EXPECT_EQ(reads[1].position, 32768u);
  EXPECT_EQ(reads[1].size, (100000u - (32768u - 10u)) / 512 * 512);
  EXPECT_EQ(reads[2].size, 32768u);
  for (const auto& call : reads) {
    EXPECT_EQ(call.size % 512, 0u);
    EXPECT_EQ(call.priority, 70);
    // The deadline is the read's size divided by the throughput set above: 32768 / 2048 gives 16.
    EXPECT_FLOAT_EQ(call.deadline, static_cast<float>(call.size) / 2048.0f);
  }
}

TEST_F(CSndBankReaderTest, SkipsMoveInTheBufferOrSeekTheStreamToABlock) {
  const std::vector<uint8_t> bank = Counting(200000);
  SndMemoryStdStream stream(bank.data(), bank.size(), 512);
  ASSERT_EQ(reader.SetFile(&stream), SND_Success);
  uint32_t moved = 0;
  uint8_t byte = 0;
  reader.Skip(100, moved);
  EXPECT_EQ(moved, 100u);
  ASSERT_TRUE(reader.Read(byte));
  EXPECT_EQ(byte, bank[100]);

  // The position is 101 here, after the skip of 100 and one byte read. The target 60101 lies
  // beyond the 32768 buffered bytes, so the stream itself has to move.
  reader.Skip(60000, moved);
  EXPECT_EQ(moved, 60000u);
  EXPECT_EQ(reader.GetPosition(), 60101u);
  ASSERT_TRUE(reader.Read(byte));
  EXPECT_EQ(byte, bank[60101]);
  // 60101 / 512 is 117 in whole numbers, so the refill starts at 59904 and the wanted byte is 197
  // bytes into the block.
  EXPECT_EQ(stream.Reads().back().position, 60101u / 512 * 512) << "refilled from the block holding the byte";

  // Past the end: what is left, and no more.
  reader.Skip(200000, moved);
  // 60101 bytes were passed and one more was read, which leaves 139898 of the 200000. The skip
  // reports that number, so a caller must compare it with what it asked for.
  EXPECT_EQ(moved, 200000u - 60102u);
  EXPECT_EQ(reader.GetBytesLeft(), 0u);
}

TEST_F(CSndBankReaderTest, DataLiesInPlaceWhenWholeElseInAnAlignedCopy) {
  const std::vector<uint8_t> bank = Counting(50000);
  {
    ASSERT_EQ(reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size())), SND_Success);
    const uint8_t* data = nullptr;
    uint32_t moved = 0;
    reader.Skip(3, moved);
    ASSERT_EQ(reader.GetData(40000, data), SND_Success);
    EXPECT_EQ(data, bank.data() + 3) << "an image in memory is read in place";
    // 3 + 40000 bytes are used, so 9997 remain and a request for 20000 cannot be met.
    EXPECT_EQ(reader.GetData(20000, data), SND_ShortBankRead);
    reader.CloseFile();
  }
  SndMemoryStdStream stream(bank.data(), bank.size(), 1);
  ASSERT_EQ(reader.SetFile(&stream), SND_Success);
  // Taken after SetFile, when the buffer already exists, so that a later rise can come only from a
  // copy.
  const uint32_t before = PoolUsed();
  const uint8_t* data = nullptr;
  ASSERT_EQ(reader.GetData(30000, data), SND_Success);
  EXPECT_EQ(PoolUsed(), before) << "whole in the buffer: no copy";
  EXPECT_TRUE(std::equal(data, data + 30000, bank.begin()));
  // The buffer holds 32768 bytes and 30000 are used. The 2768 left are too few for 10000, and
  // contiguous data then needs a block of its own.
  ASSERT_EQ(reader.GetData(10000, data), SND_Success);
  EXPECT_GT(PoolUsed(), before) << "across the buffer's end: a copy";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % CSndBankReader::kBufferAlignment, 0u);
  EXPECT_TRUE(std::equal(data, data + 10000, bank.begin() + 30000));
  // The copy belongs to the reader until this call gives it back; the data pointer must not be
  // used after it.
  reader.ReleaseData();
  EXPECT_EQ(PoolUsed(), before);
  // Exactly 10000 bytes remain, so this asks for one too many. The refusal must leave no copy
  // behind in the pool.
  EXPECT_EQ(reader.GetData(10001, data), SND_ShortBankRead);
  EXPECT_EQ(PoolUsed(), before);
}

TEST_F(CSndBankReaderTest, AStreamThatFailsEndsTheFillEarly) {
  const std::vector<uint8_t> bank = Counting(100000);
  SndMemoryStdStream stream(bank.data(), bank.size(), 1);
  // Reads are counted from 0: the first one fills the buffer, and those after it fail.
  stream.FailReadsFrom(1);
  ASSERT_EQ(reader.SetFile(&stream), SND_Success);
  std::vector<uint8_t> got(40000);
  uint32_t read = 0;
  reader.FillData(got.data(), 10, read);
  // A fill cut short still returns SND_Success. Only the count tells the caller that 32758 bytes
  // came instead of 40000.
  EXPECT_EQ(reader.FillData(got.data(), 40000, read), SND_Success);
  EXPECT_EQ(read, 32768u - 10u) << "the buffered bytes, and none of the failed read";
  // Starting from 1 shows that a failed Read sets the value to zero rather than leaving it alone.
  uint32_t value = 1;
  EXPECT_FALSE(reader.Read(value));
  EXPECT_EQ(value, 0u);
  const uint8_t* data = nullptr;
  EXPECT_EQ(reader.GetData(16, data), SND_ShortBankRead);
}

TEST_F(CSndBankReaderTest, AChunkHoldsReadsToItsBodyAndEndsAtItsEnd) {
  const std::vector<uint8_t> bank = Counting(64);
  ASSERT_EQ(reader.SetMemory(bank.data(), 64), SND_Success);
  // The window of 10 bytes cuts the fill of 20 short, although the image still holds 54 bytes
  // behind it. Ending the chunk lifts the limit.
  reader.BeginChunk(10);
  std::vector<uint8_t> got(20);
  uint32_t read = 0;
  reader.FillData(got.data(), 20, read);
  EXPECT_EQ(read, 10u);
  EXPECT_EQ(reader.GetBytesLeft(), 0u);
  EXPECT_EQ(reader.EndChunk(), SND_Success);
  EXPECT_EQ(reader.GetBytesLeft(), 54u);

  reader.BeginChunk(20);
  uint32_t word = 0;
  ASSERT_TRUE(reader.Read(word));
  EXPECT_EQ(reader.EndChunk(), SND_Success);
  // The first chunk ended at 10 and this one is 20 long. Four bytes were read, so EndChunk passes
  // over the other 16.
  EXPECT_EQ(reader.GetPosition(), 30u) << "what the chunk left is skipped";

  // A chunk beyond what the stream delivers cannot be ended.
  SndMemoryStdStream stream(bank.data(), bank.size(), 64);
  // Here even the first read fails, so the 40 bytes of the chunk cannot be passed, and EndChunk
  // reports this as a bad header instead of success.
  stream.FailReadsFrom(0);
  ASSERT_EQ(reader.SetFile(&stream), SND_Success);
  reader.BeginChunk(40);
  EXPECT_EQ(reader.EndChunk(), SND_BadMediaHeader);
}

// One pair of settings with the result it must give. The accepted throughputs are above zero,
// infinity included, and the accepted priorities run from 0 to 100.
struct IoSettingsCase {
  const char* name;
  float throughput;
  uint8_t priority;
  SNDRESULT expected;
};

void PrintTo(const IoSettingsCase& c, std::ostream* os) {
  *os << c.name;
}

class ReaderIoSettingsTest : public CSndBankReaderTest,
                             public ::testing::WithParamInterface<IoSettingsCase> {};

TEST_P(ReaderIoSettingsTest, RefusedSettingsChangeNothing) {
  const IoSettingsCase& c = GetParam();
  // Each case gets a fresh reader from the fixture, so after a refusal both values must still be
  // the defaults. A valid throughput must not be stored when the priority beside it is refused, as
  // with 100.0f and 101.
  EXPECT_EQ(reader.SetBankLoadIOSettings(c.throughput, c.priority), c.expected);
  if (c.expected == SND_Success) {
    EXPECT_EQ(reader.GetThroughput(), c.throughput);
    EXPECT_EQ(reader.GetPriority(), c.priority);
  } else {
    EXPECT_EQ(reader.GetThroughput(), CSndBankReader::kDefaultThroughput);
    EXPECT_EQ(reader.GetPriority(), CSndBankReader::kDefaultPriority);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ReaderIoSettingsTest,
    ::testing::Values(
        IoSettingsCase{"Valid", 500.0f, 100, SND_Success},
        IoSettingsCase{"LowestPriority", 0.001f, 0, SND_Success},
        IoSettingsCase{"InfiniteThroughput", std::numeric_limits<float>::infinity(), 10, SND_Success},
        IoSettingsCase{"ZeroThroughput", 0.0f, 50, SND_InvalidParameter},
        IoSettingsCase{"NaNThroughput", std::numeric_limits<float>::quiet_NaN(), 50, SND_InvalidParameter},
        IoSettingsCase{"NegativeThroughput", -1.0f, 50, SND_InvalidParameter},
        IoSettingsCase{"PriorityAbove100", 100.0f, 101, SND_InvalidParameter},
        IoSettingsCase{"HighestByte", 100.0f, 255, SND_InvalidParameter}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
