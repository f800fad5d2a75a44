#pragma once
// A stage of a voice's pipeline. Each stage pulls from the one before it (its input);
// the first, the source, has none.

#include <cstdint>

#include "sound/core/SndTypes.h"

struct SndAudioBuffer;

class CSndVPLNode {
public:
  virtual ~CSndVPLNode() = default;

  // Gives back the buffer handed out by the last pull.
  virtual void ReleaseBuffer() = 0;
  // Advances up to `frames` frames without producing samples (a virtual voice) and writes
  // back the frames skipped. SND_DataReady, or SND_NoMoreData at the end.
  virtual SNDRESULT TimeSkip(uint32_t& frames) = 0;
  // The voice turns virtual, then real again, with the resume behaviour of
  // CSndPlaybackInstance::GetVirtualBehavior. A stage with nothing of its own to do
  // passes both on to its input.
  virtual void VirtualOn(uint32_t behavior) {
    if (m_pInput != nullptr) {
      m_pInput->VirtualOn(behavior);
    }
  }
  virtual SNDRESULT VirtualOff(uint32_t behavior, bool useSourceOffset) {
    return m_pInput != nullptr ? m_pInput->VirtualOff(behavior, useSourceOffset) : SND_Success;
  }
  // Applies the playing sound's pending seek.
  virtual SNDRESULT Seek() { return m_pInput != nullptr ? m_pInput->Seek() : SND_Success; }
  virtual void Connect(CSndVPLNode* input) { m_pInput = input; }

  CSndVPLNode* GetInput() const { return m_pInput; }

  // Frees a buffer's marker list to the lower engine's pool and forgets it: a stage that
  // drops a buffer's markers instead of handing them on.
  static void FreeOwnBuffer(SndAudioBuffer& buffer);

protected:
  CSndVPLNode* m_pInput = nullptr;
};
