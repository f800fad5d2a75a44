#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/system/Clock.h"
#include "platform/system/Event.h"
#include "platform/system/Thread.h"
#include "sound/core/engine/CSndMsgQueue.h"
#include "support/sound/HangGuard.h"
#include "support/sound/SndDefaultPoolFixture.h"

namespace {

// A record of any size whose payload names its writer and its place in that writer's run.
struct TaggedMsg : SndQueuedMsg {
  uint32_t writer;
  uint32_t sequence;
  uint8_t padding[1000];
};

class Recorder final : public ISndMsgHandler {
public:
  void HandleMsg(const SndQueuedMsg& record) override {
    types.push_back(record.type);
    if (record.type == SndMsgType::SetRTPC) {
      sequences.push_back(static_cast<const TaggedMsg&>(record).sequence);
    }
  }
  std::vector<SndMsgType> types;
  std::vector<uint32_t> sequences;
};

SNDRESULT PostTagged(CSndMsgQueue& queue, uint32_t writer, uint32_t sequence, uint32_t size) {
  TaggedMsg record{};
  record.type = SndMsgType::SetRTPC;
  record.writer = writer;
  record.sequence = sequence;
  return queue.Post(record, size);
}

constexpr uint32_t kSmall = 20;
constexpr uint32_t kLarge = 1000; // two fit in a chunk, the third does not

class CSndMsgQueueTest : public quill::test::SndDefaultPoolFixture {
protected:
  void TearDown() override {
    queue.Term();
    SndDefaultPoolFixture::TearDown();
  }
  CSndMsgQueue queue;
  plat::Event wake{plat::EventReset::Auto, false};
};

TEST_F(CSndMsgQueueTest, TheDrainStopsAtTheLastEndOfFrame) {
  ASSERT_EQ(queue.Init(0x40000), SND_Success);
  EXPECT_EQ(queue.GetMaxChunks(), 128u);
  queue.SetWakeEvent(&wake);
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(PostTagged(queue, 0, i, kSmall), SND_Success);
  }
  EXPECT_EQ(queue.RenderAudio(), SND_Success);
  EXPECT_EQ(wake.Wait(0), plat::WaitResult::Signaled);
  ASSERT_EQ(PostTagged(queue, 0, 3, kSmall), SND_Success); // after the game's last RenderAudio

  Recorder recorder;
  queue.Drain(recorder);
  EXPECT_EQ(recorder.sequences, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(recorder.types.back(), SndMsgType::EndOfFrame);
  EXPECT_EQ(queue.GetEndOfFramesProcessed(), 1u);

  queue.Drain(recorder); // no frame closed: nothing
  EXPECT_EQ(recorder.sequences.size(), 3u);
  queue.RenderAudio();
  queue.Drain(recorder);
  EXPECT_EQ(recorder.sequences, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(CSndMsgQueueTest, RenderAudioOnAnEmptyQueueWritesNothingAndWakesNobody) {
  ASSERT_EQ(queue.Init(0), SND_Success);
  EXPECT_EQ(queue.GetMaxChunks(), 2u);
  queue.SetWakeEvent(&wake);
  EXPECT_EQ(queue.RenderAudio(), SND_Success);
  EXPECT_EQ(queue.GetEndOfFramesWritten(), 0u);
  EXPECT_EQ(wake.Wait(0), plat::WaitResult::TimedOut);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(CSndMsgQueueTest, RecordsSpillIntoNewChunksAheadOfTheReadChunkAndKeepTheirOrder) {
  ASSERT_EQ(queue.Init(8 * CSndMsgQueue::kChunkSize), SND_Success);
  Recorder recorder;
  // Move the read position into the second chunk first, so that growth must insert
  // chunks in the middle of the table.
  for (uint32_t i = 0; i < 3; ++i) {
    PostTagged(queue, 0, 100 + i, kLarge);
  }
  queue.RenderAudio();
  queue.Drain(recorder);
  recorder.sequences.clear();

  uint32_t sequence = 0;
  for (; sequence < 11; ++sequence) {
    ASSERT_EQ(PostTagged(queue, 0, sequence, kLarge), SND_Success);
  }
  EXPECT_GT(queue.GetNumChunks(), 2u);
  EXPECT_LE(queue.GetNumChunks(), 8u);

  // Records still queued can be walked without being consumed, as the shut-down does.
  Recorder walker;
  queue.ForEachQueued(walker);
  ASSERT_EQ(walker.sequences.size(), 11u);

  queue.RenderAudio();
  queue.Drain(recorder);
  std::vector<uint32_t> expected(11);
  for (uint32_t i = 0; i < 11; ++i) {
    expected[i] = i;
  }
  EXPECT_EQ(recorder.sequences, expected);
  EXPECT_EQ(walker.sequences, expected);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(CSndMsgQueueTest, PostRefusesRecordsLargerThanAChunk) {
  ASSERT_EQ(queue.Init(0), SND_Success);
  TaggedMsg record{};
  EXPECT_EQ(queue.Post(record, CSndMsgQueue::kChunkSize + 1), SND_InvalidParameter);
  EXPECT_EQ(queue.Post(record, 4), SND_InvalidParameter);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(CSndMsgQueueTest, MultiplePositionsMustFitOneChunk) {
  ASSERT_EQ(queue.Init(0), SND_Success);
  std::vector<SndSoundPosition> positions(70000);
  for (uint32_t i = 0; i < positions.size(); ++i) {
    positions[i].position.x = static_cast<float>(i);
  }
  struct Case {
    uint32_t count;
    SNDRESULT result;
  };
  // 65535 positions would give a size that wraps in 16 bits.
  const Case cases[] = {{0, SND_Success},
                        {84, SND_Success},
                        {85, SND_InvalidParameter},
                        {2730, SND_InvalidParameter},
                        {65535, SND_InvalidParameter}};
  for (const Case& c : cases) {
    EXPECT_EQ(queue.PostMultiplePositions(5, positions.data(), c.count, MultiPositionType_MultiSources),
              c.result)
        << c.count;
  }

  class Checker final : public ISndMsgHandler {
  public:
    void HandleMsg(const SndQueuedMsg& record) override {
      if (record.type != SndMsgType::MultiplePositions) {
        return;
      }
      const auto& message = static_cast<const SndMsgMultiplePositions&>(record);
      sizes.push_back(record.size);
      EXPECT_EQ(message.gameObj, 5u);
      EXPECT_EQ(message.positionType, MultiPositionType_MultiSources);
      if (message.count != 0) {
        EXPECT_EQ(message.Positions()[message.count - 1].position.x, static_cast<float>(message.count - 1));
      }
    }
    std::vector<uint32_t> sizes;
  } checker;
  queue.RenderAudio();
  queue.Drain(checker);
  EXPECT_EQ(checker.sizes, (std::vector<uint32_t>{20, 20 + 24 * 84}));
}

// Many game threads post while the ring may hold only two chunks; the audio thread
// drains whenever it is woken or its time-out passes.
TEST_F(CSndMsgQueueTest, ManyWritersWithTheRingAtTwoChunksLoseAndReorderNothing) {
  ASSERT_EQ(queue.Init(2 * CSndMsgQueue::kChunkSize), SND_Success);
  queue.SetWakeEvent(&wake);
  constexpr uint32_t kWriters = 4;
  constexpr uint32_t kPerWriter = 1500;

  class Checker final : public ISndMsgHandler {
  public:
    void HandleMsg(const SndQueuedMsg& record) override {
      if (record.type != SndMsgType::SetRTPC) {
        return;
      }
      const auto& tagged = static_cast<const TaggedMsg&>(record);
      if (tagged.sequence != next[tagged.writer]) {
        ++outOfOrder;
      }
      next[tagged.writer] = tagged.sequence + 1;
      received.fetch_add(1);
    }
    uint32_t next[kWriters] = {};
    uint32_t outOfOrder = 0;
    std::atomic<uint32_t> received{0};
  } checker;

  std::atomic<bool> stop{false};
  plat::Thread audio;
  ASSERT_TRUE(audio.Start("audio", 0, [&]() -> uint32_t {
    queue.SetReaderThread(plat::CurrentThreadId());
    while (!stop.load()) {
      wake.Wait(2);
      queue.Drain(checker);
    }
    return 0;
  }));

  std::vector<plat::Thread> writers(kWriters);
  std::atomic<uint32_t> failures{0};
  for (uint32_t w = 0; w < kWriters; ++w) {
    ASSERT_TRUE(writers[w].Start("writer", 0, [&, w]() -> uint32_t {
      for (uint32_t i = 0; i < kPerWriter; ++i) {
        // Sizes vary so that records leave gaps at the ends of chunks.
        if (PostTagged(queue, w, i, kSmall + (i * 37 + w * 11) % 400) != SND_Success) {
          failures.fetch_add(1);
        }
        if (i % 25 == 24) {
          queue.RenderAudio();
        }
      }
      return 0;
    }));
  }
  for (plat::Thread& writer : writers) {
    ASSERT_TRUE(writer.Join(120000));
  }
  queue.RenderAudio();
  for (int spins = 0; spins < 60000 && checker.received.load() < kWriters * kPerWriter; ++spins) {
    wake.Set();
    plat::Sleep(1);
  }
  stop.store(true);
  wake.Set();
  ASSERT_TRUE(audio.Join(60000));

  EXPECT_EQ(failures.load(), 0u);
  EXPECT_EQ(checker.received.load(), kWriters * kPerWriter);
  EXPECT_EQ(checker.outOfOrder, 0u);
  EXPECT_EQ(queue.GetNumChunks(), 2u) << "game threads never grow the ring past its maximum";
}

// A callback that runs on the audio thread while the ring is full at its maximum posts
// a record: waiting would wait for this very thread's drain.
TEST_F(CSndMsgQueueTest, AnAudioThreadPostAtTheMaximumDoesNotWaitForItsOwnDrain) {
  ASSERT_EQ(queue.Init(2 * CSndMsgQueue::kChunkSize), SND_Success);
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(PostTagged(queue, 0, i, kLarge), SND_Success); // both chunks nearly full
  }
  queue.RenderAudio();

  class PostingCallback final : public ISndMsgHandler {
  public:
    explicit PostingCallback(CSndMsgQueue& queue) : m_queue(queue) {}
    void HandleMsg(const SndQueuedMsg& record) override {
      if (record.type == SndMsgType::SetRTPC && static_cast<const TaggedMsg&>(record).sequence == 0) {
        postResult = PostTagged(m_queue, 1, 99, kLarge);
      }
    }
    SNDRESULT postResult = SND_Fail;

  private:
    CSndMsgQueue& m_queue;
  } callback(queue);

  plat::Thread audio;
  ASSERT_TRUE(audio.Start("audio", 0, [&]() -> uint32_t {
    queue.SetReaderThread(plat::CurrentThreadId());
    queue.Drain(callback);
    return 0;
  }));
  ASSERT_TRUE(audio.Join(30000)) << "the audio thread is stuck on its own drain";
  EXPECT_EQ(callback.postResult, SND_Success);
  EXPECT_EQ(queue.GetNumChunks(), 3u);

  // The callback's record waits for the next frame.
  Recorder recorder;
  queue.RenderAudio();
  queue.Drain(recorder);
  EXPECT_EQ(recorder.sequences, std::vector<uint32_t>{99});
}

} // namespace

namespace {

// The bank thread finishes its unloads through the audio thread, which may have stopped
// for good: its record and the frame's end go in even with the ring full at its maximum.
TEST_F(CSndMsgQueueTest, APostWithoutWaitingGrowsAFullRingAndClosesTheFrame) {
  ASSERT_EQ(queue.Init(2 * CSndMsgQueue::kChunkSize), SND_Success);
  queue.SetWakeEvent(&wake);
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(PostTagged(queue, 0, i, kLarge), SND_Success); // both chunks nearly full
  }
  TaggedMsg record{};
  record.type = SndMsgType::SetRTPC;
  record.sequence = 7;
  SNDRESULT result = SND_Fail;
  plat::Thread bank;
  ASSERT_TRUE(bank.Start("bank", 0, [&]() -> uint32_t {
    result = queue.PostAndRenderWithoutWaiting(record, kLarge);
    return 0;
  }));
  ASSERT_TRUE(bank.Join(30000)) << "the post waits for a drain nobody does";
  EXPECT_EQ(result, SND_Success);
  EXPECT_GT(queue.GetNumChunks(), 2u);
  EXPECT_EQ(queue.GetEndOfFramesWritten(), 1u);
  EXPECT_EQ(wake.Wait(0), plat::WaitResult::Signaled);

  Recorder recorder;
  queue.Drain(recorder);
  EXPECT_EQ(recorder.sequences, (std::vector<uint32_t>{0, 1, 2, 3, 7}));
  EXPECT_EQ(queue.PostAndRenderWithoutWaiting(record, 4), SND_InvalidParameter);
}

} // namespace

namespace {

// Once the audio thread has stopped for good nothing drains the ring: a writer that
// waits for room gives up when the queue closes, and every later write is refused, the
// reader's own and the bank thread's too. What was queued stays to be given back; Init
// opens the queue again.
TEST_F(CSndMsgQueueTest, AClosedQueueReleasesAWaitingWriterAndRefusesEveryWrite) {
  ASSERT_EQ(queue.Init(2 * CSndMsgQueue::kChunkSize), SND_Success);
  queue.SetWakeEvent(&wake);
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(PostTagged(queue, 0, i, kLarge), SND_Success); // both chunks nearly full
  }
  SNDRESULT waited = SND_Success;
  quill::test::Returned returned;
  std::thread writer([&] {
    waited = PostTagged(queue, 1, 4, kLarge);
    returned.Signal();
  });
  // A blocked writer wakes the reader before it waits.
  ASSERT_EQ(wake.Wait(60000), plat::WaitResult::Signaled) << "the writer never found the ring full";
  queue.Close();
  returned.ExpectWithin("a writer waiting for room in a closed queue");
  writer.join();
  EXPECT_EQ(waited, SND_Fail);
  EXPECT_TRUE(queue.IsClosed());

  // Room or not, nothing goes in: a small record would still fit the last chunk.
  EXPECT_EQ(PostTagged(queue, 0, 5, kSmall), SND_Fail);
  TaggedMsg record{};
  record.type = SndMsgType::SetRTPC;
  EXPECT_EQ(queue.PostAndRenderWithoutWaiting(record, kSmall), SND_Fail);
  const SndSoundPosition position{};
  EXPECT_EQ(queue.PostMultiplePositions(5, &position, 1, MultiPositionType_MultiSources), SND_Fail);
  queue.SetReaderThread(plat::CurrentThreadId());
  EXPECT_EQ(PostTagged(queue, 0, 6, kLarge), SND_Fail) << "the reader's own post grows a closed ring";
  queue.SetReaderThread(0);
  quill::test::ExpectReturns("RenderAudio on a closed queue",
                             [&] { EXPECT_EQ(queue.RenderAudio(), SND_Success); });
  EXPECT_EQ(queue.GetEndOfFramesWritten(), 0u);
  EXPECT_EQ(queue.GetNumChunks(), 2u);

  Recorder walker;
  queue.ForEachQueued(walker);
  EXPECT_EQ(walker.sequences, (std::vector<uint32_t>{0, 1, 2, 3}));

  queue.Term();
  ASSERT_EQ(queue.Init(2 * CSndMsgQueue::kChunkSize), SND_Success);
  EXPECT_FALSE(queue.IsClosed());
  EXPECT_EQ(PostTagged(queue, 0, 7, kSmall), SND_Success);
}

} // namespace
