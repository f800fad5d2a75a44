#pragma once

#include <cstdint>

// What the game object asks of the game's sound manager.
class IGameSound {
public:
  enum class Volume { Master, Music, Effects, Voices };

  // Starts the sound engine, its plug-ins and banks with the default volumes.
  virtual void Start() = 0;
  // Stops the playing sounds, unloads the banks, ends the sound engine.
  virtual void Stop() = 0;
  virtual void SetVolume(Volume which, std::int32_t percent) = 0;
  virtual void ApplyVolumes() = 0;

protected:
  ~IGameSound() = default;
};
