#pragma once
// The actions' factory template lives with the action base in the core, where buses
// reach it too.

#include "sound/core/engine/SndActionCreate.h"
