/*
 * Plugs the creation and destruction of the upper renderer into the engine's neighbour factories.
 * The create function takes no arguments, so the lower engine is kept in a file static, which must
 * stay valid until the renderer is made.
 */
#include "sound/pipeline/instances/SndUpperRendererFactory.h"

#include "sound/core/api/SndEngineNeighbours.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"

namespace {

ISndLowerEngine* s_pLowerEngine = nullptr;

ISndUpperRenderer* CreateUpperRenderer() {
  return s_pLowerEngine != nullptr ? SndNew<CSndUpperRenderer>(g_DefaultPoolId, *s_pLowerEngine) : nullptr;
}

void DestroyUpperRenderer(ISndUpperRenderer* renderer) {
  // The cast holds because CreateUpperRenderer makes no other type; the pool must match the one
  // used there.
  SndDelete(g_DefaultPoolId, static_cast<CSndUpperRenderer*>(renderer));
}

} // namespace

void SndInstallUpperRendererFactory(ISndLowerEngine& lowerEngine) {
  s_pLowerEngine = &lowerEngine;
  SndNeighbourFactories factories = SndGetNeighbourFactories();
  factories.createUpperRenderer = &CreateUpperRenderer;
  factories.destroyUpperRenderer = &DestroyUpperRenderer;
  SndSetNeighbourFactories(factories);
}
