#include "engine/core/ApplicationShell.h"
#include "engine/core/CGame.h"
#include "platform/window/InstanceAddress.h"
#include "platform/window/VideoBackend.h"
#include "platform/window/Window.h"
#include "support/engine/RecordingState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A run of the program leaves nothing in the shared folder: the lock that makes its
// window findable by a second start is there while it runs and gone once it ends.
TEST(ShellLockFileTest, ARunLeavesNoLockFileBehind) {
  setenv("QUILL_VIDEO", "headless", 1);
  const std::string className = "QuillShellLockTest-" + std::to_string(getpid());
  GameShellConfig config;
  config.className = className;
  const std::string lockPath =
      plat::MakeInstanceAddress(config.className, config.title, plat::CurrentVideoBackend()).lockPath;

  std::vector<std::string> log;
  quill::test::RecordingState state{"S", log};
  bool heldWhileRunning = false;
  state.onEnter = [&] {
    heldWhileRunning = access(lockPath.c_str(), F_OK) == 0;
    CGame::GetInstance()->GetWindow()->Post(plat::WindowMessageType::Close);
  };
  ASSERT_EQ(GameMain(&state, config), 0);
  EXPECT_TRUE(heldWhileRunning) << lockPath;
  EXPECT_NE(access(lockPath.c_str(), F_OK), 0) << lockPath << " is left behind";
}

} // namespace
