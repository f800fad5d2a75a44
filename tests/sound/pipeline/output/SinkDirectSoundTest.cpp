/*
 * Runs the sink against a fake audio output and checks the formats it settles on, its ring
 * arithmetic, the bytes it writes and what it releases. A test scripts the fake first (speaker
 * kind, cursors, failures), then drives the sink through create, Init and Start, and reads back
 * the calls, buffers and writes the fake recorded. Those records pile up until cleared, so helpers
 * and tests clear them just before the step they measure. The conversion kernels are chosen
 * through static functions of the sink class, so that choice outlasts a single sink and is put
 * back after each conversion test.
 */
#include "sound/pipeline/output/CSndSinkDirectSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/audio/WaveFormat.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "support/sound/SinkTestSupport.h"

namespace {

using plat::AudioResult;
using plat::FakeAudioCall;
using quill::test::SinkPtr;

constexpr uint32_t kSecondaryFlags = 0x18080; // precise cursor, volume, global focus

// How the output takes the formats the sink offers.
enum class Refusal {
  None,
  FiveOneMix,  // the device's own mix refuses six channels
  FiveOneRing, // the mix takes 5.1 but the first ring (5.1) cannot be made
  EveryRing,   // the mix takes any format, no ring can be made
};

struct FormatCase {
  const char* name;
  uint32_t speakerConfig;
  // Sets the ring's length in blocks of 1024 frames. A value of 1 gives the same ring as 4.
  uint16_t refillBuffers;
  bool globalFocus;
  Refusal refusal;
  SNDRESULT deviceResult;
  uint32_t mask; // 0: no sink
  // Blocks times 1024 frames times the frame size in 16-bit samples: 4 * 1024 * 4 = 16384 for
  // stereo, 4 * 1024 * 12 = 49152 for 5.1, and half of each with two blocks.
  uint32_t ringBytes;
};

// The rows pin which speaker kinds get six channels: 3, 5, 6, 7 and 9 do, while 0, 1, 2, 4 and 10
// get two. In 0x00050006 the low byte is 6, so the upper bits must not turn it into another kind.
const FormatCase kFormatCases[] = {
    {"Headphones", 1, 4, true, Refusal::None, SND_Success, 0x3, 16384},
    {"Mono", 2, 4, true, Refusal::None, SND_Success, 0x3, 16384},
    {"QuadPlaysFiveOne", 3, 4, true, Refusal::None, SND_Success, 0x3F, 49152},
    {"Stereo", 4, 4, true, Refusal::None, SND_Success, 0x3, 16384},
    {"Surround", 5, 4, true, Refusal::None, SND_Success, 0x3F, 49152},
    {"FiveOne", 6, 4, true, Refusal::None, SND_Success, 0x3F, 49152},
    {"SevenOne", 7, 4, true, Refusal::None, SND_Success, 0x3F, 49152},
    {"Kind9", 9, 4, true, Refusal::None, SND_Success, 0x3F, 49152},
    {"Kind10", 10, 4, true, Refusal::None, SND_Success, 0x3, 16384},
    {"Kind0", 0, 4, true, Refusal::None, SND_Success, 0x3, 16384},
    {"OnlyTheLowByteCounts", 0x00050006, 4, true, Refusal::None, SND_Success, 0x3F, 49152},
    {"TwoRefillBuffersStereo", 4, 2, true, Refusal::None, SND_Success, 0x3, 8192},
    {"TwoRefillBuffersFiveOne", 6, 2, true, Refusal::None, SND_Success, 0x3F, 24576},
    {"OneRefillBufferMeansFour", 4, 1, true, Refusal::None, SND_Success, 0x3, 16384},
    {"WithoutGlobalFocus", 4, 4, false, Refusal::None, SND_Success, 0x3, 16384},
    {"FiveOneRefusedByTheMixPlaysStereo", 6, 4, true, Refusal::FiveOneMix, SND_Success, 0x3, 16384},
    {"FiveOneRingRefusedPlaysStereo", 6, 4, true, Refusal::FiveOneRing, SND_Success, 0x3, 16384},
    {"StereoRefusedGivesNoSink", 4, 4, true, Refusal::EveryRing, SND_FormatNotSupported, 0, 0},
    {"FiveOneAndStereoRefusedGiveNoSink", 6, 4, true, Refusal::EveryRing, SND_FormatNotSupported, 0, 0},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure, not the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class SinkFormat : public quill::test::SinkFixture, public ::testing::WithParamInterface<FormatCase> {
protected:
  // Arms the fake for one creation. It has to run again before a second one, because a failure
  // limited to a single call is used up by the first.
  void Script(const FormatCase& c) {
    fake_.ClearFailures();
    fake_.ClearRecords();
    fake_.SetSpeakerConfig(c.speakerConfig);
    fake_.RefuseChannels(c.refusal == Refusal::FiveOneMix ? 6 : 0);
    // The primary buffer is the first one made.
    if (c.refusal == Refusal::FiveOneRing) {
      // Lets one creation pass, the primary buffer, then fails one. The 5.1 test ring is refused
      // and the stereo ring tried after it succeeds.
      fake_.FailCalls(FakeAudioCall::CreateSoundBuffer, AudioResult::BadFormat, 1, 1);
    } else if (c.refusal == Refusal::EveryRing) {
      // The primary buffer still passes, but no later creation does, so the stereo attempt fails
      // too and the result is a format error.
      fake_.FailCalls(FakeAudioCall::CreateSoundBuffer, AudioResult::BadFormat, 1, SIZE_MAX);
    }
  }
};

TEST_P(SinkFormat, FollowsTheSpeakerConfiguration) {
  const FormatCase& c = GetParam();
  settings_.numRefillsInVoice = c.refillBuffers;
  settings_.globalFocus = c.globalFocus;

  Script(c);
  {
    // Create only returns a pointer, so a bare sink is used to see the result code. It goes out of
    // scope before the live counts are read, which shows that its destructor gives back the device
    // and its buffers.
    CSndSinkDirectSound probe(settings_);
    EXPECT_EQ(probe.CreateDevice(settings_.hWnd), c.deviceResult);
  }
  EXPECT_EQ(fake_.LiveBuffers(), 0);
  EXPECT_EQ(fake_.LiveDevices(), 0);

  Script(c);
  SinkPtr<CSndSinkDirectSound> sink(CSndSinkDirectSound::Create(settings_));
  if (c.mask == 0) {
    EXPECT_EQ(sink, nullptr);
    EXPECT_EQ(fake_.LiveBuffers(), 0);
    EXPECT_EQ(fake_.LiveDevices(), 0);
    return;
  }
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink->ChannelMask(), c.mask);
  EXPECT_TRUE(sink->IsDeviceOpen());
  EXPECT_NE(sink->GetDirectSoundInstance(), nullptr);
  EXPECT_EQ(fake_.CooperativeLevel(), plat::kAudioCoopPriority);
  EXPECT_EQ(fake_.Window(), 0x1234u);
  const uint16_t channels = static_cast<uint16_t>(SndChannelCount(c.mask));
  const plat::WaveFormat format = plat::MakePcm16Format(channels, 48000, 0x3F);
  // Two channels use the plain PCM tag and six the extensible one. The primary buffer must then
  // carry exactly the same format as the ring made later by Init.
  EXPECT_EQ(format.formatTag, c.mask == 0x3 ? plat::kWaveFormatPcm : plat::kWaveFormatExtensible);
  EXPECT_EQ(fake_.PrimaryFormat(), format);
  EXPECT_TRUE(fake_.PrimaryPlaying());
  EXPECT_EQ(fake_.LiveBuffers(), 1) << "the test ring is released";

  // From here the records hold Init's work alone: one ring created and one write into it. Without
  // this the primary buffer and the test ring from Create would be counted too.
  fake_.ClearRecords();
  ASSERT_EQ(sink->Init(), SND_Success);
  EXPECT_EQ(sink->RingBytes(), c.ringBytes);
  const auto created = fake_.CreatedBuffers();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].bytes, c.ringBytes);
  // Dropping global focus must clear that single bit and leave the precise cursor and volume flags
  // as they are.
  EXPECT_EQ(created[0].flags,
            c.globalFocus ? kSecondaryFlags : kSecondaryFlags & ~plat::kAudioBufferGlobalFocus);
  EXPECT_EQ(created[0].format, format);
  const auto writes = fake_.Writes();
  ASSERT_EQ(writes.size(), 1u) << "the ring is cleared whole";
  EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>(c.ringBytes, 0));
  EXPECT_EQ(fake_.SecondaryVolume(), plat::kAudioVolumeMax);

  // Init prepares a silent ring but does not play it; playback begins with Start, and loops
  // because the ring is refilled while it runs.
  EXPECT_FALSE(fake_.SecondaryPlaying());
  ASSERT_EQ(sink->Start(), SND_Success);
  EXPECT_TRUE(fake_.SecondaryPlaying());
  EXPECT_EQ(fake_.LastPlayFlags(), plat::kAudioPlayLooping);
  EXPECT_EQ(sink->GetRefillTime(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Configurations, SinkFormat, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           // GoogleTest builds the test's name from this, so a row's name must be
                           // unique and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// A sink made, initialised and started over the fake output.
class SinkOverFake : public quill::test::SinkFixture {
protected:
  void TearDown() override {
    sink_.reset(); // before its pool goes
    SinkFixture::TearDown();
  }
  // The speaker kind is set before Create because the layout is chosen there. Clearing the records
  // last means that a test counts only the calls it makes itself, not those of Init and Start.
  void Open(uint32_t speakerConfig = plat::kSpeakerStereo) {
    fake_.SetSpeakerConfig(speakerConfig);
    sink_.reset(CSndSinkDirectSound::Create(settings_));
    ASSERT_NE(sink_, nullptr);
    ASSERT_EQ(sink_->Init(), SND_Success);
    ASSERT_EQ(sink_->Start(), SND_Success);
    fake_.ClearRecords();
  }
  uint32_t Query(uint32_t play, uint32_t write, SNDRESULT expected = SND_Success) {
    fake_.SetCursors(play, write);
    // A value no case expects, so a query that leaves its output untouched is noticed. A failed
    // query has to set it to 0.
    uint32_t buffers = 99;
    EXPECT_EQ(sink_->GetNumBuffersToRefill(buffers), expected);
    return buffers;
  }
  // Silence moves the write offset just as sound does, so it is enough to place the offset: 4096
  // bytes a block in stereo, 12288 in 5.1.
  void WriteBlocks(uint32_t blocks) {
    for (uint32_t i = 0; i < blocks; ++i) {
      ASSERT_EQ(sink_->PassSilence(1024), SND_Success);
    }
  }

  SinkPtr<CSndSinkDirectSound> sink_;
};

// The write offset follows from the blocks, modulo the ring. Three stereo blocks put it at 12288,
// four bring it back to 0.
struct CursorCase {
  const char* name;
  bool surround;
  // Starvation is judged by how far the write cursor moved between two queries, so each case needs
  // an earlier position to start from. In FullRing the cursor stands at 4500, beyond the offset
  // 4096, yet it has not moved and nothing is starved.
  uint32_t previousPlay, previousWrite; // the query before the blocks were written
  uint32_t blocks;                      // 1024-frame blocks written since
  uint32_t play, write;
  // Free bytes run from the write offset forward to the play cursor, rounded down to whole blocks.
  // With the offset at 4096 and play at 16, 12304 bytes are free, which is 3 blocks. With the
  // offset at 8192 and play at 12284, 4092 are free, which is none.
  uint32_t buffers;
  // Set when the write cursor crossed the offset since the last query, also around the end of the
  // ring: from 9000 to 2000 it passes 12288. From 13000 to 8192 it wraps and then passes 4096.
  bool starved;
};

// Stereo rings hold 16384 bytes (4-byte frames), 5.1 rings 49152 (12-byte frames).
const CursorCase kCursorCases[] = {
    {"NotYetPlaying", false, 0, 0, 0, 0, 0, 4, false},
    {"OneBlockQueued", false, 0, 0, 1, 16, 2000, 3, false},
    {"TwoBlocksQueued", false, 0, 0, 2, 4096, 5000, 3, false},
    {"OnlyWholeBuffersCount", false, 12000, 12500, 2, 12284, 12600, 0, false},
    {"FullRing", false, 4096, 4500, 1, 4096, 4500, 0, false},
    {"OffsetWrappedToTheStart", false, 12000, 12400, 4, 14000, 15000, 3, false},
    {"WriteCursorPassedTheOffset", false, 0, 0, 1, 6000, 8000, 0, true},
    {"PassedTheOffsetAcrossTheEnd", false, 8192, 9000, 3, 1000, 2000, 1, true},
    {"WrappedAndPassedTheOffset", false, 12288, 13000, 1, 7000, 8192, 0, true},
    {"FiveOneFramesAreTwelveBytes", true, 40000, 41000, 1, 45000, 46000, 2, false},
};

void PrintTo(const CursorCase& c, std::ostream* os) {
  *os << c.name;
}

class SinkCursors : public SinkOverFake, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(SinkCursors, GiveFreeBuffersAndStarvation) {
  const CursorCase& c = GetParam();
  Open(c.surround ? plat::kSpeaker51 : plat::kSpeakerStereo);
  // Must come before the blocks are written: it records the cursors that the second query is
  // compared with.
  Query(c.previousPlay, c.previousWrite);
  EXPECT_FALSE(sink_->IsStarved());
  WriteBlocks(c.blocks);
  EXPECT_EQ(Query(c.play, c.write), c.buffers);
  EXPECT_EQ(sink_->IsStarved(), c.starved);
}

INSTANTIATE_TEST_SUITE_P(Positions, SinkCursors, ::testing::ValuesIn(kCursorCases),
                         [](const ::testing::TestParamInfo<CursorCase>& info) {
                           return std::string(info.param.name);
                         });

// The first block leaves the offset at 4096 and the write cursor jumps from 0 to 8000, past it.
// The second block moves the offset to 8192, which 8100 has not reached, so only the remembered
// flag can still report starvation.
TEST_F(SinkOverFake, StarvationStaysReportedUntilReset) {
  Open();
  Query(0, 0);
  WriteBlocks(1);
  Query(6000, 8000);
  ASSERT_TRUE(sink_->IsStarved());
  WriteBlocks(1);
  Query(6100, 8100); // nothing new passed the offset
  EXPECT_TRUE(sink_->IsStarved());
  sink_->ResetStarved();
  EXPECT_FALSE(sink_->IsStarved());
}

TEST_F(SinkOverFake, AFailedPositionQueryFails) {
  Open();
  fake_.FailCall(FakeAudioCall::GetCurrentPosition, AudioResult::Failed);
  EXPECT_EQ(Query(0, 0, SND_Fail), 0u);
}

TEST_F(SinkOverFake, WholeBlocksGoOutAtTheWriteOffsetAndWrapAtTheEnd) {
  Open();
  std::vector<float> samples(2 * 1024, 0.25f);
  SndAudioBuffer buffer;
  buffer.data = samples.data();
  buffer.channelMask = 0x3;
  buffer.maxFrames = buffer.validFrames = 1024;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(sink_->PassData(buffer), SND_Success);
  }
  const auto writes = fake_.Writes();
  ASSERT_EQ(writes.size(), 5u);
  // The ring is 16384 bytes, exactly four stereo blocks, so the fifth starts again at 0 and leaves
  // the offset at 4096.
  const uint32_t offsets[] = {0, 4096, 8192, 12288, 0};
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].offset, offsets[i]) << i;
    // 0.25 * 32767 is 8191.75, which rounds to 8192; truncation would give 8191.
    EXPECT_EQ(Samples(writes[i]), std::vector<int16_t>(2048, 8192)) << i;
  }
  EXPECT_EQ(sink_->WriteOffset(), 4096u);
  EXPECT_EQ(fake_.CountCalls(FakeAudioCall::Lock), 5u);
  EXPECT_EQ(fake_.CountCalls(FakeAudioCall::Unlock), 5u);
}

// Frames here are 12 bytes, so 1024 of them take 12288 bytes and 512 take 6144, which puts the
// offset at 18432. The ring holds 4096 frames, which makes 4097 the smallest count that is too
// large.
TEST_F(SinkOverFake, SilenceIsWrittenAsZeroesOfTheSinksFrames) {
  Open(plat::kSpeaker51);
  ASSERT_EQ(sink_->PassSilence(0), SND_Success);
  EXPECT_EQ(fake_.CountCalls(FakeAudioCall::Lock), 0u);
  ASSERT_EQ(sink_->PassSilence(1024), SND_Success);
  ASSERT_EQ(sink_->PassSilence(512), SND_Success);
  const auto writes = fake_.Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].offset, 0u);
  EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>(12288, 0));
  EXPECT_EQ(writes[1].offset, 12288u);
  EXPECT_EQ(writes[1].bytes.size(), 6144u);
  EXPECT_EQ(sink_->WriteOffset(), 18432u);
  // More than the ring holds is refused without a lock; so is any size whose byte count
  // would overflow.
  EXPECT_EQ(sink_->PassSilence(4097), SND_Fail);
  EXPECT_EQ(sink_->PassSilence(0xFFFFFFFFu), SND_Fail);
  EXPECT_EQ(fake_.CountCalls(FakeAudioCall::Lock), 2u);
}

TEST_F(SinkOverFake, ABlockOffTheBlockGridGoesOnAtTheStartOfTheRing) {
  Open();
  ASSERT_EQ(sink_->PassSilence(512), SND_Success);
  ASSERT_EQ(sink_->PassSilence(3 * 1024), SND_Success);
  // 512 and 3072 frames of 4 bytes make 14336, leaving 2048 bytes before the end. The next
  // 4096-byte block is therefore split into two halves.
  ASSERT_EQ(sink_->WriteOffset(), 14336u);
  std::vector<float> samples(2 * 1024);
  for (size_t i = 0; i < samples.size(); ++i) {
    // A ramp whose sample i converts to exactly i, so a lost, repeated or swapped piece at the
    // split shows up as a wrong value.
    samples[i] = static_cast<float>(i) / 32767.0f;
  }
  SndAudioBuffer buffer;
  buffer.data = samples.data();
  buffer.channelMask = 0x3;
  buffer.maxFrames = buffer.validFrames = 1024;
  fake_.ClearRecords();
  ASSERT_EQ(sink_->PassData(buffer), SND_Success);
  const auto writes = fake_.Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].offset, 14336u);
  EXPECT_EQ(writes[1].offset, 0u);
  auto all = Samples(writes[0]);
  const auto rest = Samples(writes[1]);
  all.insert(all.end(), rest.begin(), rest.end());
  ASSERT_EQ(all.size(), 2048u);
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_EQ(all[i], static_cast<int16_t>(i)) << i;
  }
  EXPECT_EQ(sink_->WriteOffset(), 2048u);
}

TEST_F(SinkOverFake, PassDataFailures) {
  std::vector<float> samples(6 * 1024, 0.5f);
  SndAudioBuffer buffer;
  buffer.data = samples.data();
  buffer.channelMask = 0x3;
  buffer.maxFrames = buffer.validFrames = 1024;

  {
    // With no device or ring, each call must fail rather than reach the output, and the refill
    // count must still be set to 0.
    CSndSinkDirectSound unopened(settings_);
    EXPECT_EQ(unopened.PassData(buffer), SND_Fail);
    EXPECT_EQ(unopened.PassSilence(1024), SND_Fail);
    uint32_t buffers = 99;
    EXPECT_EQ(unopened.GetNumBuffersToRefill(buffers), SND_Fail);
    EXPECT_EQ(buffers, 0u);
    EXPECT_EQ(unopened.Init(), SND_Fail);
    EXPECT_EQ(unopened.Start(), SND_Fail);
  }

  Open();
  buffer.validFrames = 0;
  EXPECT_EQ(sink_->PassData(buffer), SND_Success);
  EXPECT_EQ(fake_.CountCalls(FakeAudioCall::Lock), 0u) << "an empty buffer writes nothing";
  buffer.validFrames = 1024;

  // The failure stays in force until cleared, so it covers both calls below.
  fake_.FailCall(FakeAudioCall::Lock, AudioResult::Failed);
  EXPECT_EQ(sink_->PassData(buffer), SND_Fail);
  EXPECT_EQ(sink_->PassSilence(1024), SND_Fail);
  // A failed lock wrote nothing, so the offset stays and the next block goes to the same place.
  EXPECT_EQ(sink_->WriteOffset(), 0u);
  fake_.ClearFailures();
  fake_.FailCall(FakeAudioCall::Unlock, AudioResult::Failed);
  EXPECT_EQ(sink_->PassData(buffer), SND_Fail);
  EXPECT_EQ(sink_->PassSilence(1024), SND_Fail);
  fake_.ClearFailures();
}

// A buffer the sink cannot convert goes out as silence, so the ring never replays stale
// sound, and the caller hears of it.
TEST_F(SinkOverFake, ABufferOfAnotherLayoutGoesOutAsSilenceAndFails) {
  Open();
  std::vector<float> samples(6 * 1024, 0.5f);
  SndAudioBuffer buffer;
  buffer.data = samples.data();
  buffer.maxFrames = buffer.validFrames = 1024;
  // Stereo and 5.1 are the layouts a stereo sink converts, so four channels and mono are refused.
  // The short case claims 1024 valid frames in a buffer with room for 512.
  const struct {
    const char* what;
    uint32_t mask;
    uint16_t maxFrames;
    bool data;
  } cases[] = {{"quad", 0x33, 1024, true},
               {"mono", 0x4, 1024, true},
               {"short", 0x3, 512, true},
               {"no samples", 0x3, 1024, false}};
  uint32_t offset = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    buffer.channelMask = c.mask;
    buffer.maxFrames = c.maxFrames;
    buffer.data = c.data ? samples.data() : nullptr;
    fake_.ClearRecords();
    EXPECT_EQ(sink_->PassData(buffer), SND_Fail);
    const auto writes = fake_.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].offset, offset);
    EXPECT_EQ(Samples(writes[0]), std::vector<int16_t>(2048, 0));
    // Unlike a failed lock, a refused buffer still uses up its block of the ring. The offset moves
    // on by 4096 each time and is back at 0 after the fourth case.
    offset = (offset + 4096) % 16384;
  }
}

TEST_F(SinkOverFake, TermStopsTheRingAndReleasesEverything) {
  Open();
  sink_->Term();
  const auto calls = fake_.Calls();
  ASSERT_GE(calls.size(), 2u);
  // Open cleared the records, so these are the first calls Term makes. The ring is stopped before
  // it is released, and the primary buffer and the device go as well.
  EXPECT_EQ(calls[0], FakeAudioCall::Stop);
  EXPECT_EQ(calls[1], FakeAudioCall::ReleaseBuffer);
  EXPECT_FALSE(fake_.SecondaryPlaying());
  EXPECT_EQ(fake_.LiveBuffers(), 0);
  EXPECT_EQ(fake_.LiveDevices(), 0);
  EXPECT_FALSE(sink_->IsDeviceOpen());
  EXPECT_EQ(sink_->GetDirectSoundInstance(), nullptr);
  uint32_t buffers = 0;
  EXPECT_EQ(sink_->GetNumBuffersToRefill(buffers), SND_Fail);
  sink_->Term(); // twice is harmless
}

TEST_F(SinkOverFake, AFailedInitReleasesTheRing) {
  // Create succeeds under this failure because the lock is first needed when Init clears the ring.
  // Open is not used here, since it asserts that Init succeeds.
  fake_.FailCall(FakeAudioCall::Lock, AudioResult::Failed);
  sink_.reset(CSndSinkDirectSound::Create(settings_));
  ASSERT_NE(sink_, nullptr);
  EXPECT_EQ(sink_->Init(), SND_Fail);
  EXPECT_EQ(fake_.LiveBuffers(), 1) << "only the device's mix is left";
  EXPECT_EQ(sink_->Start(), SND_Fail);
}

// Fails one step of opening the device at a time and expects nothing to be left alive, however far
// creation had got. A general failure gives SND_Fail, in contrast to the format error when rings
// are refused.
TEST_F(SinkOverFake, CreationFailures) {
  const struct {
    const char* what;
    FakeAudioCall call;
  } cases[] = {{"no device", FakeAudioCall::CreateDevice},
               {"initialize", FakeAudioCall::Initialize},
               {"level", FakeAudioCall::SetCooperativeLevel},
               {"mix", FakeAudioCall::CreateSoundBuffer},
               {"caps", FakeAudioCall::GetCaps},
               {"speakers", FakeAudioCall::GetSpeakerConfig},
               {"format", FakeAudioCall::SetFormat},
               {"mix play", FakeAudioCall::Play}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.ClearFailures();
    fake_.FailCall(c.call, AudioResult::Failed);
    {
      CSndSinkDirectSound probe(settings_);
      EXPECT_EQ(probe.CreateDevice(settings_.hWnd), SND_Fail);
    }
    EXPECT_EQ(CSndSinkDirectSound::Create(settings_), nullptr);
    EXPECT_EQ(fake_.LiveBuffers(), 0);
    EXPECT_EQ(fake_.LiveDevices(), 0);
  }
  fake_.ClearFailures();
  const SndMemPoolId pool = g_LEngineDefaultPoolId;
  g_LEngineDefaultPoolId = kSndInvalidPoolId;
  // The cases above recorded device creations of their own. Once those are gone, a count of 0
  // shows that the sink's memory is obtained before the device is touched.
  fake_.ClearRecords();
  EXPECT_EQ(CSndSinkDirectSound::Create(settings_), nullptr) << "no memory for the sink";
  EXPECT_EQ(fake_.CountCalls(FakeAudioCall::CreateDevice), 0u);
  // The pool ID is global, so it is put back before teardown and later tests use it.
  g_LEngineDefaultPoolId = pool;
}

// The three conversions, under both kernel tables.
struct ConversionCase {
  const char* name;
  uint32_t speakerConfig; // the sink's layout
  uint32_t bufferMask;
  std::vector<float> frames;    // the buffer's first frames, interleaved; the rest silent
  std::vector<int16_t> samples; // the first samples written
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const ConversionCase kConversionCases[] = {
    {"SameLayoutStereo",
     plat::kSpeakerStereo,
     0x3,
     {1.5f, -1.0f, 0.5f, -0.5f, 0.25f, -1.5f},
     {32767, -32767, 16384, -16384, 8192, -32768}},
    {"SameLayoutFiveOne",
     plat::kSpeaker51,
     0x3F,
     {1.5f, -1.0f, 0.5f, -0.5f, 0.25f, -1.5f},
     {32767, -32767, 16384, -16384, 8192, -32768}},
    {"DownmixFiveOneToStereo",
     plat::kSpeakerStereo,
     0x3F,
     {0.5f, 0, 0, 0, 0, 0, 1.5f, -1.0f, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.9f, 0, 0, 0, 0, 0, 0.9f, 0.5f, -0.5f},
     {16383, 0, 32767, -32767, 27966, 27966, 11583, -11583}},
    {"StereoOnAFiveOneRing",
     plat::kSpeaker51,
     0x3,
     {1.5f, 0.5f, -1.0f, -0.5f},
     {32767, 16383, 0, 0, 0, 0, -32767, -16383, 0, 0, 0, 0}},
    // Samples a broken voice could leave: not a number is silence, anything out of
    // range is full scale of its own sign.
    {"SameLayoutOutOfRange",
     plat::kSpeakerStereo,
     0x3,
     {kNaN, kInf, -kInf, 1e30f, -1e30f, 70000.0f, -kNaN, 0.0f},
     {0, 32767, -32768, 32767, -32768, 32767, 0, 0}},
    {"DownmixOutOfRange",
     plat::kSpeakerStereo,
     0x3F,
     {kNaN, kInf, 0, 0, 0, 0, 0.5f, 0, kNaN, 0, 0, 0, 0, 0, -1e30f, 0, 0, 0},
     {0, 32767, 0, 0, -32767, -32767}},
    {"UpmixOutOfRange", plat::kSpeaker51, 0x3, {kNaN, -kInf}, {0, -32767, 0, 0, 0, 0}},
};

struct ConversionParam {
  ConversionCase conversion;
  bool sse2;
};

void PrintTo(const ConversionParam& p, std::ostream* os) {
  *os << p.conversion.name << (p.sse2 ? " (SSE2)" : " (plain)");
}

class SinkConversion : public SinkOverFake, public ::testing::WithParamInterface<ConversionParam> {
protected:
  void TearDown() override {
    // The kernel choice is static and would carry over into later tests, so the plain set is put
    // back whichever one ran.
    CSndSinkDirectSound::InitPlainKernels();
    SinkOverFake::TearDown();
  }
};

TEST_P(SinkConversion, WritesTheSinksFrames) {
  const ConversionCase& c = GetParam().conversion;
  if (GetParam().sse2) {
    CSndSinkDirectSound::InitSSE2Kernels();
  } else {
    CSndSinkDirectSound::InitPlainKernels();
  }
  Open(c.speakerConfig);
  std::vector<float> samples(1024 * SndChannelCount(c.bufferMask), 0.0f);
  std::copy(c.frames.begin(), c.frames.end(), samples.begin());
  SndAudioBuffer buffer;
  buffer.data = samples.data();
  buffer.channelMask = c.bufferMask;
  buffer.maxFrames = buffer.validFrames = 1024;
  ASSERT_EQ(sink_->PassData(buffer), SND_Success);

  const auto writes = fake_.Writes();
  ASSERT_EQ(writes.size(), 1u);
  const uint32_t sinkChannels = SndChannelCount(sink_->ChannelMask());
  const auto written = Samples(writes[0]);
  ASSERT_EQ(written.size(), 1024u * sinkChannels);
  // Zeroes beyond the listed samples, so the comparison covers the whole block and also catches a
  // kernel that writes stray values into the silent part.
  std::vector<int16_t> expected(written.size(), 0);
  std::copy(c.samples.begin(), c.samples.end(), expected.begin());
  EXPECT_EQ(written, expected);
}

// Pairs each case with both kernel sets against the same expected samples, so the two must agree
// to the bit, rounding and clamping included.
std::vector<ConversionParam> ConversionParams() {
  std::vector<ConversionParam> params;
  for (const ConversionCase& c : kConversionCases) {
    params.push_back({c, true});
    params.push_back({c, false});
  }
  return params;
}

INSTANTIATE_TEST_SUITE_P(Layouts, SinkConversion, ::testing::ValuesIn(ConversionParams()),
                         [](const ::testing::TestParamInfo<ConversionParam>& info) {
                           // Each case appears twice, so the suffix is needed to keep the test
                           // names unique.
                           return std::string(info.param.conversion.name) +
                                  (info.param.sse2 ? "_SSE2" : "_Plain");
                         });

} // namespace
