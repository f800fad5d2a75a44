// Ends that race with the I/O thread: a device destroyed under open streams, a stream
// destroyed while its transfer completes, a cancel while another thread waits on the
// request. None may hang or touch freed memory (the sanitizer builds run these too).
#include "support/sound/StreamingFixture.h"
#include "tools/streaming/SndFilePackageWriter.h"

#include <future>
#include <thread>

namespace {

using quill::test::StreamingTest;
using quill::tools::PatternBytes;

class StreamFaultsTest : public StreamingTest {
protected:
  void SetUp() override {
    StreamingTest::SetUp();
    UseFakeHook(DeviceSettings());
    fake.AddFile(1, PatternBytes(0, 100000));
    fake.AddFile(2, PatternBytes(0, 100000));
  }
  // Generous: only a hang would come near it.
  static constexpr auto kBound = std::chrono::seconds(30);
};

TEST_F(StreamFaultsTest, DestroyingTheDeviceEndsOpenStreamsAndReleasesTheirWaiters) {
  SND::ISndStdStream* std = nullptr;
  ASSERT_EQ(mgr->CreateStd(1u, nullptr, SndOpenMode::Read, std, true), SND_Success);
  SND::ISndAutoStream* automatic = nullptr;
  ASSERT_EQ(mgr->CreateAuto(2u, nullptr, SndAutoStmHeuristics{}, nullptr, automatic, true), SND_Success);
  ASSERT_EQ(automatic->Start(), SND_Success);
  void* buffer = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(automatic->GetBuffer(buffer, size, true), SND_DataReady);

  // A reader waits on a request the gate keeps from finishing.
  fake.CloseGate();
  std::vector<uint8_t> target(100000);
  auto reader = std::async(std::launch::async, [&] {
    uint32_t out = 0;
    return std->Read(target.data(), 100000, true, 50, 0.0f, out);
  });
  ASSERT_TRUE(fake.WaitInRead());
  auto destroyer =
      std::async(std::launch::async, [&] { return SND::StreamMgr::DestroyDevice(fake.deviceId); });
  // Most often the stop comes before the gate opens and the request never ends; when
  // the thread is slow to start, the request may end first. Either way nobody hangs.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  fake.OpenForGood();
  ASSERT_EQ(destroyer.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(destroyer.get(), SND_Success);
  ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
  const SNDRESULT read = reader.get();
  EXPECT_TRUE(read == SND_Success || read == SND_Fail);
  EXPECT_EQ(std->GetStatus(), SndStmStatus::Error);

  // The owners still hold their streams: they answer with errors, then go.
  uint32_t out = 0;
  EXPECT_EQ(std->Read(target.data(), 10, true, 50, 0.0f, out), SND_Fail);
  EXPECT_EQ(automatic->GetBuffer(buffer, size, true), SND_Fail);
  EXPECT_EQ(automatic->ReleaseBuffer(), SND_Fail);
  EXPECT_EQ(fake.OpenFiles(), 0) << "the device closed both files";
  std->Destroy();
  automatic->Destroy();
}

TEST_F(StreamFaultsTest, DestroyingAStreamWhileItsTransferCompletes) {
  for (const bool automaticStream : {false, true}) {
    fake.CloseGate();
    std::vector<uint8_t> target(100000);
    SND::ISndStdStream* std = nullptr;
    SND::ISndAutoStream* automatic = nullptr;
    if (automaticStream) {
      ASSERT_EQ(mgr->CreateAuto(1u, nullptr, SndAutoStmHeuristics{}, nullptr, automatic, true), SND_Success);
      ASSERT_EQ(automatic->Start(), SND_Success);
    } else {
      ASSERT_EQ(mgr->CreateStd(1u, nullptr, SndOpenMode::Read, std, true), SND_Success);
      uint32_t out = 0;
      ASSERT_EQ(std->Read(target.data(), 100000, false, 50, 0.0f, out), SND_Success);
    }
    ASSERT_TRUE(fake.WaitInRead());
    // The owner lets go while the transfer is in the hook; the transfer then ends.
    auto destroyer = std::async(std::launch::async, [&] {
      if (automatic != nullptr) {
        automatic->Destroy();
      } else {
        std->Destroy();
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fake.OpenForGood();
    ASSERT_EQ(destroyer.wait_for(kBound), std::future_status::ready);
    destroyer.get();
    // The device frees the stream on its thread and goes on serving others.
    SND::ISndStdStream* next = nullptr;
    ASSERT_EQ(mgr->CreateStd(2u, nullptr, SndOpenMode::Read, next, true), SND_Success);
    uint32_t out = 0;
    ASSERT_EQ(next->Read(target.data(), 100, true, 50, 0.0f, out), SND_Success);
    next->Destroy();
  }
  ASSERT_EQ(SND::StreamMgr::DestroyDevice(fake.deviceId), SND_Success);
  EXPECT_EQ(fake.OpenFiles(), 0);
}

TEST_F(StreamFaultsTest, CancelReleasesAReaderWaitingOnTheRequest) {
  struct Case {
    const char* what;
    bool transferInFlight; // the cancelled request's own transfer sits in the hook
  } const cases[] = {{"request in the hook", true}, {"request queued behind another stream", false}};
  for (const Case& c : cases) {
    SND::ISndStdStream* busy = nullptr;
    SND::ISndStdStream* stream = nullptr;
    ASSERT_EQ(mgr->CreateStd(2u, nullptr, SndOpenMode::Read, busy, true), SND_Success);
    ASSERT_EQ(mgr->CreateStd(1u, nullptr, SndOpenMode::Read, stream, true), SND_Success);
    std::vector<uint8_t> busyTarget(100);
    std::vector<uint8_t> target(100000);
    fake.CloseGate();
    uint32_t out = 0;
    if (!c.transferInFlight) {
      // Another stream holds the I/O thread, so the request never starts.
      ASSERT_EQ(busy->Read(busyTarget.data(), 100, false, 50, 0.0f, out), SND_Success);
      ASSERT_TRUE(fake.WaitInRead());
    }
    auto reader = std::async(std::launch::async, [&] {
      uint32_t got = 0;
      return stream->Read(target.data(), 100000, true, 50, 0.0f, got);
    });
    if (c.transferInFlight) {
      ASSERT_TRUE(fake.WaitInRead());
    } else {
      while (stream->GetStatus() != SndStmStatus::Pending) {
        std::this_thread::yield();
      }
    }
    auto canceller = std::async(std::launch::async, [&] { stream->Cancel(); });
    while (stream->GetStatus() != SndStmStatus::Cancelled) {
      std::this_thread::yield();
    }
    if (!c.transferInFlight) {
      // The reader is released before the I/O thread ever comes back.
      ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready) << c.what;
    }
    fake.OpenForGood();
    ASSERT_EQ(canceller.wait_for(kBound), std::future_status::ready) << c.what;
    ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready) << c.what;
    EXPECT_EQ(reader.get(), SND_Fail) << c.what;
    EXPECT_EQ(stream->GetStatus(), SndStmStatus::Cancelled) << c.what;
    stream->Destroy();
    busy->Destroy();
  }
}

TEST_F(StreamFaultsTest, ManyStreamsFromManyThreads) {
  std::vector<std::future<bool>> workers;
  for (int t = 0; t < 4; ++t) {
    workers.push_back(std::async(std::launch::async, [this, t] {
      bool ok = true;
      for (int round = 0; round < 10; ++round) {
        if ((t + round) % 2 == 0) {
          SND::ISndStdStream* stream = nullptr;
          ok &= mgr->CreateStd(1u, nullptr, SndOpenMode::Read, stream, true) == SND_Success;
          std::vector<uint8_t> got(30000);
          uint32_t out = 0;
          ok &= stream->SetPosition(round * 1000, SndMoveMethod::Begin, nullptr) == SND_Success;
          ok &= stream->Read(got.data(), 30000, true, 50, 10.0f, out) == SND_Success;
          ok &= got == PatternBytes(round * 1000, 30000);
          stream->Destroy();
        } else {
          SND::ISndAutoStream* stream = nullptr;
          SndAutoStmHeuristics h;
          h.throughput = 200.0f;
          h.loopEnd = 100000;
          ok &= mgr->CreateAuto(2u, nullptr, h, nullptr, stream, true) == SND_Success;
          ok &= stream->Start() == SND_Success;
          const std::vector<uint8_t> got = Drain(stream, 120000);
          std::vector<uint8_t> want = PatternBytes(0, 100000);
          const std::vector<uint8_t> wrapped = PatternBytes(0, 20000);
          want.insert(want.end(), wrapped.begin(), wrapped.end());
          ok &= got.size() >= want.size() && std::equal(want.begin(), want.end(), got.begin());
          if (round % 3 == 0) {
            // Gone without giving its buffers back.
            void* buffer = nullptr;
            uint32_t size = 0;
            (void)stream->GetBuffer(buffer, size, true);
          }
          stream->Destroy();
        }
      }
      return ok;
    }));
  }
  for (auto& w : workers) {
    ASSERT_EQ(w.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_TRUE(w.get());
  }
}

} // namespace

namespace {

// A device with a single I/O buffer: once one stream's client holds it, every other
// automatic stream waits for it, with no transfer of its own in flight.
class SingleBufferStreamTest : public StreamingTest {
protected:
  void SetUp() override {
    StreamingTest::SetUp();
    SndDeviceSettings settings = DeviceSettings();
    settings.ioMemorySize = settings.granularity;
    UseFakeHook(settings);
    fake.AddFile(1, PatternBytes(0, 100000));
    fake.AddFile(2, PatternBytes(0, 100000));
  }
  static constexpr auto kBound = std::chrono::seconds(30);
};

TEST_F(SingleBufferStreamTest, ChangesThatEndTheWaitReleaseAClientWaitingForABuffer) {
  struct Case {
    const char* what;
    SNDRESULT (*change)(SND::ISndAutoStream&);
  } const cases[] = {
      {"stop", [](SND::ISndAutoStream& s) { return s.Stop(); }},
      {"move to the end",
       [](SND::ISndAutoStream& s) { return s.SetPosition(0, SndMoveMethod::End, nullptr); }},
  };
  for (const Case& c : cases) {
    SND::ISndAutoStream* holder = nullptr;
    ASSERT_EQ(mgr->CreateAuto(1u, nullptr, SndAutoStmHeuristics{}, nullptr, holder, true), SND_Success);
    ASSERT_EQ(holder->Start(), SND_Success);
    void* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(holder->GetBuffer(buffer, size, true), SND_DataReady) << c.what;

    SND::ISndAutoStream* starved = nullptr;
    ASSERT_EQ(mgr->CreateAuto(2u, nullptr, SndAutoStmHeuristics{}, nullptr, starved, true), SND_Success);
    ASSERT_EQ(starved->Start(), SND_Success);
    auto waiter = std::async(std::launch::async, [&] {
      void* got = nullptr;
      uint32_t gotSize = 0;
      return starved->GetBuffer(got, gotSize, true);
    });
    // Let the client fall asleep; should the change come first, the wait never begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(c.change(*starved), SND_Success) << c.what;
    const bool released = waiter.wait_for(kBound) == std::future_status::ready;
    if (!released) {
      // An impossible buffer size puts the stream in error, which does wake the client.
      (void)starved->SetMinimalBufferSize(UINT32_MAX);
    }
    ASSERT_TRUE(released) << c.what << ": nothing more can come, yet the client still waits";
    const SNDRESULT result = waiter.get();
    EXPECT_TRUE(result == SND_NoDataReady || result == SND_NoMoreData || result == SND_Fail)
        << c.what << ": " << result;
    starved->Destroy();
    holder->Destroy();
  }
}

} // namespace
