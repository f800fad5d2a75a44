#pragma once

#include "engine/base/CPoolDeleter.h"

class CAnimationClip;
class CRenderInstance;

// What the mesh loaders need of a game object: its render instance, a way to give it
// a fresh one, and (skinned objects) a way to start each clip the loader builds for it
// on the object's animation instance. The game-object base implements it.
class IRenderOwner {
public:
  virtual CRenderInstance* GetRenderInstance() = 0;
  // The object takes `fresh` (placed in the game's pool) as its render instance and
  // gives back the one it held.
  virtual void ReplaceRenderInstance(PoolPtr<CRenderInstance> fresh) = 0;
  // An object without an animation instance ignores the clip.
  virtual void BindAnimationClip(CAnimationClip* /*clip*/) {}

protected:
  ~IRenderOwner() = default;
};
