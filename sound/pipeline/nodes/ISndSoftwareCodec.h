#pragma once
// A source of a voice: it turns its sound's media into sample frames, interleaved
// integers (PCM, and ADPCM and Vorbis decoded to 16 bits) or floats (source plug-ins).

#include "sound/core/SndTypes.h"
#include "sound/pipeline/nodes/CSndVPLNode.h"
#include "sound/pipeline/nodes/SndVPLState.h"

namespace SND {
class ISndPluginParam;
} // namespace SND

class ISndSoftwareCodec : public CSndVPLNode {
public:
  // Reads the media's header, publishes the format to the playing sound and prepares to
  // decode. SND_Success; SND_StreamHeaderNotReady while a stream's header has not
  // arrived (ask again); anything else fails the voice.
  virtual SNDRESULT StartStream() = 0;
  // Frees what StartStream took: streams, tables, buffers, markers.
  virtual void StopStream() = 0;
  // Fills the state's buffer with the next frames (at most its max frames) and sets its
  // result.
  virtual void GetBuffer(SndVPLState& state) = 0;
  // Milliseconds of the whole play, loops included; 0 when it loops forever.
  virtual double GetDuration() const = 0;
  // The current pass becomes the last one.
  virtual SNDRESULT StopLooping() = 0;
  // A source plug-in's parameters; null for media sources.
  virtual SND::ISndPluginParam* GetPluginParams() = 0;
  // Jumps to the playing sound's seek position and clears its request.
  virtual SNDRESULT ChangeSourcePosition() = 0;
  // Milliseconds of one pass of the media.
  virtual double GetDurationOnePass() const = 0;
};
