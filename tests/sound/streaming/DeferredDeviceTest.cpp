// The deferred device: transfers started on the I/O thread and completed later (out of
// order, failing, or refused) by the hook, and the ends that race with them.
#include "support/sound/FakeDeferredHook.h"
#include "support/sound/StreamingFixture.h"
#include "tools/streaming/SndFilePackageWriter.h"

#include <future>
#include <thread>

namespace {

using quill::test::FakeDeferredHook;
using quill::test::StreamingTest;
using quill::tools::PatternBytes;

// Deliberately no multiple of the 16384-byte transfer: six full ones cover 98304 bytes and a
// seventh brings the last 1696.
constexpr uint32_t kFileSize = 100000;
// Generous: only a hang would come near it.
constexpr auto kBound = std::chrono::seconds(30);

// The hook keeps each transfer it takes until a test completes it, by index or newest first, or
// starts a background completer. That lets a test stop the device at a chosen point and check what
// callers see there. Calls that wait for a transfer must therefore run on another thread, or have
// a completer running first.
class DeferredDeviceTest : public StreamingTest {
protected:
  void SetUp() override {
    StreamingTest::SetUp();
    // Both files hold the same bytes; two IDs let two streams each have a file of their own.
    hook.AddFile(1, PatternBytes(0, kFileSize));
    hook.AddFile(2, PatternBytes(0, kFileSize));
  }
  void TearDown() override {
    // Must come before the base teardown: a device does not stop while a transfer is in flight.
    LetEveryTransferEnd();
    StreamingTest::TearDown();
  }

  // Whatever a test left waiting ends, and whatever the I/O thread still starts, so that
  // the devices can go.
  void LetEveryTransferEnd() {
    // Completing only what waits now would not be enough, since the I/O thread may start another
    // transfer right afterwards. The hook is therefore switched to end later ones too.
    hook.StopCompleter();
    hook.CompleteEveryTransferFromNowOn();
  }

  // Changes only the scheduler and the limit in the fixture's settings. CreateDevice refuses a
  // limit of 0 or 1025.
  static SndDeviceSettings Deferred(uint32_t maxConcurrent) {
    SndDeviceSettings settings = DeviceSettings();
    settings.schedulerTypeFlags = kSndSchedulerDeferred;
    settings.maxConcurrentIO = maxConcurrent;
    return settings;
  }
  // The ASSERT leaves only this helper, not the test that called it. The ID is kept in the hook,
  // where tests that destroy the device themselves find it.
  void UseDeferredHook(uint32_t maxConcurrent) {
    hook.deviceId = SND::StreamMgr::CreateDevice(Deferred(maxConcurrent), &hook);
    ASSERT_NE(hook.deviceId, kSndInvalidDeviceId);
    SND::StreamMgr::SetFileLocationResolver(&hook);
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The caller must
  // destroy the stream.
  SND::ISndStdStream* OpenStd(uint32_t id) {
    SND::ISndStdStream* stream = nullptr;
    EXPECT_EQ(mgr->CreateStd(id, nullptr, SndOpenMode::Read, stream, true), SND_Success);
    return stream;
  }

  // As a member it outlives TearDown, so the devices that call it are gone before it is.
  FakeDeferredHook hook;
};

TEST_F(DeferredDeviceTest, TheDeviceFamilyFollowsTheFlagsAndTheHook) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t maxConcurrent;
    bool deferredHook;
    bool created;
  };
  // A device is created only when the scheduler flags match the kind of hook and the limit is in
  // range; each failing row breaks just one of these.
  const Case cases[] = {
      {"deferred flags over a deferred hook", kSndSchedulerDeferred, 8, true, true},
      {"one transfer at a time", kSndSchedulerDeferred, 1, true, true},
      {"many transfers at once", kSndSchedulerDeferred, 64, true, true},
      {"no transfer allowed", kSndSchedulerDeferred, 0, true, false},
      {"more transfers than allowed", kSndSchedulerDeferred, 1025, true, false},
      {"deferred flags over a blocking hook", kSndSchedulerDeferred, 8, false, false},
      {"blocking flags over a deferred hook", kSndSchedulerBlocking, 8, true, false},
  };
  for (const Case& c : cases) {
    SndDeviceSettings settings = Deferred(c.maxConcurrent);
    settings.schedulerTypeFlags = c.flags;
    // The two hooks have different types, so one side is cast to the common base to give the
    // conditional a single type.
    SND::StreamMgr::ISndLowLevelIOHook* const target =
        c.deferredHook ? static_cast<SND::StreamMgr::ISndLowLevelIOHook*>(&hook) : &fake;
    const uint32_t id = SND::StreamMgr::CreateDevice(settings, target);
    EXPECT_EQ(id != kSndInvalidDeviceId, c.created) << c.what;
    if (id != kSndInvalidDeviceId) {
      EXPECT_EQ(SND::StreamMgr::DestroyDevice(id), SND_Success) << c.what;
    }
  }
}

TEST_F(DeferredDeviceTest, AStandardReadRunsSeveralTransfersAtOnceAndEndsWhenAllHaveCome) {
  for (const uint32_t maxConcurrent : {1u, 3u, 8u}) {
    // A fresh hook for each limit starts its call count and its highest pending count from zero.
    FakeDeferredHook local;
    local.AddFile(1, PatternBytes(0, kFileSize));
    local.deviceId = SND::StreamMgr::CreateDevice(Deferred(maxConcurrent), &local);
    ASSERT_NE(local.deviceId, kSndInvalidDeviceId);
    SND::StreamMgr::SetFileLocationResolver(&local);
    // Must run before the blocking Read, which would otherwise wait for transfers that nobody
    // ends.
    local.StartCompleter(2);
    SND::ISndStdStream* const stream = OpenStd(1);
    std::vector<uint8_t> got(kFileSize);
    uint32_t out = 0;
    ASSERT_EQ(stream->Read(got.data(), kFileSize, true, 50, 700.0f, out), SND_Success);
    EXPECT_EQ(out, kFileSize);
    EXPECT_EQ(got, PatternBytes(0, kFileSize)) << "transfers ended newest first, the data is whole";
    EXPECT_EQ(stream->GetStatus(), SndStmStatus::Completed);
    bool endOfFile = false;
    EXPECT_EQ(stream->GetPosition(&endOfFile), kFileSize);
    EXPECT_TRUE(endOfFile);
    // 100000 bytes in steps of 16384 take seven transfers whatever the limit, so a limit of 8 is
    // never reached.
    EXPECT_EQ(local.Calls().size(), 7u);
    EXPECT_LE(local.MostPending(), maxConcurrent) << "never more in flight than allowed";
    stream->Destroy();
    // The device goes first, then the resolver is cleared, both before `local` leaves its scope,
    // as each still points to it.
    ASSERT_EQ(SND::StreamMgr::DestroyDevice(local.deviceId), SND_Success);
    SND::StreamMgr::SetFileLocationResolver(nullptr);
    EXPECT_EQ(local.OpenFiles(), 0);
  }
}

TEST_F(DeferredDeviceTest, AutomaticStreamsGetTheirDataInFileOrderWhateverOrderTransfersEnd) {
  UseDeferredHook(4);
  SndAutoStmHeuristics heuristics;
  heuristics.throughput = 1000.0f; // buffers far ahead: several transfers at once
  SND::ISndAutoStream* plain = nullptr;
  ASSERT_EQ(mgr->CreateAuto(1u, nullptr, heuristics, nullptr, plain, true), SND_Success);
  // Set only after the plain stream was created, which must end with SND_NoMoreData. This one goes
  // back to the start of the file at byte 100000.
  heuristics.loopEnd = kFileSize;
  SND::ISndAutoStream* looped = nullptr;
  ASSERT_EQ(mgr->CreateAuto(2u, nullptr, heuristics, nullptr, looped, true), SND_Success);
  ASSERT_EQ(plain->Start(), SND_Success);
  ASSERT_EQ(looped->Start(), SND_Success);
  // Several transfers are in flight before any ends, however slowly the I/O thread runs;
  // from then on they end newest first.
  ASSERT_TRUE(hook.WaitPending(2));
  hook.StartCompleter(1);

  SNDRESULT last = SND_Fail;
  EXPECT_EQ(Drain(plain, kFileSize, &last), PatternBytes(0, kFileSize));
  EXPECT_EQ(last, SND_NoMoreData);
  // 205000 bytes are two whole passes and 5000 bytes of a third, so the stream wraps twice.
  const std::vector<uint8_t> wrapped = Drain(looped, 2 * kFileSize + 5000);
  std::vector<uint8_t> expected = PatternBytes(0, kFileSize);
  const std::vector<uint8_t> again = PatternBytes(0, kFileSize);
  expected.insert(expected.end(), again.begin(), again.end());
  expected.insert(expected.end(), again.begin(), again.end());
  // Draining may return more than was asked for. The three copies in `expected` leave 95000 bytes
  // to spare, and a result that is too short must not pass the comparison below.
  ASSERT_GE(wrapped.size(), 2 * kFileSize + 5000);
  EXPECT_TRUE(std::equal(wrapped.begin(), wrapped.end(), expected.begin())) << "the loop wraps in order";
  EXPECT_GT(hook.MostPending(), 1u) << "the device kept several transfers in flight";
  plain->Destroy();
  looped->Destroy();
}

// A transfer the I/O thread starts after the test's last completion (a slow I/O thread on
// a loaded machine) must end all the same: the device stops only once the hook has called
// back for every transfer it took.
TEST_F(DeferredDeviceTest, ATransferStartedAfterTheLastCompletionStillLetsTheDeviceStop) {
  UseDeferredHook(1);
  // Stops the I/O thread inside its read call, before the transfer counts as pending. This
  // reproduces a slow thread without relying on timing.
  hook.HoldReads();
  SndAutoStmHeuristics heuristics;
  SND::ISndAutoStream* stream = nullptr;
  ASSERT_EQ(mgr->CreateAuto(1u, nullptr, heuristics, nullptr, stream, true), SND_Success);
  ASSERT_EQ(stream->Start(), SND_Success);
  ASSERT_TRUE(hook.WaitHeldRead()) << "the I/O thread never started a transfer";
  // The stream goes while its transfer is held, so only the device is left waiting for it.
  stream->Destroy();
  hook.CompleteNewestFirst(); // nothing waits yet: the transfer is held before the hook
  LetEveryTransferEnd();      // which lets it go on
  // Joining a thread has no time limit, so the promise supplies one. A future from std::async
  // would not do, because its destructor waits for the task as well.
  std::promise<void> stopped;
  std::future<void> done = stopped.get_future();
  std::thread destroyer([&] {
    EXPECT_EQ(SND::StreamMgr::DestroyDevice(hook.deviceId), SND_Success);
    stopped.set_value();
  });
  const bool ended = done.wait_for(kBound) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the device waits for a transfer nobody completes";
  if (!ended) {
    // Without this a device that hangs would block the join below, and the failure would never be
    // reported.
    hook.CompleteNewestFirst(); // so that the test itself can end
  }
  // Must be reached on every path, since destroying a thread that is still joinable ends the
  // program. That is why the checks after its start use EXPECT and not ASSERT.
  destroyer.join();
}

TEST_F(DeferredDeviceTest, OutOfOrderCompletionsWaitForTheOlderTransfer) {
  UseDeferredHook(4);
  SndAutoStmHeuristics heuristics;
  heuristics.throughput = 1000.0f;
  SND::ISndAutoStream* stream = nullptr;
  ASSERT_EQ(mgr->CreateAuto(1u, nullptr, heuristics, nullptr, stream, true), SND_Success);
  ASSERT_EQ(stream->Start(), SND_Success);
  // With four transfers allowed and four pending, the first four buffers of the file are all in
  // flight.
  ASSERT_TRUE(hook.WaitPending(4));
  // The three newer transfers end; the oldest still runs.
  hook.Complete(3);
  hook.Complete(2);
  hook.Complete(1);
  void* buffer = nullptr;
  uint32_t size = 0;
  // 49152 bytes have arrived by now, but they follow the missing first 16384, so a call that does
  // not wait gets nothing.
  EXPECT_EQ(stream->GetBuffer(buffer, size, false), SND_NoDataReady) << "nothing may pass the oldest";
  uint32_t ready = 0;
  EXPECT_EQ(stream->QueryBufferingStatus(ready), SND_NoDataReady);
  EXPECT_EQ(ready, 0u);
  hook.Complete(0);
  // Ending the oldest transfer frees all four buffers. They must come in file order, at offsets 0,
  // 16384, 32768 and 49152, and each is released before the next is asked for.
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(stream->GetBuffer(buffer, size, true), SND_DataReady);
    ASSERT_EQ(size, 16384u);
    const std::vector<uint8_t> want = PatternBytes(uint64_t{i} * 16384, 16384);
    EXPECT_EQ(std::memcmp(buffer, want.data(), size), 0) << "buffer " << i;
    ASSERT_EQ(stream->ReleaseBuffer(), SND_Success);
  }
  // Returns without waiting for transfers started since the completions; TearDown ends those.
  stream->Destroy();
}

TEST_F(DeferredDeviceTest, AFailedTransferEndsTheRequestOnlyOnceTheOthersHaveCome) {
  UseDeferredHook(4);
  // Calls are counted from 0, so this is the second transfer of the read.
  hook.FailCall(1);
  SND::ISndStdStream* const stream = OpenStd(1);
  std::vector<uint8_t> target(kFileSize);
  // The read blocks until its request ends, so it runs on its own thread while the test completes
  // transfers by hand.
  auto reader = std::async(std::launch::async, [&] {
    uint32_t out = 0;
    return stream->Read(target.data(), kFileSize, true, 50, 0.0f, out);
  });
  ASSERT_TRUE(hook.WaitPending(4));
  hook.Complete(1); // the failing one
  EXPECT_EQ(stream->GetStatus(), SndStmStatus::Pending) << "three transfers still write into the buffer";
  // Waiting a short time for something that must not happen cannot fail on a slow machine; at
  // worst it misses an early return.
  EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  hook.CompleteNewestFirst();
  ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(reader.get(), SND_Fail);
  EXPECT_EQ(stream->GetStatus(), SndStmStatus::Error);
  // The whole file would take seven transfers; the three not yet started are dropped.
  EXPECT_EQ(hook.Calls().size(), 4u) << "no transfer started after the failure came";
  stream->Destroy();
}

TEST_F(DeferredDeviceTest, ARefusedTransferFailsAtOnce) {
  UseDeferredHook(2);
  hook.StartCompleter(1);
  // Calls are numbered over the hook's whole life. This read is call 0, its retry is call 1, and
  // the automatic stream below begins with call 2.
  hook.RefuseCall(0);
  SND::ISndStdStream* const stream = OpenStd(1);
  std::vector<uint8_t> target(100);
  uint32_t out = 0;
  // A refused transfer gets no completion, so the blocking read has to return from the refusal
  // itself.
  EXPECT_EQ(stream->Read(target.data(), 100, true, 50, 0.0f, out), SND_Fail);
  EXPECT_EQ(stream->GetStatus(), SndStmStatus::Error);
  // A new request on the same stream goes through.
  EXPECT_EQ(stream->Read(target.data(), 100, true, 50, 0.0f, out), SND_Success);
  EXPECT_EQ(target, PatternBytes(0, 100));
  stream->Destroy();

  hook.RefuseCall(2);
  SND::ISndAutoStream* automatic = nullptr;
  ASSERT_EQ(mgr->CreateAuto(2u, nullptr, SndAutoStmHeuristics{}, nullptr, automatic, true), SND_Success);
  ASSERT_EQ(automatic->Start(), SND_Success);
  void* buffer = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(automatic->GetBuffer(buffer, size, true), SND_Fail) << "the refusal puts the stream in error";
  automatic->Destroy();
}

TEST_F(DeferredDeviceTest, CancelWaitsUntilTheHookIsDoneWithTheBuffer) {
  UseDeferredHook(4);
  SND::ISndStdStream* const stream = OpenStd(1);
  std::vector<uint8_t> target(kFileSize);
  auto reader = std::async(std::launch::async, [&] {
    uint32_t out = 0;
    return stream->Read(target.data(), kFileSize, true, 50, 0.0f, out);
  });
  ASSERT_TRUE(hook.WaitPending(4));
  // Cancel blocks while transfers are in flight, so it needs a thread of its own too.
  auto canceller = std::async(std::launch::async, [&] { stream->Cancel(); });
  EXPECT_EQ(canceller.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(1)), std::future_status::timeout)
      << "the reader's buffer is still being written";
  hook.CompleteNewestFirst();
  ASSERT_EQ(canceller.wait_for(kBound), std::future_status::ready);
  ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(reader.get(), SND_Fail);
  // The reader gets the same SND_Fail as after a failed transfer; only the status tells the two
  // apart.
  EXPECT_EQ(stream->GetStatus(), SndStmStatus::Cancelled);
  EXPECT_EQ(hook.Pending(), 0u) << "no transfer started after the cancel";
  stream->Destroy();
}

TEST_F(DeferredDeviceTest, StreamsDestroyedWithTransfersInFlightGoOnceTheyEnd) {
  UseDeferredHook(8);
  SndAutoStmHeuristics heuristics;
  heuristics.throughput = 1000.0f;
  SND::ISndAutoStream* automatic = nullptr;
  ASSERT_EQ(mgr->CreateAuto(1u, nullptr, heuristics, nullptr, automatic, true), SND_Success);
  ASSERT_EQ(automatic->Start(), SND_Success);
  SND::ISndStdStream* const standard = OpenStd(2);
  std::vector<uint8_t> target(kFileSize);
  uint32_t out = 0;
  // Does not wait, so `target` must stay alive until the stream's transfers have ended.
  ASSERT_EQ(standard->Read(target.data(), kFileSize, false, 50, 0.0f, out), SND_Success);
  // Either file needs at most seven transfers, so eight in flight means that both streams have at
  // least one.
  ASSERT_TRUE(hook.WaitPending(8));
  automatic->Destroy();
  // Destroying a standard stream waits for its transfers, because they write into the caller's
  // buffer. The automatic stream above returns at once and is freed later.
  auto destroyer = std::async(std::launch::async, [&] { standard->Destroy(); });
  EXPECT_EQ(hook.OpenFiles(), 2) << "nothing goes while the hook holds its buffers";
  hook.StartCompleter(1);
  ASSERT_EQ(destroyer.wait_for(kBound), std::future_status::ready);
  // Nothing signals when the I/O thread frees the automatic stream, so the test polls, for at most
  // 3000 times 10 ms, or about 30 seconds.
  for (int i = 0; i < 3000 && hook.OpenFiles() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(hook.OpenFiles(), 0) << "the I/O thread freed both streams";
}

TEST_F(DeferredDeviceTest, DestroyingTheDeviceWaitsForTransfersInFlight) {
  UseDeferredHook(4);
  SND::ISndStdStream* const stream = OpenStd(1);
  std::vector<uint8_t> target(kFileSize);
  auto reader = std::async(std::launch::async, [&] {
    uint32_t out = 0;
    return stream->Read(target.data(), kFileSize, true, 50, 0.0f, out);
  });
  ASSERT_TRUE(hook.WaitPending(4));
  // Only four of the seven transfers have started, so the request is still incomplete when the
  // device begins to stop.
  auto destroyer =
      std::async(std::launch::async, [&] { return SND::StreamMgr::DestroyDevice(hook.deviceId); });
  EXPECT_EQ(destroyer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  hook.CompleteNewestFirst();
  ASSERT_EQ(destroyer.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(destroyer.get(), SND_Success);
  ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
  // The four transfers succeed but bring only 65536 of 100000 bytes, and the stopping device
  // starts no more.
  EXPECT_EQ(reader.get(), SND_Fail) << "the device went before the request could end";
  EXPECT_EQ(stream->GetStatus(), SndStmStatus::Error);
  EXPECT_EQ(hook.OpenFiles(), 0);
  // The device has already closed the file, but the stream object outlives it and must still be
  // destroyed by its owner.
  stream->Destroy();
}

} // namespace
