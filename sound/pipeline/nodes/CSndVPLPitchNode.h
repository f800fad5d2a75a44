#pragma once
// The stage after the source: converts the source's frames to planar floats at the
// voice's rate and pitch, places the start offset's silence, drops the frames a seek
// skips, carries markers and positions, and continues sample-accurately into a queued
// source of the same channel layout.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/CSndResampler.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/nodes/CSndVPLNode.h"
#include "sound/pipeline/nodes/SndVPLState.h"

class CSndPlaybackInstance;
class CSndVoiceContext;

class CSndVPLPitchNode final : public CSndVPLNode {
public:
  ~CSndVPLPitchNode() override { Term(); }

  // Sets the resampler up for the instance's format at `sampleRate`. SND_Fail for a
  // format the kernels cannot convert: the voice must not start.
  [[nodiscard]] SNDRESULT Init(CSndPlaybackInstance* instance, CSndVoiceContext* context,
                               uint32_t sampleRate);
  void Term();

  // Before any pull of a buffer: the state's max frames are the frames wanted. Converts
  // what the last input left, or says the input has ended (SND_NoMoreData) or that the
  // source must be pulled (SND_NeedsData).
  void StartBuffer(SndVPLState& state, float pitchCents);
  // Converts the state's buffer (what the source just gave) into the output.
  void Process(SndVPLState& state);

  // The next output starts with the instance's frame offset of silence.
  void SetStartOffsetPending() { m_startOffsetPending = true; }
  bool IsStartOffsetPending() const { return m_startOffsetPending; }

  // Planar floats at the voice's rate, the source's channels.
  const SndAudioFormat& GetOutputFormat() const { return m_outputFormat; }
  CSndPlaybackInstance* GetInstance() const { return m_pInstance; }
  const CSndResampler& GetResampler() const { return m_resampler; }
  // The low-pass pass that filters the stereo frames as they are converted, or null.
  void SetPostFilter(SndLPFilterPass* pass) { m_resampler.postFilter = pass; }
  // Whether the output holds `data`, the block it handed out; and a block of the same
  // size and layout that takes its place.
  bool HoldsOutputData(const void* data) const { return data != nullptr && m_output.data == data; }
  void ReplaceOutputData(void* data) { m_output.data = data; }

  void ReleaseBuffer() override;
  SNDRESULT TimeSkip(uint32_t& frames) override;
  void VirtualOn(uint32_t behavior) override;
  SNDRESULT VirtualOff(uint32_t behavior, bool useSourceOffset) override;
  SNDRESULT Seek() override;

  // A pitch that is not a number, or infinite, would make the resampler restart its
  // ramp on every buffer at its smallest step: it counts as no pitch change.
  static float SanePitch(float cents);

private:
  void ReleaseInput();
  // The frames of the instance's pending skip, 0 while the source still has to seek.
  uint32_t SeekSkip() const;
  void WriteStartOffset();
  void CarryMarkers(uint32_t from, uint32_t count);
  SNDRESULT Continue();
  void HandOut(SndVPLState& state, SNDRESULT result);

  CSndResampler m_resampler;
  uint32_t m_requestedFrames = kSndBufferFrames;
  SndAudioBuffer m_input;
  // Frames of the input consumed so far: where its markers' offsets count from.
  uint32_t m_inputConsumed = 0;
  SndAudioBuffer m_output;
  CSndVoiceContext* m_pContext = nullptr;
  CSndPlaybackInstance* m_pInstance = nullptr;
  SndAudioFormat m_inputFormat;
  SndAudioFormat m_outputFormat;
  uint32_t m_sampleRate = 0;
  bool m_inputFinished = false;
  bool m_positionTaken = false;
  bool m_startOffsetPending = false;
  // The part of an input frame, in 1/65536, that the time skips of a virtual voice have
  // passed over but not yet taken.
  uint32_t m_skipFraction = 0;
  // Input frames the source had handed over and the voice had not played when it went
  // virtual from its elapsed time: its time runs through them before the source's own.
  uint32_t m_skipHeld = 0;
};
