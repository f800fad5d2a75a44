/*
 * Answers each read with a copy out of the caller's bytes at one position, which Read advances and
 * SetPosition moves. The bytes are not owned and must outlive the reads. Destroy only sets a flag
 * that makes later reads fail, so the recorded reads stay available.
 */
#include "tools/sound/SndMemoryStdStream.h"

#include <algorithm>
#include <cstring>

namespace quill::tools {

void SndMemoryStdStream::GetInfo(SndStreamInfo& out) {
  out = SndStreamInfo{};
  out.size = m_size;
  out.isOpen = true;
}

SNDRESULT SndMemoryStdStream::Read(void* buffer, uint32_t size, bool /*wait*/, int8_t priority,
                                   float deadline, uint32_t& outSize) {
  outSize = 0;
  // The negated comparison also refuses a NaN deadline, which `deadline < 0` would let through.
  if (buffer == nullptr || priority < kSndMinPriority || priority > kSndMaxPriority || !(deadline >= 0.0f)) {
    return SND_InvalidParameter;
  }
  if (m_destroyed || size % m_blockSize != 0) {
    return SND_Fail;
  }
  // Recorded before the cut, so the entry holds the size asked for, and reads at the end count
  // towards m_failFrom.
  m_reads.push_back({m_position, size, priority, deadline});
  // SetPosition may go past the end; without the test the unsigned subtraction would wrap.
  const uint64_t left = m_position < m_size ? m_size - m_position : 0;
  const auto cut = static_cast<uint32_t>(std::min<uint64_t>(size, left));
  if (cut == 0) {
    return SND_Success;
  }
  // The current read is already in the list: with m_failFrom 0 the first one gives 1 > 0 and
  // fails.
  if (m_reads.size() > m_failFrom) {
    m_status = SndStmStatus::Error;
    return SND_Fail;
  }
  std::memcpy(buffer, m_pData + m_position, cut);
  m_position += cut;
  m_pLastBuffer = buffer;
  m_lastSize = cut;
  outSize = cut;
  m_status = SndStmStatus::Completed;
  return SND_Success;
}

uint64_t SndMemoryStdStream::GetPosition(bool* endOfFile) {
  if (endOfFile != nullptr) {
    *endOfFile = m_position >= m_size;
  }
  return m_position;
}

SNDRESULT SndMemoryStdStream::SetPosition(int64_t offset, SndMoveMethod method, int64_t* realOffset) {
  int64_t reference = 0;
  switch (method) {
  case SndMoveMethod::Begin:
    break;
  case SndMoveMethod::Current:
    reference = static_cast<int64_t>(m_position);
    break;
  case SndMoveMethod::End:
    reference = static_cast<int64_t>(m_size);
    break;
  default:
    return SND_InvalidParameter;
  }
  const int64_t target = reference + offset;
  if (target < 0) {
    return SND_InvalidParameter;
  }
  // With blocks of 16, Current at 16 and offset 24 give target 40, position 32 and a real offset
  // of 16.
  m_position = static_cast<uint64_t>(target) / m_blockSize * m_blockSize;
  if (realOffset != nullptr) {
    *realOffset = static_cast<int64_t>(m_position) - reference;
  }
  return SND_Success;
}

} // namespace quill::tools
