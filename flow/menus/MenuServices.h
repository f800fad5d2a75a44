#pragma once

#include <cstdint>

class CDIKeyboard;
class IBitTextObject;
class CDIMouse;
class CSoundManager;

// What the screens reach through the game's services: the keyboard, the mouse and the
// sound manager of the game's own kinds (null when the services hold none), and the
// size of the back buffer the menus lay themselves out on.
CDIKeyboard* MenuKeyboard();
CDIMouse* MenuMouse();
CSoundManager* MenuSoundManager();
// Forgets every key and button held, so that a press that closed a screen does not
// reach the one beneath.
void ClearMenuInputState();

struct BackBufferSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
BackBufferSize CurrentBackBuffer();

// Multiplies a text's size and spacing by the game's 2D scale factors (null and a text
// without a record are left alone).
void FitMenuText(IBitTextObject* text);

// The event of the sound manager's table at `index` on its default game object.
void PlayMenuSound(std::int32_t index);
// A menu screen entered while other music plays: the playing music's cue ends it, the
// menu music (table entry 66) starts and the game's music code becomes 1.
void StartMenuMusic();
