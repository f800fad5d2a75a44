// Sounds of banks heard end to end: banks from the bank writer loaded by the running
// bank manager, their sounds played by the upper renderer over the lower engine, the
// audio manager's frame run from the test thread (no audio thread) and the output caught
// by the capture sink. A bank unloaded while its sounds play stops what reads its media
// in the frame that handles the unload, which ends there, and other banks play on; an
// event posted on a game object never registered plays nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BankPlaySupport.h"
#include "sound/core/SndSourceStreamType.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "support/sound/FakeDeferredHook.h"
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;
using quill::test::BankDone;
using quill::test::BankPlayEventually;
using quill::test::BankPlayTest;
using quill::test::DcFile;

constexpr uint32_t kBufferFrames = quill::test::kBankPlayBufferFrames;

// A bank holding one stereo DC medium of `value` and an endless sound playing it, and
// an event (its ID `soundID + 2`) whose one action plays the sound.
struct LoopingBank {
  SndUniqueID bankID;
  SndUniqueID soundID;
  int16_t value;
};

SndUniqueID EventOf(const LoopingBank& plan) {
  return plan.soundID + 2;
}

std::vector<uint8_t> LoopingBankImage(const LoopingBank& plan) {
  ::tools::SampleMedia media;
  media.channels = 2;
  media.rate = 48000;
  media.samples.assign(2 * 3000, plan.value);
  const SndUniqueID mediaID = plan.soundID + 1;
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = plan.bankID;
  writer.Header(header);
  const qt::SndMediaLayout layout = qt::LayOutMedia({{mediaID, ::tools::WritePcmMedia(media), 0}}, 16);
  writer.MediaIndex(layout);
  const size_t data = writer.MediaData(layout);
  qt::SndSoundDesc sound;
  sound.source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
  sound.source.sourceID = mediaID;
  sound.source.fileID = plan.bankID;
  sound.source.offset = static_cast<uint32_t>(writer.ChunkOffset(data) + kSndChunkHeaderSize);
  sound.source.size = layout.index[0].size;
  sound.loopCount = 0; // endless
  qt::SndActionDesc play;
  play.targetID = plan.soundID;
  play.params = qt::PlayActionParams({}, plan.bankID);
  const SndUniqueID actionID = plan.soundID + 3;
  writer.Hierarchy({qt::SoundItem(plan.soundID, sound), qt::ActionRecordItem(actionID, kSndActionPlay, play),
                    qt::EventItem(EventOf(plan), {actionID})});
  return writer.Bytes();
}

// A bank of sounds streamed from files by their IDs, each playing once.
struct StreamedSound {
  SndUniqueID soundID;
  uint32_t fileID;
};

std::vector<uint8_t> StreamedBankImage(SndUniqueID bankID, const std::vector<StreamedSound>& sounds) {
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = bankID;
  writer.Header(header);
  std::vector<qt::SndBankItemDesc> items;
  for (const StreamedSound& streamed : sounds) {
    qt::SndSoundDesc sound;
    sound.source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
    sound.source.streamType = kSndStreamTypeFile;
    sound.source.sourceID = streamed.fileID;
    sound.source.fileID = streamed.fileID;
    items.push_back(qt::SoundItem(streamed.soundID, sound));
  }
  writer.Hierarchy(items);
  return writer.Bytes();
}

class LoopingBankTest : public BankPlayTest {
protected:
  void Load(const LoopingBank& plan) { LoadImage(LoopingBankImage(plan), plan.bankID); }
};

class BankUnload : public LoopingBankTest {};

struct UnloadCase {
  const char* name;
  std::vector<LoopingBank> banks; // each plays; the first is unloaded
  float heardAfter;               // on each front channel once the first bank is gone
};

class BankUnloadWhilePlaying : public LoopingBankTest, public ::testing::WithParamInterface<UnloadCase> {};

TEST_P(BankUnloadWhilePlaying, StopsItsVoicesInTheFrameThatHandlesItAndEndsThere) {
  const UnloadCase& c = GetParam();
  float before = 0.0f;
  SndPlayingID playingID = 1;
  for (const LoopingBank& bank : c.banks) {
    Load(bank);
    Play(bank.soundID, playingID++);
    before += static_cast<float>(bank.value) / 32768.0f;
  }
  for (int i = 0; i < 4; ++i) {
    Wake();
  }
  ASSERT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), c.banks.size());
  ASSERT_EQ(capture.Buffers().back()[0], before) << "every loop is heard at full level";

  BankDone done;
  UnloadWithoutAFrame(c.banks[0].bankID, done);
  EXPECT_EQ(done.calls.load(), 0) << "the voice holds the bank's media until a frame stops it";

  Wake();
  EXPECT_EQ(done.calls.load(), 1) << "the unload ends in the frame that handles it";
  EXPECT_EQ(done.result.load(), SND_Success);
  EXPECT_FALSE(Listed(c.banks[0].bankID));
  EXPECT_EQ(g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(c.banks[0].soundID), nullptr)
      << "the bank's sound went with it";
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), c.banks.size() - 1);
  for (int i = 0; i < 3; ++i) {
    Wake();
  }
  const auto blocks = capture.Blocks();
  ASSERT_EQ(blocks.size(), 8u);
  // From the frame that handles the unload on, only the other banks are heard.
  for (size_t b = 4; b < blocks.size(); ++b) {
    const std::vector<float> heard(2 * kBufferFrames, c.heardAfter);
    EXPECT_EQ(blocks[b].silence ? std::vector<float>(2 * kBufferFrames, 0.0f) : blocks[b].samples, heard)
        << "buffer " << b;
  }
  EXPECT_EQ(blocks.back().silence, c.heardAfter == 0.0f) << "nothing is mixed once the voice is gone";
  EXPECT_EQ(done.calls.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Banks, BankUnloadWhilePlaying,
    ::testing::Values(UnloadCase{"TheOnlyBank", {{501, 5010, 16384}}, 0.0f},
                      UnloadCase{"AnotherBankPlaysOn", {{501, 5010, 16384}, {502, 5020, 4096}}, 0.125f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BankUnload, TheBankThreadIsFreeWhileNoFrameHasHandledTheUnload) {
  Load({501, 5010, 16384});
  Play(5010, 1);
  Wake();
  BankDone unloaded;
  UnloadWithoutAFrame(501, unloaded);
  // A later command runs at once: the bank thread does not wait for the audio side.
  BankDone loaded;
  const std::vector<uint8_t> image = LoopingBankImage({502, 5020, 4096});
  SndUniqueID bankID = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(image.data(), static_cast<uint32_t>(image.size()), &BankDone::Record,
                                       &loaded, bankID),
            SND_Success);
  EXPECT_TRUE(BankPlayEventually([&] { return loaded.calls.load() == 1; }));
  EXPECT_EQ(loaded.result.load(), SND_Success);
  EXPECT_EQ(unloaded.calls.load(), 0);
  Wake();
  EXPECT_EQ(unloaded.calls.load(), 1);
  UnloadWithoutAFrame(502, loaded);
  Wake();
  EXPECT_EQ(loaded.calls.load(), 2) << "nothing plays it: it ends in the next frame";
}

TEST_F(BankUnload, NothingOfTheBankIsLeftOnceItsUnloadEnds) {
  // What the first load, play and unload leave for good (the managers' reserves) is
  // there before the count starts.
  {
    Load({503, 5030, 16384});
    Play(5030, 3);
    Wake();
    BankDone done;
    UnloadWithoutAFrame(503, done);
    Wake();
    Wake();
    ASSERT_EQ(done.calls.load(), 1);
  }
  SND::MemoryMgr::PoolMemInfo before;
  SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, before);
  const uint32_t nodesBefore = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetCount();
  Load({501, 5010, 16384});
  Play(5010, 1);
  Play(5010, 2);
  Wake();
  Wake();
  BankDone done;
  UnloadWithoutAFrame(501, done);
  Wake();
  ASSERT_EQ(done.calls.load(), 1);
  Wake(); // the instances' ends are settled after their voices'
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  EXPECT_EQ(g_pIndex->GetTable(SndIndexTable::AudioNodes).GetCount(), nodesBefore);
  EXPECT_EQ(SND::MemoryMgr::GetNumPools(), poolsBefore_) << "the bank's own pool is gone";
  SND::MemoryMgr::PoolMemInfo after;
  SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, after);
  EXPECT_EQ(after.used, before.used);
}

// ---- events ------------------------------------------------------------------------

struct PostCase {
  const char* name;
  bool registered; // the game object, before the post
};

class PostedEvent : public LoopingBankTest, public ::testing::WithParamInterface<PostCase> {};

// A play bound to the posting game object runs only for a registered one: the post
// still hands out a playing ID, which ends with the frame that finds nothing to play.
TEST_P(PostedEvent, IsHeardOnARegisteredGameObjectOnly) {
  const LoopingBank bank{501, 5010, 16384};
  Load(bank);
  constexpr SndGameObjectID kObject = 42;
  if (GetParam().registered) {
    Register(kObject);
  }
  const SndPlayingID playingID = SND::SoundEngine::PostEvent(EventOf(bank), kObject);
  EXPECT_NE(playingID, 0u);
  Wake();
  Wake();
  const auto blocks = capture.Blocks();
  ASSERT_EQ(blocks.size(), 2u);
  if (!GetParam().registered) {
    EXPECT_TRUE(blocks[0].silence && blocks[1].silence) << "nothing was mixed";
    EXPECT_EQ(capture.Silences(), (std::vector<uint32_t>{kBufferFrames, kBufferFrames}));
    EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
    EXPECT_EQ(playing.GetNumItems(), 0u) << "the playing ID ended";
    return;
  }
  // The first buffer fades in from 0 (i / 1024 at frame i), then the media at full level.
  std::vector<float> first(2 * kBufferFrames);
  for (uint32_t i = 0; i < kBufferFrames; ++i) {
    first[2 * i] = first[2 * i + 1] = 0.5f * (static_cast<float>(i) * (1.0f / kBufferFrames));
  }
  EXPECT_EQ(blocks[0].samples, first);
  EXPECT_EQ(blocks[1].samples, std::vector<float>(2 * kBufferFrames, 0.5f));
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u);
  EXPECT_EQ(playing.GetNumItems(), 1u);
  BankDone done;
  UnloadWithoutAFrame(bank.bankID, done);
  Wake();
  EXPECT_EQ(done.calls.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(GameObjects, PostedEvent,
                         ::testing::Values(PostCase{"Registered", true}, PostCase{"NeverRegistered", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- pauses with a fade ---------------------------------------------------------------

// The game's threshold for the test, and the one before it back after.
class ScopedThreshold {
public:
  explicit ScopedThreshold(float db)
      : db_(CSndVolumeThreshold::GetDb()), priority_(CSndVolumeThreshold::GetPriority()) {
    CSndVolumeThreshold::Set(db, kSndThresholdPriorityApi);
  }
  ~ScopedThreshold() {
    CSndVolumeThreshold::SetPriority(kSndThresholdPriorityStartUp);
    CSndVolumeThreshold::Set(db_, kSndThresholdPriorityStartUp);
    CSndVolumeThreshold::SetPriority(priority_);
  }
  ScopedThreshold(const ScopedThreshold&) = delete;
  ScopedThreshold& operator=(const ScopedThreshold&) = delete;

private:
  float db_;
  uint32_t priority_;
};

// A pause fading over half a second takes the sound under the threshold before it ends:
// the voice pauses itself at the end of that buffer, while its instance still fades. A
// resume then, and a stop after it without a fade, must reach the voice: it is heard
// again after the resume, and the stop ends it and its playing ID. The sound soak's
// ASan run of seed 3684192304 found such a playing ID that never ended.
TEST_F(LoopingBankTest, AResumeInAPauseFadeReachesAVoiceUnderTheThresholdSoakSeed3684192304) {
  const ScopedThreshold threshold(-6.0f);
  const LoopingBank bank{501, 5010, 16384};
  Load(bank);
  constexpr SndGameObjectID kObject = 42;
  Register(kObject);
  const SndPlayingID playingID = SND::SoundEngine::PostEvent(EventOf(bank), kObject);
  ASSERT_NE(playingID, 0u);
  for (int i = 0; i < 3; ++i) {
    Wake();
  }
  ASSERT_EQ(capture.Buffers().back()[0], 0.5f);
  ASSERT_EQ(SND::SoundEngine::ExecuteActionOnEvent(EventOf(bank), SndActionOnEvent_Pause, kObject, 500),
            SND_Success);
  // The fade takes the level down in a straight line, under half (-6 dB) after 250 ms,
  // twelve buffers; it ends after 23.
  for (int i = 0; i < 15; ++i) {
    Wake();
  }
  ASSERT_EQ(playing.GetNumItems(), 1u);
  ASSERT_TRUE(capture.Blocks().back().silence) << "the voice is under the threshold";
  ASSERT_EQ(SND::SoundEngine::ExecuteActionOnEvent(EventOf(bank), SndActionOnEvent_Resume, kObject),
            SND_Success);
  for (int i = 0; i < 3; ++i) {
    Wake();
  }
  EXPECT_FALSE(capture.Blocks().back().silence) << "the resumed sound is heard again";
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u);

  // Without a fade, as a stop-all stops: the voice sees the stop at its next buffer.
  ASSERT_EQ(SND::SoundEngine::ExecuteActionOnEvent(EventOf(bank), SndActionOnEvent_Stop, kObject),
            SND_Success);
  for (int i = 0; i < 3; ++i) {
    Wake();
  }
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  EXPECT_EQ(playing.GetNumItems(), 0u) << "the playing ID ended";
}

// ---- external sources -------------------------------------------------------------------

// A bank's sound whose source stands for one the game supplies when it posts: its source
// word is the plug-in key of codec 8, 0x80001, as a bank holds it. The post's external
// source, PCM from memory, is what is heard.
TEST_F(BankPlayTest, AnExternalSourceOfABankSoundPlaysWhatThePostSupplies) {
  constexpr SndUniqueID kBankID = 510;
  constexpr SndUniqueID kSoundID = 5100;
  constexpr SndUniqueID kActionID = 5101;
  constexpr SndUniqueID kEventID = 5102;
  constexpr uint32_t kCookie = 5103;
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kBankID;
  writer.Header(header);
  qt::SndSoundDesc sound;
  sound.source.pluginKey = qt::PluginKey(8, 0, kSndPluginTypeCodec);
  ASSERT_EQ(sound.source.pluginKey, 0x80001u);
  sound.source.sourceID = kCookie;
  sound.source.fileID = kBankID;
  qt::SndActionDesc play;
  play.targetID = kSoundID;
  play.params = qt::PlayActionParams({}, kBankID);
  writer.Hierarchy({qt::SoundItem(kSoundID, sound), qt::ActionRecordItem(kActionID, kSndActionPlay, play),
                    qt::EventItem(kEventID, {kActionID})});
  LoadImage(writer.Bytes(), kBankID);
  constexpr SndGameObjectID kObject = 42;
  Register(kObject);
  std::vector<uint8_t> media = DcFile(3 * kBufferFrames, 16384);
  const SndExternalSourceInfo external{kCookie, 1, nullptr, media.data(), static_cast<uint32_t>(media.size()),
                                       0};
  EXPECT_NE(SND::SoundEngine::PostEvent(kEventID, kObject, 0, nullptr, nullptr, 1, &external), 0u);
  Wake();
  Wake();
  const auto blocks = capture.Blocks();
  ASSERT_EQ(blocks.size(), 2u);
  ASSERT_FALSE(blocks[1].silence) << "the external source was never heard";
  EXPECT_EQ(blocks[1].samples, std::vector<float>(2 * kBufferFrames, 0.5f));
}

// ---- streamed plays over slow I/O --------------------------------------------------------

class StreamedPlay : public BankPlayTest {
protected:
  static constexpr uint32_t kFast = 601;
  static constexpr uint32_t kSlow = 602;

  void SetUp() override {
    BankPlayTest::SetUp();
    UseSlowFiles();
    hook.AddFile(kFast, DcFile(48000, 8192));
    hook.AddFile(kSlow, DcFile(48000, 8192));
    LoadImage(StreamedBankImage(700, {{7010, kFast}, {7020, kSlow}}), 700);
  }

  // One wake, after the I/O thread has had time to ask for what the last one needs, with
  // the transfers of the files the test lets through completed.
  void WakeCompleting(const std::vector<uint32_t>& files) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const uint32_t file : files) {
      hook.CompleteFile(file);
    }
    Wake();
  }
};

// Both fade in over the same buffer: 2 x 0.25 x i / 1024.
std::vector<float> JointRamp() {
  std::vector<float> ramp(2 * kBufferFrames);
  for (uint32_t i = 0; i < kBufferFrames; ++i) {
    const float one = 0.25f * (static_cast<float>(i) * (1.0f / kBufferFrames));
    ramp[2 * i] = ramp[2 * i + 1] = one + one;
  }
  return ramp;
}

TEST_F(StreamedPlay, TwoPlaysOfOneBatchWaitForTheSlowerFileThenStartTogether) {
  Play(7010, 1);
  Play(7020, 2);
  for (int i = 0; i < 6; ++i) {
    WakeCompleting({kFast});
  }
  const size_t waited = capture.Blocks().size();
  for (const auto& block : capture.Blocks()) {
    EXPECT_TRUE(block.silence) << "nothing starts while the slow file has not come";
  }
  for (int i = 0; i < 20 && capture.Buffers().empty(); ++i) {
    WakeCompleting({kFast, kSlow});
  }
  const auto blocks = capture.Blocks();
  size_t first = waited;
  while (first < blocks.size() && blocks[first].silence) {
    ++first;
  }
  ASSERT_LT(first, blocks.size()) << "the plays never started";
  EXPECT_EQ(blocks[first].samples, JointRamp());
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 2u);
}

// A frame's plays are a group of their own: a play asked in a later frame does not wait
// for the file of a play asked earlier, which waits on alone.
TEST_F(StreamedPlay, APlayOfALaterFrameDoesNotWaitForAnEarlierSlowFile) {
  Play(7020, 2);
  WakeCompleting({});
  Play(7010, 1);
  for (int i = 0; i < 20 && capture.Buffers().empty(); ++i) {
    WakeCompleting({kFast});
  }
  const auto blocks = capture.Blocks();
  size_t first = 0;
  while (first < blocks.size() && blocks[first].silence) {
    ++first;
  }
  ASSERT_LT(first, blocks.size()) << "the later play waited for the slow file";
  // It fades in alone over its first buffer: 0.25 x i / 1024.
  std::vector<float> alone(2 * kBufferFrames);
  for (uint32_t i = 0; i < kBufferFrames; ++i) {
    alone[2 * i] = alone[2 * i + 1] = 0.25f * (static_cast<float>(i) * (1.0f / kBufferFrames));
  }
  EXPECT_EQ(blocks[first].samples, alone);
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u);
  EXPECT_EQ(CSndLEngine::Get().GetNumWaitingVoices(), 1u) << "the slow one still waits";
}

// Once playing, the slow file's reads are held: its voice skips whole buffers while it
// has no data and goes on where it was when the data comes. Every buffer holds both
// voices (0.5), the fast one alone (0.25) or nothing, and every frame of both files is
// heard once.
TEST_F(StreamedPlay, AVoiceWhoseDataIsLateSkipsBuffersAndLosesNothing) {
  Play(7010, 1);
  Play(7020, 2);
  for (int i = 0; i < 20 && capture.Buffers().empty(); ++i) {
    WakeCompleting({kFast, kSlow});
  }
  const size_t first = capture.Blocks().size() - 1;
  ASSERT_EQ(capture.Blocks()[first].samples, JointRamp());
  for (int i = 0; i < 20; ++i) {
    WakeCompleting({kFast});
  }
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 2u) << "the starved voice waits";
  for (int i = 0; i < 200 && CSndLEngine::Get().GetNumPlayingVoices() > 0; ++i) {
    WakeCompleting({kFast, kSlow});
  }
  ASSERT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  const auto blocks = capture.Blocks();
  uint32_t voiceFrames = 0;
  uint32_t aloneBuffers = 0;
  for (size_t b = first + 1; b < blocks.size(); ++b) {
    if (blocks[b].silence) {
      continue;
    }
    ASSERT_EQ(blocks[b].samples.size(), 2 * kBufferFrames);
    bool alone = true;
    for (size_t i = 0; i < blocks[b].samples.size(); i += 2) {
      const float left = blocks[b].samples[i];
      ASSERT_EQ(blocks[b].samples[i + 1], left);
      ASSERT_TRUE(left == 0.0f || left == 0.25f || left == 0.5f)
          << "buffer " << b << " frame " << i / 2 << ": " << left;
      voiceFrames += left == 0.5f ? 2 : left == 0.25f ? 1 : 0;
      alone = alone && left == 0.25f;
    }
    aloneBuffers += alone ? 1 : 0;
  }
  EXPECT_GE(aloneBuffers, 5u) << "the slow voice starved while its reads were held";
  // 48000 frames of each file, less the ramp buffer's 1024 of each.
  EXPECT_EQ(voiceFrames, 2 * (48000 - kBufferFrames));
}

} // namespace
