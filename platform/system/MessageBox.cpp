#include "platform/system/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace plat {
namespace {

struct Recorder {
  std::mutex mutex;
  std::vector<MessageBoxRecord> boxes;
};

// Built on first use, never destroyed: a box shown while statics are being torn
// down (a failing destructor at exit) must still find it.
Recorder& TheRecorder() {
  static Recorder* const recorder = new Recorder;
  return *recorder;
}

void AppendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\\':
      out += "\\\\";
      break;
    default:
      if (byte < 0x20 || byte == 0x7F) {
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
      } else {
        out += c;
      }
      break;
    }
  }
}

} // namespace

int ShowMessageBox(std::string_view caption, std::string_view text, std::uint32_t flags) {
  std::string line = "[message box] ";
  AppendEscaped(line, caption);
  line += ": ";
  AppendEscaped(line, text);
  line += '\n';

  Recorder& recorder = TheRecorder();
  const std::lock_guard lock(recorder.mutex);
  // Written under the lock, in one call, so boxes from several threads never mix.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  recorder.boxes.push_back(MessageBoxRecord{std::string(caption), std::string(text), flags});
  return kMessageBoxOk;
}

std::vector<MessageBoxRecord> RecordedMessageBoxes() {
  Recorder& recorder = TheRecorder();
  const std::lock_guard lock(recorder.mutex);
  return recorder.boxes;
}

void ClearRecordedMessageBoxes() {
  Recorder& recorder = TheRecorder();
  const std::lock_guard lock(recorder.mutex);
  recorder.boxes.clear();
}

} // namespace plat
