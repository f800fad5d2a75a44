#pragma once
// A stream that reads ahead by itself: once started, the device keeps it buffered to
// the target length at its throughput, and the client takes the ready buffers in file
// order. With a loop, buffering wraps from the loop end to the loop start.

#include "sound/core/streaming/CSndStmTask.h"
#include "sound/core/streaming/ISndStream.h"

class CSndAutoStream final : public CSndStmTask, public SND::ISndAutoStream {
public:
  CSndAutoStream(ISndStreamDevice* device, const SndFileDesc& desc, uint32_t cacheKey);

  // Before the stream is handed out; see SetUpCommon.
  [[nodiscard]] SNDRESULT SetUp(SndOpenRecord* openRecord, const SndAutoStmHeuristics& heuristics,
                                const SndAutoStmBufSettings* bufferSettings) EXCLUDES(streamLock_);

  void Destroy() override EXCLUDES(streamLock_);
  void GetInfo(SndStreamInfo& out) override EXCLUDES(streamLock_);
  void GetHeuristics(SndAutoStmHeuristics& out) override EXCLUDES(streamLock_);
  SNDRESULT SetHeuristics(const SndAutoStmHeuristics& heuristics) override EXCLUDES(streamLock_);
  SNDRESULT SetMinimalBufferSize(uint32_t minBufferSize) override EXCLUDES(streamLock_);
  SNDRESULT SetStreamName(const char16_t* name) override EXCLUDES(streamLock_);
  uint32_t GetBlockSize() override EXCLUDES(streamLock_);
  SNDRESULT QueryBufferingStatus(uint32_t& outBytes) override EXCLUDES(streamLock_);
  uint32_t GetNominalBuffering() override EXCLUDES(streamLock_);
  SNDRESULT Start() override EXCLUDES(streamLock_);
  SNDRESULT Stop() override EXCLUDES(streamLock_);
  uint64_t GetPosition(bool* endOfFile) override EXCLUDES(streamLock_);
  SNDRESULT SetPosition(int64_t offset, SndMoveMethod method, int64_t* realOffset) override
      EXCLUDES(streamLock_);
  SNDRESULT GetBuffer(void*& outBuffer, uint32_t& outSize, bool wait) override EXCLUDES(streamLock_);
  SNDRESULT ReleaseBuffer() override EXCLUDES(streamLock_);

  float EffectiveDeadline(int64_t now) const override REQUIRES(streamLock_);
  SndTransferRecord* PrepareTransfer(SndTransferInfo& info, void*& buffer, bool& needsTransfer) override
      REQUIRES(streamLock_);
  void Update(SndTransferRecord* record, SNDRESULT result, bool ranTransfer) override EXCLUDES(streamLock_);
  void Kill() override EXCLUDES(streamLock_);

private:
  SNDRESULT ComputeBufferSettings(const SndAutoStmBufSettings* settings) REQUIRES(streamLock_);
  SndTransferRecord* NextReady() const REQUIRES(streamLock_);
  uint32_t CountedBytes(const SndTransferRecord& record) const REQUIRES(streamLock_);
  uint32_t ReadyBytesNotHandedOut() const REQUIRES(streamLock_);
  uint64_t EndOfBufferedData() const REQUIRES(streamLock_);
  uint64_t NextTransferPosition() const REQUIRES(streamLock_);
  // Drops the ready buffers not handed out, from `from` (one of them) to the end.
  void DropFrom(SndTransferRecord* from) REQUIRES(streamLock_);
  // Cancels the issued transfers from `from` (one of them) to the newest: cancelled
  // transfers always trail the live ones, so the live data stays contiguous.
  void CancelIssuedFrom(SndTransferRecord* from) REQUIRES(streamLock_);
  void CancelPending() REQUIRES(streamLock_) { CancelIssuedFrom(issuedHead_); }
  // The oldest live issued transfer that `cancels` picks, or null.
  template <class Pred> SndTransferRecord* FirstIssued(Pred cancels) const REQUIRES(streamLock_);
  void Unissue(SndTransferRecord* record) REQUIRES(streamLock_);
  // Moves completed transfers from the front of the issue order to the ready list.
  void Promote() REQUIRES(streamLock_);
  // Gives back every ready buffer, handed out or not, and empties the list.
  void ReleaseReady() REQUIRES(streamLock_);
  void Recount() REQUIRES(streamLock_);
  void UpdateSignal() override REQUIRES(streamLock_);
  void OnFileOpened() override REQUIRES(streamLock_);
  void ReleaseDeviceResources() override REQUIRES(streamLock_);
  void EnterError() override REQUIRES(streamLock_);

  uint64_t position_ GUARDED_BY(streamLock_) = 0; // the client's read position
  const uint32_t cacheKey_;
  SndAutoStmHeuristics heuristics_ GUARDED_BY(streamLock_){};
  SndAutoStmBufSettings givenSettings_ GUARDED_BY(streamLock_){};
  bool hasGivenSettings_ GUARDED_BY(streamLock_) = false;
  uint32_t transferSize_ GUARDED_BY(streamLock_) = 0;
  uint32_t minBufferSize_ GUARDED_BY(streamLock_) = 0;
  uint32_t bufferBlockSize_ GUARDED_BY(streamLock_) = 1;
  uint32_t bufferedBytes_ GUARDED_BY(streamLock_) = 0;
  bool running_ GUARDED_BY(streamLock_) = false;
  bool error_ GUARDED_BY(streamLock_) = false;
  SndTransferRecord* readyHead_ GUARDED_BY(streamLock_) = nullptr;
  SndTransferRecord* readyTail_ GUARDED_BY(streamLock_) = nullptr;
  uint32_t numReady_ GUARDED_BY(streamLock_) = 0;
  uint32_t numHandedOut_ GUARDED_BY(streamLock_) = 0;
  // Transfers in flight, or done and waiting for an older one, in issue order.
  SndTransferRecord* issuedHead_ GUARDED_BY(streamLock_) = nullptr;
  SndTransferRecord* issuedTail_ GUARDED_BY(streamLock_) = nullptr;
};
