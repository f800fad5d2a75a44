/*
 * Collects the retirees from the registry, then removes them one by one.
 */
#include "game/actors/RemoveAllRetirees.h"

#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "game/actors/CRetiree.h"

#include <vector>

void RemoveAllRetirees() {
  // Gathered first: each removal changes the registry's list.
  std::vector<CRetiree*> retirees;
  for (IGameObject* object : GameServices::Registry().Objects()) {
    if (object->GetType() == GameObjectType::Retiree) {
      retirees.push_back(static_cast<CRetiree*>(object));
    }
  }
  // The pointers stay good only as long as one Remove does not free another retiree in the list.
  for (CRetiree* retiree : retirees) {
    retiree->Remove();
  }
}
