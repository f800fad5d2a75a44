// STAND-IN: see SndBankNeighbours.h.
#include "sound/core/banks/SndBankNeighbours.h"

#include <map>
#include <mutex>
#include <string>

namespace {

// The mutex guards the other fields; each function below locks it before touching them.
struct State {
  std::mutex mutex;
  SndExternalBankHandler handler = nullptr;
  float threshold = -96.3f;
  uint32_t priority = 3;
  std::map<SndUniqueID, std::string> names;
};

// Made on the first call, which C++ keeps to one thread, so use does not depend on the order of
// static initialisation.
State& TheState() {
  static State state;
  return state;
}

} // namespace

SNDRESULT SndBankSetVolumeThreshold(float dB, uint32_t priority) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(dB >= -96.3f && dB <= 0.0f)) {
    return SND_InvalidParameter;
  }
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  // The lower number wins and an equal one replaces: from the initial 3, a call with 1 is stored,
  // and a later call with 2 changes nothing yet still returns SND_Success.
  if (priority <= state.priority) {
    state.priority = priority;
    state.threshold = dB;
  }
  return SND_Success;
}

SNDRESULT SndBankSetBankName(SndUniqueID bankID, const char* name) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  // emplace leaves an ID's existing entry alone, so a string GetBankName has handed out is not
  // replaced under its reader.
  state.names.emplace(bankID, std::string(name) + ".bnk");
  return SND_Success;
}

SndExternalBankHandler SndBankGetExternalBankHandler() {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  return state.handler;
}

namespace SndBankNeighbours {

void SetExternalBankHandler(SndExternalBankHandler handler) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.handler = handler;
}

float GetVolumeThreshold() {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  return state.threshold;
}

uint32_t GetVolumeThresholdPriority() {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  return state.priority;
}

void SetVolumeThresholdPriority(uint32_t priority) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.priority = priority;
}

const char* GetBankName(SndUniqueID bankID) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  const auto it = state.names.find(bankID);
  // The pointer leads into the map's own string and is used after the lock is gone. Map nodes stay
  // put while others are added, so it holds until Reset.
  return it == state.names.end() ? nullptr : it->second.c_str();
}

void Reset() {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.handler = nullptr;
  state.threshold = -96.3f;
  state.priority = 3;
  state.names.clear();
}

} // namespace SndBankNeighbours
