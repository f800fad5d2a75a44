#include "platform/video/VideoGraph.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using plat::VideoResult;
using quill::test::ScopedWorkingDir;
using quill::test::TempDir;

int Code(VideoResult result) {
  return static_cast<int>(result);
}

// The intro's own steps, run in its working folder beside the resource tree.
class VideoGraphTest : public testing::Test {
protected:
  VideoGraphTest() { std::filesystem::create_directories(dir_ / "Bin"); }

  TempDir dir_;
};

TEST_F(VideoGraphTest, RenderingFailsWithANegativeCodeThatSaysWhy) {
  dir_.Write("Resources/Videos/QMR.avi", std::string("RIFF\x10\0\0\0AVI LIST", 16));
  const ScopedWorkingDir cwd(dir_ / "Bin");
  struct Case {
    std::u16string path;
    VideoResult expected;
  };
  // The file there is an AVI file cut inside its header.
  const Case cases[] = {
      {u"../Resources/Videos/QMR.avi", VideoResult::Damaged},
      {u"../resources/videos/qmr.AVI", VideoResult::Damaged}, // any spelling of the tree
      {u"../Resources/Videos/Missing.avi", VideoResult::FileNotFound},
      {u"../NoFolder/QMR.avi", VideoResult::FileNotFound},
      {u"", VideoResult::InvalidParam},
  };
  for (const Case& c : cases) {
    std::unique_ptr<plat::VideoGraph> graph;
    ASSERT_EQ(plat::CreateVideoGraph(graph), VideoResult::Ok);
    const VideoResult result = graph->RenderFile(c.path);
    EXPECT_EQ(result, c.expected);
    EXPECT_LT(Code(result), 0);
  }
}

TEST_F(VideoGraphTest, WithNothingRenderedEveryStepFailsAndNothingWaits) {
  std::unique_ptr<plat::VideoGraph> graph;
  ASSERT_EQ(plat::CreateVideoGraph(graph), VideoResult::Ok);
  std::unique_ptr<plat::VideoControl> control;
  std::unique_ptr<plat::VideoEvents> events;
  std::unique_ptr<plat::VideoPosition> position;
  std::unique_ptr<plat::VideoWindow> window;
  ASSERT_EQ(graph->QueryControl(control), VideoResult::Ok);
  ASSERT_EQ(graph->QueryEvents(events), VideoResult::Ok);
  ASSERT_EQ(graph->QueryPosition(position), VideoResult::Ok);
  ASSERT_EQ(graph->QueryWindow(window), VideoResult::Ok);

  double seconds = 1;
  std::int32_t event = 1;
  const VideoResult results[] = {
      window->SetFullScreenMode(true),
      window->SetOwner(0x1234),
      window->SetWindowStyle(0x44000000),
      window->SetWindowPosition(0, 0, 1024, 768),
      position->Duration(seconds),
      control->Run(),
      // Would wait for ever on a graph that plays nothing; answers at once instead.
      events->WaitForCompletion(0xFFFFFFFF, event),
  };
  for (const VideoResult result : results) {
    EXPECT_LT(Code(result), 0);
  }
  EXPECT_EQ(results[0], VideoResult::NotConnected);
  EXPECT_EQ(results[5], VideoResult::NotConnected);
  EXPECT_EQ(results[6], VideoResult::WrongState);
  EXPECT_EQ(event, 0);
  EXPECT_EQ(control->Stop(), VideoResult::Ok);

  // The graph first: the interfaces taken from it stay usable.
  graph.reset();
  EXPECT_EQ(window->SetOwner(1), VideoResult::NotConnected);
}

} // namespace
