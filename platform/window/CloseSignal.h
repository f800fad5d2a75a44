#pragma once

namespace plat {

// SIGINT and SIGTERM, caught while a window is open, so that they end the game the way
// closing its window does. The handler only notes the signal; the message loop turns
// it into a Close message.

// Counted: the handlers are in place from the first Install to the matching last
// Remove, which puts back the handlers that were there before.
void InstallCloseSignals();
void RemoveCloseSignals();

// Whether one of the signals came since the last call.
bool TakeCloseSignal();

} // namespace plat
