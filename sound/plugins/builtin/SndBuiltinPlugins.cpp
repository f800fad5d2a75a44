/*
 * Builds the built-in plug-ins and their parameter objects in memory from the caller's allocator.
 * Each function names one concrete class and returns it through its interface, or null when there
 * is no allocator or no block to be had. The registration tables in the header hold the addresses
 * of these functions, so their signatures must keep matching the callback types.
 */
#include "sound/plugins/builtin/SndBuiltinPlugins.h"

#include "sound/plugins/audioinput/CSndFXSrcAudioInput.h"
#include "sound/plugins/audioinput/CSndFxSrcAudioInputParams.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/delay/CSndDelayFX.h"
#include "sound/plugins/delay/CSndDelayFXParams.h"
#include "sound/plugins/eq/CSndParameterEQFXParams.h"
#include "sound/plugins/eq/CSndParametricEQFX.h"
#include "sound/plugins/limiter/CSndPeakLimiterFX.h"
#include "sound/plugins/limiter/CSndPeakLimiterFXParams.h"
#include "sound/plugins/modal/CSndModalSynth.h"
#include "sound/plugins/modal/CSndModalSynthParams.h"
#include "sound/plugins/reverb/CSndRoomReverbFX.h"
#include "sound/plugins/reverb/CSndRoomReverbFXParams.h"

namespace SND {

ISndPlugin* CreateRoomReverbFX(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndRoomReverbFX>(allocator);
}
ISndPluginParam* CreateRoomReverbFXParams(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndRoomReverbFXParams>(allocator);
}
// The effects table registers this one as an effect, not as a source.
ISndPlugin* CreateModalSynth(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndModalSynth>(allocator);
}
ISndPluginParam* CreateModalSynthParams(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndModalSynthParams>(allocator);
}
ISndPlugin* CreateParametricEQFX(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndParametricEQFX>(allocator);
}
ISndPluginParam* CreateParametricEQFXParams(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndParameterEQFXParams>(allocator);
}
ISndPlugin* CreateDelayFX(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndDelayFX>(allocator);
}
// CSndDelayFX::Init casts its parameters to CSndDelayFXParams without a check, so this function
// and CreateDelayFX must stay paired in one table entry.
ISndPluginParam* CreateDelayFXParams(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndDelayFXParams>(allocator);
}
ISndPlugin* CreatePeakLimiterFX(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndPeakLimiterFX>(allocator);
}
ISndPluginParam* CreatePeakLimiterFXParams(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndPeakLimiterFXParams>(allocator);
}

// This pair is listed in the sources table, which is registered after the effects and the codecs.
ISndPlugin* CreateAudioInputSource(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndFXSrcAudioInput>(allocator);
}
ISndPluginParam* CreateAudioInputSourceParams(ISndPluginMemAlloc* allocator) {
  return SndPluginNew<CSndFxSrcAudioInputParams>(allocator);
}

} // namespace SND
