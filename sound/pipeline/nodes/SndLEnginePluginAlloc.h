#pragma once
// The allocator the voices hand to their plug-ins: blocks of the lower engine's pool.

#include "sound/plugins/SndPluginInterfaces.h"

// The lower engine's allocator, or the one a test put in its place.
SND::ISndPluginMemAlloc* SndLEnginePluginAlloc();
// Null restores the lower engine's own.
void SndSetLEnginePluginAlloc(SND::ISndPluginMemAlloc* allocator);
