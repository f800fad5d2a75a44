#pragma once
// The managers of the engine's start-up that the subsystems above the core make: the
// sound hierarchy's transition and path managers, and the voice pipeline's upper
// renderer with its lower engine and output. Each subsystem installs its factory before
// the engine starts; a manager without a factory is left out (its pointer stays null
// and every caller skips it), as the core is built and tested without them.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndInitSettings.h"

class CSndPathManager;
class CSndTransitionManager;
class ISndHierarchy;

// Each pair makes its manager (null when the default pool has no room) and destroys it.
struct SndNeighbourFactories {
  CSndTransitionManager* (*createTransitionManager)() = nullptr;
  void (*destroyTransitionManager)(CSndTransitionManager* manager) = nullptr;
  CSndPathManager* (*createPathManager)() = nullptr;
  void (*destroyPathManager)(CSndPathManager* manager) = nullptr;
  ISndUpperRenderer* (*createUpperRenderer)() = nullptr;
  void (*destroyUpperRenderer)(ISndUpperRenderer* renderer) = nullptr;
  // What the core asks of the hierarchy each buffer and for its own messages (g_pHierarchy
  // while the engine runs); without it no transition advances and no stop-all runs.
  ISndHierarchy* hierarchy = nullptr;
};

// Takes effect at the next start; the factories of a running engine's managers stay
// with them until Term.
void SndSetNeighbourFactories(const SndNeighbourFactories& factories);
const SndNeighbourFactories& SndGetNeighbourFactories();

// The end of a neighbour started over the running engine whose state lives in the
// engine's memory (the music engine sets its own while it runs, and clears it when it
// ends first). SND::SoundEngine::Term calls it before anything else, while the threads
// and managers still run, so that a game that stops the engine alone leaves nothing
// behind that a later start would take for alive. Null: none.
void SndSetNeighbourTerm(void (*term)());
