#pragma once
// A stream of explicit requests: the client's buffer is filled (or drained) by the I/O
// thread in transfers of at most the granularity.

#include "sound/core/streaming/CSndStmTask.h"
#include "sound/core/streaming/ISndStream.h"

class CSndStdStream final : public CSndStmTask, public SND::ISndStdStream {
public:
  CSndStdStream(ISndStreamDevice* device, const SndFileDesc& desc);

  // Before the stream is handed out; see SetUpCommon.
  [[nodiscard]] SNDRESULT SetUp(SndOpenRecord* openRecord) EXCLUDES(streamLock_);

  void Destroy() override EXCLUDES(streamLock_);
  void GetInfo(SndStreamInfo& out) override EXCLUDES(streamLock_);
  SNDRESULT SetStreamName(const char16_t* name) override EXCLUDES(streamLock_);
  uint32_t GetBlockSize() override;
  SNDRESULT Read(void* buffer, uint32_t size, bool wait, int8_t priority, float deadline,
                 uint32_t& outSize) override EXCLUDES(streamLock_);
  SNDRESULT Write(void* buffer, uint32_t size, bool wait, int8_t priority, float deadline,
                  uint32_t& outSize) override EXCLUDES(streamLock_);
  uint64_t GetPosition(bool* endOfFile) override EXCLUDES(streamLock_);
  SNDRESULT SetPosition(int64_t offset, SndMoveMethod method, int64_t* realOffset) override
      EXCLUDES(streamLock_);
  void Cancel() override EXCLUDES(streamLock_);
  void* GetData(uint32_t& outSize) override EXCLUDES(streamLock_);
  SndStmStatus GetStatus() override EXCLUDES(streamLock_);

  float EffectiveDeadline(int64_t now) const override REQUIRES(streamLock_);
  SndTransferRecord* PrepareTransfer(SndTransferInfo& info, void*& buffer, bool& needsTransfer) override
      REQUIRES(streamLock_);
  void Update(SndTransferRecord* record, SNDRESULT result, bool ranTransfer) override EXCLUDES(streamLock_);
  void Kill() override EXCLUDES(streamLock_);

private:
  SNDRESULT Request(void* buffer, uint32_t size, bool wait, int8_t priority, float deadline,
                    uint32_t& outSize, bool write) EXCLUDES(streamLock_);
  void CancelLocked() REQUIRES(streamLock_);
  void ReachEndOfFile() REQUIRES(streamLock_);
  // Ends the pending request once none of its transfers is in flight any more.
  void TryFinish() REQUIRES(streamLock_);
  void UpdateSignal() override REQUIRES(streamLock_);
  void ReleaseDeviceResources() override REQUIRES(streamLock_);
  void EnterError() override REQUIRES(streamLock_);

  uint64_t position_ GUARDED_BY(streamLock_) = 0;
  uint8_t* requestBuffer_ GUARDED_BY(streamLock_) = nullptr;
  uint32_t requestSize_ GUARDED_BY(streamLock_) = 0;
  uint32_t bytesIssued_ GUARDED_BY(streamLock_) = 0;    // handed to transfers
  uint32_t bytesCompleted_ GUARDED_BY(streamLock_) = 0; // their transfers ended well, in any order
  bool failed_ GUARDED_BY(streamLock_) = false;         // a transfer failed: the request ends in error
  float deadline_ GUARDED_BY(streamLock_) = 0.0f;
  SndStmStatus status_ GUARDED_BY(streamLock_) = SndStmStatus::Idle;
  bool requestAtEnd_ GUARDED_BY(streamLock_) = false; // the request reached the end of the data
};
