#pragma once
// The reverb's own generator: each use restarts it from a fixed seed, so a delay
// network built twice with the same values is the same network.

#include <cstdint>

namespace SND {

inline constexpr uint32_t kSndReverbSeedDelays = 7032007;
inline constexpr uint32_t kSndReverbSeedDiffusers = 3072007;
inline constexpr uint32_t kSndReverbSeedUnitInputs = 29101977;

class SndReverbRandom {
public:
  explicit SndReverbRandom(uint32_t seed) : m_uState(seed) {}

  // The next value in [0, 1).
  double Next() {
    m_uState = m_uState * 196314165u + 907633515u;
    return static_cast<double>(m_uState) * (1.0 / 4294967296.0);
  }

private:
  uint32_t m_uState;
};

} // namespace SND
