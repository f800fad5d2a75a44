#pragma once

// The hero's script commands as globals of the game's Lua state: "CLoadRurInfo",
// "CSetRurPosition" and "CSpawnGrabbed". A command without a hero for it returns 0
// and changes nothing.
void RegisterRurScriptCommands();
