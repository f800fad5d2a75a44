#pragma once

#include "game/actors/IWaveState.h"

#include <cstdint>

// The play state as the world's objects reach it: it scores the groups that board and
// counts the retirees of the wave still in the world or still to come.
class IPlayWaveState : public IWaveState {
public:
  // The wave's "min": how many must be saved.
  virtual std::uint32_t RequiredCount() const = 0;
  // A group scored at the end line: `points` times `multiplier` go to the score and the
  // money. `combo` is 0 to 4, `sameKind` 0 to 3.
  virtual void AddScore(std::uint32_t points, std::int32_t combo, std::int32_t sameKind,
                        std::uint32_t multiplier, bool aboveRequired) = 0;
  // A retiree left the world: one fewer live.
  virtual void RetireeRemoved() = 0;
  // Whether the wave played (the spawn manager's current one) is its level's last.
  // False without a current level.
  virtual bool IsLastWave() const { return false; }
  // A retiree was lost to a hazard: the wave's lost count grows by one.
  virtual void RetireeLost() = 0;

protected:
  ~IPlayWaveState() = default;
};
