#pragma once

class IGameObject;

// Every live retiree of the registry that is drawn by `object` (as its distraction or
// its food) forgets it. A distraction or a piece of food calls this before it is freed.
void ForgetInEveryRetiree(const IGameObject& object);
