#pragma once
// What a voice asks of the playing sound it renders, beyond what its source reads: the
// voice's side of CSndPlaybackInstance, which every playing sound implements.

#include <cstdint>

#include "sound/pipeline/SndAudioFormat.h"

class CSndVoiceContext;
struct SndFxLookup;

// What the voice reads of its instance every buffer: volume and LFE in dB, pitch in
// cents, the low-pass value. Always finite.
struct SndEffectiveParams {
  float volume = 0.0f;
  float lfe = 0.0f;
  float pitch = 0.0f;
  float lpf = 0.0f;
};

// One environmental send: the environment's ID (0 ends a list) and its level.
struct SndEnvSend {
  uint32_t envID = 0;
  float level = 0.0f;
};
inline constexpr uint32_t kSndMaxSends = 4;

inline constexpr uint32_t kSndNoStopPoint = 0xFFFFFFFFu;

// How a voice that turns real again comes back (GetVirtualReturn).
inline constexpr uint32_t kSndVirtualReturnAsIs = 0;
inline constexpr uint32_t kSndVirtualReturnFromOffset = 1;
inline constexpr uint32_t kSndVirtualReturnStop = 2;

class ISndVoiceInstance {
public:
  virtual void SetVoiceContext(CSndVoiceContext* context) = 0;
  // Frames left before a pending stop, or kSndNoStopPoint.
  [[nodiscard]] virtual uint32_t GetStopPoint() const = 0;
  virtual void GetEffectiveParams(SndEffectiveParams& out) = 0;
  // Told to stop (it is fading out), or to pause.
  [[nodiscard]] virtual bool IsStopMarked() const = 0;
  [[nodiscard]] virtual bool IsPauseMarked() const = 0;
  // How a virtual voice with this resume behaviour comes back (kSndVirtualReturn*).
  [[nodiscard]] virtual uint32_t GetVirtualReturn(uint32_t resumeBehavior) = 0;
  // Frames of silence before the voice starts.
  [[nodiscard]] virtual uint32_t GetFrameOffset() const = 0;
  virtual void SetFrameOffset(uint32_t frames) = 0;
  [[nodiscard]] virtual bool IsBypassAllFx() const = 0;
  // The next buffer recomputes the low-pass value however little it moved.
  virtual void ForceLPFRecompute() = 0;
  // The effect of a slot of the sound's node, with a reference for the caller.
  virtual void GetFx(uint32_t slot, SndFxLookup& out) = 0;
  // The format the source published.
  [[nodiscard]] virtual SndAudioFormat GetMediaFormat() const = 0;
  // Up to kSndMaxSends sends; returns how many.
  virtual uint32_t GetSends(SndEnvSend (&out)[kSndMaxSends]) = 0;

protected:
  ~ISndVoiceInstance() = default;
};
