/*
 * Picks who makes the sink: an installed factory takes every request and its result is final;
 * otherwise any kind but DirectSound gets the dummy.
 */
#include "sound/pipeline/output/SndCreateSink.h"

#include "sound/pipeline/output/CSndSinkDirectSound.h"
#include "sound/pipeline/output/CSndSinkDummy.h"

CSndSink* SndCreateSink(SndSinkKind kind, const SndPlatformInitSettings& settings) {
  if (ISndSinkFactory* const factory = SndInstalledSinkFactory()) {
    return factory->CreateSink(kind, settings);
  }
  if (kind == SndSinkKind::DirectSound) {
    return CSndSinkDirectSound::Create(settings);
  }
  return CSndSinkDummy::Create(settings);
}
