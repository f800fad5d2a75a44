#pragma once
// The game's hook: plain files under the four folders, and file packages first.

#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "sound/core/streaming/CSndFilePackageLowLevelIO.h"

class CSndFilePackageLowLevelIOBlocking : public CSndFilePackageLowLevelIO<CSndDefaultIOHookBlocking> {
public:
  CSndFilePackageLowLevelIOBlocking() = default;
  ~CSndFilePackageLowLevelIOBlocking() override = default;
};
