#pragma once
// Engine-wide values of the audio frame.

#include <cstdint>

#include "platform/system/CriticalSection.h"

// The engine's main lock: held by the audio thread for a whole frame and by the bank
// thread while it makes or destroys sound objects. It lives as long as the program, not
// the engine.
extern plat::CriticalSection g_SndMainLock;

// Moves once per message carried out and once per launched pending action (playback
// instances move it too); the lower engine stamps its commands with it so that plays
// started together start in the same buffer. Touched under the main lock only.
extern uint32_t g_SndSequenceNumber;

// The next continuation ID of a sample-accurate run, never 0. Under the main lock.
uint32_t SndNewContinuationID();
