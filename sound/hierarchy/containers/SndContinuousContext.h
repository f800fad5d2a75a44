#pragma once
// What one item of a continuous play hands the next through the play request: the
// chain's continuation list and how many times the chain has been paused.

#include <cstdint>

class CSndContinuationList;

struct SndContinuousContext {
  CSndContinuationList* pList = nullptr; // a reference of the request's
  uint32_t pauseCount = 0;
};
