// A small bank with every chunk, cut at every byte: a cut between chunks is a whole
// bank; any other is refused, never a crash, and leaves nothing behind. A cut inside a
// chunk header, or inside a chunk the reader skips by its size, is 7; one inside a chunk
// the reader reads comes short of a field of its own and is 56.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "support/sound/BankTestSupport.h"

namespace {

using namespace quill::test;
using namespace quill::tools;

SNDRESULT Expected(const SndBankWriter& writer, const std::vector<uint8_t>& whole, size_t cut) {
  std::set<size_t> boundaries;
  for (size_t chunk = 1; chunk <= writer.ChunkCount(); ++chunk) {
    boundaries.insert(writer.ChunkOffset(chunk));
  }
  if (boundaries.count(cut) != 0) {
    return SND_Success;
  }
  size_t chunk = 0;
  while (writer.ChunkOffset(chunk + 1) < cut) {
    ++chunk;
  }
  const size_t start = writer.ChunkOffset(chunk);
  if (cut < start + kSndChunkHeaderSize) {
    return SND_BadMediaHeader;
  }
  uint32_t tag = 0;
  for (size_t i = 0; i < 4; ++i) {
    tag |= uint32_t{whole[start + i]} << (8 * i);
  }
  const bool read = tag == kSndTagBankHeader || tag == kSndTagGlobalSettings || tag == kSndTagMediaIndex ||
                    tag == kSndTagData || tag == kSndTagHierarchy || tag == kSndTagBankNames ||
                    tag == kSndTagEnvironments;
  return read ? SND_ShortBankRead : SND_BadMediaHeader;
}

TEST_F(BankTest, ABankCutAtEveryByte) {
  bankMgr->SetExternalBankHandler(&Items::MusicHandler);
  const SndBankWriter writer = SmallCompleteBank();
  const std::vector<uint8_t> whole = writer.Bytes();
  ASSERT_GT(whole.size(), 300u);
  size_t refused = 0;
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    const std::vector<uint8_t> bank = CutBank(whole, cut);
    const SNDRESULT expected = Expected(writer, whole, cut);
    refused += expected != SND_Success ? 1 : 0;
    ResetItems();
    {
      CSndBankObjectList objects;
      EXPECT_EQ(LoadFromMemory(bank, objects), expected) << "from memory, cut at " << cut;
      ExpectNothingBehind(objects);
    }
    const std::vector<ItemCall> fromMemory = Recorded::calls;
    ResetItems();
    CSndBankObjectList objects;
    EXPECT_EQ(LoadFromStream(bank, objects, SndBankLoadKind::Load, 7), expected)
        << "from a stream, cut at " << cut;
    EXPECT_EQ(Recorded::calls, fromMemory) << "cut at " << cut;
    ExpectNothingBehind(objects);
    if (HasFailure()) {
      break;
    }
  }
  EXPECT_EQ(refused, whole.size() + 1 - writer.ChunkCount());
}

} // namespace
