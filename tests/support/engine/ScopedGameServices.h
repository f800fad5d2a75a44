#pragma once

#include "engine/base/GameServices.h"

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

} // namespace quill::test
