#pragma once

#include <cstdint>

class CEndline;
class CRur;

// What the HUD watches of a running wave, as pointers to the fields of the state that
// runs it (the play state, or the tutorial): read every frame, never owned. The hero is
// reached through the state's own pointer to it, since a level load makes a new one.
struct HudFields {
  float* remaining = nullptr;
  float* total = nullptr;
  float* countdown = nullptr;
  std::uint32_t* required = nullptr;
  std::uint32_t* saved = nullptr;
  std::uint32_t* score = nullptr;
  std::int32_t* lost = nullptr;
  CEndline* line = nullptr;
  CRur** hero = nullptr;
};
