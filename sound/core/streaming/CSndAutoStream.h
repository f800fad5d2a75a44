#pragma once
// A stream that reads ahead by itself: once started, the device keeps it buffered to
// the target length at its throughput, and the client takes the ready buffers in file
// order. With a loop, buffering wraps from the loop end to the loop start.

#include "sound/core/streaming/CSndStmTask.h"
#include "sound/core/streaming/ISndStream.h"

class CSndAutoStream final : public CSndStmTask, public SND::ISndAutoStream {
public:
  CSndAutoStream(CSndDeviceBase* device, const SndFileDesc& desc, uint32_t cacheKey);

  SNDRESULT SetUp(const SndAutoStmHeuristics& heuristics, const SndAutoStmBufSettings* bufferSettings);

  void Destroy() override;
  void GetInfo(SndStreamInfo& out) override;
  void GetHeuristics(SndAutoStmHeuristics& out) override;
  SNDRESULT SetHeuristics(const SndAutoStmHeuristics& heuristics) override;
  SNDRESULT SetMinimalBufferSize(uint32_t minBufferSize) override;
  SNDRESULT SetStreamName(const char16_t* name) override;
  uint32_t GetBlockSize() override;
  SNDRESULT QueryBufferingStatus(uint32_t& outBytes) override;
  uint32_t GetNominalBuffering() override;
  SNDRESULT Start() override;
  SNDRESULT Stop() override;
  uint64_t GetPosition(bool* endOfFile) override;
  SNDRESULT SetPosition(int64_t offset, SndMoveMethod method, int64_t* realOffset) override;
  SNDRESULT GetBuffer(void*& outBuffer, uint32_t& outSize, bool wait) override;
  SNDRESULT ReleaseBuffer() override;

  float EffectiveDeadline(int64_t now) const override;
  SndTransferRecord* PrepareTransfer(SndTransferInfo& info, void*& buffer, bool& needsTransfer) override;
  void Update(SndTransferRecord* record, SNDRESULT result, bool ranTransfer) override;
  void Kill() override;

private:
  SNDRESULT ComputeBufferSettings(const SndAutoStmBufSettings* settings);
  SndTransferRecord* NextReady() const;
  uint32_t CountedBytes(const SndTransferRecord& record) const;
  uint32_t ReadyBytesNotHandedOut() const;
  uint64_t EndOfBufferedData() const;
  uint64_t NextTransferPosition() const;
  // Drops the ready buffers not handed out, from `from` (one of them) to the end.
  void DropFrom(SndTransferRecord* from);
  // Cancels the issued transfers from `from` (one of them) to the newest: cancelled
  // transfers always trail the live ones, so the live data stays contiguous.
  void CancelIssuedFrom(SndTransferRecord* from);
  void CancelPending() { CancelIssuedFrom(issuedHead_); }
  // The oldest live issued transfer that `cancels` picks, or null.
  template <class Pred> SndTransferRecord* FirstIssued(Pred cancels) const;
  void Unissue(SndTransferRecord* record);
  // Moves completed transfers from the front of the issue order to the ready list.
  void Promote();
  // Gives back every ready buffer, handed out or not, and empties the list.
  void ReleaseReady();
  void Recount();
  void UpdateSignal() override;
  void OnFileOpened() override;
  void ReleaseDeviceResources() override;
  void EnterError() override;

  uint64_t position_ = 0; // the client's read position
  const uint32_t cacheKey_;
  SndAutoStmHeuristics heuristics_{};
  SndAutoStmBufSettings givenSettings_{};
  bool hasGivenSettings_ = false;
  uint32_t transferSize_ = 0;
  uint32_t minBufferSize_ = 0;
  uint32_t bufferBlockSize_ = 1;
  uint32_t bufferedBytes_ = 0;
  bool running_ = false;
  bool error_ = false;
  SndTransferRecord* readyHead_ = nullptr;
  SndTransferRecord* readyTail_ = nullptr;
  uint32_t numReady_ = 0;
  uint32_t numHandedOut_ = 0;
  // Transfers in flight, or done and waiting for an older one, in issue order.
  SndTransferRecord* issuedHead_ = nullptr;
  SndTransferRecord* issuedTail_ = nullptr;
};
