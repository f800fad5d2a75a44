#pragma once

#include <cstdint>

class CEndline;
class CRur;

// A state that plays retirees in a level: the play state, and the tutorial. Its end
// line's records are its list of live retirees; the retirees made while it is on top
// queue at its end line, and its saved count grows with every group that boards there.
class IWaveState {
public:
  virtual CEndline& Endline() = 0;
  // Null while the state has no hero.
  virtual CRur* Hero() const = 0;
  virtual std::uint32_t SavedCount() const = 0;
  virtual void AddSaved(std::uint32_t count) = 0;

protected:
  ~IWaveState() = default;
};
