/*
 * Builds the message for a failed save or an unreadable file and shows each kind at most once
 * until ForgetUnsavedReport clears both flags.
 */
#include "flow/states/SaveFailureNotice.h"

#include "platform/system/MessageBox.h"

#include <cstring>
#include <string>

namespace {

// Kept apart so that a failed save does not silence a later unreadable file.
bool g_reported = false;
bool g_unreadableReported = false;

// Each kind of failure is told once a session: the game goes on as the text says.
void ShowOnce(bool& told, const std::string& text) {
  if (told) {
    return;
  }
  // Set before the box opens, so a report arriving meanwhile returns at once.
  told = true;
  plat::ShowMessageBox("Error", text);
}

} // namespace

void ReportUnsaved(std::string_view file, int error) {
  std::string text = "Progress and options cannot be saved: \"";
  text += file;
  text += "\" cannot be written (";
  text += std::strerror(error);
  text += "). They are kept until the game ends; nothing saved before is changed.";
  ShowOnce(g_reported, text);
}

bool UnsavedReported() {
  return g_reported;
}

void ReportUnreadable(std::string_view file, int error, std::string_view kept) {
  std::string text = "\"";
  text += file;
  text += "\" cannot be read (";
  text += std::strerror(error);
  text += "). ";
  text += kept;
  ShowOnce(g_unreadableReported, text);
}

void ForgetUnsavedReport() {
  g_reported = false;
  g_unreadableReported = false;
}
