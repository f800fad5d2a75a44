#pragma once

#include "engine/objects/IGameObject.h"
#include "engine/render/ICustomRender.h"

#include <string_view>

class CMatrix;

// A scripted visual effect: a game object (kind Effect) that draws itself when the
// renderer reaches its render instance in the translucent pass. The effect library
// loads one prototype per ".effect" script and every live effect is a copy of one.
class IEffect : public IGameObject, public ICustomRender {
public:
  ~IEffect() override = default;

  void Update(float frameTime) override = 0;
  // Draws the effect with the matrices last given to SetMatrices.
  void Render() override = 0;
  // Reads one ".effect" script into this object.
  virtual void Load(std::string_view scriptPath) = 0;
  // Keeps copies of both matrices for Render.
  void SetMatrices(const CMatrix& view, const CMatrix& projection) override = 0;
  // Copies the loaded description into `target`, a fresh object of the same class, and
  // resets its running state.
  virtual void CopyTo(IEffect& target) const = 0;

protected:
  IEffect() { SetType(GameObjectType::Effect); }
};
