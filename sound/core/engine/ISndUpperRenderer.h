#pragma once
// The upper renderer, the voice pipeline's keeper of every playing instance, as the
// engine's start-up and shut-down and the sound hierarchy see it. The pipeline's factory
// makes it at start-up and sets g_pUpperRenderer; until then the pointer stays null: no
// instance is made and nothing can be killed.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/core/engine/SndNodeActionParams.h"

class CSndParameterNodeBase;
class CSndPlaybackInstance;
class CSndPlaybackInstanceAware;
class CSndRegisteredObj;
class CSndSource;
struct SndPlaybackParams;

// An instance's priority, 0 to 100, higher wins.
struct SndPriorityRecord {
  float current = 50.0f;
  float base = 50.0f;
  float distanceOffset = 0.0f;
};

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

  // Among the playing instances of `gameObj` (any when null) within `scopeNodeID` (the
  // node or one below it; any when 0), stops the one of lowest priority when that is
  // below `priority` (with `newerWinsOnTie`, the newest of the lowest, and only below;
  // without it, the oldest, also at equal priority). False when none qualifies; else
  // `killedNode` is the stopped instance's node.
  virtual bool KillLowestPriorityPlaybackInstance(float priority, CSndRegisteredObj* gameObj,
                                                  SndUniqueID scopeNodeID, bool newerWinsOnTie,
                                                  CSndParameterNodeBase*& killedNode) = 0;
  // A new playback instance of `creator`, from the default pool; null on failure.
  virtual CSndPlaybackInstance* NewPlaybackInstance(CSndPlaybackInstanceAware& creator, CSndSource* source,
                                                    SndPlaybackParams& params,
                                                    const SndPriorityRecord& priority) = 0;
  // While Play makes an instance through the request's creator: the node that plays.
  virtual CSndParameterNodeBase* GetPlayingNode() const { return nullptr; }

  // Plays `source` of `node` for the request: admits it, makes its instance through the
  // request's creator and starts it. 1, 2, 3 (refused), or what resolving an external
  // source gave.
  virtual SNDRESULT Play(CSndParameterNodeBase& node, CSndSource* source, SndPlaybackParams& params) = 0;
  // What plays of `node` for `gameObj` (every object when null) and `playingID` (every
  // one when 0), with a fade of `transitionMs` along `curve`.
  virtual void StopPlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                     uint32_t transitionMs, uint32_t curve, SndPlayingID playingID) = 0;
  virtual void PausePlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                      uint32_t transitionMs, uint32_t curve, SndPlayingID playingID) = 0;
  // `masterResume`: instances paused several times resume at once.
  virtual void ResumePlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                       uint32_t transitionMs, uint32_t curve, SndPlayingID playingID,
                                       bool masterResume) = 0;

protected:
  ~ISndUpperRenderer() = default;
};

// The engine's one upper renderer; null while the engine is down or without a pipeline.
inline ISndUpperRenderer* g_pUpperRenderer = nullptr;

// A stop, pause or resume of what plays of `node`, through the engine's upper renderer;
// the other kinds, and a call without a renderer, reach nothing.
inline void SndActOnPlaybackInstances(SndNodeActionKind kind, CSndParameterNodeBase& node,
                                      CSndRegisteredObj* gameObj, uint32_t transitionMs, uint32_t curve,
                                      SndPlayingID playingID, bool resumeAll) {
  if (g_pUpperRenderer == nullptr) {
    return;
  }
  switch (kind) {
  case SndNodeActionKind::Stop:
    g_pUpperRenderer->StopPlaybackInstances(node, gameObj, transitionMs, curve, playingID);
    break;
  case SndNodeActionKind::Pause:
    g_pUpperRenderer->PausePlaybackInstances(node, gameObj, transitionMs, curve, playingID);
    break;
  case SndNodeActionKind::Resume:
    g_pUpperRenderer->ResumePlaybackInstances(node, gameObj, transitionMs, curve, playingID, resumeAll);
    break;
  default:
    break;
  }
}
