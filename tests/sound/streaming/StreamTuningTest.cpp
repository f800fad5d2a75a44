// What a stream's owner tunes while it runs (the loop, the minimal buffer size), what
// the device shares between streams (its data cache), how urgency reaches the hook, and
// who gives way when the stream manager runs out of memory.
#include "support/sound/StreamingFixture.h"
#include "tools/streaming/SndFilePackageWriter.h"

#include <thread>

namespace {

using quill::test::StreamingTest;
using quill::tools::PatternBytes;

constexpr uint32_t kFileSize = 100000;
constexpr uint32_t kBuffer = 16384;

class StreamTuningTest : public StreamingTest {
protected:
  void TearDown() override {
    StreamingTest::TearDown();
    plat::SetClockSource(nullptr);
  }

  // A member, so that it outlives the I/O thread, which reads it until TearDown.
  plat::ManualClock clock;

  SND::ISndAutoStream* StartAuto(uint32_t id, const SndAutoStmHeuristics& heuristics,
                                 const SndAutoStmBufSettings* settings = nullptr) {
    SND::ISndAutoStream* stream = nullptr;
    EXPECT_EQ(mgr->CreateAuto(id, nullptr, heuristics, settings, stream, true), SND_Success);
    if (stream != nullptr) {
      EXPECT_EQ(stream->Start(), SND_Success);
    }
    return stream;
  }

  // The bytes a client reads from `position` on, looping over [start, end) when end is set.
  static std::vector<uint8_t> Expected(uint64_t position, uint32_t start, uint32_t end, size_t total) {
    std::vector<uint8_t> out;
    while (out.size() < total && position < kFileSize) {
      const uint64_t stop = end != 0 ? end : kFileSize;
      const std::vector<uint8_t> part = PatternBytes(position, static_cast<uint32_t>(stop - position));
      out.insert(out.end(), part.begin(), part.end());
      position = end != 0 ? start : kFileSize;
    }
    out.resize(std::min(out.size(), total));
    return out;
  }
};

TEST_F(StreamTuningTest, TheFirstDeadlineSharesTheRequestsDeadlineOverItsTransfers) {
  plat::SetClockSource(&clock);
  UseFakeHook(DeviceSettings());
  fake.AddFile(1, PatternBytes(0, kFileSize));
  SND::ISndStdStream* stream = nullptr;
  ASSERT_EQ(mgr->CreateStd(1u, nullptr, SndOpenMode::Read, stream, true), SND_Success);
  std::vector<uint8_t> got(kFileSize);
  uint32_t out = 0;
  ASSERT_EQ(stream->Read(got.data(), kFileSize, true, 50, 700.0f, out), SND_Success);
  const auto calls = fake.Calls();
  ASSERT_EQ(calls.size(), 7u);
  // The clock stands still: each deadline is 700 ms over the transfers still to come.
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_FLOAT_EQ(calls[i].deadline, 700.0f / static_cast<float>(7 - i)) << "transfer " << i;
  }
  EXPECT_FLOAT_EQ(calls[0].deadline, 100.0f);

  stream->Destroy();
}

TEST_F(StreamTuningTest, ACacheRatioAboveOneLetsAStreamReuseWhatAnotherRead) {
  struct Case {
    float cacheRatio;
    size_t secondPassReads;
  };
  for (const Case c : {Case{1.0f, 7}, Case{2.0f, 0}}) {
    SndDeviceSettings settings = DeviceSettings();
    settings.cacheRatio = c.cacheRatio;
    quill::test::FakeIOHook hook;
    hook.AddFile(1, PatternBytes(0, kFileSize));
    hook.deviceId = SND::StreamMgr::CreateDevice(settings, &hook);
    ASSERT_NE(hook.deviceId, kSndInvalidDeviceId);
    SND::StreamMgr::SetFileLocationResolver(&hook);
    for (int pass = 0; pass < 2; ++pass) {
      SND::ISndAutoStream* const stream = StartAuto(1, SndAutoStmHeuristics{});
      SNDRESULT last = SND_Fail;
      EXPECT_EQ(Drain(stream, kFileSize, &last), PatternBytes(0, kFileSize)) << "ratio " << c.cacheRatio;
      EXPECT_EQ(last, SND_NoMoreData);
      stream->Destroy();
    }
    EXPECT_EQ(hook.Calls().size(), 7 + c.secondPassReads) << "ratio " << c.cacheRatio;
    EXPECT_EQ(SND::StreamMgr::DestroyDevice(hook.deviceId), SND_Success);
    SND::StreamMgr::SetFileLocationResolver(nullptr);
  }
}

TEST_F(StreamTuningTest, ChangingTheLoopRebuffersFromWhereTheClientReads) {
  struct Case {
    const char* what;
    uint32_t loopEnd;      // before
    int buffersTaken;      // before the change
    uint64_t readPosition; // after them
    uint32_t newStart;
    uint32_t newEnd;
  };
  const Case cases[] = {
      {"a loop set while reading", 0, 1, kBuffer, 0, 2 * kBuffer},
      {"the loop taken away", 2 * kBuffer, 3, kBuffer, 0, 0},
      {"a shorter loop", 4 * kBuffer, 1, kBuffer, kBuffer, 2 * kBuffer},
      {"a longer loop", 2 * kBuffer, 2, 0, 0, 5 * kBuffer},
  };
  UseFakeHook(DeviceSettings());
  fake.AddFile(1, PatternBytes(0, kFileSize));
  for (const Case& c : cases) {
    SndAutoStmHeuristics heuristics;
    heuristics.throughput = 1000.0f; // buffers far ahead, so the change finds buffers to drop
    heuristics.loopEnd = c.loopEnd;
    SND::ISndAutoStream* const stream = StartAuto(1, heuristics);
    for (int i = 0; i < c.buffersTaken; ++i) {
      void* buffer = nullptr;
      uint32_t size = 0;
      ASSERT_EQ(stream->GetBuffer(buffer, size, true), SND_DataReady) << c.what;
      ASSERT_EQ(stream->ReleaseBuffer(), SND_Success);
    }
    heuristics.loopStart = c.newStart;
    heuristics.loopEnd = c.newEnd;
    ASSERT_EQ(stream->SetHeuristics(heuristics), SND_Success) << c.what;
    SndAutoStmHeuristics now;
    stream->GetHeuristics(now);
    EXPECT_EQ(now.loopEnd, c.newEnd) << c.what;
    const size_t total = 3 * kFileSize;
    SNDRESULT last = SND_Fail;
    std::vector<uint8_t> got = Drain(stream, total, &last);
    const std::vector<uint8_t> want = Expected(c.readPosition, c.newStart, c.newEnd, total);
    // Drain takes whole buffers: what came past the bytes asked for is not compared.
    got.resize(std::min(got.size(), want.size()));
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_TRUE(diff.first == got.end() && diff.second == want.end())
        << c.what << ": " << got.size() << " bytes read, " << want.size() << " expected, first difference at "
        << (diff.first - got.begin());
    if (c.newEnd == 0) {
      EXPECT_EQ(last, SND_NoMoreData) << c.what;
    }
    stream->Destroy();
  }
}

TEST_F(StreamTuningTest, RaisingTheMinimalBufferSizeDropsSmallerBuffersAndKeepsTheDataWhole) {
  UseFakeHook(DeviceSettings());
  fake.AddFile(1, PatternBytes(0, kFileSize));
  SndAutoStmHeuristics heuristics;
  heuristics.throughput = 1000.0f;
  const SndAutoStmBufSettings settings{0, 0, 4096};
  SND::ISndAutoStream* const stream = StartAuto(1, heuristics, &settings);
  // Wait until the whole file is buffered: the last buffer holds the file's 1,696-byte tail.
  uint32_t ready = 0;
  for (int i = 0; i < 3000 && ready < kFileSize; ++i) {
    (void)stream->QueryBufferingStatus(ready);
    if (ready < kFileSize) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ASSERT_EQ(ready, kFileSize);
  ASSERT_EQ(fake.Calls().size(), 7u);
  ASSERT_EQ(stream->SetMinimalBufferSize(5000), SND_Success) << "rounded up to 8,192, within a transfer";
  SNDRESULT last = SND_Fail;
  EXPECT_EQ(Drain(stream, kFileSize, &last), PatternBytes(0, kFileSize));
  EXPECT_EQ(last, SND_NoMoreData);
  EXPECT_EQ(fake.Calls().size(), 8u) << "only the short tail was dropped and read again";

  ASSERT_EQ(stream->SetPosition(0, SndMoveMethod::Begin, nullptr), SND_Success);
  EXPECT_EQ(stream->SetMinimalBufferSize(kBuffer + 1), SND_Fail) << "more than one transfer can hold";
  void* buffer = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(stream->GetBuffer(buffer, size, true), SND_Fail) << "the stream is in error";
  uint32_t bytes = 0;
  EXPECT_EQ(stream->QueryBufferingStatus(bytes), SND_Fail);
  stream->Destroy();
}

TEST_F(StreamTuningTest, WhenMemoryRunsOutTheLowestPriorityStreamGivesWay) {
  // A small stream-manager pool that streams soon fill.
  mgr->Destroy();
  mgr = SND::StreamMgr::Create(SndStreamMgrSettings{16384});
  ASSERT_NE(mgr, nullptr);
  UseFakeHook(DeviceSettings(4 * kBuffer));
  fake.AddFile(1, PatternBytes(0, kFileSize));

  // The I/O thread sits in a read, so that nothing is freed behind the test's back.
  SND::ISndStdStream* holder = nullptr;
  ASSERT_EQ(mgr->CreateStd(1u, nullptr, SndOpenMode::Read, holder, true), SND_Success);
  fake.CloseGate();
  std::vector<uint8_t> held(100);
  uint32_t out = 0;
  ASSERT_EQ(holder->Read(held.data(), 100, false, 50, 0.0f, out), SND_Success);
  ASSERT_TRUE(fake.WaitInRead());

  SndAutoStmHeuristics low;
  low.priority = 10;
  SND::ISndAutoStream* const victim = StartAuto(1, low);
  SndAutoStmHeuristics high;
  high.priority = 90;
  SND::ISndAutoStream* const survivor = StartAuto(1, high);
  ASSERT_NE(victim, nullptr);
  ASSERT_NE(survivor, nullptr);
  // Fill the pool with streams that are not running: they never give way.
  SndAutoStmHeuristics idle;
  idle.priority = 0;
  std::vector<SND::ISndAutoStream*> fillers;
  for (int i = 0; i < 1000; ++i) {
    SND::ISndAutoStream* filler = nullptr;
    if (mgr->CreateAuto(1u, nullptr, idle, nullptr, filler, true) != SND_Success) {
      break;
    }
    fillers.push_back(filler);
  }
  ASSERT_FALSE(fillers.empty());
  ASSERT_LT(fillers.size(), 1000u);
  void* buffer = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(victim->GetBuffer(buffer, size, false), SND_NoDataReady) << "a filler never kills";

  // Nothing to free: the lowest-priority running stream gives way, and the new stream
  // takes the block kept aside for this at once.
  SND::ISndStdStream* fresh = nullptr;
  EXPECT_EQ(mgr->CreateStd(1u, nullptr, SndOpenMode::Read, fresh, true), SND_Success);
  EXPECT_EQ(victim->GetBuffer(buffer, size, false), SND_Fail) << "the priority-10 stream is in error";
  EXPECT_EQ(survivor->GetBuffer(buffer, size, false), SND_NoDataReady) << "priority 90 keeps running";

  // Until the owner of the stream that gave way lets it go, no block is kept aside: a
  // still more urgent stream fails, and nobody gives way for nothing.
  SndAutoStmHeuristics urgent;
  urgent.priority = 95;
  SND::ISndAutoStream* refused = nullptr;
  EXPECT_EQ(mgr->CreateAuto(1u, nullptr, urgent, nullptr, refused, true), SND_Fail);
  EXPECT_EQ(survivor->GetBuffer(buffer, size, false), SND_NoDataReady) << "priority 90 keeps running";
  // Once let go, its block is kept aside again, and the next shortage is met with it.
  victim->Destroy();
  SND::ISndAutoStream* const urgentStream = StartAuto(1, urgent);
  ASSERT_NE(urgentStream, nullptr);
  EXPECT_EQ(survivor->GetBuffer(buffer, size, false), SND_Fail) << "priority 90 gave way to 95";

  // A stream its owner destroyed (not yet freed by the busy I/O thread) makes room; a
  // new stream of priority 50 has nobody below it left to kill.
  fillers.back()->Destroy();
  fillers.pop_back();
  SndAutoStmHeuristics middle;
  middle.priority = 50;
  SND::ISndAutoStream* const fresh2 = StartAuto(1, middle);
  ASSERT_NE(fresh2, nullptr);
  fake.OpenForGood();
  SNDRESULT last = SND_Fail;
  EXPECT_EQ(Drain(fresh2, kFileSize, &last), PatternBytes(0, kFileSize));
  EXPECT_EQ(last, SND_NoMoreData);
  EXPECT_EQ(urgentStream->GetBuffer(buffer, size, true), SND_DataReady) << "priority 95 runs";
  for (auto* filler : fillers) {
    filler->Destroy();
  }
  for (auto* s : {survivor, fresh2, urgentStream}) {
    s->Destroy();
  }
  fresh->Destroy();
  holder->Destroy();
}

TEST_F(StreamTuningTest, ALoopStartingAtOrPastTheFileEndEndsTheStreamThere) {
  UseFakeHook(DeviceSettings());
  fake.AddFile(1, PatternBytes(0, kFileSize));
  for (const uint32_t loopStart : {kFileSize, 2 * kFileSize}) {
    SndAutoStmHeuristics heuristics;
    heuristics.throughput = 1000.0f;
    heuristics.loopStart = loopStart;
    heuristics.loopEnd = kFileSize;
    SND::ISndAutoStream* const stream = StartAuto(1, heuristics);
    ASSERT_NE(stream, nullptr);
    // No transfer can start at the loop start: the reader gets the file, then the end,
    // instead of waiting for ever (polled, so that the old wait shows as a failure).
    std::vector<uint8_t> got;
    SNDRESULT result = SND_NoDataReady;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (result != SND_NoMoreData && result != SND_Fail && std::chrono::steady_clock::now() < giveUp) {
      void* buffer = nullptr;
      uint32_t size = 0;
      result = stream->GetBuffer(buffer, size, false);
      if (buffer != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        got.insert(got.end(), bytes, bytes + size);
        ASSERT_EQ(stream->ReleaseBuffer(), SND_Success);
      } else if (result == SND_NoDataReady) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    EXPECT_EQ(result, SND_NoMoreData) << loopStart;
    EXPECT_EQ(got, PatternBytes(0, kFileSize)) << loopStart;
    uint32_t bytes = 0;
    EXPECT_EQ(stream->QueryBufferingStatus(bytes), SND_NoMoreData) << loopStart;
    stream->Destroy();
  }
}

} // namespace
