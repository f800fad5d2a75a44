#pragma once
// An insert effect whose plug-in works on the buffer in place.

#include "sound/pipeline/nodes/CSndVPLFxNodeBase.h"

class CSndVPLFxNode final : public CSndVPLFxNodeBase {
public:
  ~CSndVPLFxNode() override { Term(); }

  [[nodiscard]] SNDRESULT Init(SND::ISndPlugin* plugin, CSndFxBase* effect, uint32_t slot,
                               CSndPlaybackInstance* instance, const SndAudioFormat& format) override;
  void Term() override;
  void ReleasePlugin() override;
  void PendingOutput(SndVPLState& state) override;
  void Process(SndVPLState& state) override;

  void ReleaseBuffer() override;
  SNDRESULT TimeSkip(uint32_t& frames) override;

  bool HasOwnBuffer() const { return m_pOwnBuffer != nullptr; }

private:
  SND::ISndInPlaceEffectPlugin* Plugin() const {
    return static_cast<SND::ISndInPlaceEffectPlugin*>(m_pPlugin);
  }
  void FreeOwnMemory();

  // Samples for the tail when the input gave no memory.
  void* m_pOwnBuffer = nullptr;
};
