#pragma once
// The bank manager's media calls as sources reach them (g_pBankMgr; while there is none,
// no media).

#include "sound/hierarchy/sources/SndSourceMedia.h"

const SndSourceMediaCalls& SndBankSourceMedia();
