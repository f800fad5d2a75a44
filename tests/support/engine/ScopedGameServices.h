#pragma once

#include "engine/base/GameServices.h"

class ISoundEngineApi;

namespace quill::test {

// Installs a set of the game's services for one scope and puts back the set it found.
class ScopedGameServices {
public:
  explicit ScopedGameServices(const GameServices& services) : before_(GameServices::Install(services)) {}
  ~ScopedGameServices() { GameServices::Install(before_); }
  ScopedGameServices(const ScopedGameServices&) = delete;
  ScopedGameServices& operator=(const ScopedGameServices&) = delete;

private:
  const GameServices before_;
};

// The installed services with another sound engine.
inline GameServices WithSoundEngine(ISoundEngineApi* engine) {
  GameServices services = GameServices::Installed();
  services.soundEngine = engine;
  return services;
}

} // namespace quill::test
