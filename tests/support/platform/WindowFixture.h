#pragma once

#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace quill::test {

// Records every message a window's procedure receives; Close and Destroy do what the
// game's procedure does with them (destroy the window, then ask the loop to end).
struct RecordedMessage {
  plat::WindowMessageType type;
  std::uintptr_t value;
};

inline std::vector<RecordedMessage>& Received() {
  static std::vector<RecordedMessage> received;
  return received;
}

inline std::intptr_t RecordingProc(plat::Window* window, plat::WindowMessageType type, std::uintptr_t value,
                                   std::intptr_t detail) {
  Received().push_back({type, value});
  switch (type) {
  case plat::WindowMessageType::Destroy:
    plat::PostQuit(0);
    return 0;
  case plat::WindowMessageType::Close:
    window->Destroy();
    return 0;
  default:
    return plat::DefaultWindowProc(window, type, value, detail);
  }
}

// Every message waiting now, in the order the loop would get them.
inline std::vector<plat::WindowMessage> Drain() {
  std::vector<plat::WindowMessage> out;
  plat::WindowMessage m;
  while (plat::PeekWindowMessage(m)) {
    out.push_back(m);
  }
  return out;
}

// A headless window of a class of its own (the process ID in its name keeps parallel
// test processes apart), with the queue emptied before and after.
class HeadlessWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QUILL_VIDEO", "headless", 1);
    className_ = "QuillTest-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_NE(plat::RegisterWindowClass(className_, RecordingProc), 0);
    Drain();
    Received().clear();
  }

  void TearDown() override {
    for (plat::Window* w : opened_) {
      w->Destroy();
    }
    Drain();
    EXPECT_TRUE(plat::UnregisterWindowClass(className_));
    Received().clear();
  }

  plat::Window* Open(bool visible = true, const char* title = "Quillmere!") {
    plat::Window* w =
        plat::OpenWindow(className_, title, plat::WindowFrame::Framed, visible, 100, 100, 1040, 807);
    if (w != nullptr) {
      opened_.push_back(w);
    }
    return w;
  }

  std::string className_;
  std::vector<plat::Window*> opened_;
};

} // namespace quill::test
