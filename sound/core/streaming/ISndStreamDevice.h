#pragma once
// What a stream needs of the device that serves it: its sizes, its hook's view of a
// file, the signals that wake its I/O thread, and the records and buffers of transfers.
// Each operation takes the device's own lock inside; a stream calls them with its own
// lock held, and a device never takes a stream's lock while holding its own.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/streaming/CSndIOMemory.h"
#include "sound/core/streaming/SndStreamTypes.h"

class ISndStreamDevice {
public:
  // The largest single transfer and the size of one I/O buffer, in bytes.
  virtual uint32_t Granularity() const = 0;
  // Milliseconds of data every running automatic stream keeps buffered.
  virtual float TargetBufferingLength() const = 0;

  // The hook's block size for the file: every transfer's size and position on it are
  // multiples of it.
  virtual uint32_t BlockSize(const SndFileDesc& desc) = 0;
  virtual void CloseFile(const SndFileDesc& desc) = 0;

  // A stream starts (+1) or stops (-1) waiting for the I/O thread.
  virtual void SignalStd(int delta) = 0;
  virtual void SignalAuto(int delta) = 0;
  // Automatic streams held for want of a buffer may be served again.
  virtual void ReleaseHeldAuto() = 0;
  virtual bool AutoStreamsHeld() = 0;

  // A record for one transfer into a client's own memory; null when none is free.
  [[nodiscard]] virtual SndTransferRecord* TakeRecord() = 0;
  // A record and a buffer for one automatic-stream transfer: data already cached (then
  // `cached` is set and the record may hold less than asked) or a free buffer. Null
  // when no buffer is free: the device then holds automatic streams until one comes back.
  [[nodiscard]] virtual SndTransferRecord* AcquireAutoTransfer(const SndBufferRequest& request,
                                                               bool& cached) = 0;
  // The transfer filled its buffer with `size` bytes; others may now find them.
  virtual void CompleteBuffer(SndIOBuffer* buffer, uint32_t size) = 0;
  // Gives back a record with its buffer, if any.
  virtual void ReleaseTransfer(SndTransferRecord* record) = 0;

protected:
  ~ISndStreamDevice() = default;
};
