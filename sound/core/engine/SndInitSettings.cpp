/*
 * Defines both settings records, which hold the header's defaults until start-up.
 */
#include "sound/core/engine/SndInitSettings.h"

SndInitSettings g_SndInitSettings;
SndPlatformInitSettings g_SndPlatformInitSettings;
