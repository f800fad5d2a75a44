/*
 * Sets up the pools that source tests run on and drains sources into plain vectors that can be
 * compared with expected frames. The pool ids are globals of the process, so the old ones are
 * saved, replaced for the test and put back, all while the memory manager is running. Reading
 * polls with short sleeps and a bounded number of waits, so a stalled stream ends the wait instead
 * of hanging the test. The frame helpers build the expected sequences from inclusive ranges.
 */
#include "support/sound/SourceTestSupport.h"

#include "platform/system/Clock.h"
#include "sound/pipeline/SndAudioBufferCache.h"

namespace quill::test {

void SndSourcePool::Create() {
  saved_ = g_LEngineDefaultPoolId;
  savedDefault_ = g_DefaultPoolId;
  g_LEngineDefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 32u << 20, 64, kSndPoolMallocMemory, 16);
  ASSERT_NE(g_LEngineDefaultPoolId, kSndInvalidPoolId);
  g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 1u << 20, 64, kSndPoolMallocMemory, 16);
  ASSERT_NE(g_DefaultPoolId, kSndInvalidPoolId);
}

void SndSourcePool::Destroy() {
  // The cache keeps blocks of the pool for the next buffers.
  SndAudioBufferCache::Term();
  if (g_LEngineDefaultPoolId != kSndInvalidPoolId) {
    SND::MemoryMgr::DestroyPool(g_LEngineDefaultPoolId);
  }
  if (g_DefaultPoolId != kSndInvalidPoolId) {
    SND::MemoryMgr::DestroyPool(g_DefaultPoolId);
  }
  g_LEngineDefaultPoolId = saved_;
  g_DefaultPoolId = savedDefault_;
}

void SourceTest::SetUp() {
  // The manager may already be running; only one started here is ended in TearDown.
  if (!SND::MemoryMgr::IsInitialized()) {
    const SndMemSettings settings{20};
    ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
    startedMemory_ = true;
  }
  pool_.Create();
}

void SourceTest::TearDown() {
  pool_.Destroy();
  if (startedMemory_) {
    SND::MemoryMgr::Term();
  }
}

void StreamedSourceTest::SetUp() {
  // The base starts the memory manager, which the pools need, so it goes first here and last in
  // TearDown.
  StreamingTest::SetUp();
  pool_.Create();
}

void StreamedSourceTest::TearDown() {
  // A read still held at the gate would keep the I/O thread from stopping when the stream manager
  // is destroyed.
  fake.OpenForGood();
  // Destroyed here because the base would do it only after the pools are gone.
  if (SND::ISndStreamMgr::m_pStreamMgr != nullptr) {
    SND::ISndStreamMgr::m_pStreamMgr->Destroy();
  }
  pool_.Destroy();
  StreamingTest::TearDown();
}

void StreamedSourceTest::UseDevice(uint32_t granularity) {
  // Room for 128 stream buffers: a granularity of 2048 gives 262144 bytes.
  SndDeviceSettings settings = DeviceSettings(granularity * 128);
  settings.granularity = granularity;
  UseFakeHook(settings);
}

Pulled Pull(CSndVPLSrcNode& source, uint32_t channels, uint16_t maxFrames, size_t limitFrames) {
  Pulled out;
  uint64_t frames = 0;
  int waits = 0;
  // The limit is checked between buffers, so the last one is kept whole: a limit of 1000 can yield
  // 1024 frames.
  while (frames < limitFrames) {
    SndVPLState state;
    state.buffer.maxFrames = maxFrames;
    source.GetBuffer(state);
    const SndAudioBuffer& buffer = state.buffer;
    if (state.result == SND_NoDataReady && buffer.validFrames == 0) {
      source.ReleaseBuffer();
      // Waits are counted over the whole pull and not reset when data comes.
      if (++waits > 20000) {
        ADD_FAILURE() << "the source never delivered";
        out.last = state.result;
        return out;
      }
      plat::Sleep(1);
      continue;
    }
    for (uint16_t i = 0; i < buffer.markerCount; ++i) {
      const SndBufferMarker& m = buffer.markers[i];
      // Offsets count from the start of their buffer, and frames does not include this buffer yet:
      // offset 100 after 2048 frames is frame 2148.
      out.markers.push_back({frames + m.bufferOffset, m.marker.identifier, m.marker.position});
    }
    if (buffer.markers != nullptr) {
      // The reader has to free the marker array itself, and to the lower engine's pool.
      SND::MemoryMgr::Free(g_LEngineDefaultPoolId, buffer.markers);
    }
    if (buffer.validFrames > 0 && buffer.data != nullptr) {
      out.misaligned += reinterpret_cast<uintptr_t>(buffer.data) % alignof(int16_t) != 0 ? 1 : 0;
      const auto* samples = static_cast<const int16_t*>(buffer.data);
      out.samples.insert(out.samples.end(), samples, samples + size_t{buffer.validFrames} * channels);
    }
    if (buffer.validFrames > 0) {
      out.bufferFrames.push_back(buffer.validFrames);
    }
    frames += buffer.validFrames;
    source.ReleaseBuffer();
    out.last = state.result;
    // Checked after the samples are taken, so frames that arrive together with SND_NoMoreData are
    // kept.
    if (state.result != SND_DataReady && state.result != SND_NoDataReady) {
      return out;
    }
  }
  return out;
}

SNDRESULT Ready(CSndVPLSrcNode& source) {
  SNDRESULT result = SND_StreamHeaderNotReady;
  for (int waits = 0; waits < 20000; ++waits) {
    result = source.MarkReady();
    // Any other result ends the wait, errors included; if the header never comes,
    // SND_StreamHeaderNotReady is returned.
    if (result != SND_StreamHeaderNotReady) {
      return result;
    }
    plat::Sleep(1);
  }
  return result;
}

std::vector<int16_t> CountingSamples(uint32_t frames, uint32_t channels) {
  std::vector<int16_t> samples;
  AppendCounting(samples, 0, frames - 1, channels);
  return samples;
}

void AppendCounting(std::vector<int16_t>& out, uint32_t first, uint32_t last, uint32_t channels) {
  for (uint32_t f = first; f <= last; ++f) {
    for (uint32_t c = 0; c < channels; ++c) {
      // The mask keeps values from 0 to 32767, so they repeat: in stereo, frame 3 holds 6 and 7,
      // and frame 16384 starts at 0 again.
      out.push_back(static_cast<int16_t>((f * channels + c) & 0x7FFF));
    }
  }
}

std::vector<int16_t> FrameSpan(const std::vector<int16_t>& all, uint32_t channels, uint64_t first,
                               uint64_t last) {
  // The last frame is included, hence the + 1: stereo frames 2 to 3 are samples 4 to 7.
  return std::vector<int16_t>(all.begin() + static_cast<std::ptrdiff_t>(first * channels),
                              all.begin() + static_cast<std::ptrdiff_t>((last + 1) * channels));
}

std::vector<int16_t> Joined(std::initializer_list<std::vector<int16_t>> parts) {
  std::vector<int16_t> out;
  for (const auto& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

} // namespace quill::test
