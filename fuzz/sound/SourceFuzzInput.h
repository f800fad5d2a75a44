#pragma once
// The input of fuzz_media_header and fuzz_vorbis_container, shared by the targets and
// their seed writers:
//   u8   voice: bits 0-1 the loop count (1, 3, 0 for ever, 2); bit 2 the voice asks for
//        markers and its play position; bit 3 a start offset follows; bit 4 the ADPCM
//        source rather than the PCM one (fuzz_media_header); bit 5 the voice may have to
//        resume from its elapsed time, so it needs a seek table
//   u16  the start offset in samples at 48 kHz, when bit 3 is set
//   the media, as a bank holds it
// The source of that media starts its stream; one that starts hands out buffers as a
// voice pulls them, skips while virtual, comes back from its elapsed time, and stops.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/sources/adpcm/CSndSrcBankADPCM.h"
#include "sound/sources/pcm/CSndSrcBankPCM.h"
#include "sound/sources/vorbis/source/CSndSrcBankVorbis.h"
#include "tests/support/sound/FakeSourceInstance.h"

namespace quill::fuzz {

inline constexpr uint8_t kSourceFuzzLoopMask = 0x3;
inline constexpr uint8_t kSourceFuzzCallbacks = 0x4;
inline constexpr uint8_t kSourceFuzzStartOffset = 0x8;
inline constexpr uint8_t kSourceFuzzAdpcm = 0x10;
inline constexpr uint8_t kSourceFuzzSeekTable = 0x20;
inline constexpr uint32_t kSourceFuzzBuffers = 12;

enum class SourceFuzzCodec { Pcm, Adpcm, Vorbis };

// The lower engine's pool, set up once for the whole run.
struct SourceFuzzServices {
  SourceFuzzServices() {
    const SndMemSettings settings{4};
    g_LEngineDefaultPoolId = kSndInvalidPoolId;
    if (SND::MemoryMgr::Init(&settings) == SND_Success) {
      g_LEngineDefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 16 << 20, 64, kSndPoolMallocMemory, 16);
    }
    // A run without the pool would only find faults of its own set-up.
    if (g_LEngineDefaultPoolId == kSndInvalidPoolId) {
      std::abort();
    }
  }
  ~SourceFuzzServices() {
    SndAudioBufferCache::Term();
    SND::MemoryMgr::Term();
  }
  SourceFuzzServices(const SourceFuzzServices&) = delete;
  SourceFuzzServices& operator=(const SourceFuzzServices&) = delete;
};

// Traps on a buffer a source handed out holding more frames than a buffer may, or
// samples where the pipeline cannot read them.
inline void CheckPulledBufferShape(const SndAudioBuffer& buffer) {
  if (buffer.validFrames > buffer.maxFrames || buffer.validFrames > kSndBufferFrames ||
      (buffer.validFrames > 0 && buffer.data == nullptr)) {
    __builtin_trap(); // more frames than the buffer holds
  }
  if (buffer.validFrames > 0 && reinterpret_cast<uintptr_t>(buffer.data) % alignof(int16_t) != 0) {
    __builtin_trap(); // samples the pipeline cannot read where they lie
  }
}

// Reads every sample of a buffer a source handed out, as the pipeline reads them, traps
// on a marker outside it, and gives its markers back.
inline void ReadPulledBuffer(const SndAudioBuffer& buffer, uint32_t channels) {
  if (buffer.validFrames > 0) {
    const auto* samples = static_cast<const volatile int16_t*>(buffer.data);
    int32_t sum = 0;
    for (size_t i = 0; i < size_t{buffer.validFrames} * channels; ++i) {
      sum += samples[i];
    }
    static_cast<void>(sum);
  }
  for (uint16_t i = 0; i < buffer.markerCount; ++i) {
    if (buffer.markers[i].bufferOffset >= buffer.validFrames) {
      __builtin_trap(); // a marker outside its buffer
    }
  }
  SND::MemoryMgr::Free(g_LEngineDefaultPoolId, buffer.markers);
}

inline std::vector<uint8_t> SourceFuzzFrame(uint8_t voice, uint16_t startOffset = 0) {
  std::vector<uint8_t> frame{voice};
  if ((voice & kSourceFuzzStartOffset) != 0) {
    frame.push_back(static_cast<uint8_t>(startOffset));
    frame.push_back(static_cast<uint8_t>(startOffset >> 8));
  }
  return frame;
}

// The voice the frame's first byte asks for: its loops, its callbacks, its start offset,
// and whether it may have to resume from its elapsed time.
inline void SetUpFuzzVoice(test::FakeSourceInstance& instance, uint8_t voice, uint16_t startOffset) {
  static constexpr uint16_t kLoops[] = {1, 3, 0, 2};
  instance.loopCount = kLoops[voice & kSourceFuzzLoopMask];
  instance.callbackFlags =
      (voice & kSourceFuzzCallbacks) != 0 ? SndCallback_Marker | SndCallback_EnableGetSourcePlayPosition : 0;
  if ((voice & kSourceFuzzStartOffset) != 0) {
    instance.SeekTo(startOffset);
  }
  if ((voice & kSourceFuzzSeekTable) != 0) {
    instance.virtualBehavior = kSndVirtualSend;
    instance.resumeBehavior = kSndResumeFromElapsed;
  }
}

// A voice's life with a source that started: buffers pulled (`pull` is false once the
// source has no more), a stretch virtual from its elapsed time, a few buffers after it
// comes back, and the stop.
template <class Pull> void PlayThroughVirtual(CSndVPLSrcNode& source, Pull&& pull) {
  for (uint32_t i = 0; i < kSourceFuzzBuffers && pull(); ++i) {
  }
  source.VirtualOn(kSndResumeFromElapsed);
  uint32_t frames = 3000;
  static_cast<void>(source.TimeSkip(frames));
  if (source.VirtualOff(kSndResumeFromElapsed, false) == SND_Success) {
    for (uint32_t i = 0; i < 2 && pull(); ++i) {
    }
  }
  source.StopStream();
}

// Pulls what a voice would and checks what every caller of a source relies on. True when
// the stream started.
inline bool RunSourceInput(const uint8_t* data, size_t size, bool vorbis) {
  if (size < 1) {
    return false;
  }
  const uint8_t voice = data[0];
  size_t at = 1;
  uint16_t startOffset = 0;
  if ((voice & kSourceFuzzStartOffset) != 0) {
    if (size < 3) {
      return false;
    }
    startOffset = static_cast<uint16_t>(data[1] | data[2] << 8);
    at = 3;
  }
  // The media in a block of their own, as a bank's data lie on an aligned block: where
  // their samples lie is then the header's doing, and a read past them is the
  // sanitizer's to find.
  const std::vector<uint8_t> owned(data + at, data + size);
  const uint8_t* const media = owned.data();
  const auto mediaSize = static_cast<uint32_t>(owned.size());

  test::FakeSourceInstance instance;
  instance.source.media = media;
  instance.source.size = mediaSize;
  instance.source.flags = kSndSourceLocationMedia << kSndSourceLocationShift;
  SetUpFuzzVoice(instance, voice, startOffset);
  const SourceFuzzCodec codec =
      vorbis ? SourceFuzzCodec::Vorbis
             : ((voice & kSourceFuzzAdpcm) != 0 ? SourceFuzzCodec::Adpcm : SourceFuzzCodec::Pcm);
  std::unique_ptr<CSndVPLSrcNode> source;
  switch (codec) {
  case SourceFuzzCodec::Pcm:
    source = std::make_unique<CSndSrcBankPCM>(&instance);
    break;
  case SourceFuzzCodec::Adpcm:
    source = std::make_unique<CSndSrcBankADPCM>(&instance);
    break;
  case SourceFuzzCodec::Vorbis:
    source = std::make_unique<CSndSrcBankVorbis>(&instance);
    break;
  }
  if (source->MarkReady() != SND_Success) {
    return false;
  }
  const uint32_t blockAlign = instance.format.BlockAlign();
  auto pull = [&] {
    SndVPLState state;
    state.buffer.maxFrames = kSndBufferFrames;
    source->GetBuffer(state);
    const SndAudioBuffer& buffer = state.buffer;
    CheckPulledBufferShape(buffer);
    if (codec == SourceFuzzCodec::Pcm && buffer.validFrames > 0) {
      // In place, or copied from media whose samples lie on an odd byte.
      const auto* begin = static_cast<const uint8_t*>(buffer.data);
      const bool inPlace = begin >= media && begin < media + mediaSize;
      if (inPlace && begin + size_t{buffer.validFrames} * blockAlign > media + mediaSize) {
        __builtin_trap(); // frames handed out from outside the media
      }
    }
    ReadPulledBuffer(buffer, instance.format.NumChannels());
    source->ReleaseBuffer();
    return state.result == SND_DataReady;
  };
  PlayThroughVirtual(*source, pull);
  return true;
}

} // namespace quill::fuzz
