#pragma once
// How the lower engine makes its sink: through the installed factory when a test put
// one in place, else the engine's own CSndSinkDirectSound::Create or CSndSinkDummy::Create.

#include "sound/pipeline/SndSinkFactory.h"

[[nodiscard]] CSndSink* SndCreateSink(SndSinkKind kind, const SndPlatformInitSettings& settings);
