#pragma once
// A standard stream over bytes in memory, served at once on the caller's thread, for
// tests, fuzzing and benchmarks of the stream's clients. It keeps the rules of the
// engine's streams (whole blocks, reads cut at the end of the file, positions rounded
// down to a block) and records every read; it can be told to fail from a given read on.

#include <cstdint>
#include <vector>

#include "sound/core/streaming/ISndStream.h"

namespace quill::tools {

class SndMemoryStdStream final : public SND::ISndStdStream {
public:
  struct ReadCall {
    uint64_t position;
    uint32_t size;
    int8_t priority;
    float deadline;
  };

  SndMemoryStdStream(const uint8_t* data, uint64_t size, uint32_t blockSize = 1)
      : m_pData(data), m_size(size), m_blockSize(blockSize == 0 ? 1 : blockSize) {}
  ~SndMemoryStdStream() override = default;

  // Read number `n` (from 0) and every later one end in error.
  void FailReadsFrom(uint32_t n) { m_failFrom = n; }
  bool Destroyed() const { return m_destroyed; }
  const std::vector<ReadCall>& Reads() const { return m_reads; }

  void Destroy() override { m_destroyed = true; }
  void GetInfo(SndStreamInfo& out) override;
  SNDRESULT SetStreamName(const char16_t*) override { return SND_Success; }
  uint32_t GetBlockSize() override { return m_blockSize; }
  SNDRESULT Read(void* buffer, uint32_t size, bool wait, int8_t priority, float deadline,
                 uint32_t& outSize) override;
  SNDRESULT Write(void*, uint32_t, bool, int8_t, float, uint32_t& outSize) override {
    outSize = 0;
    return SND_Fail;
  }
  uint64_t GetPosition(bool* endOfFile) override;
  SNDRESULT SetPosition(int64_t offset, SndMoveMethod method, int64_t* realOffset) override;
  void Cancel() override { m_status = SndStmStatus::Cancelled; }
  void* GetData(uint32_t& outSize) override {
    outSize = m_lastSize;
    return m_pLastBuffer;
  }
  SndStmStatus GetStatus() override { return m_status; }

private:
  const uint8_t* m_pData;
  uint64_t m_size;
  uint32_t m_blockSize;
  uint64_t m_position = 0;
  SndStmStatus m_status = SndStmStatus::Idle;
  void* m_pLastBuffer = nullptr;
  uint32_t m_lastSize = 0;
  uint32_t m_failFrom = UINT32_MAX;
  bool m_destroyed = false;
  std::vector<ReadCall> m_reads;
};

} // namespace quill::tools
