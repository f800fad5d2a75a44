#pragma once
// What the music nodes ask of the music engine: the renderer's operations over the
// contexts that play a node, the making and starting of a node's context, and the
// streaming look-ahead ratio of the engine's settings. The music renderer installs
// itself here while the engine runs; without it music nodes play nothing and their
// actions reach only their children.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndMusicNode;
class CSndRegisteredObj;
struct SndPlaybackParams;

class ISndMusicNodeHost {
public:
  // Over every top-level context whose playing node is `node`, of the game object (null:
  // any) and, for Stop, of the playing ID (0: any). SND_Success, or SND_Fail when one
  // of them failed.
  virtual SNDRESULT Stop(CSndMusicNode& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                         uint32_t curve, SndPlayingID playingID) = 0;
  virtual SNDRESULT Pause(CSndMusicNode& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                          uint32_t curve) = 0;
  virtual SNDRESULT Resume(CSndMusicNode& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                           uint32_t curve, bool masterResume) = 0;
  // Segments only.
  virtual SNDRESULT SeekTimeAbsolute(CSndMusicNode& node, CSndRegisteredObj* gameObj, int32_t ms,
                                     bool snap) = 0;
  virtual SNDRESULT SeekPercent(CSndMusicNode& node, CSndRegisteredObj* gameObj, float fraction,
                                bool snap) = 0;
  // Whether a top-level context plays the node for the game object.
  virtual bool PlaysAtTopLevel(const CSndMusicNode& node, CSndRegisteredObj* gameObj) const = 0;

  // The node's context (a chain for a segment, a switch context, a sequence context),
  // its look-ahead committed, played with the request's fade and the segment's
  // look-ahead as offset. SND_Fail when no context could be made.
  virtual SNDRESULT PlayNode(CSndMusicNode& node, SndPlaybackParams& params) = 0;

  // The ratio every track's look-ahead time is scaled by.
  virtual float GetLookAheadRatio() const = 0;

protected:
  ~ISndMusicNodeHost() = default;
};

// Set while the music engine runs, under the main lock.
extern ISndMusicNodeHost* g_pMusicNodeHost;
