#pragma once
// What the API's operations share: the audio manager's queue, the playing IDs a failed
// post takes back, and the engine's own threads.

#include <atomic>
#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndQueuedMsg.h"

// One record on the audio manager's queue: the queue's result, 2 while the engine is down.
SNDRESULT SndApiPost(SndQueuedMsg& record, uint32_t size);
template <class Msg> SNDRESULT SndApiPost(Msg& record) {
  return SndApiPost(record, sizeof(Msg));
}

// The state handler applies a change it held, at its point: as SetStateInternal without
// notification, and told apart from a change the game sets past the handler, which
// supersedes what the handler holds.
SNDRESULT SndApiApplyHeldState(SndUniqueID stateGroup, SndUniqueID state);

// A playing ID whose post could not be queued leaves the playing manager without a
// callback: the game never got it.
void SndApiWithdrawPlayingID(SndPlayingID playingID);

// The audio thread or the bank thread, on which nothing may wait for the bank thread;
// so too inside a frame that another thread runs in the audio thread's stead, which
// holds the main lock that the bank thread needs.
bool SndApiOnEngineThread();

// Where a shut-down must do nothing: on the engine's own threads, which it would wait
// for, and while SND::SoundEngine::Term runs (in a callback that it calls), whose
// managers it would take away from under it.
bool SndApiRefusesTerm();

// Whether SND::SoundEngine::Term runs: what is made now in the engine's memory would
// outlive it.
bool SndApiEngineTerming();

// Runs `body` unless one runs already under `running`: a shut-down called again from a
// callback it fires, or from another thread meanwhile, must not take away what the first
// is still ending.
template <class Body> void SndRunAlone(std::atomic<bool>& running, Body&& body) {
  bool idle = false;
  if (!running.compare_exchange_strong(idle, true)) {
    return;
  }
  body();
  running.store(false);
}
