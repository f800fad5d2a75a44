#pragma once
// What the core asks of the voice pipeline: the lower engine and its output sink, the
// upper renderer's notifications and the motion devices. The pipeline
// implements this and sets g_pPipeline; until it exists the pointer stays null, the
// audio frame renders no buffer and the motion messages do nothing. The listeners'
// messages go to the listeners themselves (sound/pipeline/listeners).
//
// Declared here rather than in sound/pipeline so that the core includes nothing of the
// pipeline, which includes the core.

#include <cstdint>

#include "sound/core/SndTypes.h"

class ISndBankUsage;

struct SndListenerPosition {
  float front[3] = {};
  float top[3] = {};
  float position[3] = {};
};

class ISndPipeline {
public:
  // Lower engine: the 1024-frame buffers the output wants now (it may swap a failing
  // sink for the silent one first), starting the output once before the audio thread's
  // loop, and rendering one buffer.
  virtual uint32_t GetNumBuffersToRender() = 0;
  virtual void StartOutput() = 0;
  virtual void Perform() = 0;
  // The sink's refill time: the audio thread's wait time-out, half a buffer in ms.
  virtual uint32_t GetRefillTimeMs() = 0;
  // The upper renderer delivers the playback-instance notifications of a buffer.
  virtual void ProcessCommands() = 0;
  // The motion devices render after a frame's buffers; nothing when none was added.
  virtual void RenderMotionDevices() = 0;
  // A bank's unload (message 24): every playback instance that plays from the bank
  // stops at once, without a fade, and the buses drop the insert effects the bank
  // brought. The bank's own reference is given back afterwards by the caller. A
  // pipeline that plays nothing has nothing to stop.
  virtual void StopAllPlaybackInstancesUsingBank(ISndBankUsage& /*bank*/) {}
  // A new group of plays begins: the voices of one group start in the same buffer, so
  // that what is asked together sounds together, and no play waits for the source of a
  // play asked earlier.
  virtual void IncrementStartBatch() {}

  // Motion players.
  virtual void SetPlayerListener(uint8_t player, uint8_t listener) = 0;
  virtual void AddPlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID, void* deviceParams) = 0;
  virtual void RemovePlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID) = 0;
  virtual void SetPlayerVolume(uint8_t player, float volume) = 0;

protected:
  ~ISndPipeline() = default;
};

extern ISndPipeline* g_pPipeline;
