#pragma once

#include <cstdint>

// One queued event: its type and one word that is a number or a pointer, by type.
struct GameEvent {
  std::int32_t type = 0;
  std::uintptr_t data = 0;
};
