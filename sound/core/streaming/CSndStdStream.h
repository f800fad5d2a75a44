#pragma once
// A stream of explicit requests: the client's buffer is filled (or drained) by the I/O
// thread in transfers of at most the granularity.

#include "sound/core/streaming/CSndStmTask.h"
#include "sound/core/streaming/ISndStream.h"

class CSndStdStream final : public CSndStmTask, public SND::ISndStdStream {
public:
  CSndStdStream(CSndDeviceBase* device, const SndFileDesc& desc);

  SNDRESULT SetUp();

  void Destroy() override;
  void GetInfo(SndStreamInfo& out) override;
  SNDRESULT SetStreamName(const char16_t* name) override;
  uint32_t GetBlockSize() override;
  SNDRESULT Read(void* buffer, uint32_t size, bool wait, int8_t priority, float deadline,
                 uint32_t& outSize) override;
  SNDRESULT Write(void* buffer, uint32_t size, bool wait, int8_t priority, float deadline,
                  uint32_t& outSize) override;
  uint64_t GetPosition(bool* endOfFile) override;
  SNDRESULT SetPosition(int64_t offset, SndMoveMethod method, int64_t* realOffset) override;
  void Cancel() override;
  void* GetData(uint32_t& outSize) override;
  SndStmStatus GetStatus() override;

  float EffectiveDeadline(int64_t now) const override;
  SndTransferRecord* PrepareTransfer(SndTransferInfo& info, void*& buffer, bool& needsTransfer) override;
  void Update(SndTransferRecord* record, SNDRESULT result, bool ranTransfer) override;
  void Kill() override;

private:
  SNDRESULT Request(void* buffer, uint32_t size, bool wait, int8_t priority, float deadline,
                    uint32_t& outSize, bool write);
  void CancelLocked();
  void ReachEndOfFile();
  // Ends the pending request once none of its transfers is in flight any more.
  void TryFinish();
  void UpdateSignal() override;
  void ReleaseDeviceResources() override;
  void EnterError() override;

  uint64_t position_ = 0;
  uint8_t* requestBuffer_ = nullptr;
  uint32_t requestSize_ = 0;
  uint32_t bytesIssued_ = 0;    // handed to transfers
  uint32_t bytesCompleted_ = 0; // their transfers ended well, in any order
  bool failed_ = false;         // a transfer failed: the request ends in error
  float deadline_ = 0.0f;
  SndStmStatus status_ = SndStmStatus::Idle;
  bool requestAtEnd_ = false; // the request reached the end of the data
};
