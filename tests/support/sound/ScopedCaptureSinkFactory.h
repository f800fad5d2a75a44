#pragma once
// Puts capture sinks in place of the engine's own for the life of the object: every
// sink the lower engine makes records into one SndCapture.

#include <mutex>
#include <set>
#include <vector>

#include "sound/pipeline/SndSinkFactory.h"
#include "support/sound/CSndCaptureSink.h"

namespace quill::test {

class ScopedCaptureSinkFactory final : public ISndSinkFactory {
public:
  explicit ScopedCaptureSinkFactory(SndCapture& capture);
  ~ScopedCaptureSinkFactory();
  ScopedCaptureSinkFactory(const ScopedCaptureSinkFactory&) = delete;
  ScopedCaptureSinkFactory& operator=(const ScopedCaptureSinkFactory&) = delete;

  // Sinks of that kind cannot be made (a missing device, say): CreateSink gives null.
  void Refuse(SndSinkKind kind);
  // The kinds asked for, in order, refused ones included.
  std::vector<SndSinkKind> Asked() const;

  // A CSndCaptureSink in the lower engine's pool; its device counts as open when it
  // stands for the device sink.
  CSndSink* CreateSink(SndSinkKind kind, const SndPlatformInitSettings& settings) override;

private:
  SndCapture& m_capture;
  mutable std::mutex m_mutex;
  std::set<SndSinkKind> m_refused;
  std::vector<SndSinkKind> m_asked;
};

} // namespace quill::test
