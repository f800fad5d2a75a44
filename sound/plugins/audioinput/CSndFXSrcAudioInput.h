#pragma once
// A source plug-in that plays audio the game hands it at run time: each buffer is filled
// by the game's execute callback, then scaled by a gain that moves to each new value in
// a linear ramp of 100 ms per unit of linear gain. A format callback lets the game pick
// the voice's format, a gain callback scales each voice's gain.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"

class CSndFxSrcAudioInputParams;

namespace SND {

// The voice identifier is the playing ID that the voice's context reports.
using SndAudioInputExecuteCallback = void (*)(SndPlayingID voice, SndAudioBuffer* buffer);
using SndAudioInputFormatCallback = void (*)(SndPlayingID voice, SndAudioFormat* format);
using SndAudioInputGainCallback = float (*)(SndPlayingID voice);

// Sets the three process-wide callbacks; any may be null. Any thread may call it; it
// returns once no call through the callbacks it replaces is running (at once when a
// callback calls it).
void SetAudioInputCallbacks(SndAudioInputExecuteCallback execute, SndAudioInputFormatCallback format,
                            SndAudioInputGainCallback gain);

} // namespace SND

class CSndFXSrcAudioInput final : public SND::ISndSourcePlugin {
public:
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  SNDRESULT Reset() override { return SND_Success; }
  SNDRESULT GetPluginInfo(SndPluginInfo& info) override;
  SNDRESULT Init(SND::ISndPluginMemAlloc* allocator, SND::ISndSourcePluginContext* context,
                 SND::ISndPluginParam* params, SndAudioFormat* format) override;
  float GetDuration() const override { return 0.0f; }
  SNDRESULT StopLooping() override { return SND_Fail; }
  SNDRESULT Seek(uint32_t /*frames*/) override { return SND_Success; }
  void Execute(SndAudioBuffer* buffer) override;

  float GetCurrentGain() const { return m_current; }
  float GetSlope() const { return m_slope; }

private:
  float Gain() const;
  SndPlayingID VoiceID() const;
  // The next frame's gain: one step along the ramp, or the target once it is over.
  float NextGain();

  CSndFxSrcAudioInputParams* m_pParams = nullptr;
  SND::ISndSourcePluginContext* m_pContext = nullptr;
  float m_slope = 0.0f;
  float m_step = 0.0f;
  float m_target = 0.0f;
  float m_current = 0.0f;
  uint32_t m_counter = 0;
  uint32_t m_rampLength = 0;
  uint32_t m_sampleRate = 0;
  uint32_t m_formatWord = 0;
};
