#pragma once

#include <string_view>

// A save the game could not write: the progress and the options stay in memory for the
// rest of the session, and the player is told once, in the game's message box, with the
// file and the reason (`error` an errno value), that they cannot be saved. Later failures
// of the same session say nothing more.
void ReportUnsaved(std::string_view file, int error);

// Whether this session has told the player so.
bool UnsavedReported();

// A saved file the game could not read (`error` an errno value), which it leaves as it
// is: the player is told once a session, in the game's message box, with the file, the
// reason and `kept`, what the game goes on with instead.
void ReportUnreadable(std::string_view file, int error, std::string_view kept);

// A new session: the next failure of either kind is told again (tests start one each).
void ForgetUnsavedReport();
