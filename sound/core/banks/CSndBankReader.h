#pragma once
// Reads one bank at a time, from a standard stream or from memory, for the chunk loop.
//
// A file is read in whole blocks through a buffer that stays between banks; requests of
// a buffer or more go straight to the caller's memory. Every read is held to the bytes
// the bank has left and, while a chunk is open, to the bytes its chunk has left, so
// that no field is ever taken from the next chunk or from past the end of the bank.

#include <cstdint>

#include "platform/system/ByteReader.h"
#include "sound/core/SndTypes.h"

namespace SND {
class ISndStdStream;
} // namespace SND

class CSndBankReader {
public:
  static constexpr uint32_t kMinBufferSize = 32768;
  static constexpr uint32_t kBufferAlignment = 32;
  static constexpr float kDefaultThroughput = 1048.576f; // bytes per millisecond
  static constexpr uint8_t kDefaultPriority = 50;

  // A lower floor lets tests and fuzzing cross the buffer's end with small banks.
  explicit CSndBankReader(uint32_t minBufferSize = kMinBufferSize) : m_uMinBufferSize(minBufferSize) {}
  ~CSndBankReader() { Term(); }
  CSndBankReader(const CSndBankReader&) = delete;
  CSndBankReader& operator=(const CSndBankReader&) = delete;

  // 2 when already initialised.
  SNDRESULT Init();
  // Closes the bank and frees the buffer.
  void Term();

  // 31 for a throughput that is not above 0 (NaN included: the deadline divides by it)
  // or a priority above 100; nothing changes then.
  SNDRESULT SetBankLoadIOSettings(float throughput, uint8_t priority);
  float GetThroughput() const { return m_fThroughput; }
  uint8_t GetPriority() const { return static_cast<uint8_t>(m_priority); }

  // Takes the open stream until CloseFile. The buffer grows to at least one of the
  // stream's blocks (52 when it cannot; the stream is then not taken).
  SNDRESULT SetFile(SND::ISndStdStream* stream);
  // A bank image in memory, read in place; it must outlive the reading.
  SNDRESULT SetMemory(const void* data, uint32_t size);
  // Destroys the stream (if any) and forgets the bank; the buffer stays.
  void CloseFile();

  // Whether the bank is an image in memory (GetData then answers in place).
  bool IsInMemory() const { return m_pMemory != nullptr; }
  // Bytes of the bank read or skipped so far.
  uint64_t GetPosition() const { return m_uPosition; }
  // What may still be read: up to the end of the open chunk, else of the bank.
  uint64_t GetBytesLeft() const;

  // Holds every read to the next `size` bytes until EndChunk. The caller has checked
  // that the bank holds them.
  void BeginChunk(uint32_t size);
  // Skips what the chunk has left; 7 when the bank ends first.
  SNDRESULT EndChunk();

  // Copies up to `size` bytes; fewer at the end of what may be read, or when the stream
  // fails or ends early. Always 1: the caller judges a short count.
  SNDRESULT FillData(void* destination, uint32_t size, uint32_t& outRead);
  // Moves past up to `size` bytes; fewer as for FillData. Always 1.
  SNDRESULT Skip(uint32_t size, uint32_t& outSkipped);

  // A fixed-size little-endian field; false (out zeroed) when the bytes are not all there.
  template <class T> bool Read(T& out) {
    uint8_t raw[sizeof(T)];
    uint32_t got = 0;
    FillData(raw, sizeof(T), got);
    if (got != sizeof(T)) {
      out = T{};
      return false;
    }
    plat::ByteReader field(raw, sizeof(T));
    return field.Read(out);
  }

  // The next `size` bytes in one piece: in place when they lie whole in the bank image
  // or the buffer, else in a 32-byte-aligned copy from the default pool. Valid until
  // ReleaseData or the next GetData. 56 when the bytes are not all there, 52 when the
  // copy cannot be had.
  SNDRESULT GetData(uint32_t size, const uint8_t*& out);
  void ReleaseData();

  uint32_t GetBufferSize() const { return m_uBufferSize; }

private:
  uint32_t FillFromFile(uint8_t* destination, uint32_t size);
  uint32_t SkipInFile(uint32_t size);
  // Reads whole blocks at the stream's position; the bytes read, 0 at the end of the
  // file or when the read did not complete.
  uint32_t ReadBlocks(void* destination, uint32_t size);
  // Refills the empty buffer; false when nothing came.
  bool Refill();
  void FreeBuffer();

  uint8_t* m_pBuffer = nullptr;
  uint32_t m_uBufferCursor = 0;
  uint32_t m_uBufferLeft = 0;
  uint32_t m_uBufferSize = 0;
  uint32_t m_uFillSize = 0; // the whole blocks of the buffer for the open stream
  uint32_t m_uBlockSize = 1;
  uint8_t* m_pTempCopy = nullptr;
  const uint8_t* m_pMemory = nullptr; // the bank image; read at m_uPosition
  SND::ISndStdStream* m_pStream = nullptr;
  float m_fThroughput = kDefaultThroughput;
  int8_t m_priority = kDefaultPriority;
  uint8_t m_bInitialized = 0;
  const uint32_t m_uMinBufferSize;

  uint64_t m_uBankSize = 0;
  uint64_t m_uPosition = 0;
  uint64_t m_uStreamPosition = 0; // where the stream stands: the end of the buffered bytes
  uint64_t m_uChunkEnd = 0;
  bool m_bInChunk = false;
};
