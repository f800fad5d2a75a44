#pragma once
// A stream manager whose every standard stream, whatever file is asked for, serves the
// one bank given to it from memory (SndMemoryStdStream), for the tests and fuzzing of
// the bank manager's reads. The streams stay until Forget, so that their reads can be
// looked at after the bank thread closed them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sound/core/streaming/StreamMgr.h"
#include "tools/sound/SndMemoryStdStream.h"

namespace quill::tools {

class SndMemoryStreamMgr final : public SND::ISndStreamMgr {
public:
  // The bank every stream serves, with the streams' block size.
  void Serve(const uint8_t* bank, uint64_t size, uint32_t blockSize = 1);
  // The streams made so far, oldest first.
  std::vector<SndMemoryStdStream*> Streams();
  void Forget();

  SNDRESULT Destroy() override { return SND_Success; }
  void* GetStreamMgrProfile() override { return nullptr; }
  SNDRESULT CreateStd(uint32_t fileId, SndFileSystemFlags* flags, SndOpenMode openMode,
                      SND::ISndStdStream*& out, bool syncOpen) override;
  SNDRESULT CreateStd(const char16_t* fileName, SndFileSystemFlags* flags, SndOpenMode openMode,
                      SND::ISndStdStream*& out, bool syncOpen) override;
  SNDRESULT CreateAuto(uint32_t, SndFileSystemFlags*, const SndAutoStmHeuristics&,
                       const SndAutoStmBufSettings*, SND::ISndAutoStream*&, bool) override {
    return SND_Fail;
  }
  SNDRESULT CreateAuto(const char16_t*, SndFileSystemFlags*, const SndAutoStmHeuristics&,
                       const SndAutoStmBufSettings*, SND::ISndAutoStream*&, bool) override {
    return SND_Fail;
  }

private:
  std::mutex m_mutex;
  const uint8_t* m_pBank = nullptr;
  uint64_t m_size = 0;
  uint32_t m_blockSize = 1;
  std::vector<std::unique_ptr<SndMemoryStdStream>> m_streams;
};

} // namespace quill::tools
