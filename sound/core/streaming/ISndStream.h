#pragma once
// The two kinds of stream a client of the stream manager holds.

#include "sound/core/SndTypes.h"
#include "sound/core/streaming/SndStreamTypes.h"

namespace SND {

// Explicit requests: the client gives the buffer, the I/O thread fills or drains it.
class ISndStdStream {
public:
  // Ends the stream; the pointer is not to be used afterwards.
  virtual void Destroy() = 0;
  virtual void GetInfo(SndStreamInfo& out) = 0;
  [[nodiscard]] virtual SNDRESULT SetStreamName(const char16_t* name) = 0;
  virtual uint32_t GetBlockSize() = 0;
  [[nodiscard]] virtual SNDRESULT Read(void* buffer, uint32_t size, bool wait, int8_t priority,
                                       float deadline, uint32_t& outSize) = 0;
  [[nodiscard]] virtual SNDRESULT Write(void* buffer, uint32_t size, bool wait, int8_t priority,
                                        float deadline, uint32_t& outSize) = 0;
  virtual uint64_t GetPosition(bool* endOfFile) = 0;
  [[nodiscard]] virtual SNDRESULT SetPosition(int64_t offset, SndMoveMethod method, int64_t* realOffset) = 0;
  virtual void Cancel() = 0;
  virtual void* GetData(uint32_t& outSize) = 0;
  virtual SndStmStatus GetStatus() = 0;

protected:
  virtual ~ISndStdStream() = default;
};

// Reads ahead by itself once started; the client takes ready buffers in file order.
class ISndAutoStream {
public:
  virtual void Destroy() = 0;
  virtual void GetInfo(SndStreamInfo& out) = 0;
  virtual void GetHeuristics(SndAutoStmHeuristics& out) = 0;
  [[nodiscard]] virtual SNDRESULT SetHeuristics(const SndAutoStmHeuristics& heuristics) = 0;
  [[nodiscard]] virtual SNDRESULT SetMinimalBufferSize(uint32_t minBufferSize) = 0;
  [[nodiscard]] virtual SNDRESULT SetStreamName(const char16_t* name) = 0;
  virtual uint32_t GetBlockSize() = 0;
  [[nodiscard]] virtual SNDRESULT QueryBufferingStatus(uint32_t& outBytes) = 0;
  virtual uint32_t GetNominalBuffering() = 0;
  [[nodiscard]] virtual SNDRESULT Start() = 0;
  virtual SNDRESULT Stop() = 0;
  virtual uint64_t GetPosition(bool* endOfFile) = 0;
  [[nodiscard]] virtual SNDRESULT SetPosition(int64_t offset, SndMoveMethod method, int64_t* realOffset) = 0;
  [[nodiscard]] virtual SNDRESULT GetBuffer(void*& outBuffer, uint32_t& outSize, bool wait) = 0;
  virtual SNDRESULT ReleaseBuffer() = 0;

protected:
  virtual ~ISndAutoStream() = default;
};

} // namespace SND
