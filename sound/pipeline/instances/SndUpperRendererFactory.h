#pragma once
// Lets the engine's start-up make the upper renderer (its manager 12) over the lower
// engine given, and destroy it at Term. Called before the engine starts; the other
// neighbours' factories stay as they were installed.

class ISndLowerEngine;

void SndInstallUpperRendererFactory(ISndLowerEngine& lowerEngine);
