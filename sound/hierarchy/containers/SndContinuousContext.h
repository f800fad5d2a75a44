#pragma once
// What one item of a continuous play hands the next through the play request: the
// fades that were running on the chain (the next item joins them), the 3D path that
// moves it, the chain's continuation list and how many times the chain has been paused.

#include <cstdint>

#include "sound/pipeline/CSndPlaybackInstance.h"

class CSndContinuationList;
class CSndTransition;

struct SndContinuousContext {
  CSndContinuationList* pList = nullptr; // a reference of the request's
  uint32_t pauseCount = 0;
  CSndTransition* pFade = nullptr;      // a fade-in or a stop fade, or null
  CSndTransition* pPauseFade = nullptr; // a pause or resume fade, or null
  SndPathHandover path;                 // the path with an extra reference, or none
  bool fadeIsStop = false;
  bool pauseFadeIsPause = false;

  // An extra reference on the path for a copy that outlives the original's hold.
  void AddRefPath() const;
  void ReleasePath();
};
