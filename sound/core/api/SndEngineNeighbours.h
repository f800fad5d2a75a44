#pragma once
// The managers of the engine's start-up that the subsystems above the core make: the
// sound hierarchy's transition and path managers, and the voice pipeline's upper
// renderer with its lower engine and output. Each subsystem installs its factory before
// the engine starts; a manager without a factory is left out (its pointer stays null
// and every caller skips it), as the core is built and tested without them.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/SndInitSettings.h"

class CSndPathManager;
class CSndTransitionManager;

// The upper renderer and the lower engine, as the engine's start-up and shut-down see them.
class ISndUpperRenderer {
public:
  // The upper renderer's Init, then the lower engine's (its pool, the output sink) with
  // the platform settings in force.
  virtual SNDRESULT Init(const SndInitSettings& settings,
                         const SndPlatformInitSettings& platformSettings) = 0;
  // Shut-down's first step: the motion devices of every player.
  virtual void TermFeedbackDevices() = 0;
  // The lower engine's first shut-down step, once both threads have stopped.
  virtual void TermLowerEngine() = 0;
  // The upper renderer and the lower engine go.
  virtual void Term() = 0;

  // What the audio frame calls; valid from a successful Init to Term.
  virtual ISndPipeline* GetPipeline() = 0;
  // The output's channel mask.
  virtual uint32_t GetSpeakerConfiguration() = 0;

protected:
  ~ISndUpperRenderer() = default;
};

// Each pair makes its manager (null when the default pool has no room) and destroys it.
struct SndNeighbourFactories {
  CSndTransitionManager* (*createTransitionManager)() = nullptr;
  void (*destroyTransitionManager)(CSndTransitionManager* manager) = nullptr;
  CSndPathManager* (*createPathManager)() = nullptr;
  void (*destroyPathManager)(CSndPathManager* manager) = nullptr;
  ISndUpperRenderer* (*createUpperRenderer)() = nullptr;
  void (*destroyUpperRenderer)(ISndUpperRenderer* renderer) = nullptr;
};

// Takes effect at the next start; the factories of a running engine's managers stay
// with them until Term.
void SndSetNeighbourFactories(const SndNeighbourFactories& factories);
const SndNeighbourFactories& SndGetNeighbourFactories();

// The engine's one upper renderer; null while the engine is down or without a pipeline.
extern ISndUpperRenderer* g_pUpperRenderer;
