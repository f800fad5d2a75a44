#pragma once
// The low-pass stage: the last stage of a voice's chain, driven by the voice's LPF value,
// and, apart from the chain, the filter of the voice's dry path.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/CSndLPFilter.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/SndLPFilterPass.h"
#include "sound/pipeline/nodes/CSndVPLNode.h"

struct SndEffectiveParams;

class CSndVPLLPFNode final : public CSndVPLNode {
public:
  ~CSndVPLLPFNode() override { Term(); }

  // `params` is read at every Process (its LPF value); null for the dry path, whose
  // value is given with each buffer.
  [[nodiscard]] SNDRESULT Init(const SndEffectiveParams* params, const SndAudioFormat& format);
  void Term();
  bool IsInitialized() const { return m_initialized; }

  // The chain's stage: the value from the voice's parameters, then the buffer filtered
  // when it has memory.
  void Process(SndAudioBuffer& buffer);
  // The dry path's: SND_Fail for a buffer without memory.
  [[nodiscard]] SNDRESULT Process(SndAudioBuffer& buffer, float value);

  // The chain's stage as a pass over a stereo buffer while it is being made: Begin
  // before the pull (null: Process as usual), then Finish on the buffer pulled (false:
  // Process as usual), and Abandon in any case. Finish hands the buffer the block of
  // filtered frames; the pass holds the block the buffer held until Abandon gives it
  // back.
  [[nodiscard]] SndLPFilterPass* BeginPass();
  [[nodiscard]] bool FinishPass(SndAudioBuffer& buffer);
  void AbandonPass() { m_pass.Abandon(); }

  void ReleaseBuffer() override;
  SNDRESULT TimeSkip(uint32_t& frames) override;

  const CSndLPFilter& GetFilter() const { return m_filter; }

  // A value that is not a number counts as 0 (no filtering): it would otherwise neither
  // bypass nor give usable coefficients. Any other is held to 0 to 100, so that a curve
  // of a bank that goes to infinity filters the most rather than not at all.
  static float SaneValue(float value);

private:
  const SndEffectiveParams* m_pParams = nullptr;
  CSndLPFilter m_filter;
  SndLPFilterPass m_pass;
  bool m_initialized = false;
};
