#pragma once
// An insert effect whose plug-in reads one buffer and writes another: it may take more
// or fewer input frames than it gives, so the stage keeps the input it has not used and
// an output buffer of its own.

#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/nodes/CSndVPLFxNodeBase.h"

class CSndVPLFxNodeOutOfPlace final : public CSndVPLFxNodeBase {
public:
  ~CSndVPLFxNodeOutOfPlace() override { Term(); }

  [[nodiscard]] SNDRESULT Init(SND::ISndPlugin* plugin, CSndFxBase* effect, uint32_t slot,
                               CSndPlaybackInstance* instance, const SndAudioFormat& format) override;
  void Term() override;
  SNDRESULT ReleaseInputBuffer() override;
  void PendingOutput(SndVPLState& state) override;
  void Process(SndVPLState& state) override;

  void ReleaseBuffer() override;
  SNDRESULT TimeSkip(uint32_t& frames) override;

  bool HasOutputMemory() const { return m_output.data != nullptr; }

private:
  SND::ISndOutOfPlaceEffectPlugin* Plugin() const {
    return static_cast<SND::ISndOutOfPlaceEffectPlugin*>(m_pPlugin);
  }
  void FreeOutput();
  void CopyBypassed();

  SndAudioBuffer m_input;
  SndAudioBuffer m_output;
  uint32_t m_requestedFrames = kSndBufferFrames;
  uint32_t m_consumed = 0;
  uint32_t m_framesGiven = 0;
  uint32_t m_framesTaken = 0;
};
