// The game's sound manager over the real engine and a real sample tree whose streamed
// music file cannot be played: missing, a folder in its place, or cut short while the
// music plays. The engine only ends that sound; the game says so once, naming the file,
// and goes on (its banks load, its shut-down ends).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/FileNotice.h"
#include "engine/sound/CSoundEngineApi.h"
#include "engine/sound/CSoundManager.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/engine/ScopedGameServices.h"
#include "tools/sound/SampleBanks.h"

namespace {

namespace fs = std::filesystem;

// The music of cue code 66, streamed from its own file.
constexpr std::uint32_t kStreamedMusicCue = 66;

struct StreamedFileCase {
  const char* name;
  // Shapes the file before the music is posted, or (`whilePlaying`) once it plays.
  std::function<void(const fs::path& file)> shape;
  bool whilePlaying;
  const char* why;
};

void PrintTo(const StreamedFileCase& c, std::ostream* os) {
  *os << c.name;
}

class SoundManagerStreamedFile : public ::testing::TestWithParam<StreamedFileCase> {
protected:
  void SetUp() override { ClearNotedUnusableFiles(); }
  // What the game said is process-wide: the next test starts without it.
  void TearDown() override { ClearNotedUnusableFiles(); }

  // The game's frames, one batch each.
  static void Frames(CSoundEngineApi& api, int count) {
    for (int frame = 0; frame < count; ++frame) {
      ASSERT_EQ(api.RenderAudio(), SND_Success);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

TEST_P(SoundManagerStreamedFile, IsSaidOnceWithTheFilesNameAndTheGamePlaysOn) {
  const StreamedFileCase& c = GetParam();
  quill::test::TempDir bin;
  std::string error;
  ASSERT_TRUE(quill::tools::WriteSampleBanks(bin.Path(), error)) << error;
  const std::string name = quill::tools::SampleStreamedMusicFileName();
  const fs::path file = bin.Path() / name;
  const quill::test::ScopedWorkingDir working(bin.Path());
  const quill::test::ScopedEnv audio("QUILL_AUDIO", ("wav:" + (bin.Path() / "heard.wav").string()).c_str());

  CSoundEngineApi api;
  const quill::test::ScopedGameServices services{quill::test::WithSoundEngine(&api)};
  CSoundManager manager;
  manager.Start();
  ASSERT_NE(manager.MainBankId(), 0u);
  if (!c.whilePlaying) {
    c.shape(file);
  }
  manager.PlaySound(kStreamedMusicCue, 0);
  Frames(api, 30);
  if (c.whilePlaying) {
    EXPECT_EQ(NotedUnusableFiles(), std::vector<std::string>{}) << "nothing is wrong before the cut";
    c.shape(file);
  }
  Frames(api, 60);
  // Asked for again, the file is not said again.
  manager.PlaySound(kStreamedMusicCue, 0);
  Frames(api, 30);
  EXPECT_EQ(NotedUnusableFiles(), std::vector<std::string>{"quillmere: " + name + ": " + c.why +
                                                           "; the game plays on without that sound"});
  manager.Shutdown();
  EXPECT_FALSE(api.IsInitialized());
}

const StreamedFileCase kStreamedFileCases[] = {
    {"Missing", [](const fs::path& f) { fs::remove(f); }, false, "no such file"},
    {"AFolderInItsPlace",
     [](const fs::path& f) {
       fs::remove(f);
       fs::create_directory(f);
     },
     false, "Is a directory"},
    {"CutWhileItPlays", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 4); }, true,
     "cut short while it played"},
};

INSTANTIATE_TEST_SUITE_P(Shapes, SoundManagerStreamedFile, ::testing::ValuesIn(kStreamedFileCases),
                         [](const ::testing::TestParamInfo<StreamedFileCase>& info) {
                           return info.param.name;
                         });

} // namespace
