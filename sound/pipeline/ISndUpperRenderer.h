#pragma once
// What the sound hierarchy asks of the upper renderer, the voice pipeline's keeper of
// every playing instance. The pipeline implements this and sets g_pUpperRenderer; until
// then the pointer stays null: no instance is made and nothing can be killed.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndParameterNodeBase;
class CSndPlaybackInstance;
class CSndPlaybackInstanceAware;
class CSndRegisteredObj;
class CSndSource;
struct SndPlaybackParams;

// An instance's priority, 0 to 100, higher wins.
struct SndPriorityRecord {
  float current = 50.0f;
  float base = 50.0f;
  float distanceOffset = 0.0f;
};

class ISndUpperRenderer {
public:
  // Among the playing instances of `gameObj` (any when null) within `scopeNodeID` (the
  // node or one below it; any when 0), stops the one of lowest priority when that is
  // below `priority` (with `newerWinsOnTie`, the newest of the lowest, and only below;
  // without it, the oldest, also at equal priority). False when none qualifies; else
  // `killedNode` is the stopped instance's node.
  virtual bool KillLowestPriorityPlaybackInstance(float priority, CSndRegisteredObj* gameObj,
                                                  SndUniqueID scopeNodeID, bool newerWinsOnTie,
                                                  CSndParameterNodeBase*& killedNode) = 0;
  // A new playback instance of `creator`, from the default pool; null on failure.
  virtual CSndPlaybackInstance* NewPlaybackInstance(CSndPlaybackInstanceAware& creator, CSndSource* source,
                                                    SndPlaybackParams& params,
                                                    const SndPriorityRecord& priority) = 0;

protected:
  ~ISndUpperRenderer() = default;
};

inline ISndUpperRenderer* g_pUpperRenderer = nullptr;
