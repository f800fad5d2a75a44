/*
 * Plays the final mix through a looping secondary buffer used as a ring. Create opens the device
 * and settles the channel mask by trying formats; Init then sizes and zeroes the ring for that
 * mask, and Start sets it playing. From then on the caller asks GetNumBuffersToRefill for room and
 * fills it with PassData or PassSilence, which both write at m_writeOffset and move it on. The
 * play cursor read from the device is the other end of the free space. Term drops everything,
 * after which the calls that need the ring fail.
 */
#include "sound/pipeline/output/CSndSinkDirectSound.h"

#include <cstring>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/WaveFormat.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/pipeline/output/SndSinkKernels.h"

namespace {

// Shared by all sinks of this class and read without a lock, so it is chosen before audio runs.
SndSinkKernels::ConvertKernel s_convert = SndSinkKernels::ConvertFloatToInt16Plain;

// Speaker kinds from surround up to here (the 5.1 and 7.1 variants) play 5.1.
constexpr uint32_t kLastSurroundKind = 9;
// Channels x 2 bytes x 1024 frames: 4096 bytes for stereo, 12288 for 5.1.
constexpr uint32_t kStereoBlockBytes = 2 * 2 * kSndBufferFrames;
constexpr uint32_t k51BlockBytes = 6 * 2 * kSndBufferFrames;

// A locked range that runs past the ring's end comes back in two pieces; second is null when it
// does not.
void Zero(const plat::AudioLockRegion& region) {
  std::memset(region.first, 0, region.firstBytes);
  if (region.second != nullptr) {
    std::memset(region.second, 0, region.secondBytes);
  }
}

} // namespace

// The sink returned has no ring yet: Init and Start are still to be called.
CSndSinkDirectSound* CSndSinkDirectSound::Create(const SndPlatformInitSettings& settings) {
  auto* sink = SndNew<CSndSinkDirectSound>(g_LEngineDefaultPoolId, settings);
  if (sink == nullptr) {
    return nullptr;
  }
  if (sink->CreateDevice(settings.hWnd) != SND_Success) {
    sink->Term();
    SndDelete(g_LEngineDefaultPoolId, sink);
    return nullptr;
  }
  return sink;
}

void CSndSinkDirectSound::InitSSE2Kernels() {
  s_convert = SndSinkKernels::ConvertFloatToInt16SSE2;
}

void CSndSinkDirectSound::InitPlainKernels() {
  s_convert = SndSinkKernels::ConvertFloatToInt16Plain;
}

CSndSinkDirectSound::CSndSinkDirectSound(const SndPlatformInitSettings& settings)
    : m_refillBuffers(RefillBuffers(settings)), m_globalFocus(settings.globalFocus),
      m_sampleRate(g_SndOutputTiming.sampleRate) {}

CSndSinkDirectSound::~CSndSinkDirectSound() {
  Term();
}

// The order matters: DirectSound lets the primary buffer's format be set only at priority level,
// so the level is set before that buffer is made.
SNDRESULT CSndSinkDirectSound::CreateDevice(void* window) {
  if (!plat::Succeeded(plat::CreateAudioDevice(m_device)) || !plat::Succeeded(m_device->Initialize()) ||
      !plat::Succeeded(
          m_device->SetCooperativeLevel(reinterpret_cast<uintptr_t>(window), plat::kAudioCoopPriority))) {
    return SND_Fail;
  }
  const plat::AudioBufferDesc primaryDesc{plat::kAudioBufferPrimary, 0, nullptr};
  plat::AudioDeviceCaps caps;
  uint32_t speakerConfig = 0;
  if (!plat::Succeeded(m_device->CreateSoundBuffer(primaryDesc, m_primary)) ||
      !plat::Succeeded(m_device->GetCaps(caps)) ||
      !plat::Succeeded(m_device->GetSpeakerConfig(speakerConfig))) {
    return SND_Fail;
  }
  SNDRESULT result = SetPrimaryFormat(speakerConfig);
  // Any failure of the first choice leads to a second try in stereo, which sets m_channelMask
  // anew.
  if (result != SND_Success) {
    result = SetPrimaryFormat(plat::kSpeakerStereo);
    if (result != SND_Success) {
      return result;
    }
  }
  m_deviceOpen = true;
  return SND_Success;
}

// Only the low byte tells the kind of speakers; DirectSound keeps the geometry in the high bits.
SNDRESULT CSndSinkDirectSound::SetPrimaryFormat(uint32_t speakerConfig) {
  const uint32_t kind = speakerConfig & 0xFFu;
  const bool surround =
      kind == plat::kSpeakerQuad || (kind >= plat::kSpeakerSurround && kind <= kLastSurroundKind);
  m_channelMask = surround ? kSndMask51 : kSndMaskStereo;
  uint32_t testBytes = m_refillBuffers * (surround ? k51BlockBytes : kStereoBlockBytes);

  plat::WaveFormat format;
  FillWaveFormat(m_sampleRate, format);
  m_primary->Stop();
  if (!plat::Succeeded(m_primary->SetFormat(format))) {
    return SND_Fail;
  }
  // Runs at most twice. Each pass makes a throwaway buffer of the size and format Init will ask
  // for; if 5.1 is refused, the mask becomes stereo and the second pass either succeeds or returns
  // SND_FormatNotSupported.
  for (;;) {
    if (!plat::Succeeded(m_primary->Play(plat::kAudioPlayLooping))) {
      return SND_Fail;
    }
    std::unique_ptr<plat::AudioBuffer> test;
    if (plat::Succeeded(m_device->CreateSoundBuffer({SecondaryFlags(), testBytes, &format}, test))) {
      return SND_Success;
    }
    if (m_channelMask != kSndMask51) {
      return SND_FormatNotSupported;
    }
    // The mask changes first because FillWaveFormat reads it. With 4 refill buffers the test size
    // falls from 49152 to 16384 bytes.
    m_channelMask = kSndMaskStereo;
    testBytes = m_refillBuffers * kStereoBlockBytes;
    FillWaveFormat(m_sampleRate, format);
    m_primary->Stop();
    if (!plat::Succeeded(m_primary->SetFormat(format))) {
      return SND_Fail;
    }
  }
}

uint32_t CSndSinkDirectSound::SecondaryFlags() const {
  return plat::kAudioBufferPreciseCursor | plat::kAudioBufferCtrlVolume |
         (m_globalFocus ? plat::kAudioBufferGlobalFocus : 0u);
}

// Needs the device and mask from CreateDevice. Stereo with 4 refill buffers gives 4 bytes a frame
// and a ring of 16384 bytes.
SNDRESULT CSndSinkDirectSound::Init() {
  if ((m_channelMask != kSndMaskStereo && m_channelMask != kSndMask51) || m_device == nullptr) {
    return SND_Fail;
  }
  m_bytesPerFrame = static_cast<uint16_t>(SndChannelCount(m_channelMask) * 2);
  m_ringBytes = m_refillBuffers * m_bytesPerFrame * kSndBufferFrames;
  m_writeOffset = 0;
  m_lastPlayCursor = 0;
  m_starved = false;

  if (!CreateRing()) {
    m_secondary.reset();
    m_ringBytes = 0;
    return SND_Fail;
  }
  return SND_Success;
}

bool CSndSinkDirectSound::CreateRing() {
  plat::WaveFormat format;
  FillWaveFormat(m_sampleRate, format);
  if (!plat::Succeeded(m_device->CreateSoundBuffer({SecondaryFlags(), m_ringBytes, &format}, m_secondary))) {
    return false;
  }
  plat::AudioLockRegion region;
  if (!plat::Succeeded(
          m_secondary->Lock(0, 0, region, plat::kAudioLockFromWriteCursor | plat::kAudioLockEntireBuffer))) {
    return false;
  }
  // The ring loops from Start on, whether or not anything was passed, so it has to hold silence
  // first.
  Zero(region);
  return plat::Succeeded(m_secondary->Unlock(region)) &&
         plat::Succeeded(m_secondary->SetVolume(plat::kAudioVolumeMax));
}

SNDRESULT CSndSinkDirectSound::Start() {
  if (m_secondary == nullptr || m_secondary->Play(plat::kAudioPlayLooping) != plat::AudioResult::Ok) {
    return SND_Fail;
  }
  return SND_Success;
}

// The buffers go before the device that made them. A second call finds null pointers and does no
// harm, which matters because Create calls this before a destructor that calls it again.
void CSndSinkDirectSound::Term() {
  if (m_secondary != nullptr) {
    m_secondary->Stop();
    m_secondary.reset();
  }
  m_primary.reset();
  m_device.reset();
  m_ringBytes = 0;
  m_deviceOpen = false;
}

uint32_t CSndSinkDirectSound::GetRefillTime() const {
  return SndOutputTiming::FromRate(m_sampleRate).halfBufferMs;
}

SNDRESULT CSndSinkDirectSound::GetNumBuffersToRefill(uint32_t& buffers) {
  buffers = 0;
  uint32_t frames = 0;
  const SNDRESULT result = GetFreeFrames(frames);
  if (result != SND_Success) {
    return result;
  }
  // Rounded down: 2500 free frames make 2 buffers, and the rest waits for a later query.
  buffers = frames / kSndBufferFrames;
  return SND_Success;
}

SNDRESULT CSndSinkDirectSound::GetFreeFrames(uint32_t& frames) {
  frames = 0;
  if (m_secondary == nullptr) {
    return SND_Fail;
  }
  uint32_t play = 0;
  uint32_t write = 0;
  if (m_secondary->GetCurrentPosition(play, write) != plat::AudioResult::Ok) {
    return SND_Fail;
  }
  // Taken before it is overwritten: the starvation test compares the last query's play cursor with
  // this one's write cursor.
  const uint32_t previousPlay = m_lastPlayCursor;
  const uint32_t offset = m_writeOffset;
  m_lastPlayCursor = play;
  // Both cursors at 0 count as a ring not yet moving, so all of it is free; the formula below
  // would give 0 for a write offset of 0.
  if (play == 0 && write == 0) {
    frames = m_ringBytes / m_bytesPerFrame;
    return SND_Success;
  }
  // The device's write cursor went past the write offset since the last query: it has
  // been playing what was never written. Kept until the lower engine resets it.
  if ((previousPlay < offset && (offset < write || write < previousPlay)) ||
      (offset < write && write < previousPlay)) {
    // Three cases, as last play, offset, write: 4096, 8192, 9000 has passed the offset; 8192,
    // 12288, 1000 has passed it and wrapped; 12288, 2048, 4096 has wrapped and then passed it.
    // With 4096, 12288, 6000 the offset is still ahead and nothing is flagged.
    m_starved = true;
  }
  // From the write offset forward to the play cursor, across the end if need be. In a 16384-byte
  // stereo ring, offset 12288 and play 4096 give 8192 bytes, or 2048 frames. Equal cursors count
  // as full.
  frames = (offset <= play ? play - offset : m_ringBytes - offset + play) / m_bytesPerFrame;
  return SND_Success;
}

bool CSndSinkDirectSound::WriteFrames(const SndAudioBuffer& buffer, uint32_t firstFrame, uint32_t frames,
                                      int16_t* out) const {
  const uint32_t channels = SndChannelCount(m_channelMask);
  const auto* in = static_cast<const float*>(buffer.data);
  // The room (maxFrames) is tested, not validFrames, because the caller converts a whole block.
  if (in != nullptr && buffer.maxFrames >= kSndBufferFrames) {
    if (buffer.channelMask == m_channelMask) {
      // The start is scaled by the source's channel count, and this kernel counts samples where
      // the two below count frames.
      s_convert(in + firstFrame * channels, out, frames * channels);
      return true;
    }
    if (buffer.channelMask == kSndMask51 && m_channelMask == kSndMaskStereo) {
      SndSinkKernels::Downmix51ToStereo(in + firstFrame * 6, out, frames);
      return true;
    }
    if (buffer.channelMask == kSndMaskStereo && m_channelMask == kSndMask51) {
      SndSinkKernels::UpmixStereoTo51(in + firstFrame * 2, out, frames);
      return true;
    }
  }
  std::memset(out, 0, static_cast<size_t>(frames) * channels * sizeof(int16_t));
  return false;
}

void CSndSinkDirectSound::AdvanceWriteOffset(uint32_t bytes) {
  // The sum is 64-bit so it cannot overflow before the modulo: 12288 + 4096 in a 16384-byte ring
  // gives 0. Callers check m_secondary first, which keeps m_ringBytes from being 0 here.
  m_writeOffset = static_cast<uint32_t>((uint64_t{m_writeOffset} + bytes) % m_ringBytes);
}

SNDRESULT CSndSinkDirectSound::PassData(const SndAudioBuffer& buffer) {
  if (m_secondary == nullptr) {
    return SND_Fail;
  }
  // An empty buffer succeeds without moving the write offset, so it takes no room in the ring.
  if (buffer.validFrames == 0) {
    return SND_Success;
  }
  const uint32_t bytes = m_bytesPerFrame * kSndBufferFrames;
  plat::AudioLockRegion region;
  if (m_secondary->Lock(m_writeOffset, bytes, region, 0) != plat::AudioResult::Ok) {
    return SND_Fail;
  }
  // Whole blocks into a ring of whole blocks never wrap; should the offset ever sit
  // elsewhere, the block goes on in the second piece, still on a frame boundary.
  const uint32_t firstFrames = region.firstBytes / m_bytesPerFrame;
  bool converted = WriteFrames(buffer, 0, firstFrames, static_cast<int16_t*>(region.first));
  if (region.second != nullptr) {
    // WriteFrames stands left of the && so that the second piece is written even when the first
    // could not be converted.
    converted = WriteFrames(buffer, firstFrames, region.secondBytes / m_bytesPerFrame,
                            static_cast<int16_t*>(region.second)) &&
                converted;
  }
  // Moved before Unlock, so the offset goes on even if Unlock fails.
  AdvanceWriteOffset(bytes);
  if (m_secondary->Unlock(region) != plat::AudioResult::Ok) {
    return SND_Fail;
  }
  // A buffer of a layout the sink cannot convert went out as silence, so the ring does
  // not replay stale sound; the caller still learns of it.
  return converted ? SND_Success : SND_Fail;
}

SNDRESULT CSndSinkDirectSound::PassSilence(uint32_t frames) {
  if (m_secondary == nullptr) {
    return SND_Fail;
  }
  if (frames == 0) {
    return SND_Success;
  }
  // In 64 bits, so that a huge frame count cannot wrap to a small size and get past the ring
  // check. Unlike PassData, this takes any number of frames up to the whole ring.
  const uint64_t bytes = uint64_t{m_bytesPerFrame} * frames;
  plat::AudioLockRegion region;
  if (bytes > m_ringBytes ||
      m_secondary->Lock(m_writeOffset, static_cast<uint32_t>(bytes), region, 0) != plat::AudioResult::Ok) {
    return SND_Fail;
  }
  Zero(region);
  AdvanceWriteOffset(static_cast<uint32_t>(bytes));
  if (m_secondary->Unlock(region) != plat::AudioResult::Ok) {
    return SND_Fail;
  }
  return SND_Success;
}
