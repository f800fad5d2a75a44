/*
 * Checks which sink SndCreateSink hands out: the engine's own while no factory is installed, and
 * the installed factory's for as long as that object lives. The fake audio layer counts device
 * calls, which shows whether a real output was opened. The last test checks the capture sink that
 * other sound tests can rely on: an SndCapture sets what the sink reports and keeps what it was
 * passed. The capture is declared before the factory and the sinks, so it outlives both.
 */
#include "sound/pipeline/output/SndCreateSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound/pipeline/SndAudioBuffer.h"
#include "support/sound/CSndCaptureSink.h"
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "support/sound/SinkTestSupport.h"

namespace {

using plat::FakeAudioCall;
using quill::test::ScopedCaptureSinkFactory;
using quill::test::SinkPtr;
using quill::test::SndCapture;

using SinkFactory = quill::test::SinkFixture;

TEST_F(SinkFactory, WithoutAnInstalledFactoryTheEnginesOwnSinksAreMade) {
  ASSERT_EQ(SndInstalledSinkFactory(), nullptr);
  SinkPtr<CSndSink> device(SndCreateSink(SndSinkKind::DirectSound, settings_));
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->IsDeviceOpen());
  EXPECT_NE(device->GetDirectSoundInstance(), nullptr);
  EXPECT_EQ(fake_.LiveDevices(), 1);

  // The count of live devices stays at 1 from the sink above, which shows that the dummy opens
  // none of its own.
  SinkPtr<CSndSink> dummy(SndCreateSink(SndSinkKind::Dummy, settings_));
  ASSERT_NE(dummy, nullptr);
  EXPECT_FALSE(dummy->IsDeviceOpen());
  EXPECT_EQ(dummy->GetDirectSoundInstance(), nullptr);
  EXPECT_EQ(fake_.LiveDevices(), 1);

  // A device that cannot be created yields a null sink; there is no fallback to the dummy.
  fake_.FailCall(FakeAudioCall::CreateDevice, plat::AudioResult::NoDevice);
  EXPECT_EQ(SndCreateSink(SndSinkKind::DirectSound, settings_), nullptr);
}

TEST_F(SinkFactory, AnInstalledFactoryReplacesThemUntilItGoes) {
  SndCapture capture;
  {
    ScopedCaptureSinkFactory factory(capture);
    factory.Refuse(SndSinkKind::DirectSound);
    EXPECT_EQ(SndCreateSink(SndSinkKind::DirectSound, settings_), nullptr);
    SinkPtr<CSndSink> dummy(SndCreateSink(SndSinkKind::Dummy, settings_));
    ASSERT_NE(dummy, nullptr);
    EXPECT_FALSE(dummy->IsDeviceOpen());
    // A refused request is still recorded, in the order asked.
    EXPECT_EQ(factory.Asked(), (std::vector<SndSinkKind>{SndSinkKind::DirectSound, SndSinkKind::Dummy}));
    EXPECT_EQ(fake_.Calls().size(), 0u) << "the output is never opened";
  }
  EXPECT_EQ(SndInstalledSinkFactory(), nullptr);
  SinkPtr<CSndSink> device(SndCreateSink(SndSinkKind::DirectSound, settings_));
  // Exactly one device creation in the whole test: the requests inside the block went to the
  // factory, and this one reached the engine's own sink again.
  EXPECT_EQ(fake_.CountCalls(FakeAudioCall::CreateDevice), 1u);
}

TEST_F(SinkFactory, TheCaptureSinkReportsWhatTheTestSetsAndRecordsEveryBlock) {
  SndCapture capture;
  capture.SetChannelMask(0x3F);
  ScopedCaptureSinkFactory factory(capture);
  SinkPtr<CSndSink> sink(SndCreateSink(SndSinkKind::DirectSound, settings_));
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink->ChannelMask(), 0x3Fu);
  EXPECT_TRUE(sink->IsDeviceOpen());

  uint32_t buffers = 99;
  EXPECT_EQ(sink->GetNumBuffersToRefill(buffers), SND_Success);
  EXPECT_EQ(buffers, 0u);
  capture.SetBuffersToRefill(3);
  EXPECT_EQ(sink->GetNumBuffersToRefill(buffers), SND_Success);
  EXPECT_EQ(buffers, 3u);
  // On failure the count is written as 0, although 3 is still set, so a caller that ignores the
  // result renders nothing.
  capture.SetRefillResult(SND_Fail);
  EXPECT_EQ(sink->GetNumBuffersToRefill(buffers), SND_Fail);
  EXPECT_EQ(buffers, 0u);

  EXPECT_FALSE(sink->IsStarved());
  capture.SetStarved(true);
  EXPECT_TRUE(sink->IsStarved());
  sink->ResetStarved();
  EXPECT_FALSE(sink->IsStarved());

  // Mask 0x3F has six channels, hence 6 * 1024 samples. Each holds its own index, which a float
  // represents exactly, so the comparison below also catches reordered samples.
  std::vector<float> samples(6 * 1024);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(i);
  }
  SndAudioBuffer buffer;
  buffer.data = samples.data();
  buffer.channelMask = 0x3F;
  buffer.maxFrames = 1024;
  buffer.validFrames = 1024;
  EXPECT_EQ(sink->PassData(buffer), SND_Success);
  EXPECT_EQ(sink->PassSilence(1024), SND_Success);
  buffer.channelMask = 0x3;
  // Two channels of 2 valid frames make 4 samples, 0 to 3; maxFrames stays 1024 to show that the
  // record follows validFrames.
  buffer.validFrames = 2;
  EXPECT_EQ(sink->PassData(buffer), SND_Success);
  EXPECT_EQ(sink->PassSilence(7), SND_Success);
  sink.reset(); // the records outlive the sink

  // Blocks holds data and silence together in call order, while Buffers and Silences each hold one
  // kind.
  const auto blocks = capture.Blocks();
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_FALSE(blocks[0].silence);
  EXPECT_EQ(blocks[0].channelMask, 0x3Fu);
  EXPECT_EQ(blocks[0].frames, 1024u);
  EXPECT_TRUE(blocks[1].silence);
  EXPECT_EQ(blocks[2].channelMask, 0x3u);
  EXPECT_TRUE(blocks[3].silence);
  const auto passed = capture.Buffers();
  ASSERT_EQ(passed.size(), 2u);
  EXPECT_EQ(passed[0], samples);
  EXPECT_EQ(passed[1], (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(capture.Silences(), (std::vector<uint32_t>{1024, 7}));
  capture.ClearRecords();
  EXPECT_TRUE(capture.Blocks().empty());
}

} // namespace
