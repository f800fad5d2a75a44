#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Message boxes: the game shows them for bad data and failed device calls. Here a
// box is one line on standard error,
//   [message box] <caption>: <text>
// with line breaks and other control characters in caption and text written as
// escapes (\n, \r, \t, \xHH) so that one box is always one line. Nothing waits for
// a person: the box is answered at once with "OK".
//
// Every box is also recorded, so a test can check which boxes a step showed.

inline constexpr int kMessageBoxOk = 1;

struct MessageBoxRecord {
  std::string caption;
  std::string text;
  std::uint32_t flags = 0;

  bool operator==(const MessageBoxRecord&) const = default;
};

// `flags` (buttons, icon) are recorded but change nothing. Returns kMessageBoxOk.
int ShowMessageBox(std::string_view caption, std::string_view text, std::uint32_t flags = 0);

// The boxes shown since the start or the last clear, oldest first. Thread-safe.
std::vector<MessageBoxRecord> RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

} // namespace plat
