/*
 * Plays an intro through the platform's video graph with a FakeVideo in place, and compares what
 * the fake recorded with the steps taken. PlayIntro creates the graph, takes its interfaces into a
 * Player and runs to completion, handing back the first failing result. A FakeVideo has to exist
 * before CreateVideoGraph is called, because a graph created without one belongs to the real
 * player. The fixture supplies the working folder and a 16-byte AVI stub, which the fake plays and
 * the real player reports as damaged.
 */
#include "platform/video/FakeVideo.h"

#include "platform/video/VideoGraph.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using plat::FakeVideo;
using plat::FakeVideoCall;
using plat::VideoResult;
using quill::test::ScopedWorkingDir;
using quill::test::TempDir;

constexpr char16_t kIntro[] = u"../Resources/Videos/QMR.avi";

// The intro's graph and what it took from it, released in the order the intro does.
struct Player {
  // Members are destroyed in reverse order of declaration: window, position, events, control, then
  // graph. Moving one changes the release order wherever a test lets the Player go out of scope.
  std::unique_ptr<plat::VideoGraph> graph;
  std::unique_ptr<plat::VideoControl> control;
  std::unique_ptr<plat::VideoEvents> events;
  std::unique_ptr<plat::VideoPosition> position;
  std::unique_ptr<plat::VideoWindow> window;
};

// The intro's steps up to the end of the video; the first failure ends them.
VideoResult PlayIntro(Player& p, bool fullScreen, std::int32_t* event) {
  // r carries the first failure past every later guard, so the steps after it are skipped and
  // their pointers stay null.
  VideoResult r = plat::CreateVideoGraph(p.graph);
  if (plat::Succeeded(r))
    r = p.graph->QueryControl(p.control);
  if (plat::Succeeded(r))
    r = p.graph->QueryEvents(p.events);
  if (plat::Succeeded(r))
    r = p.graph->QueryPosition(p.position);
  if (plat::Succeeded(r))
    r = p.graph->RenderFile(kIntro);
  if (plat::Succeeded(r))
    r = p.graph->QueryWindow(p.window);
  // Full screen replaces the owner, style and position steps, so those values stay zero in the
  // fake in that mode.
  if (plat::Succeeded(r) && fullScreen)
    r = p.window->SetFullScreenMode(true);
  if (plat::Succeeded(r) && !fullScreen)
    r = p.window->SetOwner(0x5150);
  if (plat::Succeeded(r) && !fullScreen)
    r = p.window->SetWindowStyle(0x44000000);
  if (plat::Succeeded(r) && !fullScreen)
    r = p.window->SetWindowPosition(0, 0, 1024, 768);
  if (plat::Succeeded(r))
    r = p.control->Run();
  if (plat::Succeeded(r))
    r = p.events->WaitForCompletion(0xFFFFFFFF, *event);
  return r;
}

class FakeVideoTest : public testing::Test {
protected:
  // The resource tree beside the working folder "Bin", made before the folder is entered.
  static std::filesystem::path Tree(TempDir& dir) {
    std::filesystem::create_directories(dir / "Bin");
    // The explicit length keeps the embedded zero bytes; without it the string would end after
    // five bytes, at the first \0.
    dir.Write("Resources/Videos/QMR.avi", std::string("RIFF\x10\0\0\0AVI LIST", 16));
    return dir / "Bin";
  }

  TempDir dir_;
  // Must stay below dir_: Tree uses dir_ while cwd_ is being initialised, and cwd_ is destroyed
  // first.
  ScopedWorkingDir cwd_{Tree(dir_)};
};

TEST_F(FakeVideoTest, AnExistingFilePlaysToItsEndInTheWindowOrFullScreen) {
  for (const bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
    FakeVideo fake;
    // The stub has no pictures to time, so the length is scripted here. 12.5 is exact in binary,
    // which lets the test compare doubles with EXPECT_EQ.
    fake.SetDuration(12.5);
    Player player;
    std::int32_t event = 0;
    ASSERT_EQ(PlayIntro(player, fullScreen, &event), VideoResult::Ok);
    EXPECT_EQ(event, plat::kVideoEventComplete);
    EXPECT_EQ(fake.RenderedPaths(), std::vector<std::u16string>{kIntro});
    EXPECT_EQ(fake.FullScreen(), fullScreen);
    EXPECT_EQ(fake.Owner(), fullScreen ? 0u : 0x5150u);
    EXPECT_EQ(fake.WindowStyle(), fullScreen ? 0u : 0x44000000u);
    const plat::FakeVideoPlacement client{0, 0, 1024, 768};
    EXPECT_EQ(fake.Placement(), fullScreen ? plat::FakeVideoPlacement{} : client);
    double seconds = 0;
    EXPECT_EQ(player.position->Duration(seconds), VideoResult::Ok);
    EXPECT_EQ(seconds, 12.5);
    EXPECT_EQ(fake.CountCalls(FakeVideoCall::Run), 1u);
    EXPECT_EQ(fake.CountCalls(FakeVideoCall::WaitForCompletion), 1u);

    // Leaving full screen, then the release in the intro's order.
    if (fullScreen) {
      EXPECT_EQ(player.window->SetFullScreenMode(false), VideoResult::Ok);
      EXPECT_FALSE(fake.FullScreen());
    }
    EXPECT_EQ(fake.LiveGraphs(), 1);
    player.window.reset();
    player.position.reset();
    player.events.reset();
    player.control.reset();
    // Interfaces do not count as graphs: with all four released the count is still 1, and it drops
    // only with the graph itself.
    EXPECT_EQ(fake.LiveGraphs(), 1);
    player.graph.reset();
    EXPECT_EQ(fake.LiveGraphs(), 0);
  }
}

TEST_F(FakeVideoTest, EachStepFailsAsScriptedAndStopsThePath) {
  struct Case {
    FakeVideoCall call;
    bool fullScreen;
    VideoResult result;
  };
  // Rows follow PlayIntro's call order. Only SetFullScreenMode needs fullScreen true; with false
  // that step is skipped, the scripted failure never happens and PlayIntro returns Ok.
  const Case cases[] = {
      {FakeVideoCall::CreateGraph, false, VideoResult::OutOfMemory},
      {FakeVideoCall::QueryControl, false, VideoResult::Failed},
      {FakeVideoCall::QueryEvents, false, VideoResult::Failed},
      {FakeVideoCall::QueryPosition, false, VideoResult::Failed},
      {FakeVideoCall::RenderFile, false, VideoResult::CannotRender},
      {FakeVideoCall::QueryWindow, false, VideoResult::Failed},
      {FakeVideoCall::SetFullScreenMode, true, VideoResult::Failed},
      {FakeVideoCall::SetOwner, false, VideoResult::Failed},
      {FakeVideoCall::SetWindowStyle, false, VideoResult::InvalidParam},
      {FakeVideoCall::SetWindowPosition, false, VideoResult::Failed},
      {FakeVideoCall::Run, false, VideoResult::Failed},
      {FakeVideoCall::WaitForCompletion, false, VideoResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    FakeVideo fake;
    fake.FailCall(c.call, c.result);
    Player player;
    std::int32_t event = 0;
    EXPECT_EQ(PlayIntro(player, c.fullScreen, &event), c.result);
    EXPECT_LT(static_cast<int>(c.result), 0);
    EXPECT_EQ(event, 0);
    // The failing call was the last one made.
    ASSERT_FALSE(fake.Calls().empty());
    EXPECT_EQ(fake.Calls().back(), c.call);
    EXPECT_EQ(fake.CountCalls(c.call), 1u);
  }
}

TEST_F(FakeVideoTest, AMissingFileStillFailsAndGraphsMadeWithoutTheFakeAreNotIts) {
  std::unique_ptr<plat::VideoGraph> before;
  ASSERT_EQ(plat::CreateVideoGraph(before), VideoResult::Ok);
  {
    // The inner block bounds the fake's lifetime: one graph is made before it, one during it and
    // one after it.
    FakeVideo fake;
    std::unique_ptr<plat::VideoGraph> graph;
    ASSERT_EQ(plat::CreateVideoGraph(graph), VideoResult::Ok);
    EXPECT_EQ(graph->RenderFile(u"../Resources/Videos/Missing.avi"), VideoResult::FileNotFound);
    EXPECT_EQ(graph->RenderFile(u""), VideoResult::InvalidParam);
    // Nothing rendered: nothing runs, and waiting answers at once.
    std::unique_ptr<plat::VideoControl> control;
    std::unique_ptr<plat::VideoEvents> events;
    ASSERT_EQ(graph->QueryControl(control), VideoResult::Ok);
    ASSERT_EQ(graph->QueryEvents(events), VideoResult::Ok);
    std::int32_t event = 0;
    EXPECT_EQ(control->Run(), VideoResult::NotConnected);
    EXPECT_EQ(events->WaitForCompletion(0xFFFFFFFF, event), VideoResult::WrongState);
    // A graph made before the fake is not its: the real player finds the file cut short.
    EXPECT_EQ(before->RenderFile(kIntro), VideoResult::Damaged);
  }
  std::unique_ptr<plat::VideoGraph> after;
  ASSERT_EQ(plat::CreateVideoGraph(after), VideoResult::Ok);
  // The fake is gone by now, so the stub it could play gives Damaged again, just as it did for the
  // earlier graph.
  EXPECT_EQ(after->RenderFile(kIntro), VideoResult::Damaged);
}

} // namespace
