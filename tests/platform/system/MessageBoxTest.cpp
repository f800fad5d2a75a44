/*
 * Shows message boxes and checks both places where they end up: a line on stderr and a record kept
 * in the process. The record is shared by all threads and tests, so each test clears it before and
 * after use. Stderr is captured around the calls, and in the threaded test it is collected after
 * the joins.
 */
#include "platform/system/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MessageBox, ShowsOneLinePerBoxAndRecordsIt) {
  plat::ClearRecordedMessageBoxes();
  testing::internal::CaptureStderr();
  const int first = plat::ShowMessageBox("Error: Missing File", "File: \"a.mesh\" not found", 0x10);
  const int second = plat::ShowMessageBox("D3D Error", "line one\nline two\ttab");
  const std::string printed = testing::internal::GetCapturedStderr();

  EXPECT_EQ(first, plat::kMessageBoxOk);
  EXPECT_EQ(second, plat::kMessageBoxOk);
  // A line break or tab in the text is printed as a backslash and a letter, which keeps each box
  // on one line.
  EXPECT_EQ(printed, "[message box] Error: Missing File: File: \"a.mesh\" not found\n"
                     "[message box] D3D Error: line one\\nline two\\ttab\n");

  const std::vector<plat::MessageBoxRecord> expected = {
      {"Error: Missing File", "File: \"a.mesh\" not found", 0x10},
      {"D3D Error", "line one\nline two\ttab", 0},
  };
  EXPECT_EQ(plat::RecordedMessageBoxes(), expected) << "the record keeps the text as given";

  plat::ClearRecordedMessageBoxes();
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST(MessageBox, BoxesFromSeveralThreadsAreAllRecordedOnSeparateLines) {
  plat::ClearRecordedMessageBoxes();
  constexpr int kThreads = 4;
  constexpr int kBoxesEach = 50;
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kBoxesEach; ++i) {
        // Title and text depend on the same number: thread 2 shows "T2" with forty times 'c'. A
        // line with mixed text therefore gives itself away.
        plat::ShowMessageBox("T" + std::to_string(t), std::string(40, static_cast<char>('a' + t)));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const std::string printed = testing::internal::GetCapturedStderr();

  EXPECT_EQ(plat::RecordedMessageBoxes().size(), static_cast<std::size_t>(kThreads * kBoxesEach));
  // Each line is one whole box: no line mixes two threads' text.
  std::size_t lines = 0;
  std::size_t start = 0;
  while (start < printed.size()) {
    const std::size_t end = printed.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = printed.substr(start, end - start);
    // sizeof counts the terminator, so it is 16 for a prefix of 15 characters. The check makes
    // sure that index 15, the thread's digit, exists before it is read below.
    ASSERT_GT(line.size(), sizeof("[message box] T"));
    const char t = line[sizeof("[message box] T") - 1];
    // The whole line is rebuilt from its digit; one character is enough because there are fewer
    // than ten threads.
    EXPECT_EQ(line, "[message box] T" + std::string(1, t) + ": " +
                        std::string(40, static_cast<char>('a' + (t - '0'))));
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(kThreads * kBoxesEach));
  plat::ClearRecordedMessageBoxes();
}

} // namespace
