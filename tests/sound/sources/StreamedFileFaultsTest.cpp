// A streamed sound whose file cannot be played as its bank says, in a real file tree
// read by the engine's own blocking hook: missing, a folder in its place, empty, shorter
// than its header says, or cut short while it streams. The sound ends cleanly: its
// end-of-event callback comes once, no voice is left, and the file is closed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "../pipeline/lower/SampleEngineFixture.h"
#include "platform/system/CodePage.h"
#include "support/TempDir.h"
#include "support/sound/BankEngineFixture.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;
namespace fs = std::filesystem;

// Open descriptors of this process that name `file`.
int OpenDescriptorsOf(const fs::path& file) {
  int count = 0;
  std::error_code ec;
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link;
    const fs::path target = fs::read_symlink(fd.path(), link);
    count += !link && target == file ? 1 : 0;
  }
  return count;
}

void CutTo(const fs::path& file, uintmax_t size) {
  fs::resize_file(file, size);
}

struct StreamedFileCase {
  const char* name;
  // Shapes the file before the post; `started` after the sound was first heard.
  std::function<void(const fs::path& file)> before;
  std::function<void(const fs::path& file)> started;
};

void PrintTo(const StreamedFileCase& c, std::ostream* os) {
  *os << c.name;
}

// The sample banks in a file tree of the test's own, read through the engine's hook.
class StreamedFileTree : public SampleEngineFixture {
protected:
  void SetUp() override {
    SampleEngineFixture::SetUp();
    std::string error;
    ASSERT_TRUE(qt::WriteSampleBanks(tree.Path(), error)) << error;
    ASSERT_EQ(hook.SetBasePath(plat::Utf8ToUtf16(tree.Path().string() + "/").c_str()), SND_Success);
    LoadInitBank();
    SndUniqueID mainID = 0;
    ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, mainID), SND_Success);
    g_pAudioMgr->Stop();
  }

  fs::path StreamedFile() const { return tree.Path() / qt::SampleStreamedMusicFileName(); }

  static void CountEnds(SndCallbackType type, SndCallbackInfo* info) {
    if (type == SndCallback_EndOfEvent) {
      static_cast<std::atomic<int>*>(info->pCookie)->fetch_add(1);
    }
  }

  TempDir tree;
};

class StreamedFileFaults : public StreamedFileTree, public ::testing::WithParamInterface<StreamedFileCase> {};

TEST_P(StreamedFileFaults, TheSoundEndsOnceLeavesNoVoiceAndClosesTheFile) {
  const StreamedFileCase& c = GetParam();
  const fs::path file = StreamedFile();
  if (c.before) {
    c.before(file);
  }
  std::atomic<int> ends{0};
  const SndPlayingID id = SND::SoundEngine::PostEvent(qt::SampleStreamedMusicEventID(), kGameObject,
                                                      SndCallback_EndOfEvent, &CountEnds, &ends);
  ASSERT_NE(id, 0u);
  if (c.started) {
    ASSERT_TRUE(FramesUntilHeard(2000)) << "the stream played before it was cut";
    c.started(file);
  }
  for (int i = 0; i < 4000 && (ends.load() == 0 || PlayingVoices() != 0); ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(ends.load(), 1) << "the end-of-event callback";
  EXPECT_EQ(PlayingVoices(), 0u);
  // The I/O thread closes the file when it lets the stream go.
  EXPECT_TRUE(Eventually([&] { return OpenDescriptorsOf(file) == 0; })) << "the stream's file is still open";
  // The engine plays on: a sound from the bank is heard afterwards.
  capture.ClearRecords();
  ASSERT_NE(SND::SoundEngine::PostEvent(EventOf(qt::SampleSoundKind::Effect), kGameObject), 0u);
  EXPECT_TRUE(FramesUntilHeard(200));
}

const StreamedFileCase kStreamedFileCases[] = {
    {"Missing", [](const fs::path& f) { fs::remove(f); }, nullptr},
    {"AFolderInItsPlace",
     [](const fs::path& f) {
       fs::remove(f);
       fs::create_directory(f);
     },
     nullptr},
    {"Empty", [](const fs::path& f) { CutTo(f, 0); }, nullptr},
    {"HeaderOnly", [](const fs::path& f) { CutTo(f, 64); }, nullptr},
    {"ShorterThanItsHeaderSays", [](const fs::path& f) { CutTo(f, fs::file_size(f) / 3); }, nullptr},
    {"CutWhileItStreams", nullptr, [](const fs::path& f) { CutTo(f, fs::file_size(f) / 4); }},
    {"EmptiedWhileItStreams", nullptr, [](const fs::path& f) { CutTo(f, 0); }},
};

INSTANTIATE_TEST_SUITE_P(Shapes, StreamedFileFaults, ::testing::ValuesIn(kStreamedFileCases),
                         [](const ::testing::TestParamInfo<StreamedFileCase>& info) {
                           return info.param.name;
                         });

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

struct NearTheEndSeek {
  const char* name;
  std::function<SNDRESULT(SndUniqueID event)> seek;
};

void PrintTo(const NearTheEndSeek& c, std::ostream* os) {
  *os << c.name;
}

// The looping streamed music is sought to the last bytes of its file, or past them,
// while it streams: it keeps playing its loop and ends once when stopped.
class StreamedSeekNearTheEnd : public StreamedFileTree,
                               public ::testing::WithParamInterface<NearTheEndSeek> {};

TEST_P(StreamedSeekNearTheEnd, KeepsLoopingAndEndsOnceWhenStopped) {
  const NearTheEndSeek& c = GetParam();
  std::atomic<int> ends{0};
  const SndUniqueID event = qt::SampleStreamedMusicEventID();
  const SndPlayingID id =
      SND::SoundEngine::PostEvent(event, kGameObject, SndCallback_EndOfEvent, &CountEnds, &ends);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(FramesUntilHeard(2000));
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(c.seek(event), SND_Success);
    capture.ClearRecords();
    EXPECT_TRUE(FramesUntilHeard(2000)) << "heard after seek " << round;
    EXPECT_EQ(ends.load(), 0) << "a looping sound ended on its own";
  }
  SND::SoundEngine::StopPlayingID(id);
  for (int i = 0; i < 4000 && (ends.load() == 0 || PlayingVoices() != 0); ++i) {
    Frame();
  }
  EXPECT_EQ(ends.load(), 1);
  EXPECT_EQ(PlayingVoices(), 0u);
  EXPECT_TRUE(Eventually([&] { return OpenDescriptorsOf(StreamedFile()) == 0; }));
}

// The music is two seconds long.
const NearTheEndSeek kNearTheEndSeeks[] = {
    {"LastMillisecond", [](SndUniqueID e) { return SND::SoundEngine::SeekOnEvent(e, 5, int32_t{1999}); }},
    {"AtTheEnd", [](SndUniqueID e) { return SND::SoundEngine::SeekOnEvent(e, 5, int32_t{2000}); }},
    {"PastTheEnd", [](SndUniqueID e) { return SND::SoundEngine::SeekOnEvent(e, 5, int32_t{2600}); }},
    {"LastThousandth", [](SndUniqueID e) { return SND::SoundEngine::SeekOnEvent(e, 5, 0.999f); }},
    {"WholeFraction", [](SndUniqueID e) { return SND::SoundEngine::SeekOnEvent(e, 5, 1.0f); }},
    {"LastMillisecondToTheNearestMarker",
     [](SndUniqueID e) { return SND::SoundEngine::SeekOnEvent(e, 5, int32_t{1999}, true); }},
};

INSTANTIATE_TEST_SUITE_P(Positions, StreamedSeekNearTheEnd, ::testing::ValuesIn(kNearTheEndSeeks),
                         [](const ::testing::TestParamInfo<NearTheEndSeek>& info) {
                           return info.param.name;
                         });

} // namespace
} // namespace quill::test
