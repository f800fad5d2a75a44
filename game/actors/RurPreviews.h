#pragma once

class IGameObject;

// The two item models the hero holds during its placing clips: the slot machine and
// the sombrero. Every hero shares them; they live for the whole run. Their meshes are
// loaded once per video manager (once per run in the game).
namespace RurPreviews {

// A hero is being built: the models get their instances and meshes the first time,
// and every time both enter the render map hidden. False when the pool has no room
// for an instance.
bool Enter();
// Null until Enter has given the model an instance.
IGameObject* SlotMachine();
IGameObject* Sombrero();

} // namespace RurPreviews
