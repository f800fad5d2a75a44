/*
 * Supplies the create and destroy functions through which the sound engine gets its transition and
 * path managers. Each pair allocates from and frees to the default pool, so a manager made by one
 * must be destroyed by its partner.
 */
#include "sound/hierarchy/transitions/SndHierarchyManagerFactories.h"

#include "sound/core/api/SndEngineNeighbours.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/hierarchy/services/CSndHierarchyServices.h"

namespace {

CSndTransitionManager* CreateTransitionManager() {
  return SndNew<CSndTransitionManager>(g_DefaultPoolId);
}

void DestroyTransitionManager(CSndTransitionManager* manager) {
  SndDelete(g_DefaultPoolId, manager);
}

CSndPathManager* CreatePathManager() {
  return SndNew<CSndPathManager>(g_DefaultPoolId);
}

void DestroyPathManager(CSndPathManager* manager) {
  SndDelete(g_DefaultPoolId, manager);
}

} // namespace

void SndInstallHierarchyManagerFactories() {
  // Starts from the set already installed, so the factories not assigned below are written back
  // unchanged.
  SndNeighbourFactories factories = SndGetNeighbourFactories();
  factories.createTransitionManager = &CreateTransitionManager;
  factories.destroyTransitionManager = &DestroyTransitionManager;
  factories.createPathManager = &CreatePathManager;
  factories.destroyPathManager = &DestroyPathManager;
  factories.hierarchy = &CSndHierarchyServices::Get();
  SndSetNeighbourFactories(factories);
}
