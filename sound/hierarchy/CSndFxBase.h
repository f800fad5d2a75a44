#pragma once
// What share sets and custom effects have in common as nodes see them from their
// insert-effect slots, and as the voices that run them see them.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndIndexable.h"

class CSndRegisteredObj;
namespace SND {
class ISndPluginParam;
} // namespace SND

class CSndFxBase : public CSndIndexable {
public:
  // The bank media the effect's plug-in uses under its own index; 0 when it has none.
  virtual SndUniqueID GetMediaID(uint32_t /*index*/) const { return 0; }
  // The key of the plug-in it runs; 0 for none.
  virtual SndPluginID GetFXID() const { return 0; }
  // Its parameters, which each voice clones; null for none.
  virtual SND::ISndPluginParam* GetFXParam() const { return nullptr; }
  // A voice's clone follows the effect's game-parameter curves for that game object.
  virtual void SubscribeRTPC(SND::ISndPluginParam* /*clone*/, CSndRegisteredObj* /*gameObj*/) {}

protected:
  using CSndIndexable::CSndIndexable;
};
