// Sample-accurate chains of a bank heard end to end: the bank from the bank writer loaded
// by the running bank manager, its sequence container (transition mode 4) playing items
// of different layouts, some in the bank's data, some streamed from files whose reads the
// test holds, so that an item's first pull comes back empty after the item before it has
// gone. The voice goes on with the item it now plays, never with the one that ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BankPlaySupport.h"
#include "sound/core/SndSourceStreamType.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndContainerItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;
using quill::test::BankPlayEventually;

constexpr uint32_t kFrames = quill::test::kBankPlayBufferFrames;
constexpr SndUniqueID kBank = 900;
constexpr SndUniqueID kSequence = 901;
constexpr SndGameObjectID kObject = 3;
// The stream's first transfer: a file whose header fills it holds no sample in it.
constexpr uint32_t kFirstTransfer = 0x4000;

// One item of the chain: DC of `value` on every channel, from the bank's data or from a
// file of its own.
struct ChainItem {
  SndUniqueID soundID;
  uint16_t channels;
  uint32_t frames;
  int16_t value;
  bool streamed;
  std::vector<::tools::MediaMarker> markers = {};
};

uint32_t FileOf(const ChainItem& item) {
  return item.soundID + 1000;
}

std::vector<uint8_t> DcMedia(const ChainItem& item, bool headerFillsFirstTransfer) {
  ::tools::SampleMedia media;
  media.channels = item.channels;
  media.rate = 48000;
  media.samples.assign(size_t{item.channels} * item.frames, item.value);
  media.cues.markers = item.markers;
  // Outside tools often pad the header (a "JUNK" chunk) so that the samples start on a
  // boundary; here the boundary is the stream's first transfer, which then carries the
  // header alone.
  media.dataOffset = headerFillsFirstTransfer ? kFirstTransfer : 0;
  return ::tools::WritePcmMedia(media);
}

// A bank of the items' sounds under one sequence container that plays them once, in
// order, each going on from the last sample of the one before.
std::vector<uint8_t> ChainBank(const std::vector<ChainItem>& items, uint16_t passes = 1) {
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kBank;
  writer.Header(header);
  std::vector<qt::SndMediaDesc> inBank;
  for (const ChainItem& item : items) {
    if (!item.streamed) {
      inBank.push_back({item.soundID + 500, DcMedia(item, false), 0});
    }
  }
  const qt::SndMediaLayout layout = qt::LayOutMedia(inBank, 16);
  size_t data = 0;
  if (!inBank.empty()) {
    writer.MediaIndex(layout);
    data = writer.MediaData(layout);
  }
  std::vector<qt::SndBankItemDesc> hierarchy;
  qt::SndRandomSequenceDesc sequence;
  sequence.playMode = 1;
  sequence.continuous = true;
  sequence.transitionMode = 4;
  sequence.loopCount = passes;
  for (const ChainItem& item : items) {
    qt::SndSoundDesc sound;
    sound.source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
    if (item.streamed) {
      sound.source.streamType = kSndStreamTypeFile;
      sound.source.sourceID = FileOf(item);
      sound.source.fileID = FileOf(item);
    } else {
      const SndUniqueID mediaID = item.soundID + 500;
      size_t at = 0;
      while (layout.index[at].mediaID != mediaID) {
        ++at;
      }
      sound.source.sourceID = mediaID;
      sound.source.fileID = kBank;
      sound.source.offset =
          static_cast<uint32_t>(writer.ChunkOffset(data) + kSndChunkHeaderSize + layout.index[at].offset);
      sound.source.size = layout.index[at].size;
    }
    hierarchy.push_back(qt::SoundItem(item.soundID, sound));
    sequence.children.push_back(item.soundID);
    sequence.playlist.push_back({item.soundID, 50});
  }
  hierarchy.push_back(qt::RandomSequenceItem(kSequence, sequence));
  writer.Hierarchy(hierarchy);
  return writer.Bytes();
}

class ChainedVoice : public quill::test::BankPlayTest {
protected:
  // Each marker's label as the game's callback reads it, while it runs.
  static void KeepLabel(SndCallbackType type, SndCallbackInfo* info) {
    if (type == SndCallback_Marker) {
      const char* const label = static_cast<SndMarkerCallbackInfo*>(info)->label;
      s_labels.emplace_back(label != nullptr ? label : "");
    }
  }
  static inline std::vector<std::string> s_labels;

  void SetUp() override {
    BankPlayTest::SetUp();
    UseSlowFiles();
    object = Register(kObject);
  }

  void Load(const std::vector<ChainItem>& items, bool headersFillFirstTransfer, uint16_t passes = 1) {
    for (const ChainItem& item : items) {
      if (item.streamed) {
        hook.AddFile(FileOf(item), DcMedia(item, headersFillFirstTransfer));
      }
    }
    LoadImage(ChainBank(items, passes), kBank);
  }

  void PlaySequence() {
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kSequence);
    auto* const sequence = dynamic_cast<CSndRandomSequenceContainer*>(found);
    ASSERT_NE(sequence, nullptr);
    SndPlaybackParams params;
    params.gameObj = object;
    params.playingID = 77;
    params.firstPlay = true;
    EXPECT_EQ(sequence->Play(params), SND_Success);
    found->Release();
  }

  // Whether the I/O thread has asked for a transfer of that file at `position`.
  bool Asked(uint32_t file, uint64_t position) {
    for (const quill::test::FakeDeferredHook::Call& call : hook.Calls()) {
      if (call.fileId == file && call.position == position) {
        return true;
      }
    }
    return false;
  }

  // The left channel of everything heard, silence as zeros.
  std::vector<float> Heard() const {
    std::vector<float> left;
    for (const auto& block : capture.Blocks()) {
      for (uint32_t i = 0; i < block.frames; ++i) {
        left.push_back(block.silence ? 0.0f : block.samples[2 * i]);
      }
    }
    return left;
  }

  CSndRegisteredObj* object = nullptr;
};

// A stereo item from the bank, then a mono item streamed from a file whose first
// transfer holds its header alone: the header is in when the first item ends, its first
// samples are not, so the voice's first pull of it comes back empty while its start is
// still to be written. The first item's instance is gone by then.
TEST_F(ChainedVoice, ALateFirstPullOfAnItemOfAnotherLayoutGoesOnWithThatItem) {
  const ChainItem first{910, 2, 3000, 8192, false};
  const ChainItem second{920, 1, 4000, 16384, true};
  const uint32_t file = FileOf(second);
  Load({first, second}, true);
  PlaySequence();
  Wake();
  // The second item is queued on the voice as soon as the first starts; its header
  // comes in, its samples are held.
  ASSERT_TRUE(BankPlayEventually([&] {
    Wake();
    return Asked(file, 0);
  })) << "the second item's file was never read";
  ASSERT_EQ(hook.CompleteFileBefore(file, kFirstTransfer), 1u);
  for (int i = 0; i < 6; ++i) {
    Wake(); // the first item ends in the third buffer; the second has no sample yet
  }
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u) << "the voice waits for the second item";
  for (int i = 0; i < 20 && CSndLEngine::Get().GetNumPlayingVoices() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    hook.CompleteFile(file);
    Wake();
  }
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  const std::vector<float> heard = Heard();
  // The first item: 3000 frames, fading in over its first buffer.
  for (uint32_t i = 0; i < 3000; ++i) {
    const float ramp = i < kFrames ? static_cast<float>(i) / kFrames : 1.0f;
    ASSERT_EQ(heard[i], 0.25f * ramp) << "frame " << i;
  }
  // Then silence while the second item's samples are held, and the second item whole,
  // in one run, the mono item at one level on the left from its first buffer heard on.
  size_t from = 3000;
  while (from < heard.size() && heard[from] == 0.0f) {
    ++from;
  }
  ASSERT_LT(from, heard.size()) << "the second item was never heard";
  size_t to = from;
  while (to < heard.size() && heard[to] != 0.0f) {
    ++to;
  }
  EXPECT_GE(to - from, 3999u) << "its first frame may be the silent start of a fade-in";
  EXPECT_LE(to - from, 4000u);
  EXPECT_EQ(std::count(heard.begin() + static_cast<std::ptrdiff_t>(to), heard.end(), 0.0f),
            static_cast<std::ptrdiff_t>(heard.size() - to))
      << "nothing after it";
  for (size_t i = from + kFrames; i < to; ++i) {
    ASSERT_EQ(heard[i], heard[to - 1]) << "frame " << i;
  }
}

// Markers of an item near its end reach the game after the chain has gone on to the next
// item in the same buffer, and so after the first item's source has gone: the labels the
// game reads in its callback must still be there, whether the item played from the
// bank's data or from its own file.
class ChainedVoiceMarkers : public ChainedVoice, public ::testing::WithParamInterface<bool> {};

TEST_P(ChainedVoiceMarkers, LabelsOfAnItemThatEndedInTheBufferAreReadableInTheCallback) {
  const ChainItem first{910,  2,          3000,
                        8192, GetParam(), {{1, 1100, "halfway there"}, {2, 2990, "last words"}}};
  const ChainItem second{920, 2, 3000, 16384, false, {{3, 10, "next one"}}};
  Load({first, second}, false);
  s_labels.clear();
  SndPlayingItemParams item;
  item.playingID = 77;
  ASSERT_EQ(playing.AddItem(item, &KeepLabel, nullptr, SndCallback_Marker, kSequence), SND_Success);
  PlaySequence();
  // The file's reads come in as the I/O thread asks for them; a buffer they are late for
  // waits.
  for (int i = 0; i < 40 && s_labels.size() < 3; ++i) {
    if (first.streamed) {
      hook.CompleteFile(FileOf(first));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      hook.CompleteFile(FileOf(first));
    }
    Wake();
  }
  EXPECT_EQ(s_labels, (std::vector<std::string>{"halfway there", "last words", "next one"}));
}

INSTANTIATE_TEST_SUITE_P(Sources, ChainedVoiceMarkers, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FirstStreamed" : "FirstFromTheBank"; });

// A play to the end of the item queued after the one that plays (its stop-looping
// command reaches the voice through the queued source) lets the queued item go, and only
// it: the playing item plays on to its last frame.
TEST_F(ChainedVoice, PlayToEndOfTheQueuedItemLetsOnlyThatItemGo) {
  const ChainItem first{910, 2, 6000, 8192, false};
  const ChainItem second{920, 2, 3000, 16384, false};
  Load({first, second}, false);
  PlaySequence();
  Wake();
  Wake();
  CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(second.soundID);
  ASSERT_NE(found, nullptr);
  static_cast<CSndParameterNodeBase*>(found)->PlayToEnd(object, second.soundID, 77);
  found->Release();
  for (int i = 0; i < 8; ++i) {
    Wake();
  }
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 10u * kFrames);
  for (uint32_t i = 0; i < 6000; ++i) {
    const float ramp = i < kFrames ? static_cast<float>(i) / kFrames : 1.0f;
    ASSERT_EQ(heard[i], 0.25f * ramp) << "frame " << i;
  }
  for (size_t i = 6000; i < heard.size(); ++i) {
    ASSERT_EQ(heard[i], 0.0f) << "frame " << i;
  }
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
}

// An item streamed from a file whose header turns out bad once its first read comes in,
// while the item before it plays with the bad one queued on its voice: the playing item
// plays on to its last frame, the bad one goes as a failed voice, never heard, and the
// voice ends with the first item.
TEST_F(ChainedVoice, AQueuedItemWhoseFileIsBadLeavesThePlayingItemWhole) {
  const ChainItem first{910, 2, 48000, 8192, false};
  const ChainItem second{920, 2, 3000, 16384, true};
  const uint32_t file = FileOf(second);
  Load({first, second}, false);
  std::vector<uint8_t> bad = DcMedia(second, false);
  ASSERT_GT(bad.size(), 24u);
  bad[22] = 0; // the format chunk's channel count: no channel at all
  bad[23] = 0;
  hook.AddFile(file, bad);
  PlaySequence();
  Wake();
  ASSERT_TRUE(BankPlayEventually([&] {
    Wake();
    return Asked(file, 0);
  })) << "the second item's file was never read";
  // The reads come in as the I/O thread asks for them, well before the first item ends.
  int wakes = 0;
  ASSERT_TRUE(BankPlayEventually([&] {
    hook.CompleteFile(file);
    if (wakes < 30) {
      Wake();
      ++wakes;
    }
    return upper->GetNumActive() <= 1;
  })) << "the second item's bad header never came in";
  for (int i = 0; i < 80 && CSndLEngine::Get().GetNumPlayingVoices() > 0; ++i) {
    Wake();
  }
  const std::vector<float> heard = Heard();
  ASSERT_GT(heard.size(), 48000u) << "the first item was cut short";
  for (uint32_t i = 0; i < 48000; ++i) {
    const float ramp = i < kFrames ? static_cast<float>(i) / kFrames : 1.0f;
    ASSERT_EQ(heard[i], 0.25f * ramp) << "frame " << i;
  }
  for (size_t i = 48000; i < heard.size(); ++i) {
    ASSERT_EQ(heard[i], 0.0f) << "frame " << i;
  }
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  EXPECT_EQ(upper->GetNumActive(), 0u);
}

// Chains of items of every layout the engine mixes, from the bank's data and from files,
// looping for a few thousand buffers while the file reads come back late at random
// (often at a chain's switch): the chain plays on as one voice, every buffer holds finite
// samples within what the items can add up to, and a stop ends everything it made.
class ChainedVoiceStress : public ChainedVoice, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ChainedVoiceStress, MixedLayoutsWithLatePullsPlayOnAndEndClean) {
  std::mt19937 random(GetParam());
  const uint16_t layouts[] = {1, 2, 4, 6};
  std::vector<ChainItem> items;
  for (SndUniqueID id = 910; id < 918; ++id) {
    const uint16_t channels = layouts[random() % 4];
    const auto frames = static_cast<uint32_t>(200 + random() % 6000);
    const auto value = static_cast<int16_t>(1000 + random() % 7000);
    items.push_back({id, channels, frames, value, random() % 2 == 0});
  }
  // Six channels of the loudest item folded into one speaker at most.
  constexpr float kMostHeard = 6.0f * 8000.0f / 32768.0f;
  Load(items, GetParam() % 2 == 0, 0);
  PlaySequence();
  constexpr int kWakes = 3000;
  int heard = 0;
  for (int wake = 0; wake < kWakes; ++wake) {
    // Each waiting read comes in with even odds, so that a chain's next item is late as
    // often as not.
    for (const ChainItem& item : items) {
      if (item.streamed && random() % 2 == 0) {
        hook.CompleteFile(FileOf(item));
      }
    }
    if (wake % 64 == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the I/O thread catches up
    }
    Wake();
    ASSERT_LE(CSndLEngine::Get().GetNumPlayingVoices() + CSndLEngine::Get().GetNumWaitingVoices(), 2u)
        << "wake " << wake;
    ASSERT_GE(upper->GetNumActive(), 1u) << "wake " << wake << ": the endless chain ended";
    const std::vector<quill::test::SndCapturedBlock> blocks = capture.Blocks();
    ASSERT_FALSE(blocks.empty());
    const quill::test::SndCapturedBlock& block = blocks.back();
    if (!block.silence) {
      ++heard;
      for (const float sample : block.samples) {
        ASSERT_TRUE(std::isfinite(sample) && std::fabs(sample) <= kMostHeard)
            << "wake " << wake << ": " << sample;
      }
    }
    if (wake % 256 == 255) {
      capture.ClearRecords();
    }
  }
  EXPECT_GT(heard, 0);
  CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kSequence);
  ASSERT_NE(found, nullptr);
  static_cast<CSndParameterNodeBase*>(found)->Stop(object, 0, 0, 4);
  audio.StopPendingActions(kSequence, object);
  found->Release();
  for (int i = 0; i < 200 && (upper->GetNumActive() > 0 || CSndLEngine::Get().GetNumPlayingVoices() > 0 ||
                              CSndLEngine::Get().GetNumWaitingVoices() > 0);
       ++i) {
    hook.CompleteNewestFirst();
    Wake();
  }
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  EXPECT_EQ(CSndLEngine::Get().GetNumWaitingVoices(), 0u);
  EXPECT_EQ(upper->GetNumActive(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChainedVoiceStress, ::testing::Values(1u, 2u, 3u, 4u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

} // namespace
