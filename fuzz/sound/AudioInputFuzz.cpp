// Random parameter blocks and frame counts through the audio-input source: the block is
// read, then three buffers are filled by a game callback that claims any number of
// frames, and scaled with the gain ramp in the chosen layout.
// Input: AudioInputFuzzInput.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/plugins/audioinput/CSndFXSrcAudioInput.h"
#include "sound/plugins/audioinput/CSndFxSrcAudioInputParams.h"
#include "sound/plugins/base/SndPluginAlloc.h"

#include "fuzz/sound/AudioInputFuzzInput.h"

namespace {

class MallocAlloc : public SND::ISndPluginMemAlloc {
public:
  // A zero size gives null explicitly, since what std::malloc(0) returns depends on the platform.
  void* Malloc(uint32_t size) override { return size == 0 ? nullptr : std::malloc(size); }
  void Free(void* block) override { std::free(block); }
};

class Context : public SND::ISndSourcePluginContext {
public:
  uint16_t GetNumLoops() const override { return 1; }
  SND::ISndStreamMgr* GetStreamMgr() const override { return nullptr; }
  SndPlayingID GetPlayingID() const override { return 1; }
  uint32_t GetMaxBufferLength() const override { return 1024; }
};

constexpr uint16_t kFrames = 256;
// The callbacks get no cookie, so the claim and layout reach them through these globals, which
// each input sets before registering the callbacks.
uint16_t s_claim = 0;
SndAudioFormat s_format;

void Fill(SndPlayingID, SndAudioBuffer* buffer) {
  auto* bytes = static_cast<uint8_t*>(buffer->data);
  // Planar layouts take four bytes per channel and frame: 256 frames of stereo make 256 * 2 * 4 =
  // 2048 bytes.
  const size_t total = static_cast<size_t>(buffer->maxFrames) *
                       (s_format.IsNonInterleaved() ? s_format.NumChannels() * 4 : s_format.BlockAlign());
  for (size_t i = 0; i < total; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 37);
  }
  // Floats replace the byte pattern, which could form NaNs or huge values; the cast to int before
  // subtracting keeps the range at -1.0 to 0.99 instead of wrapping.
  if (s_format.IsNonInterleaved()) {
    auto* samples = static_cast<float*>(buffer->data);
    for (size_t i = 0; i < total / 4; ++i) {
      samples[i] = static_cast<float>(static_cast<int>(i % 200) - 100) / 100.0f;
    }
  }
  // The claim is passed on unclamped, so it may be 5000 when maxFrames is 256, though the writes
  // above stop at maxFrames.
  buffer->validFrames = s_claim;
  buffer->status = SND_DataReady;
}

void Format(SndPlayingID, SndAudioFormat* format) {
  *format = s_format;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) {
    return 0;
  }
  s_format = quill::fuzz::AudioInputFuzzFormat(data[0]);
  // Copied bytewise because data + 1 may be misaligned for a uint16_t.
  std::memcpy(&s_claim, data + 1, 2);
  MallocAlloc alloc;
  auto* params = SND::SndPluginNew<CSndFxSrcAudioInputParams>(&alloc);
  if (params->Init(&alloc, data + 3, static_cast<uint32_t>(size - 3)) != SND_Success) {
    params->Term(&alloc);
    return 0;
  }
  SND::SetAudioInputCallbacks(Fill, Format, nullptr);
  auto* plugin = SND::SndPluginNew<CSndFXSrcAudioInput>(&alloc);
  Context context;
  SndAudioFormat format;
  if (plugin->Init(&alloc, &context, params, &format) == SND_Success) {
    // Fill sizes its writes from s_format, so the format received here must need at least as many
    // bytes per frame, or Fill would overrun this storage.
    const size_t bytes = static_cast<size_t>(kFrames) *
                         (format.IsNonInterleaved() ? format.NumChannels() * 4 : format.BlockAlign());
    std::vector<uint8_t> storage(bytes);
    SndAudioBuffer buffer;
    buffer.data = storage.data();
    buffer.channelMask = format.ChannelMask();
    buffer.maxFrames = kFrames;
    for (int b = 0; b < 3; ++b) {
      plugin->Execute(&buffer);
      // The gain moves between buffers: the block's value, then its negation.
      const float gain = -params->m_gainDb;
      (void)params->SetParam(1, &gain, 4);
    }
  }
  // Reached whether or not Init succeeded; the plugin goes before the parameters it was given, and
  // both before alloc leaves scope.
  plugin->Term(&alloc);
  params->Term(&alloc);
  SND::SetAudioInputCallbacks(nullptr, nullptr, nullptr);
  return 0;
}
