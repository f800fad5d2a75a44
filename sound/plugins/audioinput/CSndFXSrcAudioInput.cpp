#include "sound/plugins/audioinput/CSndFXSrcAudioInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/system/CriticalSection.h"
#include "sound/plugins/audioinput/CSndFxSrcAudioInputParams.h"
#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/base/SndPluginAlloc.h"

namespace {

// The slots are set on a game thread and called through on the audio thread. Every call
// through them holds this lock, and so does a change: once a change returns, no call
// through the old callbacks is running or can start, and the game may free what they
// read. A callback may change the slots itself: the lock is taken again on its thread.
plat::CriticalSection& CallbackLock() {
  static plat::CriticalSection lock;
  return lock;
}

SND::SndAudioInputExecuteCallback s_execute = nullptr;
SND::SndAudioInputFormatCallback s_format = nullptr;
SND::SndAudioInputGainCallback s_gain = nullptr;

template <typename Sample>
void ScaleInterleaved(void* data, uint32_t frames, uint32_t channels, float (*next)(void*), void* self) {
  auto* samples = static_cast<Sample*>(data);
  for (uint32_t f = 0; f < frames; ++f) {
    const float gain = next(self);
    for (uint32_t c = 0; c < channels; ++c) {
      Sample& s = samples[static_cast<size_t>(f) * channels + c];
      // Truncated toward zero; a gain above 1 may carry a product past the type's range,
      // where the conversion would be undefined, so it stops at the range's ends.
      double product = std::trunc(static_cast<double>(s) * static_cast<double>(gain));
      product = std::isnan(product) ? 0.0 : product;
      s = static_cast<Sample>(std::clamp(product, static_cast<double>(std::numeric_limits<Sample>::min()),
                                         static_cast<double>(std::numeric_limits<Sample>::max())));
    }
  }
}

} // namespace

namespace SND {

void SetAudioInputCallbacks(SndAudioInputExecuteCallback execute, SndAudioInputFormatCallback format,
                            SndAudioInputGainCallback gain) {
  const plat::CriticalSectionLock hold(CallbackLock());
  s_execute = execute;
  s_format = format;
  s_gain = gain;
}

} // namespace SND

SNDRESULT CSndFXSrcAudioInput::Term(SND::ISndPluginMemAlloc* allocator) {
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

SNDRESULT CSndFXSrcAudioInput::GetPluginInfo(SndPluginInfo& info) {
  info.eType = SndPluginTypeSource;
  info.bIsInPlace = 1;
  info.bSecond = 0;
  return SND_Success;
}

SndPlayingID CSndFXSrcAudioInput::VoiceID() const {
  return m_pContext != nullptr ? m_pContext->GetPlayingID() : 0;
}

float CSndFXSrcAudioInput::Gain() const {
  const plat::CriticalSectionLock hold(CallbackLock());
  // The bank's gain stops at the loudest level an effect may set, and the game's factor
  // with it: infinity times a sample, or times silence, put infinity and NaN into the
  // voice's filters and every bus after it. NaN, from either, stays for the caller to
  // silence.
  float gain = m_pParams != nullptr
                   ? std::pow(10.0f, std::min(m_pParams->m_gainDb, SND::kSndFxMaxGainDb) * 0.05f)
                   : 1.0f;
  if (s_gain != nullptr) {
    gain *= s_gain(VoiceID());
  }
  static const float kLoudest = SND::SndFxDbToLin(SND::kSndFxMaxGainDb);
  return std::clamp(gain, -kLoudest, kLoudest);
}

SNDRESULT CSndFXSrcAudioInput::Init(SND::ISndPluginMemAlloc* /*allocator*/,
                                    SND::ISndSourcePluginContext* context, SND::ISndPluginParam* params,
                                    SndAudioFormat* format) {
  m_pContext = context;
  m_pParams = static_cast<CSndFxSrcAudioInputParams*>(params);
  if (format != nullptr) {
    const plat::CriticalSectionLock hold(CallbackLock());
    if (s_format != nullptr) {
      s_format(VoiceID(), format);
    }
    m_sampleRate = format->sampleRate;
    m_formatWord = format->packed;
  }
  m_slope = 1.0f / (static_cast<float>(std::max<uint32_t>(m_sampleRate, 1)) * 0.1f);
  m_current = m_target = Gain();
  if (std::isnan(m_target)) {
    m_current = m_target = 0.0f;
  }
  m_counter = 0;
  m_rampLength = 0;
  m_step = -m_slope;
  return SND_Success;
}

float CSndFXSrcAudioInput::NextGain() {
  if (m_counter < m_rampLength) {
    m_current += m_step;
    ++m_counter;
  } else {
    m_current = m_target;
  }
  return m_current;
}

void CSndFXSrcAudioInput::Execute(SndAudioBuffer* buffer) {
  if (buffer == nullptr) {
    return;
  }
  // Held to the call's end: the callback looked at is the one called.
  const plat::CriticalSectionLock hold(CallbackLock());
  if (s_execute == nullptr) {
    buffer->status = SND_Fail;
    buffer->validFrames = 0;
    return;
  }
  m_target = Gain();
  if (std::isnan(m_target)) {
    // A gain that is not a number, from a parameter or the game, silences the voice at
    // once: its samples would be NaN.
    m_target = 0.0f;
    m_current = 0.0f;
  }
  const float delta = m_target - m_current;
  m_counter = 0;
  const float rampFrames = std::fabs(delta) / m_slope;
  m_rampLength = rampFrames < 4294967040.0f ? static_cast<uint32_t>(std::trunc(rampFrames)) : 0;
  m_step = delta > 0.0f ? m_slope : -m_slope;

  s_execute(VoiceID(), buffer);
  // The game says how many frames it wrote; never scale past the buffer.
  buffer->validFrames = std::min(buffer->validFrames, buffer->maxFrames);
  if (buffer->data == nullptr) {
    return;
  }
  const uint32_t frames = buffer->validFrames;
  const uint32_t channels = SndChannelCount(m_formatWord & 0x3FFFFu);
  if (((m_formatWord >> 29) & 0x3u) == 1) {
    // Planar floats: every channel takes the same ramp from the same start.
    const float start = m_current;
    const uint32_t counter = m_counter;
    for (uint32_t c = 0; c < channels; ++c) {
      m_current = start;
      m_counter = counter;
      float* samples = buffer->Channel(c);
      for (uint32_t f = 0; f < frames; ++f) {
        // A sample the game hands over that is no number, or one its gain carries past
        // the floats, would stay in the state of the voice's filters and make every
        // later buffer of the voice NaN, and every bus it reaches: it is silence.
        const float scaled = samples[f] * NextGain();
        samples[f] = std::isfinite(scaled) ? scaled : 0.0f;
      }
    }
    return;
  }
  const uint32_t blockAlign = (m_formatWord >> 24) & 0x1Fu;
  const uint32_t bytes = channels != 0 ? blockAlign / channels : 0;
  auto next = [](void* self) { return static_cast<CSndFXSrcAudioInput*>(self)->NextGain(); };
  switch (bytes) {
  case 1:
    ScaleInterleaved<int8_t>(buffer->data, frames, channels, next, this);
    break;
  case 2:
    ScaleInterleaved<int16_t>(buffer->data, frames, channels, next, this);
    break;
  case 4:
    ScaleInterleaved<int32_t>(buffer->data, frames, channels, next, this);
    break;
  default:
    for (uint32_t f = 0; f < frames; ++f) {
      NextGain();
    }
    break;
  }
}
