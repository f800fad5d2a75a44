#pragma once

#include "sound/core/engine/CSndIndexable.h"

class CSndPlaybackInstance;
class CSndSource;
struct SndPlaybackParams;
struct SndPriorityRecord;

// An indexed object that can start a voice: it makes the playback instance of a play.
class CSndPlaybackInstanceAware : public CSndIndexable {
public:
  // A new playback instance of this object for the request's game object, user
  // parameters and play history, made by the voice pipeline from the default pool;
  // null when it cannot be made.
  virtual CSndPlaybackInstance* CreatePlaybackInstance(CSndSource* source, SndPlaybackParams& params,
                                                       const SndPriorityRecord& priority);

protected:
  using CSndIndexable::CSndIndexable;
};
