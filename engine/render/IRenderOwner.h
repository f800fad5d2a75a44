#pragma once

#include "engine/core/CPoolDeleter.h"

class CAnimationInstance;
class CRenderInstance;

// What the mesh loaders need of a game object: its render instance, a way to give it
// a fresh one, and (skinned objects) the animation instance the loader binds to each
// clip. The game-object base implements it.
class IRenderOwner {
public:
  virtual CRenderInstance* GetRenderInstance() = 0;
  // The object takes `fresh` (placed in the game's pool) as its render instance and
  // gives back the one it held.
  virtual void ReplaceRenderInstance(PoolPtr<CRenderInstance> fresh) = 0;
  virtual CAnimationInstance* GetAnimationInstance() { return nullptr; }

protected:
  ~IRenderOwner() = default;
};
