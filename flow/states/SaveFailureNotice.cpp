#include "flow/states/SaveFailureNotice.h"

#include "platform/system/MessageBox.h"

#include <cstring>
#include <string>

namespace {

bool g_reported = false;
bool g_unreadableReported = false;

} // namespace

void ReportUnsaved(std::string_view file, int error) {
  if (g_reported) {
    return;
  }
  g_reported = true;
  std::string text = "Progress and options cannot be saved: \"";
  text += file;
  text += "\" cannot be written (";
  text += std::strerror(error);
  text += "). They are kept until the game ends; nothing saved before is changed.";
  plat::ShowMessageBox("Error", text);
}

bool UnsavedReported() {
  return g_reported;
}

void ReportUnreadable(std::string_view file, int error, std::string_view kept) {
  if (g_unreadableReported) {
    return;
  }
  g_unreadableReported = true;
  std::string text = "\"";
  text += file;
  text += "\" cannot be read (";
  text += std::strerror(error);
  text += "). ";
  text += kept;
  plat::ShowMessageBox("Error", text);
}

void ForgetUnsavedReport() {
  g_reported = false;
  g_unreadableReported = false;
}
