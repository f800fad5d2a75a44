#pragma once
// The listeners as the playback instances and the upper renderer read them: where each
// is and how far its distances reach. g_pListenerView points at the engine's listeners
// (CSndListener) from the start; a test may put a view of its own in their place. While
// it is null no listener is active, so every distance is out of reach.

#include <cstdint>

#include "sound/core/SndVector.h"

struct SndListenerPose {
  SndVector position;
  SndVector front; // unit length
  float scalingFactor = 1.0f;
};

class ISndListenerView {
public:
  static constexpr uint32_t kMaxListeners = 8;

  // False for an index of 8 or more.
  virtual bool GetListenerPose(uint32_t index, SndListenerPose& pose) const = 0;

protected:
  ~ISndListenerView() = default;
};

// Defined beside the listeners, which it serves.
extern const ISndListenerView* g_pListenerView;
