// A standard and an automatic stream against a fake device, with the test playing the
// I/O thread one transfer at a time: the transfers a request runs as, the deadline the
// scheduler sees, the signals that wake the device, buffering to the target, looping,
// running out of buffers, failed transfers, and what a destroyed stream gives back.
#include "sound/core/streaming/CSndAutoStream.h"
#include "sound/core/streaming/CSndStdStream.h"
#include "support/sound/FakeStreamDevice.h"
#include "support/sound/StreamingFixture.h"
#include "tools/streaming/SndFilePackageWriter.h"

namespace {

using quill::test::FakeStreamDevice;
using quill::test::NewStreamOver;
using quill::test::StreamingTest;
using quill::tools::PatternBytes;

constexpr uint32_t kGranularity = 16384;
// Six full transfers make 98,304 bytes, which leaves 1,696 for a seventh, so whole-file reads also
// exercise a short last transfer.
constexpr uint32_t kFileSize = 100000;
constexpr float kTargetMs = 380.0f;

// Streams are built directly over the fake device. A test starts one, moves it on with
// device.Serve, one transfer for each call, and looks at the device's counters in between. It ends
// with DestroyAndFree, because Destroy leaves the object for the device to free.
class StreamOverFakeDeviceTest : public StreamingTest {
protected:
  void SetUp() override {
    // The manual clock goes in before the base fixture starts and comes out after it has ended, so
    // time stands still throughout unless a test advances it. Resetting the source also keeps it
    // from pointing at a clock that dies with the fixture.
    plat::SetClockSource(&clock);
    StreamingTest::SetUp();
  }
  void TearDown() override {
    StreamingTest::TearDown();
    plat::SetClockSource(nullptr);
  }

  static SndFileDesc Desc(uint32_t size) {
    SndFileDesc desc;
    desc.fileSize = size;
    return desc;
  }

  // The fatal ASSERT macros need a function returning void, so the helpers that return a stream
  // use EXPECT and may return null. Their callers assert on the result.
  CSndStdStream* NewStd() {
    CSndStdStream* const stream = NewStreamOver<CSndStdStream>(device, Desc(kFileSize));
    EXPECT_NE(stream, nullptr);
    if (stream != nullptr) {
      EXPECT_EQ(stream->SetUp(nullptr), SND_Success);
    }
    return stream;
  }

  // A standard stream with a read of the whole file into `into` pending.
  CSndStdStream* Reading(std::vector<uint8_t>& into, float deadline) {
    CSndStdStream* const stream = NewStd();
    into.resize(kFileSize);
    uint32_t out = 0;
    if (stream != nullptr) {
      // This read does not block: it returns with the size already in `out` and the request
      // pending. The transfers fill `into` later, so the vector must not be resized or destroyed
      // before they are done.
      EXPECT_EQ(stream->Read(into.data(), kFileSize, false, 50, deadline, out), SND_Success);
      EXPECT_EQ(out, kFileSize);
      EXPECT_EQ(stream->GetStatus(), SndStmStatus::Pending);
    }
    return stream;
  }

  CSndAutoStream* StartAuto(const SndAutoStmHeuristics& heuristics, uint32_t fileSize = kFileSize) {
    CSndAutoStream* const stream = NewStreamOver<CSndAutoStream>(device, Desc(fileSize), kSndNoCacheKey);
    EXPECT_NE(stream, nullptr);
    if (stream != nullptr) {
      // The heuristics go in before Start, so the buffering target is known when the stream first
      // asks for data.
      EXPECT_EQ(stream->SetUp(nullptr, heuristics, nullptr), SND_Success);
      EXPECT_EQ(stream->Start(), SND_Success);
    }
    return stream;
  }

  // Takes the next ready buffer and gives it back; appends its bytes to `got`.
  static SNDRESULT Take(SND::ISndAutoStream& stream, std::vector<uint8_t>& got) {
    void* buffer = nullptr;
    uint32_t size = 0;
    const SNDRESULT result = stream.GetBuffer(buffer, size, false);
    // The pointer decides, not the result, so bytes are kept whatever result comes with them. They
    // are copied before ReleaseBuffer, after which the memory is the device's again.
    if (buffer != nullptr) {
      const auto* const bytes = static_cast<const uint8_t*>(buffer);
      got.insert(got.end(), bytes, bytes + size);
      EXPECT_EQ(stream.ReleaseBuffer(), SND_Success);
    }
    return result;
  }

  // Destroys the stream and has the device free it, as its I/O thread would.
  template <class Stream> void DestroyAndFree(Stream& stream) {
    // The stream is gone once FreeIfGone succeeds, so this has to be the last use of the
    // reference.
    stream.Destroy();
    EXPECT_TRUE(device.FreeIfGone(stream)) << "nothing holds a destroyed stream";
  }

  plat::ManualClock clock;
  // Four buffers of 16,384 bytes, 65,536 in all, are what automatic streams can hold before the
  // device runs out.
  FakeStreamDevice device{kGranularity, 4, kTargetMs};
  const std::vector<uint8_t> file = PatternBytes(0, kFileSize);
};

TEST_F(StreamOverFakeDeviceTest, AStandardReadRunsAsTransfersOfTheGranularityAndSharesItsDeadline) {
  std::vector<uint8_t> got;
  CSndStdStream* const stream = Reading(got, 700.0f);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(device.stdSignalled, 1) << "a pending request wakes the I/O thread";
  // The request's deadline is spread over its transfers: 700 / 7 = 100 ms. The 30 ms that pass
  // next come off that share, leaving 70.
  EXPECT_FLOAT_EQ(device.Deadline(*stream), 100.0f) << "700 ms over 7 transfers";
  clock.AdvanceMs(30);
  EXPECT_FLOAT_EQ(device.Deadline(*stream), 70.0f) << "less the time since the request";

  // Serve returns false once the stream wants no transfer, which ends the loop.
  while (device.Serve(*stream, file)) {
  }
  ASSERT_EQ(device.transfers.size(), 7u);
  for (size_t i = 0; i < device.transfers.size(); ++i) {
    EXPECT_EQ(device.transfers[i].filePosition, i * kGranularity) << "transfer " << i;
    EXPECT_EQ(device.transfers[i].requestedSize, i < 6 ? kGranularity : kFileSize - 6 * kGranularity)
        << "transfer " << i;
  }
  EXPECT_EQ(stream->GetStatus(), SndStmStatus::Completed);
  EXPECT_EQ(got, file);
  bool endOfFile = false;
  EXPECT_EQ(stream->GetPosition(&endOfFile), kFileSize);
  EXPECT_TRUE(endOfFile);
  EXPECT_EQ(device.stdSignalled, 0) << "a finished request no longer needs the device";
  EXPECT_EQ(device.RecordsOut(), 0);

  // Starts at 1 so that the 0 checked below must have been written by Read.
  uint32_t atEnd = 1;
  EXPECT_EQ(stream->Read(got.data(), kGranularity, false, 50, 0.0f, atEnd), SND_Success);
  EXPECT_EQ(atEnd, 0u) << "nothing left to read";
  EXPECT_FALSE(device.Serve(*stream, file));

  DestroyAndFree(*stream);
  EXPECT_EQ(device.closes, 1);
  EXPECT_EQ(device.stdSignalled, 0);
}

TEST_F(StreamOverFakeDeviceTest, AStandardRequestOfAPartialBlockIsRefused) {
  device.blockSize = 4;
  CSndStdStream* const stream = NewStd();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetBlockSize(), 4u);
  std::vector<uint8_t> got(8);
  uint32_t out = 0;
  // Six bytes are one and a half blocks of 4. The vector holds 8, so the size is the one thing
  // wrong, and the refusal must leave the stream idle with no signal raised.
  EXPECT_EQ(stream->Read(got.data(), 6, false, 50, 0.0f, out), SND_Fail);
  EXPECT_EQ(stream->GetStatus(), SndStmStatus::Idle);
  EXPECT_EQ(device.stdSignalled, 0);
  DestroyAndFree(*stream);
}

TEST_F(StreamOverFakeDeviceTest, AFailedTransferEndsTheStandardRequestInError) {
  std::vector<uint8_t> got;
  CSndStdStream* const stream = Reading(got, 0.0f);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(device.Serve(*stream, file));
  // Serve still returns true here: it tells that a transfer ran, not that it succeeded. One
  // failure ends the whole request, with five transfers not yet asked for.
  ASSERT_TRUE(device.Serve(*stream, file, SND_Fail));
  EXPECT_EQ(stream->GetStatus(), SndStmStatus::Error);
  EXPECT_FALSE(device.Serve(*stream, file)) << "a failed request asks for no more transfers";
  EXPECT_EQ(device.stdSignalled, 0);
  EXPECT_EQ(device.RecordsOut(), 0);
  DestroyAndFree(*stream);
}

TEST_F(StreamOverFakeDeviceTest,
       AnAutomaticStreamSignalsUntilItHoldsTheTargetAndAgainOnceTheClientTakesSome) {
  SndAutoStmHeuristics heuristics;
  heuristics.throughput = 100.0f; // 380 ms at 100 bytes/ms: 38,000 bytes
  CSndAutoStream* const stream = StartAuto(heuristics);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetNominalBuffering(), 38000u);
  EXPECT_EQ(device.autoSignalled, 1);
  void* buffer = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(stream->GetBuffer(buffer, size, false), SND_NoDataReady) << "nothing has come yet";
  EXPECT_EQ(stream->ReleaseBuffer(), SND_Fail) << "nothing is handed out";

  // After one and two transfers the stream holds 16,384 and 32,768 bytes, both under 38,000, so
  // its signal stays up. The deadline is the time until the buffered bytes run out: 163.84 ms,
  // then 327.68 ms at 100 bytes/ms.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(device.Serve(*stream, file));
    EXPECT_EQ(device.autoSignalled, 1) << (i + 1) * kGranularity << " bytes buffered";
    EXPECT_FLOAT_EQ(device.Deadline(*stream), static_cast<float>((i + 1) * kGranularity) / 100.0f);
  }
  ASSERT_TRUE(device.Serve(*stream, file));
  EXPECT_EQ(device.autoSignalled, 0) << "49,152 bytes buffered: above the target";
  uint32_t ready = 0;
  EXPECT_EQ(stream->QueryBufferingStatus(ready), SND_NoMoreData)
      << "full: nothing comes until the client takes";
  EXPECT_EQ(ready, 3 * kGranularity);

  ASSERT_EQ(stream->GetBuffer(buffer, size, false), SND_DataReady);
  ASSERT_EQ(size, kGranularity);
  const auto* const bytes = static_cast<const uint8_t*>(buffer);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), PatternBytes(0, kGranularity));
  // The signal is back before ReleaseBuffer: bytes handed to the client no longer count as
  // buffered, though their buffer is still out.
  EXPECT_EQ(device.autoSignalled, 1) << "32,768 bytes left: below the target again";
  EXPECT_EQ(stream->ReleaseBuffer(), SND_Success);
  EXPECT_EQ(device.BuffersOut(), 2);

  // Destroyed with two buffers unread and its signal raised, the stream must give back both
  // buffers and its records and lower the signal.
  DestroyAndFree(*stream);
  EXPECT_EQ(device.BuffersOut(), 0);
  EXPECT_EQ(device.RecordsOut(), 0);
  EXPECT_EQ(device.autoSignalled, 0);
  EXPECT_EQ(device.closes, 1);
}

TEST_F(StreamOverFakeDeviceTest, ALoopingAutomaticStreamGoesOnFromTheLoopStart) {
  constexpr uint32_t kLooped = 40000;
  SndAutoStmHeuristics heuristics;
  // At this rate the target is 380,000 bytes, more than the device can hold, so the stream wants a
  // transfer at each turn.
  heuristics.throughput = 1000.0f;
  heuristics.loopEnd = kLooped;
  CSndAutoStream* const stream = StartAuto(heuristics, kLooped);
  ASSERT_NE(stream, nullptr);
  std::vector<uint8_t> got;
  // Each pass takes three transfers, so two passes need six turns. The limit of 20 ends the test
  // if the stream stops delivering.
  for (int turn = 0; turn < 20 && got.size() < 2 * kLooped; ++turn) {
    ASSERT_TRUE(device.Serve(*stream, file)) << "a loop never runs dry";
    EXPECT_EQ(Take(*stream, got), SND_DataReady);
  }
  std::vector<uint8_t> want = PatternBytes(0, kLooped);
  want.insert(want.end(), want.begin(), want.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(device.transfers[3].filePosition, 0u) << "16,384 + 16,384 + 7,232 bytes, then the start";
  DestroyAndFree(*stream);
}

TEST_F(StreamOverFakeDeviceTest, AnAutomaticStreamWaitsWhileTheDeviceHasNoBufferLeft) {
  SndAutoStmHeuristics heuristics;
  heuristics.throughput = 1000.0f; // far more than four buffers
  CSndAutoStream* const stream = StartAuto(heuristics);
  ASSERT_NE(stream, nullptr);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(device.Serve(*stream, file));
  }
  // The four buffers hold 65,536 bytes, well under the 380,000 wanted, so here it is the device
  // that stops the stream and not the target. The failed attempt is what sets the hold.
  EXPECT_FALSE(device.Serve(*stream, file)) << "every buffer is taken";
  EXPECT_TRUE(device.autoHeld);
  uint32_t ready = 0;
  EXPECT_EQ(stream->QueryBufferingStatus(ready), SND_NoMoreData) << "the device holds automatic streams";
  EXPECT_EQ(ready, 4 * kGranularity);

  std::vector<uint8_t> got;
  EXPECT_EQ(Take(*stream, got), SND_DataReady);
  EXPECT_FALSE(device.autoHeld) << "a buffer came back";
  EXPECT_TRUE(device.Serve(*stream, file));
  // The fifth transfer went into the buffer just released, so the four takes here must continue
  // the bytes of the first without a gap.
  while (Take(*stream, got) == SND_DataReady) {
  }
  EXPECT_EQ(got, PatternBytes(0, 5 * kGranularity));
  DestroyAndFree(*stream);
}

TEST_F(StreamOverFakeDeviceTest, AFailedTransferPutsTheAutomaticStreamInError) {
  CSndAutoStream* const stream = StartAuto(SndAutoStmHeuristics{});
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(device.Serve(*stream, file, SND_Fail));
  std::vector<uint8_t> got;
  // The buffer meant for the failed transfer goes back to the device, and the client gets the
  // error instead of data.
  EXPECT_EQ(Take(*stream, got), SND_Fail);
  EXPECT_EQ(stream->Start(), SND_Fail) << "an error is final";
  EXPECT_FALSE(device.Serve(*stream, file));
  EXPECT_EQ(device.autoSignalled, 0);
  EXPECT_EQ(device.BuffersOut(), 0);
  DestroyAndFree(*stream);
}

} // namespace
