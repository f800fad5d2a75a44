#pragma once

class IGameState;
class IPlayWaveState;
class IWaveState;

// Where the world's objects find the states that play retirees. The play state and the
// tutorial hand themselves over when they are made (null takes them away again).

void SetPlayWaveState(const IGameState* state, IPlayWaveState* wave);
IPlayWaveState* PlayWaveState();
void SetTutorialWaveState(IWaveState* wave);
IWaveState* TutorialWaveState();

// Whether the play state is the game's top state.
bool PlayStateOnTop();
// Whether the game's flow calls the top state the tutorial.
bool TutorialOnTop();
// The state whose end line and hero are in use: the tutorial's while it is on top,
// else the play state's; null when that one is not there.
IWaveState* CurrentWaveState();
