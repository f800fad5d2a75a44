#pragma once
// The listeners as the playback instances and the upper renderer read them: where each
// is and how far its distances reach. The listeners set g_pListenerView while they
// exist; while it is null no listener is active, so every distance is out of reach.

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

inline const ISndListenerView* g_pListenerView = nullptr;
