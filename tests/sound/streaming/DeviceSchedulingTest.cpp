// The I/O thread over a hook held at a gate, slowed, or failing: what it serves
// first, how far automatic streams buffer ahead, and how failures reach the streams.
#include "support/sound/StreamingFixture.h"
#include "tools/streaming/SndFilePackageWriter.h"

#include <thread>

namespace {

using quill::test::StreamingTest;
using quill::tools::PatternBytes;

// Runs a device's I/O thread against a fake hook, so that a test decides when reads finish, how
// long they take and which ones fail. Tests close the gate, queue requests while the thread sits
// inside the hook, then open it and compare the recorded calls with the expected order, positions
// and sizes. What the I/O thread does on its own is polled for with a bound, so a broken scheduler
// fails a test rather than hanging it.
class DeviceSchedulingTest : public StreamingTest {
protected:
  void TearDown() override {
    // The base teardown runs first, so it still sees the manual clock if a test installed it. The
    // source must then be reset before the fixture is destroyed, because `clock` is a member and a
    // pointer to it would dangle in the next test.
    StreamingTest::TearDown();
    plat::SetClockSource(nullptr);
  }

  plat::ManualClock clock;

  SND::ISndStdStream* OpenStd(uint32_t id) {
    SND::ISndStdStream* stream = nullptr;
    // EXPECT and not ASSERT, since gtest's fatal assertions only work in functions returning void.
    // After a failure the caller gets whatever CreateStd left in `stream`, possibly null.
    EXPECT_EQ(mgr->CreateStd(id, nullptr, SndOpenMode::Read, stream, true), SND_Success);
    return stream;
  }

  // Waits (with a generous bound) until the hook saw `n` reads.
  bool WaitForReads(size_t n) {
    // 2000 rounds of 5 ms give at least 10 s. The count is read once more after the loop, so a
    // read that arrives during the last sleep still counts.
    for (int i = 0; i < 2000 && fake.Calls().size() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return fake.Calls().size() >= n;
  }
};

TEST_F(DeviceSchedulingTest, EqualUrgencyServesWhoWaitedLongest) {
  plat::SetClockSource(&clock);
  UseFakeHook(DeviceSettings());
  for (uint32_t id = 1; id <= 3; ++id) {
    fake.AddFile(id, PatternBytes(0, 100));
  }
  fake.CloseGate();
  // Stream 1 only keeps the I/O thread occupied; its read is calls[0], which is why the checks
  // below start at calls[1].
  SND::ISndStdStream* const first = OpenStd(1);
  std::vector<uint8_t> a(100);
  std::vector<uint8_t> b(100);
  std::vector<uint8_t> c(100);
  uint32_t out = 0;
  ASSERT_EQ(first->Read(a.data(), 100, false, 50, 0.0f, out), SND_Success);
  ASSERT_TRUE(fake.WaitInRead()) << "the I/O thread is busy with stream 1";
  // Stream 2 is created before stream 3 but asks after it, so serving in order of creation would
  // fail the test just as serving the newest request would.
  SND::ISndStdStream* const late = OpenStd(2);
  SND::ISndStdStream* const early = OpenStd(3);
  ASSERT_EQ(early->Read(b.data(), 100, false, 50, 0.0f, out), SND_Success);
  clock.AdvanceMs(10);
  ASSERT_EQ(late->Read(c.data(), 100, false, 50, 0.0f, out), SND_Success);
  // When the gate opens, `early` has waited 20 ms and `late` 10 ms by the manual clock. Deadline 0
  // and priority 50 are the same for both, so the wait alone decides.
  clock.AdvanceMs(10);
  fake.OpenForGood();
  ASSERT_TRUE(WaitForReads(3));
  const auto calls = fake.Calls();
  EXPECT_EQ(calls[1].fileId, 3u) << "the request made first is served first";
  EXPECT_EQ(calls[2].fileId, 2u);
  for (auto* s : {first, late, early}) {
    s->Cancel();
    s->Destroy();
  }
}

TEST_F(DeviceSchedulingTest, AStandardRequestRunsInTransfersOfTheGranularity) {
  UseFakeHook(DeviceSettings());
  fake.latencyMs = 1;
  fake.AddFile(1, PatternBytes(0, 100000));
  SND::ISndStdStream* const stream = OpenStd(1);
  std::vector<uint8_t> got(100000);
  uint32_t out = 0;
  ASSERT_EQ(stream->Read(got.data(), 100000, true, 50, 700.0f, out), SND_Success);
  EXPECT_EQ(got, PatternBytes(0, 100000));
  const auto calls = fake.Calls();
  // 100,000 bytes make six full transfers of 16,384 (98,304 bytes) and a seventh of the remaining
  // 1,696.
  ASSERT_EQ(calls.size(), 7u);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].position, i * 16384);
    EXPECT_EQ(calls[i].size, i < 6 ? 16384u : 100000u - 6 * 16384);
  }
  stream->Destroy();
}

TEST_F(DeviceSchedulingTest, AutomaticStreamsBufferUpToTheTargetAndResumeWhenDrained) {
  UseFakeHook(DeviceSettings());
  fake.AddFile(1, PatternBytes(0, 200000));
  SND::ISndAutoStream* stream = nullptr;
  SndAutoStmHeuristics h;
  h.throughput = 100.0f; // 380 ms × 100 bytes/ms: 38,000 bytes wanted
  ASSERT_EQ(mgr->CreateAuto(1u, nullptr, h, nullptr, stream, true), SND_Success);
  EXPECT_EQ(stream->GetNominalBuffering(), 38000u);
  fake.CloseGate();
  ASSERT_EQ(stream->Start(), SND_Success);
  // With the first transfer held in the hook, the stream is started but has no data, so the
  // GetBuffer below, which does not block, has a fixed answer.
  ASSERT_TRUE(fake.WaitInRead());
  void* buffer = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(stream->GetBuffer(buffer, size, false), SND_NoDataReady) << "nothing before the first transfer";
  fake.OpenForGood();
  // Three transfers reach 49,152 bytes; then the stream stops asking.
  uint32_t bytes = 0;
  SNDRESULT status = SND_Fail;
  // The bound is tested before the query, so on a timeout `status` keeps the last answer and the
  // assertion after the loop reports it. SND_NoMoreData here means that the stream schedules
  // nothing further for now, not that the file has ended.
  for (int i = 0; i < 2000 && (status = stream->QueryBufferingStatus(bytes)) != SND_NoMoreData; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(status, SND_NoMoreData);
  // Two transfers give 32,768 bytes, still below the 38,000 wanted, so a third is made; it
  // overshoots because transfers come in whole granules.
  EXPECT_EQ(bytes, 49152u);
  EXPECT_EQ(fake.Calls().size(), 3u);
  // Taking one buffer falls below the target: one more transfer follows.
  ASSERT_EQ(stream->GetBuffer(buffer, size, true), SND_DataReady);
  EXPECT_EQ(size, 16384u);
  // The wait comes before ReleaseBuffer on purpose: a buffer handed to the client no longer counts
  // as buffered, even while the client holds it. 49,152 less 16,384 leaves 32,768, below the
  // target again.
  EXPECT_TRUE(WaitForReads(4));
  EXPECT_EQ(stream->ReleaseBuffer(), SND_Success);
  stream->Destroy();
}

TEST_F(DeviceSchedulingTest, WithoutIOMemoryOnlyStandardStreamsAreServed) {
  UseFakeHook(DeviceSettings(0));
  fake.AddFile(1, PatternBytes(0, 5000));
  SND::ISndAutoStream* automatic = nullptr;
  ASSERT_EQ(mgr->CreateAuto(1u, nullptr, SndAutoStmHeuristics{}, nullptr, automatic, true), SND_Success);
  ASSERT_EQ(automatic->Start(), SND_Success);
  // A variable called `std` does not hide the namespace: look-up of a name before `::` considers
  // only namespaces, types and templates, so `std::vector` below still resolves.
  SND::ISndStdStream* const std = OpenStd(1);
  std::vector<uint8_t> got(5000);
  uint32_t out = 0;
  // A standard stream reads into the caller's own memory, so it can be served although the device
  // has no I/O buffers.
  ASSERT_EQ(std->Read(got.data(), 5000, true, 50, 0.0f, out), SND_Success);
  EXPECT_EQ(got, PatternBytes(0, 5000));
  // The I/O thread may look at the automatic stream only after serving the standard
  // one: once it has, the stream is held, since no buffer can ever come.
  uint32_t bytes = 0;
  SNDRESULT status = SND_Fail;
  for (int i = 0; i < 2000 && (status = automatic->QueryBufferingStatus(bytes)) != SND_NoMoreData; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(status, SND_NoMoreData) << "held: no buffer can come";
  void* buffer = nullptr;
  EXPECT_EQ(automatic->GetBuffer(buffer, out, false), SND_NoDataReady);
  automatic->Destroy();
  std->Destroy();
}

TEST_F(DeviceSchedulingTest, ADeviceCutsItsMemoryIntoWholeBuffers) {
  // 2,100,000 / 16,384 is 128.17: 128 whole buffers, with the last 2,848 bytes left out of the
  // pool.
  SndDeviceSettings settings = DeviceSettings(2100000);
  settings.cacheRatio = 2.0f;
  const uint32_t id = SND::StreamMgr::CreateDevice(settings, &fake);
  ASSERT_NE(id, kSndInvalidDeviceId);
  // The counts are not public; the pool's size shows the buffers.
  SND::MemoryMgr::PoolMemInfo info;
  int pools = 0;
  for (SndMemPoolId pool = 0; pool < SND::MemoryMgr::GetMaxPools(); ++pool) {
    // Skips the stream manager's own pool and IDs that name no pool; what remains should be the
    // device's I/O memory.
    if (pool != g_StreamMgrPoolId && SND::MemoryMgr::CheckPoolId(pool) == SND_Success) {
      SND::MemoryMgr::GetPoolMemoryUsed(pool, info);
      EXPECT_EQ(info.reserved, 128u * 16384);
      ++pools;
    }
  }
  // Without this count the loop would also pass if it found no pool at all.
  EXPECT_EQ(pools, 1);
  EXPECT_EQ(SND::StreamMgr::DestroyDevice(id), SND_Success);
}

TEST_F(DeviceSchedulingTest, FailedTransfersPutStreamsInError) {
  UseFakeHook(DeviceSettings());
  fake.latencyMs = 2;
  fake.AddFile(1, PatternBytes(0, 100000));
  fake.AddFile(2, PatternBytes(0, 100000));
  fake.FailReadsFrom(1, 2);
  SND::ISndStdStream* const std = OpenStd(1);
  std::vector<uint8_t> got(100000);
  uint32_t out = 0;
  // The read needs several transfers, and one failing is enough to fail the whole blocking
  // request.
  EXPECT_EQ(std->Read(got.data(), 100000, true, 50, 0.0f, out), SND_Fail);
  EXPECT_EQ(std->GetStatus(), SndStmStatus::Error);
  std->Destroy();

  fake.FailReadsFrom(2, 1);
  SND::ISndAutoStream* automatic = nullptr;
  ASSERT_EQ(mgr->CreateAuto(2u, nullptr, SndAutoStmHeuristics{}, nullptr, automatic, true), SND_Success);
  ASSERT_EQ(automatic->Start(), SND_Success);
  void* buffer = nullptr;
  SNDRESULT result = SND_DataReady;
  // Buffers filled before the failure may still be handed out, so the loop takes them until
  // another result comes. The bound of 10 ends it should the error never show.
  for (int i = 0; i < 10 && result == SND_DataReady; ++i) {
    result = automatic->GetBuffer(buffer, out, true);
  }
  EXPECT_EQ(result, SND_Fail) << "the stream ended in error instead of waiting";
  // The error is lasting: a stream that has failed cannot be started again.
  EXPECT_EQ(automatic->Start(), SND_Fail);
  automatic->Destroy();
}

TEST_F(DeviceSchedulingTest, DeferredOpensRunOnTheIOThread) {
  UseFakeHook(DeviceSettings());
  fake.deferOpens = true;
  fake.AddFile(1, PatternBytes(0, 30000));
  SND::ISndAutoStream* stream = nullptr;
  SndAutoStmHeuristics h;
  // The creation call cannot check this against the file, whose size is unknown until the open.
  // Clamped to 30,000, it makes the stream wrap at the file's end.
  h.loopEnd = 50000; // clamped once the real size is known
  ASSERT_EQ(mgr->CreateAuto(1u, nullptr, h, nullptr, stream, false), SND_Success);
  SndStreamInfo info;
  stream->GetInfo(info);
  EXPECT_FALSE(info.isOpen);
  ASSERT_EQ(stream->Start(), SND_Success);
  const std::vector<uint8_t> got = Drain(stream, 30000 + 16384);
  // Has to be fatal: std::equal below walks 46,384 bytes of `got` and would run past its end if
  // fewer had come.
  ASSERT_GE(got.size(), 30000u + 16384);
  std::vector<uint8_t> want = PatternBytes(0, 30000);
  const std::vector<uint8_t> wrapped = PatternBytes(0, 16384);
  want.insert(want.end(), wrapped.begin(), wrapped.end());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
  stream->GetInfo(info);
  EXPECT_TRUE(info.isOpen);
  EXPECT_EQ(info.size, 30000u);
  stream->Destroy();
}

// A resolver that opens a deferred file on the I/O thread but reports a size below 0:
// the stream fails as one refused at creation does, and the file it opened is closed
// rather than left open for the rest of the run.
struct NegativeSizeCase {
  const char* name;
  bool automatic;
};
// gtest finds this by argument-dependent look-up and prints the case's name instead of its raw
// bytes, so it must stay in the struct's namespace.
void PrintTo(const NegativeSizeCase& c, std::ostream* os) {
  *os << c.name;
}

class DeferredOpenOfNegativeSize : public DeviceSchedulingTest,
                                   public ::testing::WithParamInterface<NegativeSizeCase> {};

TEST_P(DeferredOpenOfNegativeSize, FailsTheStreamAndClosesTheFile) {
  UseFakeHook(DeviceSettings());
  fake.deferOpens = true;
  fake.negativeSizeWhenOpened = true;
  fake.AddFile(1, PatternBytes(0, 4096));
  if (GetParam().automatic) {
    SND::ISndAutoStream* stream = nullptr;
    ASSERT_EQ(mgr->CreateAuto(1u, nullptr, SndAutoStmHeuristics{}, nullptr, stream, false), SND_Success);
    ASSERT_EQ(stream->Start(), SND_Success);
    void* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(stream->GetBuffer(buffer, size, true), SND_Fail);
    // Checked before Destroy, so the close must come from the failed open and not from the
    // stream's end. No polling is needed: the blocking call above returns only once the stream has
    // failed.
    EXPECT_EQ(fake.OpenFiles(), 0);
    stream->Destroy();
  } else {
    SND::ISndStdStream* stream = nullptr;
    ASSERT_EQ(mgr->CreateStd(1u, nullptr, SndOpenMode::Read, stream, false), SND_Success);
    std::vector<uint8_t> bytes(4096);
    uint32_t size = 0;
    EXPECT_EQ(stream->Read(bytes.data(), 4096, true, kSndDefaultPriority, 0.0f, size), SND_Fail);
    EXPECT_EQ(stream->GetStatus(), SndStmStatus::Error);
    EXPECT_EQ(fake.OpenFiles(), 0);
    stream->Destroy();
  }
}

// The last argument names the instances, such as .../Automatic. gtest accepts only letters, digits
// and underscores there, which limits what NegativeSizeCase::name may hold.
INSTANTIATE_TEST_SUITE_P(Streams, DeferredOpenOfNegativeSize,
                         ::testing::Values(NegativeSizeCase{"Automatic", true},
                                           NegativeSizeCase{"Standard", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
