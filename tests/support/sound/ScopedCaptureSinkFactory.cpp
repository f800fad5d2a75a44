/*
 * Registers itself as the sink factory while it lives and answers each request with a capture
 * sink, or with null for a refused kind; one mutex guards both the refused kinds and the log of
 * requests.
 */
#include "support/sound/ScopedCaptureSinkFactory.h"

#include "sound/core/engine/SndPoolNew.h"

namespace quill::test {

ScopedCaptureSinkFactory::ScopedCaptureSinkFactory(SndCapture& capture) : m_capture(capture) {
  SndInstallSinkFactory(this);
}

ScopedCaptureSinkFactory::~ScopedCaptureSinkFactory() {
  SndInstallSinkFactory(nullptr);
}

void ScopedCaptureSinkFactory::Refuse(SndSinkKind kind) {
  const std::lock_guard lock(m_mutex);
  m_refused.insert(kind);
}

std::vector<SndSinkKind> ScopedCaptureSinkFactory::Asked() const {
  const std::lock_guard lock(m_mutex);
  return m_asked;
}

CSndSink* ScopedCaptureSinkFactory::CreateSink(SndSinkKind kind, const SndPlatformInitSettings&) {
  {
    const std::lock_guard lock(m_mutex);
    m_asked.push_back(kind);
    if (m_refused.contains(kind)) {
      return nullptr;
    }
  }
  // Made after the lock is released, which covers only the two lists.
  return SndNew<CSndCaptureSink>(g_LEngineDefaultPoolId, m_capture, kind == SndSinkKind::DirectSound);
}

} // namespace quill::test
