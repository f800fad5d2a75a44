#include "engine/core/CGame.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CSplashScreenState.h"
#include "flow/states/CVideoState.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/ByteWriter.h"
#include "platform/system/MessageBox.h"
#include "platform/video/FakeVideo.h"
#include "platform/video/VideoEvents.h"
#include "platform/video/VideoPlaybackWatch.h"
#include "support/WrittenOnce.h"
#include "support/flow/FrontEndFixture.h"
#include "support/platform/VideoClips.h"
#include "tools/menus/SampleIntroClip.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quill::test {
namespace {

using Call = plat::FakeVideoCall;
using quill::test::BadVideo;
using quill::test::BadVideos;

// The game started on the intro video, as the program starts it.
class VideoStateTest : public FrontEndTest {
protected:
  void TearDown() override {
    fake_.reset();
    FrontEndTest::TearDown();
  }

  // The options file: the given screen part, padded to `size` bytes with the rest of a
  // record (volumes 70, gamma 40, choices 1, 1, 0).
  void WriteOptions(std::int64_t width, std::int64_t height, std::uint8_t windowed, std::size_t size = 42) {
    plat::ByteWriter w;
    for (std::int32_t v : {70, 70, 70, 70, 40}) {
      w.I32(v);
    }
    w.U32(static_cast<std::uint32_t>(width)).U32(static_cast<std::uint32_t>(height)).U8(windowed).U8(1);
    w.I32(1).I32(1).I32(0);
    std::string bytes(reinterpret_cast<const char*>(w.Data().data()), w.Data().size());
    bytes.resize(size, '\0');
    dir_.Write("Resources/Saves/OptionsSave.bin", bytes);
  }
  void WriteVideo() { dir_.Write("Resources/Videos/QMR.avi", "RIFF....AVI "); }

  // Starts on the video and gives back what it printed.
  std::string StartOnVideo() {
    plat::ClearRecordedMessageBoxes();
    ::testing::internal::CaptureStdout();
    Start(&CVideoState::GetInstance());
    return ::testing::internal::GetCapturedStdout();
  }

  void ExpectLeftForTheSplash() {
    EXPECT_EQ(game_->TopState(), &CSplashScreenState::GetInstance());
    EXPECT_EQ(game_->States().size(), 1u);
    EXPECT_FALSE(CVideoState::GetInstance().IsPlaying());
    EXPECT_FALSE(CFrontEndFlow::GetInstance().IsVideoPlaying());
    EXPECT_FALSE(CVideoState::GetInstance().HasPlayer()) << "the player is freed";
  }

  std::optional<plat::FakeVideo> fake_;
};

TEST_F(VideoStateTest, IsTheIntroRoleOfTheFlow) {
  EXPECT_EQ(CFrontEndFlow::GetInstance().RoleOf(&CVideoState::GetInstance()), IGameFlow::Role::Video);
}

// A file the real player cannot play fails the render step with its reason's code,
// and the splash follows at once.
class BadVideoFile : public VideoStateTest, public ::testing::WithParamInterface<BadVideo> {};

TEST_P(BadVideoFile, PrintsTheRenderLineAndTheSplashFollows) {
  const BadVideo& k = GetParam();
  if (k.bytes) {
    dir_.Write("Resources/Videos/QMR.avi", std::string(k.bytes->begin(), k.bytes->end()));
  }
  EXPECT_EQ(StartOnVideo(),
            "Failed to render Filter Graph HR: " + std::to_string(static_cast<int>(k.result)) + "\n");
  ExpectLeftForTheSplash();
  EXPECT_FALSE(game_->IsFullScreen());
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BadVideoFile, ::testing::ValuesIn(BadVideos()),
                         [](const auto& info) { return std::string(info.param.name); });

// The sample tree's intro, played through the real player headless: all of its
// pictures, to its end, in the game window or full screen as the options say; then the
// splash, and a saved full-screen mode comes in.
TEST_F(VideoStateTest, PlaysTheSampleIntroToItsEndThenTheSplash) {
  std::string error;
  ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleIntroClip, dir_.Path(), error)) << error;
  const tools::AviClip clip = tools::SampleIntroClip();
  const double length = static_cast<double>(clip.frames) / clip.framesPerSecond;
  for (const bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
    WriteOptions(800, 600, fullScreen ? 0 : 1);
    plat::VideoPlaybackWatch watch;
    EXPECT_EQ(StartOnVideo(), "");
    ExpectLeftForTheSplash();
    EXPECT_EQ(game_->IsFullScreen(), fullScreen);
    const std::vector<plat::VideoPlaybackRecord> records = watch.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, u"../Resources/Videos/QMR.avi");
    EXPECT_EQ(records[0].eventCode, plat::kVideoEventComplete);
    EXPECT_EQ(records[0].pictures, clip.frames);
    EXPECT_NEAR(records[0].position, length, 1e-9);
    EXPECT_NEAR(records[0].duration, length, 1e-9);
    EXPECT_EQ(records[0].width, clip.width);
    EXPECT_EQ(records[0].height, clip.height);
    EXPECT_FALSE(records[0].paced) << "headless";
    game_->Shutdown();
    started_ = false;
  }
}

struct AroundCase {
  const char* name;
  // What the player does while the intro plays (the intro takes the window's messages
  // from its first look at them).
  void (*act)(plat::Window& window);
  std::int32_t event;
  bool quitAfter;
};

class InputAroundTheIntro : public VideoStateTest, public ::testing::WithParamInterface<AroundCase> {};

// Keys and clicks while the real player plays the intro neither end it nor reach the
// splash after it; closing the window ends the video, the splash follows with the player
// freed, and the quit it leads to is left for the game's loop.
TEST_P(InputAroundTheIntro, OnlyACloseEndsItAndNothingReachesTheSplash) {
  const AroundCase& k = GetParam();
  const std::vector<std::uint8_t> clip = EncodeClip(QuarterClip(12));
  dir_.Write("Resources/Videos/QMR.avi", std::string(clip.begin(), clip.end()));
  plat::VideoPlaybackWatch watch;
  k.act(*window_);
  EXPECT_EQ(StartOnVideo(), "");
  ExpectLeftForTheSplash();
  const std::vector<plat::VideoPlaybackRecord> records = watch.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].eventCode, k.event);
  EXPECT_EQ(records[0].pictures, k.event == plat::kVideoEventComplete ? 12u : 0u);
  const std::vector<plat::WindowMessage> left = Drain();
  EXPECT_EQ(!left.empty() && left.back().type == plat::WindowMessageType::Quit, k.quitAfter);
  Feed().Key(plat::keys::Escape, false);
  Feed().Key(plat::keys::Space, false);
  Feed().MouseButton(0, false);
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    EXPECT_EQ(game_->TopState(), &CSplashScreenState::GetInstance()) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Acts, InputAroundTheIntro,
    ::testing::Values(AroundCase{"nothing", [](plat::Window&) {}, plat::kVideoEventComplete, false},
                      AroundCase{"left_click", [](plat::Window& w) { w.Input().MouseButton(0, true); },
                                 plat::kVideoEventComplete, false},
                      AroundCase{"escape",
                                 [](plat::Window& w) {
                                   w.Input().Key(plat::keys::Escape, true);
                                   w.Post(plat::WindowMessageType::KeyDown, plat::keys::Escape);
                                 },
                                 plat::kVideoEventComplete, false},
                      AroundCase{"space_with_repeats",
                                 [](plat::Window& w) {
                                   w.Input().Key(plat::keys::Space, true);
                                   for (int repeat = 0; repeat < 4; ++repeat) {
                                     w.Post(plat::WindowMessageType::KeyDown, plat::keys::Space,
                                            repeat == 0 ? 0 : plat::kKeyDetailRepeat);
                                   }
                                 },
                                 plat::kVideoEventComplete, false},
                      AroundCase{"close", [](plat::Window& w) { w.Post(plat::WindowMessageType::Close); },
                                 plat::kVideoEventUserAbort, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What leaving does with the screen part of the options file: a saved full-screen mode
// comes in at the saved size although the video never got its window; a file start-up
// refuses as too short (with its box), or a size it refuses, changes nothing. Either way
// the screen and the 2D scale the menus are laid out for agree.
TEST_F(VideoStateTest, SavedScreenOnTheRealPlayer) {
  struct Case {
    const char* name;
    std::int64_t width, height;
    std::uint8_t windowed;
    std::size_t size;
    bool fullScreen;
    std::int32_t width2, height2;
    bool errorBox;
  };
  const Case cases[] = {
      {"full_screen_800x600", 800, 600, 0, 42, true, 800, 600, false},
      {"full_screen_long_file", 800, 600, 0, 43, true, 800, 600, false},
      {"windowed_800x600", 800, 600, 1, 42, false, 800, 600, false},
      // Start-up refuses a short file with its box, screen part and all.
      {"screen_part_only", 1280, 720, 0, 29, false, 1024, 768, true},
      {"one_byte_short", 1280, 720, 0, 41, false, 1024, 768, true},
      {"empty_file", 800, 600, 0, 0, false, 1024, 768, true},
      {"zero_width", 0, 600, 0, 42, false, 1024, 768, false},
      {"negative_height", 800, -600, 0, 42, false, 1024, 768, false},
      {"too_wide", 16385, 600, 0, 42, false, 1024, 768, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WriteOptions(k.width, k.height, k.windowed, k.size);
    EXPECT_EQ(StartOnVideo(), "Failed to render Filter Graph HR: -3\n");
    ExpectLeftForTheSplash();
    EXPECT_EQ(game_->IsFullScreen(), k.fullScreen);
    EXPECT_EQ(game_->Width(), k.width2);
    EXPECT_EQ(game_->Height(), k.height2);
    EXPECT_EQ(game_->PresentParams().windowed, !k.fullScreen);
    EXPECT_EQ(!plat::RecordedMessageBoxes().empty(), k.errorBox);
    EXPECT_FLOAT_EQ(game_->Scale2DX(), static_cast<float>(game_->Width()) / 1024.0f);
    EXPECT_FLOAT_EQ(game_->Scale2DY(), static_cast<float>(game_->Height()) / 768.0f);
    if (k.fullScreen) {
      EXPECT_EQ(game_->PresentParams().backBufferWidth, static_cast<std::uint32_t>(k.width2));
    }
    game_->Shutdown();
    started_ = false;
  }
}

TEST_F(VideoStateTest, PlaysWindowedInTheGameWindow) {
  WriteVideo();
  fake_.emplace();
  EXPECT_EQ(StartOnVideo(), "");
  ExpectLeftForTheSplash();
  EXPECT_EQ(fake_->Calls(),
            (std::vector<Call>{Call::CreateGraph, Call::QueryControl, Call::QueryEvents, Call::QueryPosition,
                               Call::RenderFile, Call::QueryWindow, Call::SetOwner, Call::SetWindowStyle,
                               Call::SetWindowPosition, Call::Run, Call::WaitForCompletion}));
  EXPECT_EQ(fake_->RenderedPaths(), (std::vector<std::u16string>{u"../Resources/Videos/QMR.avi"}));
  EXPECT_EQ(fake_->Owner(), reinterpret_cast<std::uintptr_t>(window_));
  EXPECT_EQ(fake_->WindowStyle(), 0x44000000u);
  const plat::WindowRect client = window_->ClientRect();
  EXPECT_EQ(fake_->Placement(), (plat::FakeVideoPlacement{0, 0, client.Width(), client.Height()}));
  EXPECT_FALSE(fake_->FullScreen());
  EXPECT_EQ(fake_->LiveGraphs(), 0);
  EXPECT_FALSE(game_->IsFullScreen());
}

TEST_F(VideoStateTest, PlaysFullScreenAndRestoresTheSavedMode) {
  WriteVideo();
  WriteOptions(1280, 720, 0);
  fake_.emplace();
  EXPECT_EQ(StartOnVideo(), "");
  ExpectLeftForTheSplash();
  EXPECT_EQ(fake_->Calls(),
            (std::vector<Call>{Call::CreateGraph, Call::QueryControl, Call::QueryEvents, Call::QueryPosition,
                               Call::RenderFile, Call::QueryWindow, Call::SetFullScreenMode, Call::Run,
                               Call::WaitForCompletion, Call::SetFullScreenMode}));
  EXPECT_FALSE(fake_->FullScreen()) << "the video window left full screen";
  EXPECT_EQ(fake_->LiveGraphs(), 0);
  EXPECT_TRUE(game_->IsFullScreen());
  EXPECT_EQ(game_->Width(), 1280);
  EXPECT_EQ(game_->PresentParams().backBufferHeight, 720u);
}

// A saved screen size the device refuses (a file from a larger display), windowed as
// start-up applies it or full screen as the end of the video does: the game goes on
// drawing at its start size, and the menus after the video are fitted to that.
struct RefusedSavedSize {
  const char* name;
  std::uint8_t windowed;
};

void PrintTo(const RefusedSavedSize& k, std::ostream* os) {
  *os << k.name;
}

class VideoRefusedSavedSize : public VideoStateTest,
                              public ::testing::WithParamInterface<RefusedSavedSize> {};

TEST_P(VideoRefusedSavedSize, KeepsTheStartSizeDrawn) {
  WriteVideo();
  WriteOptions(12000, 9000, GetParam().windowed);
  fake_.emplace();
  StartOnVideo();
  ExpectLeftForTheSplash();
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "D3D Error");
  EXPECT_TRUE(game_->IsDeviceReady()) << "the frame is drawn";
  EXPECT_FALSE(game_->IsFullScreen());
  EXPECT_EQ(game_->Width(), 1024);
  EXPECT_EQ(game_->Height(), 768);
  EXPECT_EQ(game_->PresentParams().backBufferWidth, 1024u);
  EXPECT_EQ(game_->PresentParams().backBufferHeight, 768u);
  EXPECT_FLOAT_EQ(game_->Scale2DX(), 1.0f);
  EXPECT_FLOAT_EQ(game_->Scale2DY(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, VideoRefusedSavedSize,
                         ::testing::Values(RefusedSavedSize{"Windowed", 1},
                                           RefusedSavedSize{"FullScreen", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
  const char* name;
  Call call;
  std::uint8_t windowed;
  const char* line;
  std::size_t callsMade;
};

class VideoStepFailure : public VideoStateTest, public ::testing::WithParamInterface<FailCase> {};

// Each step that fails prints its line with its code and hands over to the splash; only
// what was obtained is released, and a saved full-screen mode still comes in.
TEST_P(VideoStepFailure, PrintsItsLineAndGoesOn) {
  const FailCase& k = GetParam();
  WriteVideo();
  WriteOptions(800, 600, k.windowed);
  fake_.emplace();
  fake_->FailCall(k.call, plat::VideoResult::Failed);
  EXPECT_EQ(StartOnVideo(), k.line);
  ExpectLeftForTheSplash();
  EXPECT_EQ(fake_->LiveGraphs(), 0);
  EXPECT_EQ(fake_->CountCalls(Call::Run), 0u);
  EXPECT_EQ(game_->IsFullScreen(), k.windowed == 0);
  const std::vector<Call> calls = fake_->Calls();
  ASSERT_GE(calls.size(), k.callsMade);
  EXPECT_EQ(calls[k.callsMade - 1], k.call);
  // Leaving full screen is asked of the video window only when it was obtained.
  const std::size_t fullScreenCalls = fake_->CountCalls(Call::SetFullScreenMode);
  const bool windowObtained = k.callsMade > 6;
  EXPECT_EQ(fullScreenCalls,
            k.windowed == 0 && windowObtained ? 2u : (k.call == Call::SetFullScreenMode ? 1u : 0u));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, VideoStepFailure,
    ::testing::Values(
        FailCase{"CreateGraph", Call::CreateGraph, 1, "Failed to create Filter Graph HR: -1\n", 1},
        FailCase{"QueryControl", Call::QueryControl, 1, "Failed to create Media Control HR: -1\n", 2},
        FailCase{"QueryEvents", Call::QueryEvents, 0, "Failed to create Media Event HR: -1\n", 3},
        FailCase{"QueryPosition", Call::QueryPosition, 1, "Failed to create Media Position HR: -1\n", 4},
        FailCase{"RenderFile", Call::RenderFile, 0, "Failed to render Filter Graph HR: -1\n", 5},
        FailCase{"QueryWindow", Call::QueryWindow, 0, "Failed to create Video Window HR: -1\n", 6},
        FailCase{"FullScreen", Call::SetFullScreenMode, 0, "Failed to make Full Screen HR: -1\n", 7},
        FailCase{"Owner", Call::SetOwner, 1, "Failed to set the owner HR: -1\n", 7},
        FailCase{"Style", Call::SetWindowStyle, 1, "Failed to set the window style HR: -1\n", 8},
        FailCase{"Position", Call::SetWindowPosition, 1, "Failed to set the video size HR: -1\n", 9}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
