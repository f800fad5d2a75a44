#pragma once

#include "sound/core/SndTypes.h"

#include <cstdint>

// The sound engine's public calls that the engine and the game make on the main
// thread. Each only queues a message for the audio thread and returns. The game's
// calls go through this interface so that a test can record them; the real engine's
// adapter implements it once its API is there.
class ISoundEngineApi {
public:
  struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
  };
  struct Position {
    Vector position;
    Vector orientation;
  };
  struct ListenerPosition {
    Vector front;
    Vector top;
    Vector position;
  };
  static constexpr std::uint32_t kAllGameObjects = 0xFFFFFFFFu;
  static constexpr std::uint32_t kAllListeners = 0xFFFFFFFFu;

  virtual bool IsInitialized() = 0;
  virtual SNDRESULT LoadBank(const char* fileName, std::int32_t poolId, std::uint32_t* bankId) = 0;
  virtual SNDRESULT UnloadBank(std::uint32_t bankId, std::int32_t* poolId) = 0;
  virtual SNDRESULT RegisterGameObj(std::uint32_t gameObjectId) = 0;
  virtual SNDRESULT UnregisterGameObj(std::uint32_t gameObjectId) = 0;
  virtual SNDRESULT UnregisterAllGameObj() = 0;
  // Returns the playing ID, 0 when the posting failed.
  virtual std::uint32_t PostEvent(std::uint32_t eventId, std::uint32_t gameObjectId) = 0;
  virtual SNDRESULT SetRTPCValue(std::uint32_t parameterId, float value, std::uint32_t gameObjectId) = 0;
  virtual SNDRESULT SetPosition(std::uint32_t gameObjectId, const Position& position,
                                std::uint32_t listenerMask) = 0;
  virtual SNDRESULT SetAttenuationScalingFactor(std::uint32_t gameObjectId, float factor) = 0;
  virtual SNDRESULT SetListenerPosition(const ListenerPosition& position, std::uint32_t listenerIndex) = 0;
  virtual SNDRESULT SetListenerScalingFactor(std::uint32_t listenerIndex, float factor) = 0;
  // Closes the frame's queued messages and wakes the audio thread.
  virtual SNDRESULT RenderAudio() = 0;

protected:
  ~ISoundEngineApi() = default;
};
