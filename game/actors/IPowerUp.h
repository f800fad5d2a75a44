#pragma once

#include "engine/objects/IGameObject.h"

// The hero's hand-held items: a world object that can be readied, switched and taken
// out of the render lists.
class IPowerUp : public IGameObject {
public:
  // Readies the item; false when it cannot be used.
  virtual bool Init() = 0;
  virtual void Toggle() = 0;
  virtual void SetActive(bool on) = 0;
  virtual void RemoveFromRenderList() = 0;
};
