#pragma once
// The input of fuzz_streamed_media, shared by the target and its seed writer:
//   u8   voice: as fuzz_media_header's (SourceFuzzInput.h), bit 4 left unused
//   u8   stream: bits 0-1 the codec (PCM, ADPCM, Vorbis, Vorbis); bit 2 the stream
//        starts each read on a 32-byte block, before the position asked for; bits 3-7
//        the size of the stream's buffers, 2048 + 97 x n bytes (the stream manager's
//        smallest, or more), or the source's minimal size when that is larger
//   u16  the start offset in samples at 48 kHz, when bit 3 of the voice is set
//   the file, as the stream reads it
// The file's source starts its stream, reading the header across as many buffers as it
// takes; one that starts hands out buffers as a voice pulls them, skips while virtual,
// comes back from its elapsed time, and stops. Each stream buffer is a block of its own,
// so a read past one is the sanitizer's to find.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "fuzz/sound/SourceFuzzInput.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/sources/adpcm/CSndSrcFileADPCM.h"
#include "sound/sources/pcm/CSndSrcFilePCM.h"
#include "sound/sources/vorbis/source/CSndSrcFileVorbis.h"

namespace quill::fuzz {

inline constexpr uint8_t kStreamedFuzzCodecMask = 0x3;
inline constexpr uint8_t kStreamedFuzzBlockReads = 0x4;
inline constexpr uint32_t kStreamedFuzzSizeShift = 3;

inline uint32_t StreamedFuzzBufferSize(uint8_t stream) {
  return 2048 + 97 * static_cast<uint32_t>(stream >> kStreamedFuzzSizeShift);
}

// An automatic stream over a file in memory that has every buffer ready at once.
class StreamedFuzzStream final : public SND::ISndAutoStream {
public:
  StreamedFuzzStream(const std::vector<uint8_t>& file, uint32_t bufferSize, uint32_t block)
      : file_(file), bufferSize_(bufferSize), block_(block) {}

  void Destroy() override {
    for (uint8_t* held : held_) {
      std::free(held);
    }
    delete this;
  }
  void GetInfo(SndStreamInfo& out) override {
    out = SndStreamInfo{};
    out.size = file_.size();
    out.isOpen = true;
  }
  void GetHeuristics(SndAutoStmHeuristics& out) override { out = heuristics_; }
  SNDRESULT SetHeuristics(const SndAutoStmHeuristics& heuristics) override {
    heuristics_ = heuristics;
    return SND_Success;
  }
  SNDRESULT SetMinimalBufferSize(uint32_t minBufferSize) override {
    bufferSize_ = std::max(bufferSize_, minBufferSize);
    return SND_Success;
  }
  SNDRESULT SetStreamName(const char16_t*) override { return SND_Success; }
  uint32_t GetBlockSize() override { return block_; }
  SNDRESULT QueryBufferingStatus(uint32_t& outBytes) override {
    outBytes = static_cast<uint32_t>(Left());
    return Left() == 0 ? SND_NoMoreData : SND_DataReady;
  }
  uint32_t GetNominalBuffering() override { return bufferSize_; }
  SNDRESULT Start() override { return SND_Success; }
  SNDRESULT Stop() override { return SND_Success; }
  uint64_t GetPosition(bool* endOfFile) override {
    if (endOfFile != nullptr) {
      *endOfFile = Left() == 0;
    }
    return position_;
  }
  SNDRESULT SetPosition(int64_t offset, SndMoveMethod method, int64_t* realOffset) override {
    if (method != SndMoveMethod::Begin || offset < 0) {
      return SND_InvalidParameter;
    }
    position_ = static_cast<uint64_t>(offset) - static_cast<uint64_t>(offset) % block_;
    if (realOffset != nullptr) {
      *realOffset = static_cast<int64_t>(position_);
    }
    return SND_Success;
  }
  SNDRESULT GetBuffer(void*& outBuffer, uint32_t& outSize, bool) override {
    outBuffer = nullptr;
    outSize = 0;
    if (Left() == 0) {
      return SND_NoMoreData;
    }
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(bufferSize_, Left()));
    auto* const bytes = static_cast<uint8_t*>(std::malloc(size));
    if (bytes == nullptr) {
      std::abort();
    }
    std::memcpy(bytes, file_.data() + position_, size);
    position_ += size;
    held_.push_back(bytes);
    outBuffer = bytes;
    outSize = size;
    return Left() == 0 ? SND_NoMoreData : SND_DataReady;
  }
  SNDRESULT ReleaseBuffer() override {
    if (held_.empty()) {
      return SND_Fail;
    }
    std::free(held_.front());
    held_.pop_front();
    return SND_Success;
  }

private:
  ~StreamedFuzzStream() = default;
  uint64_t Left() const { return position_ < file_.size() ? file_.size() - position_ : 0; }

  const std::vector<uint8_t>& file_;
  uint32_t bufferSize_;
  uint32_t block_;
  uint64_t position_ = 0;
  SndAutoStmHeuristics heuristics_;
  std::deque<uint8_t*> held_;
};

class StreamedFuzzStreamMgr final : public SND::ISndStreamMgr {
public:
  StreamedFuzzStreamMgr(const std::vector<uint8_t>& file, uint32_t bufferSize, uint32_t block)
      : file_(file), bufferSize_(bufferSize), block_(block) {
    saved_ = m_pStreamMgr;
    m_pStreamMgr = this;
  }
  ~StreamedFuzzStreamMgr() override { m_pStreamMgr = saved_; }
  StreamedFuzzStreamMgr(const StreamedFuzzStreamMgr&) = delete;
  StreamedFuzzStreamMgr& operator=(const StreamedFuzzStreamMgr&) = delete;

  SNDRESULT Destroy() override { return SND_Success; }
  void* GetStreamMgrProfile() override { return nullptr; }
  SNDRESULT CreateStd(uint32_t, SndFileSystemFlags*, SndOpenMode, SND::ISndStdStream*&, bool) override {
    return SND_Fail;
  }
  SNDRESULT CreateStd(const char16_t*, SndFileSystemFlags*, SndOpenMode, SND::ISndStdStream*&,
                      bool) override {
    return SND_Fail;
  }
  SNDRESULT CreateAuto(uint32_t, SndFileSystemFlags*, const SndAutoStmHeuristics& heuristics,
                       const SndAutoStmBufSettings*, SND::ISndAutoStream*& out, bool) override {
    auto* const stream = new StreamedFuzzStream(file_, bufferSize_, block_);
    static_cast<void>(stream->SetHeuristics(heuristics));
    out = stream;
    return SND_Success;
  }
  SNDRESULT CreateAuto(const char16_t*, SndFileSystemFlags*, const SndAutoStmHeuristics&,
                       const SndAutoStmBufSettings*, SND::ISndAutoStream*& out, bool) override {
    out = nullptr;
    return SND_FileNotFound;
  }

private:
  const std::vector<uint8_t>& file_;
  uint32_t bufferSize_;
  uint32_t block_;
  SND::ISndStreamMgr* saved_ = nullptr;
};

// Pulls what a voice would and checks what every caller of a source relies on. True when
// the stream started.
inline bool RunStreamedInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return false;
  }
  const uint8_t voice = data[0];
  const uint8_t stream = data[1];
  size_t at = 2;
  uint16_t startOffset = 0;
  if ((voice & kSourceFuzzStartOffset) != 0) {
    if (size < 4) {
      return false;
    }
    startOffset = static_cast<uint16_t>(data[2] | data[3] << 8);
    at = 4;
  }
  const std::vector<uint8_t> file(data + at, data + size);
  StreamedFuzzStreamMgr manager(file, StreamedFuzzBufferSize(stream),
                                (stream & kStreamedFuzzBlockReads) != 0 ? 32 : 1);

  test::FakeSourceInstance instance;
  instance.UseFile(1);
  SetUpFuzzVoice(instance, voice, startOffset);
  std::unique_ptr<CSndVPLSrcNode> source;
  switch (stream & kStreamedFuzzCodecMask) {
  case 0:
    instance.SetCodec(1);
    source = std::make_unique<CSndSrcFilePCM>(&instance);
    break;
  case 1:
    instance.SetCodec(2);
    source = std::make_unique<CSndSrcFileADPCM>(&instance);
    break;
  default:
    instance.SetCodec(4);
    source = std::make_unique<CSndSrcFileVorbis>(&instance);
    break;
  }
  // Every buffer is ready at once, so the header never keeps the voice waiting.
  if (source->MarkReady() != SND_Success) {
    return false;
  }
  auto pull = [&] {
    SndVPLState state;
    state.buffer.maxFrames = kSndBufferFrames;
    source->GetBuffer(state);
    const SndAudioBuffer& buffer = state.buffer;
    CheckPulledBufferShape(buffer);
    ReadPulledBuffer(buffer, instance.format.NumChannels());
    source->ReleaseBuffer();
    return state.result == SND_DataReady || state.result == SND_NoDataReady;
  };
  PlayThroughVirtual(*source, pull);
  return true;
}

} // namespace quill::fuzz
