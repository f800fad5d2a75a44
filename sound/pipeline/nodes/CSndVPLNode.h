#pragma once
// A stage of a voice's pipeline. Each stage pulls from the one before it (its input);
// the first, the source, has none.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndVPLNode {
public:
  virtual ~CSndVPLNode() = default;

  // Gives back the buffer handed out by the last pull.
  virtual void ReleaseBuffer() = 0;
  // Advances up to `frames` frames without producing samples (a virtual voice) and writes
  // back the frames skipped. SND_DataReady, or SND_NoMoreData at the end.
  virtual SNDRESULT TimeSkip(uint32_t& frames) = 0;
  // The voice turns virtual, then real again, with the resume behaviour of
  // CSndPlaybackInstance::GetVirtualBehavior.
  virtual void VirtualOn(uint32_t behavior) = 0;
  virtual SNDRESULT VirtualOff(uint32_t behavior, bool useSourceOffset) = 0;
  // Applies the playing sound's pending seek.
  virtual SNDRESULT Seek() = 0;
  virtual void Connect(CSndVPLNode* input) = 0;

protected:
  CSndVPLNode* m_pInput = nullptr;
};
