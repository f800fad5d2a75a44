/*
 * Finds an object by address with a linear walk of the registry's list.
 */
#include "game/actors/LiveObjects.h"

#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/objects/IGameObject.h"

IGameObject* LiveObject(const IGameObject* object, std::uint32_t id) {
  if (object == nullptr) {
    return nullptr;
  }
  for (IGameObject* held : GameServices::Registry().Objects()) {
    if (held == object) {
      // A later object may reuse the address, so the id must match too.
      return held->GetID() == id ? held : nullptr;
    }
  }
  return nullptr;
}
