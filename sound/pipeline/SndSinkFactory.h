#pragma once
// Where the lower engine's output comes from. Without an installed factory the engine
// makes its own sinks (sound/pipeline/output/SndCreateSink.h); a test installs one of
// its own, so that every buffer the pipeline renders reaches the test, not a device.

struct SndPlatformInitSettings;
class CSndSink;

enum class SndSinkKind {
  DirectSound, // the device output; the lower engine falls back to the dummy without it
  Dummy,       // paced by the tick count, plays nothing
};

class ISndSinkFactory {
public:
  // A sink in the lower engine's pool, as that kind's Create leaves it (the dummy
  // initialised, the device sink with its device open); the lower engine terminates it
  // and frees it with SndDelete on g_LEngineDefaultPoolId. Null when none can be made.
  [[nodiscard]] virtual CSndSink* CreateSink(SndSinkKind kind, const SndPlatformInitSettings& settings) = 0;

protected:
  ~ISndSinkFactory() = default;
};

// Installed while the sound engine is down; null goes back to the engine's own sinks.
void SndInstallSinkFactory(ISndSinkFactory* factory);
ISndSinkFactory* SndInstalledSinkFactory();
