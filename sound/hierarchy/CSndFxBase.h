#pragma once
// What share sets and custom effects have in common as nodes see them from their
// insert-effect slots.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndIndexable.h"

class CSndFxBase : public CSndIndexable {
public:
  // The bank media the effect's plug-in uses under its own index; 0 when it has none.
  virtual SndUniqueID GetMediaID(uint32_t /*index*/) const { return 0; }

protected:
  using CSndIndexable::CSndIndexable;
};
