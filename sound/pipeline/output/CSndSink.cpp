/*
 * Two helpers for sinks: the PCM format that follows from the channel mask, and the output's
 * buffer count, where 0 or 1 becomes 4 and 2 stays 2.
 */
#include "sound/pipeline/output/CSndSink.h"

#include "platform/audio/WaveFormat.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/pipeline/SndAudioFormat.h"

void CSndSink::FillWaveFormat(uint32_t sampleRate, plat::WaveFormat& format) const {
  format =
      plat::MakePcm16Format(static_cast<uint16_t>(SndChannelCount(m_channelMask)), sampleRate, kSndMask51);
}

uint32_t CSndSink::RefillBuffers(const SndPlatformInitSettings& settings) {
  return settings.numRefillsInVoice < 2 ? 4u : settings.numRefillsInVoice;
}
