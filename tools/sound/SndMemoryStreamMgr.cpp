/*
 * Creates streams over one shared bank and owns them, with the mutex guarding both the bank fields
 * and the list. Serve must come before CreateStd, because a stream takes the pointer, size and
 * block size at its creation and a later Serve does not change it.
 */
#include "tools/sound/SndMemoryStreamMgr.h"

namespace quill::tools {

void SndMemoryStreamMgr::Serve(const uint8_t* bank, uint64_t size, uint32_t blockSize) {
  const std::lock_guard lock(m_mutex);
  m_pBank = bank;
  m_size = size;
  m_blockSize = blockSize;
}

std::vector<SndMemoryStdStream*> SndMemoryStreamMgr::Streams() {
  const std::lock_guard lock(m_mutex);
  std::vector<SndMemoryStdStream*> streams;
  for (const std::unique_ptr<SndMemoryStdStream>& stream : m_streams) {
    streams.push_back(stream.get());
  }
  return streams;
}

// Deletes the streams, so pointers handed out by CreateStd or Streams must not be used afterwards.
void SndMemoryStreamMgr::Forget() {
  const std::lock_guard lock(m_mutex);
  m_streams.clear();
}

SNDRESULT SndMemoryStreamMgr::CreateStd(uint32_t /*fileId*/, SndFileSystemFlags* /*flags*/,
                                        SndOpenMode /*openMode*/, SND::ISndStdStream*& out,
                                        bool /*syncOpen*/) {
  const std::lock_guard lock(m_mutex);
  m_streams.push_back(std::make_unique<SndMemoryStdStream>(m_pBank, m_size, m_blockSize));
  out = m_streams.back().get();
  return SND_Success;
}

// Takes no lock itself: the overload it calls locks the same non-recursive mutex.
SNDRESULT SndMemoryStreamMgr::CreateStd(const char16_t* /*fileName*/, SndFileSystemFlags* flags,
                                        SndOpenMode openMode, SND::ISndStdStream*& out, bool syncOpen) {
  return CreateStd(0u, flags, openMode, out, syncOpen);
}

} // namespace quill::tools
