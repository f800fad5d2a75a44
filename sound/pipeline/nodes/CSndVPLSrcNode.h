#pragma once
// The first stage of every voice: the source that turns its playing sound's media into
// sample frames. Sources live in the lower engine's pool and run on the audio thread
// under the engine's main lock; they take no lock of their own.

#include <cstdint>

#include "sound/pipeline/nodes/ISndSoftwareCodec.h"

class CSndPlaybackInstance;
class CSndUsageSlot;

class CSndVPLSrcNode : public ISndSoftwareCodec {
public:
  explicit CSndVPLSrcNode(CSndPlaybackInstance* instance) : m_pInstance(instance) {}

  // The source of the playing sound's media, by where they lie and their codec: PCM and
  // ADPCM here, any other codec through its registered factory. Null on any failure,
  // the playing sound then told that its voice is gone (reason 1).
  [[nodiscard]] static CSndVPLSrcNode* Create(CSndPlaybackInstance* instance);

  // Tells the playing sound that its voice is gone, then frees what the stream took.
  void Stop(uint32_t reason);
  void Start();
  void Pause();
  void Resume(float rate);
  // Starts the stream once: SND_Success when started (now or before), else what
  // StartStream answered.
  [[nodiscard]] SNDRESULT MarkReady();
  // Reports the duration, loops included, and its estimate at the current pitch.
  void NotifySourceDuration();

  // Whether the source reads media that `bank` holds: the bank's unload must stop its
  // voice, or the media it reads would keep the bank loaded for as long as it plays.
  virtual bool ReadsBank(const CSndUsageSlot* /*bank*/) const { return false; }

  CSndPlaybackInstance* GetInstance() const { return m_pInstance; }
  bool IsStarted() const { return (m_state & kStarted) != 0; }

  // A pending seek of the playing sound moves the source; without one, SND_Success.
  SNDRESULT Seek() override;
  void Connect(CSndVPLNode* /*input*/) override {}
  SND::ISndPluginParam* GetPluginParams() override { return nullptr; }

protected:
  static constexpr uint8_t kStarted = 0x1;
  // The first buffer waits until the stream is fully buffered.
  static constexpr uint8_t kWaitForBuffering = 0x2;

  CSndPlaybackInstance* m_pInstance;
  uint8_t m_state = 0;
};
